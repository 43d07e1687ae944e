#pragma once

#include <algorithm>
#include <cstddef>

namespace talmerix {

// Whether an item ends with a line end.
enum class ItemEnd { none, lineEnd };

// The fit rule: an item that does not fit in the cells left starts on a new row, unless the
// print position is already at column 1. An empty item always fits.
inline bool needsLineEndFirst(std::size_t length, int column, int columns) {
    const int cellsLeft = std::max(columns - column + 1, 0);
    return column != 1 && length > static_cast<std::size_t>(cellsLeft);
}

}  // namespace talmerix
