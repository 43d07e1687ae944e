#include "conversion/PlainRow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "conversion/ListingColumns.h"
#include "text/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::size_t fieldCount = 5;
constexpr std::size_t rowRoom = plainRowRoom - textBytes::lineEnd.size();

constexpr auto blanks = [] {
    std::array<char, plainRowRoom> row{};
    row.fill(' ');
    return row;
}();

}  // namespace

std::size_t layPlainRow(char* to, std::uint8_t start, const NodeRowFields& row) {
    const auto at = [](std::int16_t column) { return static_cast<std::size_t>(column - 1); };
    const std::array<std::size_t, fieldCount> starts = {
        start, at(listingColumns::boardName), at(listingColumns::telephoneNumber),
        at(listingColumns::baud), at(listingColumns::location)};
    // Pointers, not copies: the caller has just stored the fields.
    const std::array<const std::string_view*, fieldCount> texts = {
        &row.nodeNumberText, &row.boardName, &row.telephoneNumber, &row.baud, &row.location};
    for (std::size_t field = 0; field + 1 < fieldCount; ++field) {
        if (starts[field] + texts[field]->size() > starts[field + 1]) {
            return 0;
        }
    }
    const std::size_t rowLength = starts[fieldCount - 1] + row.location.size() - start;
    if (rowLength > rowRoom) {
        return 0;
    }
    // Fixed-size blanks under the fields, and one check over the whole room: the blanks are
    // printable, so its lowest byte is below 20h when a field holds a control byte. A minimum
    // over a fixed size is a few vector instructions.
    std::memcpy(to, blanks.data(), plainRowRoom);
    for (std::size_t field = 0; field < fieldCount; ++field) {
        std::copy(texts[field]->begin(), texts[field]->end(), to + (starts[field] - start));
    }
    unsigned char lowest = std::numeric_limits<unsigned char>::max();
    for (std::size_t i = 0; i < plainRowRoom; ++i) {
        lowest = std::min(lowest, static_cast<unsigned char>(to[i]));
    }
    if (lowest < textBytes::firstPrintable) {
        return 0;
    }
    std::memcpy(to + rowLength, textBytes::lineEnd.data(), textBytes::lineEnd.size());
    return rowLength + textBytes::lineEnd.size();
}

}  // namespace talmerix
