#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/TerminalGuard.h"

namespace talmerix {

// A guard that only records what it was given; a test sets redrawPending to stand for a stop
// and continue, resizePending for a change of the window's size, or continuedOnWait for one that
// the next wait for the foreground meets.
class FakeTerminalGuard final : public TerminalGuard {
public:
    int holds = 0;
    int releases = 0;
    bool held = false;
    std::string giveBack;
    std::string takeBack;
    std::string freshRow;
    bool redrawPending = false;
    bool resizePending = false;
    int foregroundWaits = 0;
    bool continuedOnWait = false;        // the next wait ends with a continue in the foreground
    bool givenBackInBackground = false;  // a stop gave the terminal back, then a bg came
    // Called each time the program asks whether anything changed, before the answer.
    std::function<void()> onChangesAsked;

    void hold(std::string_view bytes) override {
        ++holds;
        held = true;
        giveBack = bytes;
    }
    void setTakeBack(std::string_view bytes) override { takeBack = bytes; }
    void setFreshRow(std::string_view bytes) override { freshRow = bytes; }
    bool takeRedrawRequest() override {
        const bool pending = redrawPending;
        redrawPending = false;
        return pending;
    }
    bool takeResize() override {
        const bool pending = resizePending;
        resizePending = false;
        return pending;
    }
    bool changesWaiting() const override {
        if (onChangesAsked) {
            onChangesAsked();
        }
        return redrawPending || resizePending;
    }
    bool awaitsForeground() const override { return givenBackInBackground; }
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
