#pragma once

#include <cstdint>
#include <string_view>

namespace talmerix {

// What the renderer's output asks of a console, in the console's own calls. Rows and columns
// count from 1 within the visible window.
class ConsoleActions {
public:
    virtual ~ConsoleActions() = default;
    // UTF-8 text at the cursor, which moves on after it.
    virtual void text(std::string_view glyphs) = 0;
    virtual void moveTo(int row, int column) = 0;
    // Blanks the window; the cursor stays.
    virtual void clear() = 0;
    virtual void showCursor(bool visible) = 0;
    // Moves down a row, scrolling rows top to bottom up by one when on the bottom row.
    virtual void index(int top, int bottom) = 0;
    virtual int cursorRow() = 0;
    virtual int cursorColumn() = 0;
    virtual int windowRows() = 0;
    // The colours of what is written next as a console attribute (bits 0-3 foreground,
    // 4-7 background, the same 16 colours as the program's), and whether it blinks.
    virtual void setRendition(std::uint16_t attribute, bool blink) = 0;
};

// Plays the sequences the terminal renderer sends (cursor moves and saves, clearing, cursor
// visibility, scroll region, index and colours) through console calls, so that neither the
// layout nor the colours depend on whether the console understands the sequences. Other
// control bytes and sequences are passed over.
class SequencePlayer {
public:
    explicit SequencePlayer(ConsoleActions& console) : console_(console) {}

    void play(std::string_view bytes);

private:
    // Handles the sequence at the start of bytes; returns its length.
    std::size_t playEscape(std::string_view bytes);
    void playControl(std::string_view parameters, char final);
    void playGraphics(std::string_view parameters);

    ConsoleActions& console_;
    int regionTop_ = 0;  // 0: the whole window
    int regionBottom_ = 0;
    int savedRow_ = 1;
    int savedColumn_ = 1;
    std::uint16_t attribute_ = 7;
    bool blink_ = false;
};

}  // namespace talmerix
