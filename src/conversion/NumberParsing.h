#pragma once

#include <string_view>

namespace talmerix {

// A number read from the front of a text, as a numeric field is read.
struct ParsedNumber {
    double value = 0.0;
    // At least one digit, no decimal point and no exponent letter.
    bool whole = false;
    // The character right after the number, or noMark when the text ends there.
    int mark = noMark;

    static constexpr int noMark = -1;
};

// Reads a decimal number (up to 18 significant digits, an E or D exponent) or an &H / &O
// integer from the front of text; the first character that does not fit ends it. A text with
// no digit gives 0. Raises "Overflow" for a value beyond double precision or 32 bits.
ParsedNumber parseNumber(std::string_view text);

}  // namespace talmerix
