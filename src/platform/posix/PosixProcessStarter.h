#pragma once

#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ProcessStarter.h"

namespace talmerix {

// Starts programs directly, never through a shell. While the program runs the caller
// ignores SIGINT and SIGQUIT, as system(3) does; the program itself starts with the default
// actions for them and with no signal blocked. SIGTERM, SIGHUP and SIGPIPE that come while
// it runs are passed on to it before they end the caller. Every program it starts keeps
// ignored the other signals that were ignored at its first start, as the process inherited them.
class PosixProcessStarter final : public ProcessStarter {
public:
    StartOutcome runAndWait(const std::string& path, const std::vector<std::string>& arguments,
                            const std::vector<std::string>& environment,
                            const WaitInterruption& interruption) override;
    std::string startFailureReason() const override { return failureReason_; }

private:
    std::string failureReason_;
    std::optional<sigset_t> keptIgnored_;
};

}  // namespace talmerix
