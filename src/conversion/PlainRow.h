#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "conversion/ListingColumns.h"
#include "conversion/NodelistFields.h"
#include "text/TextBytes.h"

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
// then mean nothing. Defined below, so that the writer's step for a row holds it whole.
inline std::size_t layPlainRow(char* to, std::uint8_t start, const NodeRowFields& row,
                               RowBytes bytes);

namespace plainRowDetail {

constexpr std::size_t rowRoom = plainRowRoom - textBytes::lineEnd.size();

constexpr std::size_t offsetOf(std::int16_t column) {
    return static_cast<std::size_t>(column - 1);
}
constexpr std::size_t boardNameAt = offsetOf(listingColumns::boardName);
constexpr std::size_t telephoneNumberAt = offsetOf(listingColumns::telephoneNumber);
constexpr std::size_t baudAt = offsetOf(listingColumns::baud);
constexpr std::size_t locationAt = offsetOf(listingColumns::location);

// The longest node-number text of a two-character field, a blank and two digits.
constexpr std::size_t usualNumberTextLength = 3;

constexpr auto blanks = [] {
    std::array<char, plainRowRoom> row{};
    row.fill(' ');
    return row;
}();

// A field as long as the nodelist's field, which a fixed-column nodelist nearly always gives,
// is copied with a size the compiler knows: a few register moves in place of a call.
template <std::size_t usualLength>
void copyField(char* to, std::string_view text) {
    if (text.size() == usualLength) {
        std::memcpy(to, text.data(), usualLength);
    } else {
        std::copy(text.begin(), text.end(), to);
    }
}

}  // namespace plainRowDetail

inline std::size_t layPlainRow(char* to, std::uint8_t start, const NodeRowFields& row,
                               RowBytes bytes) {
    using namespace plainRowDetail;
    const bool fieldsEndBeforeTheNext = start + row.nodeNumberText.size() <= boardNameAt &&
                                        boardNameAt + row.boardName.size() <= telephoneNumberAt &&
                                        telephoneNumberAt + row.telephoneNumber.size() <= baudAt &&
                                        baudAt + row.baud.size() <= locationAt;
    if (!fieldsEndBeforeTheNext) {
        return 0;
    }
    const std::size_t rowLength = locationAt + row.location.size() - start;
    if (rowLength > rowRoom) {
        return 0;
    }
    // Blanks under the fields, then, unless the caller knows the fields printable, one check
    // over the whole room: the blanks are printable, so its lowest byte is below 20h when a
    // field holds a control byte. A minimum over a fixed size is a few vector instructions.
    std::memcpy(to, blanks.data(), plainRowRoom);
    copyField<usualNumberTextLength>(to, row.nodeNumberText);
    copyField<fieldPlaces::boardName.length>(to + (boardNameAt - start), row.boardName);
    copyField<fieldPlaces::telephoneNumber.length>(to + (telephoneNumberAt - start),
                                                   row.telephoneNumber);
    copyField<fieldPlaces::baud.length>(to + (baudAt - start), row.baud);
    copyField<fieldPlaces::locationLength>(to + (locationAt - start), row.location);
    if (bytes == RowBytes::unchecked) {
        unsigned char lowest = std::numeric_limits<unsigned char>::max();
        for (std::size_t i = 0; i < plainRowRoom; ++i) {
            lowest = std::min(lowest, static_cast<unsigned char>(to[i]));
        }
        if (lowest < textBytes::firstPrintable) {
            return 0;
        }
    }
    std::memcpy(to + rowLength, textBytes::lineEnd.data(), textBytes::lineEnd.size());
    return rowLength + textBytes::lineEnd.size();
}

}  // namespace talmerix
