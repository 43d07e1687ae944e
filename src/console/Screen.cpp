/*
 * Keeps the text screen as one row-major array of cells and a 1-based print position, and sends
 * nothing to a terminal itself. Bytes go in through place(), which may advance the column to one
 * past the last; lineEnd() then returns to column 1 and moves down or scrolls the window. Callers
 * must check pastTheEnd() before place(), because nothing here wraps a full row or checks an
 * index.
 */
#include "console/Screen.h"

#include <algorithm>

namespace talmerix {

namespace {

// The window needs one row above the last, and a row needs at least one cell.
constexpr int smallestRows = 2;
constexpr int smallestColumns = 1;
constexpr int paletteSize = 16;

}  // namespace

CellAttribute cellAttribute(int foreground) {
    // Foreground 20 gives colour 4 with blinkBit, 0x84.
    auto attribute = static_cast<CellAttribute>(foreground % paletteSize);
    if (foreground >= paletteSize) {
        attribute |= blinkBit;
    }
    return attribute;
}

Screen::Screen(int rows, int columns)
    : rows_(std::clamp(rows, smallestRows, largestSide)),
      columns_(std::clamp(columns, smallestColumns, largestSide)),
      cells_(static_cast<std::size_t>(rows_) * static_cast<std::size_t>(columns_)) {}

std::size_t Screen::indexOf(int row, int column) const {
    // With 80 columns, row 2 column 1 is index 80, which is also what column 81 of row 1 would
    // give.
    return static_cast<std::size_t>(row - 1) * static_cast<std::size_t>(columns_) +
           static_cast<std::size_t>(column - 1);
}

const Cell& Screen::cell(int row, int column) const {
    return cells_[indexOf(row, column)];
}

Cell& Screen::at(int row, int column) {
    return cells_[indexOf(row, column)];
}

std::string Screen::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
        text.push_back(static_cast<char>(cell(row, column).byte));
    }
    return text;
}

ScreenPosition Screen::freshRowBelowWritten() const {
    // A row the print position has already entered counts as used, even if it holds only blanks.
    int row = position_.column > 1 ? position_.row + 1 : position_.row;
    for (int below = rows_; below >= row; --below) {
        if (rowText(below).find_first_not_of(' ') != std::string::npos) {
            row = below + 1;
            break;
        }
    }
    return ScreenPosition{row, 1};
}

void Screen::setPrintPosition(ScreenPosition position) {
    position_.row = std::clamp(position.row, 1, rows_);
    position_.column = std::clamp(position.column, 1, columns_ + 1);
}

void Screen::blankRow(int row, CellAttribute attribute) {
    for (int column = 1; column <= columns_; ++column) {
        at(row, column) = Cell{' ', attribute};
    }
}

void Screen::clear(CellAttribute attribute) {
    for (int row = 1; row <= rows_; ++row) {
        blankRow(row, attribute);
    }
    position_ = ScreenPosition{};
}

void Screen::place(unsigned char byte, CellAttribute attribute) {
    at(position_.row, position_.column) = Cell{byte, attribute};
    ++position_.column;
}

bool Screen::lineEnd(CellAttribute attribute) {
    position_.column = 1;
    if (position_.row < windowBottom()) {
        ++position_.row;
        return false;
    }
    const auto rowStart = [this](int row) {
        return cells_.begin() + static_cast<std::ptrdiff_t>(indexOf(row, 1));
    };
    // The range stops before the last row, which keeps its text, and is empty when the window is
    // one row.
    std::copy(rowStart(2), rowStart(windowBottom() + 1), rowStart(1));
    blankRow(windowBottom(), attribute);
    // Also pulls a position on the last row back into the window.
    position_.row = windowBottom();
    return true;
}

}  // namespace talmerix
