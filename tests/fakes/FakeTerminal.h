#pragma once

#include "platform/Terminal.h"

namespace talmerix {

// A terminal held in memory: its size and colour are set by the test, clears are counted.
class FakeTerminal final : public Terminal {
public:
    TerminalSize windowSize{80, 25};
    bool colour = true;
    int controllingTerminalClears = 0;

    TerminalSize size() override { return windowSize; }
    bool showsColour() override { return colour; }
    void clearControllingTerminal() override { ++controllingTerminalClears; }
};

}  // namespace talmerix
