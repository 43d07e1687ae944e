#pragma once

#include <string>
#include <string_view>

#include "platform/TerminalGuard.h"

namespace talmerix {

// A guard that only records what it was given; a test sets redrawPending to stand for a stop
// and continue, or continuedOnWait for one that the next wait for the foreground meets.
class FakeTerminalGuard final : public TerminalGuard {
public:
    int holds = 0;
    int releases = 0;
    bool held = false;
    std::string giveBack;
    std::string takeBack;
    bool redrawPending = false;
    int foregroundWaits = 0;
    bool continuedOnWait = false;  // the next wait ends with a continue in the foreground

    void hold(std::string_view bytes) override {
        ++holds;
        held = true;
        giveBack = bytes;
    }
    void setTakeBack(std::string_view bytes) override { takeBack = bytes; }
    bool takeRedrawRequest() override {
        const bool pending = redrawPending;
        redrawPending = false;
        return pending;
    }
    void waitForForeground() override {
        ++foregroundWaits;
        if (continuedOnWait) {
            continuedOnWait = false;
            redrawPending = true;
        }
    }
    void release() override {
        if (held) {
            ++releases;
        }
        held = false;
    }
};

}  // namespace talmerix
