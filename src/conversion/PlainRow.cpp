#include "conversion/PlainRow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "conversion/ListingColumns.h"
#include "conversion/NodelistFields.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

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

}  // namespace

std::size_t layPlainRow(char* to, std::uint8_t start, const NodeRowFields& row, RowBytes bytes) {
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
