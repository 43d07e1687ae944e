#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talmerix {

// The fields of one node row, as writeNodeRow takes them.
struct NodeRowFields {
    std::string_view nodeNumberText;
    std::string_view boardName;
    std::string_view telephoneNumber;
    std::string_view baud;
    std::string_view location;
};

// A plain row is one whose fields hold no control byte and each end before the next field's
// column, the rows of nearly every nodelist. Its five statements then write blanks with each
// field in its column and a line end, which can be laid out in one piece.

// The room a plain row is laid out in: a node line's row (at most 75 bytes) and its line end.
// A longer row goes statement by statement.
inline constexpr std::size_t plainRowRoom = 80;

// What the caller knows of a row's bytes: nothing, or that no field holds a byte below 20h, as
// the fields cut from a record the reader found printable do. Such a row needs no look of its
// own at its bytes.
enum class RowBytes { unchecked, printable };

// Lays the row out at to, which has plainRowRoom bytes, from column counter start: blanks
// with every field copied into its column, then the line end. Returns the row's length up to
// the end of its line end, or 0 when the row is not plain or needs more room; the bytes at to
// then mean nothing.
std::size_t layPlainRow(char* to, std::uint8_t start, const NodeRowFields& row, RowBytes bytes);

}  // namespace talmerix
