#pragma once

#include <unistd.h>

#include <string_view>

#include "platform/TerminalGuard.h"

namespace talmerix {

// TerminalGuard over signal handlers, one guard per process. SIGINT, SIGTERM, SIGHUP, SIGQUIT
// and SIGPIPE give the terminal back and then end the process by the signal's default action;
// SIGTSTP, SIGTTIN and SIGTTOU give it back and stop the process group; it is taken again when
// the process is continued in the foreground, at once or by the SIGCONT of a later fg, or, after
// a bg, by the first waitForForeground() once fg has brought it in front without a signal.
// SIGWINCH is noted. In the background the terminal is the shell's: a signal there writes and sets
// nothing, and waitForForeground() stops the process group until fg. Signals the process
// ignores stay ignored.
class PosixTerminalGuard final : public TerminalGuard {
public:
    explicit PosixTerminalGuard(int descriptor = STDOUT_FILENO);
    ~PosixTerminalGuard() override;
    PosixTerminalGuard(const PosixTerminalGuard&) = delete;
    PosixTerminalGuard& operator=(const PosixTerminalGuard&) = delete;

    void hold(std::string_view bytes) override;
    void setTakeBack(std::string_view bytes) override;
    void setFreshRow(std::string_view bytes) override;
    bool takeRedrawRequest() override;
    bool takeResize() override;
    bool changesWaiting() const override;
    bool awaitsForeground() const override;
    void waitForForeground() override;
    void release() override;

private:
    int descriptor_;
};

}  // namespace talmerix
