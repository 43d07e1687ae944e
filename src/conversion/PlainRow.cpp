#include "conversion/PlainRow.h"

#include <array>
#include <cstring>

#include "conversion/ListingColumns.h"
#include "platform/TextBytes.h"

namespace talmerix {
namespace {

constexpr std::size_t fieldCount = 5;
constexpr std::size_t lineWidth = 255;

// The 0-based column counter value at which each field begins.
std::array<std::size_t, fieldCount> fieldStarts(std::uint8_t start) {
    const auto at = [](std::int16_t column) { return static_cast<std::size_t>(column - 1); };
    return {start, at(listingColumns::boardName), at(listingColumns::telephoneNumber),
            at(listingColumns::baud), at(listingColumns::location)};
}

std::array<std::string_view, fieldCount> fieldTexts(const NodeRowFields& row) {
    return {row.nodeNumberText, row.boardName, row.telephoneNumber, row.baud, row.location};
}

}  // namespace

std::size_t plainRowLength(std::uint8_t start, const NodeRowFields& row) {
    const auto starts = fieldStarts(start);
    const auto texts = fieldTexts(row);
    for (std::size_t field = 0; field + 1 < fieldCount; ++field) {
        if (starts[field] + texts[field].size() > starts[field + 1]) {
            return 0;
        }
    }
    const std::size_t end = starts[fieldCount - 1] + row.location.size();
    if (end > lineWidth) {
        return 0;
    }
    return end - start + textBytes::lineEnd.size();
}

bool layPlainRow(char* to, std::uint8_t start, const NodeRowFields& row, std::size_t length) {
    const auto starts = fieldStarts(start);
    const auto texts = fieldTexts(row);
    const std::size_t rowEnd = length - textBytes::lineEnd.size();
    std::memset(to, ' ', rowEnd);
    // Each field is copied byte by byte and checked on the way: a loop the compiler vectorises.
    unsigned char controls = 0;
    for (std::size_t field = 0; field < fieldCount; ++field) {
        char* const place = to + (starts[field] - start);
        const std::string_view text = texts[field];
        for (std::size_t i = 0; i < text.size(); ++i) {
            place[i] = text[i];
            controls |= static_cast<unsigned char>(!textBytes::isPrintable(text[i]));
        }
    }
    std::memcpy(to + rowEnd, textBytes::lineEnd.data(), textBytes::lineEnd.size());
    return controls == 0;
}

}  // namespace talmerix
