#pragma once

#include <string>
#include <vector>

#include "platform/ProcessStarter.h"

namespace talmerix {

// Passes every start on and notes when the fallback interpreter could not be started, so that
// a talmerix copied without its interpreter can say afterwards which path it tried.
class FallbackStartWatch final : public ProcessStarter {
public:
    FallbackStartWatch(ProcessStarter& starter, std::string fallbackInterpreter);

    StartOutcome runAndWait(const std::string& path, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment,
                            const WaitInterruption& interruption) override;

    // One line for standard error after a failed start of the fallback; empty otherwise.
    std::string notice() const;

private:
    ProcessStarter& starter_;
    std::string fallbackInterpreter_;
    bool fallbackFailed_ = false;
};

}  // namespace talmerix
