#include "run/MemoryShortage.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "console/ErrorTrap.h"
#include "errors/ErrorNumbers.h"
#include "errors/MessageTable.h"
#include "run/FailureLine.h"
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

void writeErrorOutput(std::string_view bytes) {
    if (reportStreams != nullptr) {
        reportStreams->writeErrorOutput(bytes);
    } else {
        std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    }
}

// The fatal error report of the system failure, written without allocating anything: the
// C library falls back to writing unbuffered when it has no memory for a buffer.
[[noreturn]] void endWithOutOfMemory() {
    writeOutput(lineEnd);
    writeOutput(messageText(errorNumber::systemOutOfMemory));
    writeOutput(lineEnd);
    std::fflush(stdout);
    // The failure line of a failure of the machinery, which is its message.
    writeErrorOutput(failureLineStart);
    writeErrorOutput(messageText(errorNumber::systemOutOfMemory));
    writeErrorOutput("\n");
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
