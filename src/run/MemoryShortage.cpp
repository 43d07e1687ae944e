#include "run/MemoryShortage.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "console/ErrorTrap.h"
#include "errors/ErrorNumbers.h"
#include "errors/MessageTable.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::size_t reserveBytes = 64 * 1024;
using textBytes::lineEnd;

bool installed = false;
StandardStreams* reportStreams = nullptr;
void* reserve = nullptr;

void writeOutput(std::string_view bytes) {
    if (reportStreams != nullptr) {
        reportStreams->writeOutput(bytes);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    }
}

// The fatal error report of the system failure, written without allocating anything: the
// C library falls back to writing unbuffered when it has no memory for a buffer.
[[noreturn]] void endWithOutOfMemory() {
    writeOutput(lineEnd);
    writeOutput(messageText(errorNumber::systemOutOfMemory));
    writeOutput(lineEnd);
    std::fflush(stdout);
    std::_Exit(ErrorTrap::exitStatusOf(errorNumber::systemOutOfMemory));
}

void giveBackReserveAndThrow() {
    if (reserve == nullptr) {
        endWithOutOfMemory();
    }
    std::free(reserve);
    reserve = nullptr;
    throw std::bad_alloc();
}

}  // namespace

void endProcessOnMemoryShortage() {
    installed = true;
    std::set_new_handler(endWithOutOfMemory);
}

void reportMemoryShortageOn(StandardStreams& streams) {
    reportStreams = &streams;
}

void raiseOnMemoryShortage() {
    if (!installed) {
        return;
    }
    reserve = std::malloc(reserveBytes);
    std::set_new_handler(giveBackReserveAndThrow);
}

}  // namespace talmerix
