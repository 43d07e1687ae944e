/*
 * Stores each start before the callback sees it, and reads the outcome afterwards, so a callback
 * may still change the answer.
 */
#include "fakes/FakeProcessStarter.h"

namespace talmerix {

StartOutcome FakeProcessStarter::runAndWait(const std::string& path,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment) {
    calls.push_back(StartCall{path, arguments, environment});
    if (onStart) {
        onStart(calls.back());
    }
    return outcome;
}

}  // namespace talmerix
