/*
 * Pins the text NumberText gives, or the run-time error it raises, for chosen fields: short
 * node-number fields, type marks, decimal and based forms, rounding, and the choice between fixed
 * and exponent form. Each test hands a table to expectCases, which runs every entry through
 * raisedError, so an expected error is compared as a number rather than ending the test. In the
 * expected texts the first place belongs to the sign, a blank or a minus.
 */
#include "conversion/NumberText.h"

#include <gtest/gtest.h>

#include <string>

#include "RaisedError.h"

namespace talmerix {
namespace {

constexpr int typeMismatch = 13;
constexpr int overflow = 6;

struct NumberCase {
    std::string_view field;
    std::string_view text;  // empty when the field raises
    int error = 0;
};

// The text is compared only for entries that expect no error; the error number is compared for
// all.
void expectCases(std::initializer_list<NumberCase> cases) {
    for (const NumberCase& entry : cases) {
        std::string text;
        const int error = raisedError([&] { text = NumberText(entry.field); });
        EXPECT_EQ(error, entry.error) << "[" << entry.field << "]";
        if (entry.error == 0) {
            EXPECT_EQ(text, entry.text) << "[" << entry.field << "]";
        }
    }
}

TEST(NumberText, NodeNumberFields) {
    expectCases({
        {"05", " 5"},  {" 5", " 5"},  {"5 ", " 5"}, {"\t5", " 5"}, {"5", " 5"},   {"12", " 12"},
        {"99", " 99"}, {"-5", "-5"},  {"+5", " 5"}, {".5", " .5"}, {".1", " .1"}, {"5.", " 5"},
        {"", " 0"},    {"  ", " 0"},  {"00", " 0"}, {"-0", " 0"},  {"0.", " 0"},  {".0", " 0"},
        {"AB", " 0"},  {"#5", " 0"},  {"-.", " 0"}, {"..", " 0"},  {"--", " 0"},  {"+-", " 0"},
        {"1E", " 1"},  {"1D", " 1"},  {"1e", " 1"}, {"E1", " 0"},  {"e5", " 0"},  {"5-", " 5"},
        {"5A", " 5"},  {"5#", " 5"},  {"5!", " 5"}, {"5%", " 5"},  {"5&", " 5"},  {"&7", " 7"},
        {"&1", " 1"},  {"&H", " 0"},  {"&h", " 0"}, {"&O", " 0"},  {"&8", " 0"},  {"& ", " 0"},
        {"\n5", " 5"}, {"\r5", " 5"}, {"RE", " 0"},
    });
}

// A point or an exponent letter makes a number unfit for '%' and '&', even when its value is
// whole, as in "5.%". The limits count too: "32767%" passes and "32768%" does not. A '#' or '!'
// sets no such condition.
TEST(NumberText, TypeMarksWithoutAFittingNumber) {
    expectCases({
        {"%5", {}, typeMismatch},
        {"%%", {}, typeMismatch},
        {" %", {}, typeMismatch},
        {".%", {}, typeMismatch},
        {"+%", {}, typeMismatch},
        {"-%", {}, typeMismatch},
        {".&", {}, typeMismatch},
        {"+&", {}, typeMismatch},
        {"-&", {}, typeMismatch},
        {"E%", {}, typeMismatch},
        {"E&", {}, typeMismatch},
        {"D%", {}, typeMismatch},
        {"d&", {}, typeMismatch},
        {"&%", {}, typeMismatch},
        {"&&", {}, typeMismatch},
        {"5.%", {}, typeMismatch},
        {"1E2%", {}, typeMismatch},
        {"32768%", {}, typeMismatch},
        {"2147483648&", {}, typeMismatch},
        {"&H10000%", {}, typeMismatch},
        {"32767%", " 32767"},
        {"-32768%", "-32768"},
        {"5 %", " 5"},
        {"&HFFFF%", "-1"},
        {"2147483647&", " 2.147484E+09"},
        {"5.#", " 5"},
        {".!", " 0"},
    });
}

// Blanks inside a decimal number are skipped, so "1 2" is 12, and a second point ends it. A value
// too small becomes 0, while 1E39 exceeds single precision and overflows.
TEST(NumberText, DecimalForms) {
    expectCases({
        {"100", " 100"},
        {"1.5", " 1.5"},
        {".05", " .05"},
        {"-3", "-3"},
        {"-.5", "-.5"},
        {"1 2", " 12"},
        {"1D2", " 100"},
        {"1e+2", " 100"},
        {"5E-1", " .5"},
        {"1.5.3", " 1.5"},
        {"1234567", " 1234567"},
        {"0.3", " .3"},
        {".1234567890123456789012", " .1234568"},
        {"1234567890123456789012345", " 1.234568E+24"},
        {"1E-400", " 0"},
        {"1E39", {}, overflow},
        {"1E309", {}, overflow},
    });
}

// Unlike the decimal form, a blank after the base letter ends the number, so "&H 1" is 0. Nine
// hexadecimal digits no longer fit in 32 bits and overflow.
TEST(NumberText, BasedForms) {
    expectCases({
        {"&HFFFF", "-1"},
        {"&H7FFF", " 32767"},
        {"&hff", " 255"},
        {"&H10000", " 65536"},
        {"&O17", " 15"},
        {"&17", " 15"},
        {"&H-1", "-1"},
        {"&H 1", " 0"},
        {"&H123456789", {}, overflow},
    });
}

// Rounding happens twice, first to single precision and then to seven digits. Singles of this size
// are one apart, so 9999999.5 is already 10000000 before its digits are written.
TEST(NumberText, RoundsHalfUpToSevenDigits) {
    expectCases({
        {"12345665", " 1.234567E+07"},  // a tie, which round-half-even would take down
        {"12345678", " 1.234568E+07"},
        {"16777217", " 1.677722E+07"},  // single precision holds 16777216
        {"9999999.5", " 1E+07"},
        {"99999995", " 9.999999E+07"},  // single precision holds 99999992
        {"9.9999997E-23", " 1E-22"},    // the seventh digit carries over
        {"10000000", " 1E+07"},
        {"9999999", " 9999999"},
        {"3.4028235E38", " 3.402823E+38"},
    });
}

// What counts is the place of the last significant digit: .0000001 and .1234567 end at the seventh
// decimal and stay fixed, while .01234567 ends at the eighth and takes an exponent.
TEST(NumberText, FixedAndExponentForms) {
    expectCases({
        {"1E8", " 1E+08"},
        {"-1E20", "-1E+20"},
        {"1.5E-8", " 1.5E-08"},
        {".0000001", " .0000001"},
        {"1E-8", " 1E-08"},
        {".01234567", " 1.234567E-02"},
        {"1.234567E-3", " 1.234567E-03"},
        {"1234567E-7", " .1234567"},
        {"1.2E6", " 1200000"},
        {"1.2E7", " 1.2E+07"},
    });
}

}  // namespace
}  // namespace talmerix
