/*
 * Checks the table that turns a code page 437 byte into a UTF-8 glyph, first by fixed samples and
 * then over the full byte range. The range test decodes each glyph with a strict local decoder, so
 * a malformed entry, a control code or a duplicate fails.
 */
#include "console/Cp437.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace talmerix {
namespace {

// The one code point of a well-formed, shortest-form UTF-8 sequence, or nullopt.
std::optional<char32_t> decodeSingleCodePoint(std::string_view bytes) {
    if (bytes.empty()) {
        return std::nullopt;
    }
    // Plain char may be signed; without the cast a lead byte such as 0xE2 could be negative and
    // pass as ASCII.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    std::size_t length = 0;
    char32_t codePoint = 0;
    if (lead < 0x80) {
        length = 1;
        codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else {
        // Stray continuation bytes and leads of four-byte sequences end here, so code points above
        // U+FFFF are refused.
        return std::nullopt;
    }
    if (bytes.size() != length) {
        return std::nullopt;
    }
    for (std::size_t index = 1; index < length; ++index) {
        const auto next = static_cast<unsigned char>(bytes[index]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 95 90 goes from 0x02 to 0x95 to 0x2550.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // Indexed by sequence length. C1 81 would decode to 0x41, which is below 0x80 and so is
    // refused as overlong.
    const char32_t smallest[] = {0, 0, 0x80, 0x800};
    if (codePoint < smallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return std::nullopt;
    }
    return codePoint;
}

TEST(Cp437Test, FixedGlyphs) {
    const std::vector<std::pair<unsigned char, std::string>> cases = {
        {0x01, "\u263A"}, {0x0D, "\u266A"}, {0x1B, "\u2190"}, {0x41, "A"},      {0x7F, "\u2302"},
        {0x80, "\u00C7"}, {0x9E, "\u20A7"}, {0xB0, "\u2591"}, {0xB3, "\u2502"}, {0xBA, "\u2551"},
        {0xC4, "\u2500"}, {0xC9, "\u2554"}, {0xCD, "\u2550"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
        {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
    };
    for (const auto& [byte, glyph] : cases) {
        EXPECT_EQ(cp437Glyph(byte), glyph) << "byte " << int{byte};
    }
}

TEST(Cp437Test, EveryByteHasItsOwnPrintableGlyph) {
    std::set<char32_t> seen;
    for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        const auto codePoint = decodeSingleCodePoint(cp437Glyph(static_cast<unsigned char>(byte)));
        ASSERT_TRUE(codePoint.has_value());
        // U+00A0, the glyph of byte 0xFF, is the lowest value allowed above the second control
        // range.
        EXPECT_FALSE(*codePoint < 0x20 || (*codePoint >= 0x7F && *codePoint < 0xA0))
            << "a control code";
        seen.insert(*codePoint);
    }
    // Two bytes sharing a glyph would leave fewer than 256 entries in the set.
    EXPECT_EQ(seen.size(), 256u);
}

}  // namespace
}  // namespace talmerix
