/*
 * Records the start before the test's callback runs, so the callback finds its own call last in
 * calls; outcome is read afterwards, so the callback can still change it.
 */
#include "fakes/FakeProcessStarter.h"

namespace talmerix {

StartOutcome FakeProcessStarter::runAndWait(const std::string& path,
                                            const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment,
                                            const WaitInterruption& interruption) {
    calls.push_back(StartCall{path, arguments, environment, interruption});
    if (onStart) {
        onStart(calls.back());
    }
    return outcome;
}

}  // namespace talmerix
