/*
 * Forwards each start to the wrapped starter, returns its outcome unchanged and remembers a
 * failure of the fallback for notice() to report later.
 */
#include "run/FallbackStartWatch.h"

#include <utility>

namespace talmerix {

FallbackStartWatch::FallbackStartWatch(ProcessStarter& starter, std::string fallbackInterpreter)
    : starter_(starter), fallbackInterpreter_(std::move(fallbackInterpreter)) {}

StartOutcome FallbackStartWatch::runAndWait(const std::string& path,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment,
                                            const WaitInterruption& interruption) {
    const StartOutcome outcome = starter_.runAndWait(path, arguments, environment, interruption);
    // The paths are compared as text, so another spelling of the same file is not noted. A later
    // successful start does not clear the flag.
    if (outcome == StartOutcome::failed && path == fallbackInterpreter_) {
        fallbackFailed_ = true;
    }
    return outcome;
}

std::string FallbackStartWatch::notice() const {
    if (!fallbackFailed_) {
        return {};
    }
    return "talmerix: could not start the command interpreter " + fallbackInterpreter_ +
           " (COMSPEC names none)\n";
}

}  // namespace talmerix
