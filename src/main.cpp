#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/CommandRunner.h"
#include "console/ErrorTrap.h"
#include "conversion/LineReader.h"
#include "errors/ErrorNumbers.h"
#include "platform/Host.h"
#include "run/ConversionRun.h"
#include "run/FailureLine.h"
#include "run/MemoryShortage.h"
#include "run/ProgramOptions.h"

namespace {

// Whether all of text reached the stream; errno tells why not.
bool print(std::FILE* stream, const std::string& text) {
    errno = 0;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

// The answer to --help or --version; like the standard tools, an answer that cannot be
// written is reported and fails.
int printAnswer(const std::string& text) {
    if (print(stdout, text)) {
        return 0;
    }
    const int error = errno;
    print(stderr, "talmerix: write error" +
                      (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
                      "\n");
    return 1;
}

// Carries out what the command line asks before a run; the exit status when there is to be
// no run.
std::optional<int> applyOptions(const talmerix::ProgramOptions& options, talmerix::Host& host) {
    using talmerix::OptionAction;
    switch (options.action) {
        case OptionAction::showHelp:
        case OptionAction::showVersion:
            return printAnswer(options.text);
        case OptionAction::usageError:
            host.streams.writeErrorOutput(options.text);
            return talmerix::usageErrorStatus;
        case OptionAction::run:
            break;
    }
    for (const std::string& directory : options.directories) {
        const std::string reason = host.enterFolder(directory);
        if (!reason.empty()) {
            host.streams.writeErrorOutput(talmerix::directoryErrorText(directory, reason));
            return talmerix::usageErrorStatus;
        }
    }
    return std::nullopt;
}

// A folder where the interpreter could not make the staging copy is refused as a folder that
// cannot be entered, before anything is touched.
std::optional<int> checkStagingFolder(const talmerix::ProgramOptions& options,
                                      talmerix::Host& host) {
    const std::optional<std::string> named =
        talmerix::interpreterInEnvironment(host.environment, host.environmentNames);
    const std::string interpreter = named ? *named : host.fallbackInterpreter();
    const std::string problem =
        host.processes.folderProblem(interpreter, talmerix::stagingFileName);
    if (problem.empty()) {
        return std::nullopt;
    }
    host.streams.writeErrorOutput(
        talmerix::directoryErrorText(talmerix::folderAsGiven(options.directories), problem));
    return talmerix::usageErrorStatus;
}

// One run at a time in a folder: a run that finds another one there does not wait for it
// and changes nothing. The folder is named by its full path, which a log read later needs.
std::optional<int> lockFolder(const talmerix::ProgramOptions& options, talmerix::Host& host) {
    using talmerix::FolderLockOutcome;
    const talmerix::FolderLockResult lock = host.folderLock.lockCurrentFolder();
    if (lock.outcome == FolderLockOutcome::taken) {
        return std::nullopt;
    }
    const std::string fullPath = host.currentFolder();
    const std::string folder =
        fullPath.empty() ? talmerix::folderAsGiven(options.directories) : fullPath;
    switch (lock.outcome) {
        case FolderLockOutcome::taken:
            return std::nullopt;
        case FolderLockOutcome::heldElsewhere:
            host.streams.writeErrorOutput(talmerix::folderBusyText(folder));
            break;
        case FolderLockOutcome::failed:
            host.streams.writeErrorOutput(
                talmerix::directoryErrorText(folder, "cannot lock: " + lock.reason));
            break;
    }
    return talmerix::errorNumber::permissionDenied;
}

// The program on the host: the options, then the run.
int runProgram(talmerix::Host& host) {
    using namespace talmerix;
    reportMemoryShortageOn(host.streams);
    const ProgramOptions options = parseOptions(host.arguments);
    if (const std::optional<int> status = applyOptions(options, host)) {
        return *status;
    }
    if (const std::optional<int> status = checkStagingFolder(options, host)) {
        return *status;
    }
    if (const std::optional<int> status = lockFolder(options, host)) {
        return *status;
    }
    try {
        return ConversionRun(host);
    } catch (const std::bad_alloc&) {
        // Too little memory to start the run at all: a failure of the machinery, not taken.
        ErrorTrap trap(host.streams, host.clock);
        const RunError failure(errorNumber::systemOutOfMemory, CodePlace{});
        const int status = trap.endWithReport(failure);
        host.streams.writeErrorOutput(failureLine(failure, {}));
        return status;
    }
}

}  // namespace

int main(int argc, char** argv) {
    talmerix::endProcessOnMemoryShortage();
    return talmerix::runOnHost(argc, argv, &runProgram);
}
