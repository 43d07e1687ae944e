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

// The most bytes a plain row has: it never passes the line width of 255, and its line end
// follows.
inline constexpr std::size_t plainRowRoom = 257;

// The length of the row's bytes from column counter start to the end of its line end when
// every field ends before the next one's column; 0 when one does not.
std::size_t plainRowLength(std::uint8_t start, const NodeRowFields& row);

// Lays out those length bytes at to: blanks with every field copied into its column, then the
// line end. False when a field holds a control byte: the row is not plain and must go
// statement by statement.
bool layPlainRow(char* to, std::uint8_t start, const NodeRowFields& row, std::size_t length);

}  // namespace talmerix
