#include "run/FallbackStartWatch.h"

#include <utility>

#include "run/ShownName.h"

namespace talmerix {

FallbackStartWatch::FallbackStartWatch(ProcessStarter& starter, std::string fallbackInterpreter)
    : starter_(starter), fallbackInterpreter_(std::move(fallbackInterpreter)) {}

StartOutcome FallbackStartWatch::runAndWait(const std::string& path,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment) {
    const StartOutcome outcome = starter_.runAndWait(path, arguments, environment);
    if (outcome == StartOutcome::failed && path == fallbackInterpreter_) {
        fallbackFailed_ = true;
    }
    return outcome;
}

std::string FallbackStartWatch::notice() const {
    if (!fallbackFailed_) {
        return {};
    }
    return "talmerix: could not start the command interpreter " + shownName(fallbackInterpreter_) +
           " (COMSPEC names none)\n";
}

}  // namespace talmerix
