#pragma once

#include <string_view>

#include "platform/Terminal.h"
#include "platform/windows/ConsoleCalls.h"
#include "platform/windows/SequencePlayer.h"

namespace talmerix {

// Terminal over the console of standard output. The renderer's sequences are played through
// the console's own calls and its glyphs go out as UTF-16 through WriteConsoleW, whatever the
// console's code page; colours need VT processing, without it the same texts go out in the
// console's colours. The size comes from the screen buffer's window.
class WindowsTerminal final : public Terminal {
public:
    WindowsTerminal();

    bool isTerminal() override;
    TerminalSize size() override;
    bool showsColour() override;
    void write(std::string_view bytes) override;
    void clearControllingTerminal() override;

private:
    ConsoleCalls calls_;
    SequencePlayer player_;  // keeps the scroll region and the saved cursor between writes
};

}  // namespace talmerix
