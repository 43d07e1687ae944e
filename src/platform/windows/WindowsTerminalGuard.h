#pragma once

#include <string_view>

#include "platform/TerminalGuard.h"

namespace talmerix {

// TerminalGuard over the console's own settings, one guard per process. hold() records the
// output and input modes, the text attributes and the cursor's size and visibility, turns
// on VT processing where the console has it and carries it out and echo off; a console control
// handler puts them all back after playing the give-back bytes on Ctrl-C, Ctrl-Break or the
// console's close, and then lets the system end the process. A Windows process cannot be stopped,
// so nothing is ever taken back.
class WindowsTerminalGuard final : public TerminalGuard {
public:
    WindowsTerminalGuard() = default;
    ~WindowsTerminalGuard() override;
    WindowsTerminalGuard(const WindowsTerminalGuard&) = delete;
    WindowsTerminalGuard& operator=(const WindowsTerminalGuard&) = delete;

    void hold(std::string_view giveBack) override;
    void setTakeBack(std::string_view) override {}
    void setFreshRow(std::string_view) override {}
    bool takeRedrawRequest() override { return false; }
    bool takeResize() override { return false; }
    bool changesWaiting() const override { return false; }
    bool awaitsForeground() const override { return false; }
    void waitForForeground() override {}
    void release() override;
};

}  // namespace talmerix
