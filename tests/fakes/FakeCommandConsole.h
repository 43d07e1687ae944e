#pragma once

#include "console/CommandConsole.h"

namespace talmerix {

// Counts the console hand-overs around commands and the refreshes while one runs; each refresh
// answers awaitingForeground.
class FakeCommandConsole final : public CommandConsole {
public:
    void beforeCommand() override { ++beforeCount; }
    void afterCommand() override { ++afterCount; }
    bool refresh() override {
        ++refreshCount;
        return awaitingForeground;
    }

    int beforeCount = 0;
    int afterCount = 0;
    int refreshCount = 0;
    bool awaitingForeground = false;
};

}  // namespace talmerix
