/*
 * Feeds strings of bytes to a KeyPressShape one at a time and checks after how many it reports the
 * key press finished. The helper builds a fresh shape for each table row, so no half-read sequence
 * carries over from one case to the next.
 */
#include "platform/posix/KeyPressShape.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

#include "helpers/CaseName.h"

namespace talmerix {
namespace {

struct ShapeCase {
    const char* name;
    bool utf8Locale;
    std::string arrived;  // bytes that came together
    std::size_t taken;    // how many of them are the key press

    friend void PrintTo(const ShapeCase& testCase, std::ostream* out) { *out << testCase.name; }
};

std::size_t bytesTaken(const ShapeCase& testCase) {
    KeyPressShape shape(testCase.utf8Locale);
    std::size_t taken = 0;
    for (const char byte : testCase.arrived) {
        // Counted before the call, because the byte on which take answers false still belongs to
        // the key press: "\033[Az" stops at A with 3.
        ++taken;
        if (!shape.take(static_cast<unsigned char>(byte))) {
            break;
        }
    }
    return taken;
}

class KeyPressShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(KeyPressShapeTest, TakesTheBytesOfOneKeyPressAndNoMore) {
    EXPECT_EQ(bytesTaken(GetParam()), GetParam().taken);
}

// The z behind most keys shows that the next key press is left alone. In a UTF-8 locale \xE9
// announces three bytes, but the a after it breaks the sequence and ends the press, so 2 are
// taken. Literals are split where a or b follows a hex escape, which would otherwise swallow those
// letters as more digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyPressShapeTest,
    ::testing::Values(ShapeCase{"Letter", true, "kz", 1}, ShapeCase{"ArrowUp", true, "\033[Az", 3},
                      ShapeCase{"FunctionKey1", true, "\033OPz", 3},
                      ShapeCase{"FunctionKey5", true, "\033[15~z", 5},
                      ShapeCase{"ControlArrow", true, "\033[1;5Az", 6},
                      ShapeCase{"LinuxConsoleFunctionKey1", true, "\033[[Az", 4},
                      ShapeCase{"AltLetter", true, "\033xz", 2},
                      ShapeCase{"AltDigit", true, "\0331z", 2},
                      ShapeCase{"AltBlank", true, "\033 z", 2},
                      ShapeCase{"AltSlash", true, "\033/z", 2},
                      ShapeCase{"AltArrowUp", true, "\033\033[Az", 4},
                      ShapeCase{"TwoByteLetter", true, "\xC3\xA9z", 2},
                      ShapeCase{"ThreeByteLetter", true, "\xE2\x82\xACz", 3},
                      ShapeCase{"FourByteLetter", true, "\xF0\x9F\x98\x80z", 4},
                      ShapeCase{"AltTwoByteLetter", true, "\033\xC3\xA9z", 3},
                      ShapeCase{"StrayLatin1ByteInUtf8Locale", true,
                                "\xE9"
                                "abc",
                                2},
                      ShapeCase{"CutShortCharacter", true,
                                "\xE2\x82"
                                "ab",
                                3},
                      ShapeCase{"StrayContinuationByte", true, "\xA9z", 1},
                      ShapeCase{"LetterOfEightBitLocale", false, "\xE9z", 1},
                      ShapeCase{"Utf8BytesInEightBitLocale", false, "\xC3\xA9", 1}),
    CaseName());

}  // namespace
}  // namespace talmerix
