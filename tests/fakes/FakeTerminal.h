#pragma once

#include <string>
#include <string_view>

#include "platform/Terminal.h"

namespace talmerix {

// A terminal held in memory: everything written is kept and each write is counted.
class FakeTerminal final : public Terminal {
public:
    bool outputIsTerminal = false;
    TerminalSize windowSize{80, 25};
    bool colour = true;
    std::string written;
    int writes = 0;
    int controllingTerminalClears = 0;

    bool isTerminal() override { return outputIsTerminal; }
    TerminalSize size() override { return windowSize; }
    bool showsColour() override { return colour; }
    void write(std::string_view bytes) override;
    void clearControllingTerminal() override { ++controllingTerminalClears; }
};

}  // namespace talmerix
