#include "console/TerminalGlyphs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fakes/FakeTerminal.h"

namespace talmerix {
namespace {

// A one-byte character set holding the first 256 code points, as ISO-8859-1 does.
std::string latin1(std::string_view utf8) {
    const auto lead = static_cast<unsigned char>(utf8.front());
    if (utf8.size() == 1) {
        return std::string(utf8);
    }
    if (utf8.size() == 2 && lead < 0xC4) {
        const auto next = static_cast<unsigned char>(utf8[1]);
        return std::string(1, static_cast<char>(((lead & 0x1F) << 6) | (next & 0x3F)));
    }
    return {};
}

// One that has the double line as the code page does, at 0xCD.
std::string doubleLineAtCd(std::string_view utf8) {
    return utf8 == "\u2550" ? "\xCD" : latin1(utf8);
}

// One that gives C1 control codes, as an 8-bit terminal takes the bytes 0x80 to 0x9F.
std::string controlCodes(std::string_view utf8) {
    return utf8.size() == 1 ? std::string(utf8) : "\x85";
}

struct GlyphCase {
    const char* charset;
    std::function<std::string(std::string_view)> convert;
    unsigned char byte;
    std::string shown;
};

TEST(TerminalGlyphsTest, EachByteAsTheTerminalShowsIt) {
    const GlyphCase cases[] = {
        {"utf-8", {}, 0xCD, "\u2550"},
        {"utf-8", {}, 'A', "A"},
        {"latin-1", latin1, 0x82, "\xE9"},
        {"latin-1", latin1, 0xCD, "="},
        {"latin-1", latin1, 0xC4, "-"},
        {"latin-1", latin1, 0xBA, "|"},
        {"latin-1", latin1, 0xC9, "+"},
        {"latin-1", latin1, 0xDB, "#"},
        {"latin-1", latin1, 0x01, "?"},
        {"latin-1", latin1, 'A', "A"},
        {"double line at 0xCD", doubleLineAtCd, 0xCD, "\xCD"},
        {"C1 controls", controlCodes, 0xCD, "="},
        {"C1 controls", controlCodes, 0x82, "?"},
    };
    for (const GlyphCase& test : cases) {
        SCOPED_TRACE(std::string(test.charset) + ", byte " + std::to_string(test.byte));
        FakeTerminal terminal;
        terminal.charset = test.convert;
        EXPECT_EQ(TerminalGlyphs(terminal)[test.byte], test.shown);
    }
}

// Whatever the character set, no byte a terminal takes as a control code is drawn.
TEST(TerminalGlyphsTest, NoControlCodeInAnyGlyph) {
    for (const auto& convert : {std::function<std::string(std::string_view)>(latin1),
                                std::function<std::string(std::string_view)>(controlCodes)}) {
        FakeTerminal terminal;
        terminal.charset = convert;
        const TerminalGlyphs glyphs(terminal);
        for (int byte = 0; byte < 256; ++byte) {
            for (const char shown : glyphs[static_cast<unsigned char>(byte)]) {
                const auto value = static_cast<unsigned char>(shown);
                EXPECT_FALSE(value < 0x20 || (value >= 0x7F && value <= 0x9F))
                    << "byte " << byte << " drawn with " << static_cast<int>(value);
            }
        }
    }
}

// The UTF-8 table a redirected run takes without asking the terminal is the one a UTF-8
// terminal gives.
TEST(TerminalGlyphsTest, UnaskedGlyphsAreThoseOfAUtf8Terminal) {
    FakeTerminal terminal;
    const TerminalGlyphs asked(terminal);
    const TerminalGlyphs unasked;
    for (int byte = 0; byte < 256; ++byte) {
        const auto value = static_cast<unsigned char>(byte);
        EXPECT_EQ(unasked[value], asked[value]) << "byte " << byte;
    }
}

}  // namespace
}  // namespace talmerix
