#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "console/ErrorTrap.h"
#include "errors/ErrorNumbers.h"
#include "platform/Host.h"
#include "run/ConversionRun.h"
#include "run/MemoryShortage.h"
#include "run/ProgramOptions.h"

namespace {

// Carries out what the command line asks before a run; the exit status when there is to be
// no run.
std::optional<int> applyOptions(const talmerix::ProgramOptions& options, talmerix::Host& host) {
    using talmerix::OptionAction;
    switch (options.action) {
        case OptionAction::showHelp:
        case OptionAction::showVersion:
            host.streams().writeOutput(options.text);
            return 0;
        case OptionAction::usageError:
            host.streams().writeErrorOutput(options.text);
            return talmerix::usageErrorStatus;
        case OptionAction::run:
            break;
    }
    for (const std::string& directory : options.directories) {
        const std::string reason = host.enterFolder(directory);
        if (!reason.empty()) {
            host.streams().writeErrorOutput(talmerix::directoryErrorText(directory, reason));
            return talmerix::usageErrorStatus;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace talmerix;
    endProcessOnMemoryShortage();
    const std::unique_ptr<Host> host = makeHost(argc, argv);
    reportMemoryShortageOn(host->streams());
    if (const std::optional<int> status = applyOptions(parseOptions(host->arguments()), *host)) {
        return *status;
    }
    try {
        return ConversionRun(RunPlatform{host->files(), host->clock(), host->streams(),
                                         host->terminal(), host->terminalGuard(), host->processes(),
                                         host->environment(), host->fallbackInterpreter(),
                                         host->environmentNames()});
    } catch (const std::bad_alloc&) {
        // Too little memory to start the run at all: a failure of the machinery, not taken.
        ErrorTrap trap(host->streams());
        return trap.endWithReport(RunError(errorNumber::systemOutOfMemory, CodePlace{}));
    }
}
