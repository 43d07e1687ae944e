#pragma once

#include "console/CommandConsole.h"

namespace talmerix {

// Counts the console hand-overs around commands.
class FakeCommandConsole final : public CommandConsole {
public:
    void beforeCommand() override { ++beforeCount; }
    void afterCommand() override { ++afterCount; }

    int beforeCount = 0;
    int afterCount = 0;
};

}  // namespace talmerix
