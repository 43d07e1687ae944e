#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "console/ErrorTrap.h"
#include "errors/ErrorNumbers.h"
#include "platform/posix/InterpreterLocation.h"
#include "platform/posix/PosixClock.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/PosixProcessStarter.h"
#include "platform/posix/PosixStandardStreams.h"
#include "platform/posix/PosixTerminal.h"
#include "platform/posix/PosixTerminalGuard.h"
#include "run/ConversionRun.h"
#include "run/ProgramOptions.h"

extern char** environ;

namespace {

std::vector<std::string> environmentStrings() {
    std::vector<std::string> strings;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        strings.emplace_back(*entry);
    }
    return strings;
}

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Carries out what the command line asks before a run; the exit status when there is to be
// no run.
std::optional<int> applyOptions(const talmerix::ProgramOptions& options) {
    using talmerix::OptionAction;
    switch (options.action) {
        case OptionAction::showHelp:
        case OptionAction::showVersion:
            print(stdout, options.text);
            return 0;
        case OptionAction::usageError:
            print(stderr, options.text);
            return talmerix::usageErrorStatus;
        case OptionAction::run:
            break;
    }
    for (const std::string& directory : options.directories) {
        std::error_code failure;
        std::filesystem::current_path(directory, failure);
        if (failure) {
            print(stderr, talmerix::directoryErrorText(directory, failure.message()));
            return talmerix::usageErrorStatus;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talmerix;
    const std::vector<std::string> arguments =
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
    if (const std::optional<int> status = applyOptions(parseOptions(arguments))) {
        return *status;
    }
    PosixStandardStreams streams;
    try {
        ignoreFileSizeSignal();
        PosixFileSystem files;
        PosixClock clock;
        PosixTerminal terminal;
        PosixTerminalGuard terminalGuard;
        PosixProcessStarter processes;
        return ConversionRun(RunPlatform{files, clock, streams, terminal, terminalGuard, processes,
                                         environmentStrings(), fallbackInterpreter()});
    } catch (const std::bad_alloc&) {
        // Too little memory to start the run at all: a failure of the machinery, not taken.
        ErrorTrap trap(streams);
        return trap.endWithReport(RunError(errorNumber::systemOutOfMemory, CodePlace{}));
    }
}
