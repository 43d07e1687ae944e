#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ProcessStarter.h"

namespace talmerix {

struct StartCall {
    std::string path;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
};

// Records every start and answers with a scripted outcome. The callback, when set, runs in
// place of the program, so a test can change files as the interpreter would.
class FakeProcessStarter final : public ProcessStarter {
public:
    StartOutcome runAndWait(const std::string& path, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) override;
    std::string startFailureReason() const override { return failureReason; }

    std::vector<StartCall> calls;
    StartOutcome outcome = StartOutcome::ended;
    std::string failureReason;
    std::function<void(const StartCall&)> onStart;
};

}  // namespace talmerix
