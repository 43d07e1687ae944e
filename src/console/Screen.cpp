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
    CellAttribute attribute = static_cast<CellAttribute>(foreground % paletteSize);
    if (foreground >= paletteSize) {
        attribute |= blinkBit;
    }
    return attribute;
}

Screen::Screen(int rows, int columns)
    : rows_(std::max(rows, smallestRows)),
      columns_(std::max(columns, smallestColumns)),
      cells_(static_cast<std::size_t>(rows_ * columns_)) {}

const Cell& Screen::cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

Cell& Screen::at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

std::string Screen::rowText(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) {
        text.push_back(static_cast<char>(cell(row, column).byte));
    }
    return text;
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
    const auto windowEnd = cells_.begin() + static_cast<std::ptrdiff_t>(windowBottom() * columns_);
    std::copy(cells_.begin() + columns_, windowEnd, cells_.begin());
    blankRow(windowBottom(), attribute);
    position_.row = windowBottom();
    return true;
}

}  // namespace talmerix
