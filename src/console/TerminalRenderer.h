#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/Screen.h"
#include "platform/StandardStreams.h"
#include "platform/TerminalGuard.h"

namespace talmerix {

// Puts a terminal back as the program found it: cancels any sequence cut short, resets the
// scroll region without moving the cursor, resets the attributes and shows the cursor.
inline constexpr std::string_view terminalResetSequence = "\030\0337\033[r\0338\033[0m\033[?25h";

// What a hand-over does with the hidden cursor.
enum class HandedCursor { keptHidden, shown };

// Shows the screen model on an ANSI terminal: code page 437 as UTF-8 glyphs, the 16 colours
// as SGR foregrounds on black, blink as SGR blink. While it draws, the cursor is hidden and
// scrolling is confined to the text window; handing the terminal over to other output (a
// command, a report) shows the colour in force and lifts the scroll region. Everything is
// collected in one buffer that goes to the terminal in one write at flush(), and after each
// flush the guard learns what takes the terminal back to the state just sent.
class TerminalRenderer {
public:
    // Without colours every attribute is drawn as the terminal's own: SGR reset only.
    TerminalRenderer(StandardStreams& output, TerminalGuard& guard, int rows, int columns,
                     bool colours = true);

    void clear(CellAttribute attribute);
    // Bytes that fit on the row from the position on.
    void writeText(ScreenPosition at, std::string_view bytes, CellAttribute attribute);
    // Scrolls the text window up by one row, the new bottom row blank in the attribute.
    void scrollWindowUp(CellAttribute attribute);
    // For output that is not the program's own: the attribute in force, the whole screen
    // scrolling and the cursor at the position, shown when asked.
    void handOver(ScreenPosition at, CellAttribute attribute, HandedCursor cursor);
    // Hides the cursor and confines scrolling to the text window again.
    void holdScreen();
    // Draws every cell of the screen anew, for a terminal whose content is lost.
    void redraw(const Screen& screen);
    // Ends the takeover with giveBackAt(cursorAt), or with the cursor left where it stands
    // when no position is given. Does nothing when nothing was shown.
    void restore(std::optional<ScreenPosition> cursorAt);
    // The bytes that give the terminal back (terminalResetSequence) with the cursor at the
    // position, shown. A position below the last row, as Screen::freshRowBelowWritten gives
    // it, ends on a new row at the bottom: the whole screen scrolls up by one.
    std::string giveBackAt(ScreenPosition at) const;
    void flush();

private:
    void moveTo(ScreenPosition at);
    void useAttribute(CellAttribute attribute);
    enum class ScrollRegion { wholeScreen, textWindow };
    void setRegion(ScrollRegion region);
    std::string takeBackSequence() const;

    StandardStreams& output_;
    TerminalGuard& guard_;
    int rows_;
    int columns_;
    bool colours_;
    std::string pending_;
    // The terminal's state once everything pending is written.
    bool takenOver_ = false;
    bool cursorHidden_ = false;
    ScrollRegion region_ = ScrollRegion::wholeScreen;
    std::optional<CellAttribute> attributeInForce_;
    std::string publishedTakeBack_;
};

}  // namespace talmerix
