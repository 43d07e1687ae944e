#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "console/ErrorTrap.h"
#include "errors/ErrorNumbers.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixProcessStarter.h"
#include "platform/posix/PosixStandardStreams.h"
#include "platform/posix/PosixTerminal.h"
#include "platform/posix/PosixTerminalGuard.h"
#include "run/ConversionRun.h"

extern char** environ;

namespace {

std::vector<std::string> environmentStrings() {
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        strings.emplace_back(*entry);
    }
    return strings;
}

}  // namespace

int main() {
    using namespace talmerix;
    PosixStandardStreams streams;
    try {
        ignoreFileSizeSignal();
        PosixFileSystem files;
        PosixClock clock;
        PosixTerminal terminal;
        PosixTerminalGuard terminalGuard;
        PosixProcessStarter processes;
        return ConversionRun(RunPlatform{files, clock, streams, terminal, terminalGuard, processes,
                                         environmentStrings(), interpreterBesideExecutable()});
    } catch (const std::bad_alloc&) {
        // Too little memory to start the run at all: a failure of the machinery, not taken.
        ErrorTrap trap(streams);
        return trap.endWithReport(RunError(errorNumber::systemOutOfMemory, CodePlace{}));
    }
}
