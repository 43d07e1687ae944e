#pragma once

#include <cstdint>

namespace talmerix::listingColumns {

// Where each field of a node row starts, 1-based; the column headings stand over them. The row
// store fuzzer takes them from here, and bench/peer.awk spells the widths between them out.
inline constexpr std::int16_t nodeNumber = 1;
inline constexpr std::int16_t boardName = 6;
inline constexpr std::int16_t telephoneNumber = 38;
inline constexpr std::int16_t baud = 54;
inline constexpr std::int16_t location = 60;

}  // namespace talmerix::listingColumns
