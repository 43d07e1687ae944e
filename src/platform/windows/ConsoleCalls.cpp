/*
 * Carries out text, cursor, scrolling and colour actions through the Windows console API. Rows and
 * columns come in counted from 1 within the visible window and become screen buffer coordinates,
 * counted from 0, by adding the window's corner, which is read afresh for each action. Colours are
 * set as console attributes, while blinking is sent as a sequence, with the last state sent kept
 * so that it goes out only on a change.
 */
#include "platform/windows/ConsoleCalls.h"

#include <algorithm>
#include <vector>

#include "platform/windows/WideText.h"

namespace talmerix {

namespace {

constexpr DWORD largestConsoleWrite = 8192;

}  // namespace

void writeToConsole(HANDLE console, std::wstring_view text) {
    while (!text.empty()) {
        DWORD written = 0;
        // Long text goes out in pieces: 20000 units become 8192, 8192 and 3616 when each write
        // takes all it is offered.
        const auto size = std::min(static_cast<DWORD>(text.size()), largestConsoleWrite);
        // A write that succeeds but takes nothing also ends the loop, which would otherwise never
        // finish.
        if (WriteConsoleW(console, text.data(), size, &written, nullptr) == 0 || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

bool hasVtProcessing(HANDLE console) {
    DWORD mode = 0;
    // The mode query fails for a handle that is not a console, and that counts as no VT
    // processing.
    return GetConsoleMode(console, &mode) != 0 && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

bool interpretsSequences(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO before{};
    if (GetConsoleScreenBufferInfo(console, &before) == 0) {
        return false;
    }
    // The probe goes to the start of the cursor's row, whose cells are put back after it.
    const SHORT row = before.dwCursorPosition.Y;
    const COORD size{static_cast<SHORT>(before.dwSize.X), 1};
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(size.X));
    // The read sets this rectangle to the cells it really covered, and the write back uses the
    // same one.
    SMALL_RECT rowRect{0, row, static_cast<SHORT>(size.X - 1), row};
    const bool saved = ReadConsoleOutputW(console, cells.data(), size, COORD{0, 0}, &rowRect) != 0;
    // From column 0, a console that prints the sequence as text leaves the cursor further right,
    // while one that carries it out leaves it at 0.
    SetConsoleCursorPosition(console, COORD{0, row});
    writeToConsole(console, L"\033[0m");
    CONSOLE_SCREEN_BUFFER_INFO after{};
    const bool interpreted = GetConsoleScreenBufferInfo(console, &after) != 0 &&
                             after.dwCursorPosition.X == 0 && after.dwCursorPosition.Y == row;
    // After a failed read the cells are all zero, and writing them would wipe the row instead of
    // restoring it.
    if (saved) {
        WriteConsoleOutputW(console, cells.data(), size, COORD{0, 0}, &rowRect);
    }
    SetConsoleCursorPosition(console, before.dwCursorPosition);
    return interpreted;
}

void blankWindow(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(console, &screen) == 0) {
        return;
    }
    const SMALL_RECT window = screen.srWindow;
    // Window edges are inclusive, so Left 0 and Right 119 make a width of 120.
    const auto width = static_cast<DWORD>(window.Right - window.Left + 1);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
        DWORD done = 0;
        const COORD start{window.Left, row};
        // Both fills address cells directly and leave the cursor where it is.
        FillConsoleOutputCharacterW(console, L' ', width, start, &done);
        FillConsoleOutputAttribute(console, screen.wAttributes, width, start, &done);
    }
}

CONSOLE_SCREEN_BUFFER_INFO ConsoleCalls::screen() {
    // When the query fails the zeros stay, which the callers see as a window of one cell at the
    // buffer's origin.
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(console_, &info);
    return info;
}

void ConsoleCalls::text(std::string_view glyphs) {
    writeToConsole(console_, widened(glyphs));
}

void ConsoleCalls::moveTo(int row, int column) {
    const SMALL_RECT window = screen().srWindow;
    // With the window's top at buffer row 100, row 3 is buffer row 102.
    SetConsoleCursorPosition(console_, COORD{static_cast<SHORT>(window.Left + column - 1),
                                             static_cast<SHORT>(window.Top + row - 1)});
}

void ConsoleCalls::clear() {
    blankWindow(console_);
}

void ConsoleCalls::showCursor(bool visible) {
    CONSOLE_CURSOR_INFO cursor{};
    // The cursor's size and visibility can only be set together, so the present size is read first
    // and kept.
    if (GetConsoleCursorInfo(console_, &cursor) != 0) {
        cursor.bVisible = visible ? TRUE : FALSE;
        SetConsoleCursorInfo(console_, &cursor);
    }
}

void ConsoleCalls::index(int top, int bottom) {
    const int row = cursorRow();
    // Only a cursor on the region's bottom row scrolls it; from another row the cursor just goes
    // down one, in the same column.
    if (row != bottom) {
        moveTo(row + 1, cursorColumn());
        return;
    }
    const CONSOLE_SCREEN_BUFFER_INFO info = screen();
    const SMALL_RECT window = info.srWindow;
    // With the window's top at buffer row 100, top 2 and bottom 24 give buffer rows 101 to 123, of
    // which 102 to 123 move up.
    const SMALL_RECT region{window.Left, static_cast<SHORT>(window.Top + top - 1), window.Right,
                            static_cast<SHORT>(window.Top + bottom - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = info.wAttributes;
    // The rows below the region's top move up onto it, a destination every console accepts,
    // and the bottom row they leave is blanked. Where the console refuses the scroll, the
    // rows are copied up by hand; a window of one row is only blanked.
    const SMALL_RECT moved{region.Left, static_cast<SHORT>(region.Top + 1), region.Right,
                           region.Bottom};
    // The region is also the clip rectangle, so rows outside it stay untouched, and the scroll
    // itself fills the row left free with the blank cell.
    if (moved.Top <= moved.Bottom &&
        ScrollConsoleScreenBufferW(console_, &moved, &region, COORD{region.Left, region.Top},
                                   &blank) != 0) {
        return;
    }
    if (moved.Top <= moved.Bottom) {
        copyRowsUp(moved);
    }
    blankRow(region.Bottom, info.wAttributes);
}

void ConsoleCalls::copyRowsUp(const SMALL_RECT& rows) {
    const COORD size{static_cast<SHORT>(rows.Right - rows.Left + 1),
                     static_cast<SHORT>(rows.Bottom - rows.Top + 1)};
    std::vector<CHAR_INFO> cells(static_cast<std::size_t>(size.X) *
                                 static_cast<std::size_t>(size.Y));
    SMALL_RECT from = rows;
    // All rows are read before one is written, so the overlap of source and destination does no
    // harm. If the read fails, nothing is copied.
    if (ReadConsoleOutputW(console_, cells.data(), size, COORD{0, 0}, &from) == 0) {
        return;
    }
    SMALL_RECT to{rows.Left, static_cast<SHORT>(rows.Top - 1), rows.Right,
                  static_cast<SHORT>(rows.Bottom - 1)};
    WriteConsoleOutputW(console_, cells.data(), size, COORD{0, 0}, &to);
}

void ConsoleCalls::blankRow(SHORT row, WORD attributes) {
    const SMALL_RECT window = screen().srWindow;
    const auto width = static_cast<DWORD>(window.Right - window.Left + 1);
    DWORD done = 0;
    FillConsoleOutputCharacterW(console_, L' ', width, COORD{window.Left, row}, &done);
    FillConsoleOutputAttribute(console_, attributes, width, COORD{window.Left, row}, &done);
}

int ConsoleCalls::cursorRow() {
    const CONSOLE_SCREEN_BUFFER_INFO info = screen();
    return info.dwCursorPosition.Y - info.srWindow.Top + 1;
}

int ConsoleCalls::cursorColumn() {
    const CONSOLE_SCREEN_BUFFER_INFO info = screen();
    return info.dwCursorPosition.X - info.srWindow.Left + 1;
}

int ConsoleCalls::windowRows() {
    const SMALL_RECT window = screen().srWindow;
    return window.Bottom - window.Top + 1;
}

void ConsoleCalls::writeInPlace(std::wstring_view sequence) {
    const COORD cursor = screen().dwCursorPosition;
    writeToConsole(console_, sequence);
    SetConsoleCursorPosition(console_, cursor);
}

void ConsoleCalls::setRendition(std::uint16_t attribute, bool blink) {
    SetConsoleTextAttribute(console_, attribute);
    // The colour is set on each call, the blink sequence only on a change. Without VT processing
    // blinking_ keeps its old value, so a wanted change is tried again at the next call.
    if (blink == blinking_ || !hasVtProcessing(console_)) {
        return;
    }
    writeInPlace(blink ? L"\033[5m" : L"\033[25m");
    blinking_ = blink;
}

void ConsoleCalls::resetVtAttributes() {
    if (hasVtProcessing(console_)) {
        writeInPlace(L"\033[0m");
        // SGR 0 ends blinking too; if this stayed true, the next request to blink would look
        // already met and send nothing.
        blinking_ = false;
    }
}

}  // namespace talmerix
