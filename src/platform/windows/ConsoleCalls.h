#pragma once

#include <windows.h>

#include <string_view>

#include "platform/windows/SequencePlayer.h"

namespace talmerix {

// ConsoleActions over a console screen buffer. Colours are console attributes; the console
// has no blink attribute, so blinking is asked for by SGR 5 and 25 where the console has VT
// processing, and the cursor is put back after it for a console that takes the sequence's
// bytes for text (as the emulation layer does); the text written next covers them.
class ConsoleCalls final : public ConsoleActions {
public:
    explicit ConsoleCalls(HANDLE console) : console_(console) {}

    void text(std::string_view glyphs) override;
    void moveTo(int row, int column) override;
    void clear() override;
    void showCursor(bool visible) override;
    void index(int top, int bottom) override;
    int cursorRow() override;
    int cursorColumn() override;
    int windowRows() override;
    void setRendition(std::uint16_t attribute, bool blink) override;
    // Resets the VT attributes (SGR 0) where the console has VT processing: a console that
    // passes sequences on to a terminal otherwise shows its own colours only as it draws.
    void resetVtAttributes();

private:
    CONSOLE_SCREEN_BUFFER_INFO screen();
    // Copies the rows one row up, for a console that refuses to scroll them.
    void copyRowsUp(const SMALL_RECT& rows);
    // Blanks one row of the screen buffer across the window.
    void blankRow(SHORT row, WORD attributes);
    // Writes a sequence and sets the cursor back, for a console that takes it for text.
    void writeInPlace(std::wstring_view sequence);

    HANDLE console_;
    bool blinking_ = false;
};

// Writes UTF-16 text to a console, all of it unless the console fails.
void writeToConsole(HANDLE console, std::wstring_view text);
bool hasVtProcessing(HANDLE console);
// Whether the console really carries out VT sequences: a harmless one written at the start of
// the cursor's row leaves the cursor there. The row is put back as it was.
bool interpretsSequences(HANDLE console);
// Blanks the visible window of a console in its current attributes.
void blankWindow(HANDLE console);

}  // namespace talmerix
