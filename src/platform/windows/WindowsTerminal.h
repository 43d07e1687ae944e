#pragma once

#include <string>
#include <string_view>

#include "platform/Terminal.h"

namespace talmerix {

// Terminal over the console of standard output; the size comes from the screen buffer's
// window, and colours need VT processing (WindowsStandardStreams plays the renderer's
// sequences).
class WindowsTerminal final : public Terminal {
public:
    TerminalSize size() override;
    bool showsColour() override;
    void clearControllingTerminal() override;
    // The console takes UTF-8 text in characters of its own.
    std::string characterBytes(std::string_view utf8Character) override {
        return std::string(utf8Character);
    }
    bool plainTextTerminal() override { return false; }
};

}  // namespace talmerix
