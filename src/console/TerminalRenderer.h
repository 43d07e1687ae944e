#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/Screen.h"
#include "platform/Terminal.h"

namespace talmerix {

// Puts a terminal back as the program found it: cancels any sequence cut short, resets the
// scroll region without moving the cursor, resets the attributes and shows the cursor.
inline constexpr std::string_view terminalResetSequence = "\030\0337\033[r\0338\033[0m\033[?25h";

// Shows the screen model on an ANSI terminal: code page 437 as UTF-8 glyphs, the 16 colours
// as SGR foregrounds on black, blink as SGR blink. On its first output it hides the cursor
// and confines scrolling to the text window. Everything is collected in one buffer that
// goes to the terminal in one write at flush().
class TerminalRenderer {
public:
    TerminalRenderer(Terminal& terminal, int rows, int columns);

    void clear(CellAttribute attribute);
    // Bytes that fit on the row from the position on.
    void writeText(ScreenPosition at, std::string_view bytes, CellAttribute attribute);
    // Scrolls the text window up by one row, the new bottom row blank in the attribute.
    void scrollWindowUp(CellAttribute attribute);
    void showCursorAt(ScreenPosition at);
    void hideCursor();
    void placeCursor(ScreenPosition at);
    // Ends the takeover: the cursor goes to the position when one is given and is shown,
    // attributes and scroll region are reset. Does nothing when nothing was shown.
    void restore(std::optional<ScreenPosition> cursorAt);
    void flush();

private:
    void takeOver();
    void moveTo(ScreenPosition at);
    void useAttribute(CellAttribute attribute);

    Terminal& terminal_;
    int rows_;
    int columns_;
    std::string pending_;
    bool takenOver_ = false;
    std::optional<CellAttribute> attributeInForce_;
};

}  // namespace talmerix
