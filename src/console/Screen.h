#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talmerix {

// The attribute stored with a character: bits 0-3 the foreground mod 16, bits 4-6 the
// background (always black), bit 7 blink for foregrounds 16 and up.
using CellAttribute = std::uint8_t;

inline constexpr int startColour = 7;
inline constexpr CellAttribute blinkBit = 0x80;
inline constexpr CellAttribute foregroundBits = 0x0F;

CellAttribute cellAttribute(int foreground);

struct Cell {
    unsigned char byte = ' ';
    CellAttribute attribute = startColour;
};

struct ScreenPosition {
    int row = 1;
    int column = 1;
    friend bool operator==(const ScreenPosition&, const ScreenPosition&) = default;
};

// The text screen as the program sees it: rows by columns of cells, the print position and
// the cursor's visibility. Rows and columns count from 1. The print position's column may be
// columns + 1, the state past the end of a full row. Line ends move within the text window,
// rows 1 to rows - 1; the last row never scrolls.
class Screen {
public:
    // Each side is kept between a smallest size and largestSide, so the cells of any window
    // fit in memory; a larger window is drawn in its top left part.
    static constexpr int largestSide = 2048;
    Screen(int rows, int columns);

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    int windowBottom() const { return rows_ - 1; }
    const Cell& cell(int row, int column) const;
    // The bytes of one row, trailing blanks included.
    std::string rowText(int row) const;

    ScreenPosition printPosition() const { return position_; }
    // Column 1 of the first row below every row holding text and below the print position
    // when that stands past column 1: where output that follows the program's begins without
    // covering any of it. Its row is rows() + 1 when no such row is left on the screen.
    ScreenPosition freshRowBelowWritten() const;
    // Clamped to the screen: rows 1 to rows, columns 1 to columns + 1.
    void setPrintPosition(ScreenPosition position);
    bool pastTheEnd() const { return position_.column > columns_; }
    // Cells left on the current row from the print position on.
    int cellsLeftInRow() const { return columns_ - position_.column + 1; }

    // Blanks every row with the attribute and moves the print position to row 1, column 1.
    void clear(CellAttribute attribute);
    // Places one byte at the print position, which must not be past the end, and advances it.
    void place(unsigned char byte, CellAttribute attribute);
    // Moves to column 1 of the next row; at or below the window's bottom row the window
    // scrolls up instead, its new bottom row blank in the attribute. Returns whether it scrolled.
    bool lineEnd(CellAttribute attribute);

    bool cursorVisible() const { return cursorVisible_; }
    void setCursorVisible(bool visible) { cursorVisible_ = visible; }

private:
    std::size_t indexOf(int row, int column) const;
    Cell& at(int row, int column);
    void blankRow(int row, CellAttribute attribute);

    int rows_;
    int columns_;
    std::vector<Cell> cells_;
    ScreenPosition position_;
    bool cursorVisible_ = true;
};

}  // namespace talmerix
