#pragma once

#include <functional>
#include <string>

#include "platform/Terminal.h"

namespace talmerix {

// A terminal held in memory: its size, colour, character set and kind are set by the test,
// clears are counted. Without a character set it takes UTF-8.
class FakeTerminal final : public Terminal {
public:
    TerminalSize windowSize{80, 25};
    bool colour = true;
    int controllingTerminalClears = 0;
    std::function<std::string(std::string_view)> charset;
    bool plainText = false;

    TerminalSize size() override { return windowSize; }
    bool showsColour() override { return colour; }
    void clearControllingTerminal() override { ++controllingTerminalClears; }
    std::string characterBytes(std::string_view utf8Character) override {
        return charset ? charset(utf8Character) : std::string(utf8Character);
    }
    bool plainTextTerminal() override { return plainText; }
};

}  // namespace talmerix
