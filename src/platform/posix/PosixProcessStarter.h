#pragma once

#include <string>
#include <vector>

#include "platform/ProcessStarter.h"

namespace talmerix {

// Starts programs directly, never through a shell. While the program runs the caller
// ignores SIGINT and SIGQUIT, as system(3) does; the program itself starts with the default
// actions for them and with no signal blocked. SIGTERM, SIGHUP and SIGPIPE that come while
// it runs are passed on to it before they end the caller.
class PosixProcessStarter final : public ProcessStarter {
public:
    StartOutcome runAndWait(const std::string& path, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment) override;
    std::string startFailureReason() const override { return failureReason_; }

private:
    std::string failureReason_;
};

}  // namespace talmerix
