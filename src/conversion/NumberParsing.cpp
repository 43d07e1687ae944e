/*
 * Turns the front of a text into a double, a whole-number flag and the character that stopped the
 * reading. parseNumber passes leading blanks and picks the branch: a leading & goes to parseBased,
 * anything else to parseDecimal. Both walk the text through a Cursor by peeking and then
 * advancing. The decimal branch first gathers digits and a power of ten, and leaves the conversion
 * to double to decimalValue.
 */
#include "conversion/NumberParsing.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>

#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {
namespace {

constexpr std::size_t significantDigits = 18;
// Larger exponents give overflow or zero all the same; the cap keeps the sum in range.
constexpr int exponentCap = 100000;
constexpr std::uint64_t largestBasedValue = 0xFFFFFFFF;
constexpr std::uint64_t largestShortValue = 0xFFFF;

// Reads the text character by character, past the blanks it is told to ignore.
class Cursor {
public:
    Cursor(std::string_view text, std::size_t position) : text_(text), position_(position) {}

    // The next character, letters in upper case, or noMark at the end.
    int peek(bool skipBlanks) {
        // Skipped blanks stay skipped, but the returned character is not consumed, so peeking
        // again gives the same one until advance is called.
        if (skipBlanks) {
            while (position_ < text_.size() && isIgnoredBlank(text_[position_])) {
                ++position_;
            }
        }
        if (position_ == text_.size()) {
            return ParsedNumber::noMark;
        }
        // Going through unsigned char keeps a byte FFh from turning into -1, which is noMark.
        const auto character = static_cast<unsigned char>(text_[position_]);
        return character >= 'a' && character <= 'z' ? character - 'a' + 'A' : character;
    }
    // Call only after peek has returned a character: beyond the end, the equality test in peek
    // would no longer see the end.
    void advance() { ++position_; }

private:
    static bool isIgnoredBlank(char character) {
        return character == ' ' || character == '\t' || character == '\n' || character == '\r';
    }

    std::string_view text_;
    std::size_t position_;
};

// The value starts at base, so a character that is no digit fails the last test and gives -1, as
// do noMark, 8 in base 8 and E in base 10.
int digitValue(int character, int base) {
    int value = base;
    if (character >= '0' && character <= '9') {
        value = character - '0';
    } else if (character >= 'A' && character <= 'F') {
        value = character - 'A' + 10;
    }
    return value < base ? value : -1;
}

bool isSign(int character) {
    return character == '+' || character == '-';
}

// The part after "&": H selects base 16, O or any other character base 8. No blanks inside.
ParsedNumber parseBased(Cursor cursor) {
    constexpr bool keepBlanks = false;
    int base = 8;
    const int prefix = cursor.peek(keepBlanks);
    if (prefix == 'H') {
        base = 16;
        cursor.advance();
    } else if (prefix == 'O') {
        cursor.advance();
    }
    bool negative = false;
    if (isSign(cursor.peek(keepBlanks))) {
        negative = cursor.peek(keepBlanks) == '-';
        cursor.advance();
    }
    ParsedNumber number;
    std::uint64_t value = 0;
    for (int digit; (digit = digitValue(cursor.peek(keepBlanks), base)) >= 0; cursor.advance()) {
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Testing after every digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit product cannot wrap.
        if (value > largestBasedValue) {
            raiseError(errorNumber::overflow);
        }
        number.whole = true;
    }
    // Up to FFFFh the value is a 16-bit integer, above it a 32-bit one, both signed.
    const std::int64_t signedValue =
        value <= largestShortValue ? static_cast<std::int16_t>(value)
                                   : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // &HFFFF gives -1 and &H10000 gives 65536. Negating in 64 bits lets &H-8000 become 32768,
    // which 16 bits could not hold.
    number.value = static_cast<double>(negative ? -signedValue : signedValue);
    number.mark = cursor.peek(keepBlanks);
    return number;
}

// Up to 15 digits and a power of ten up to 22 are exact doubles, so one multiplication or
// division rounds the value correctly.
constexpr std::size_t exactDigits = 15;
constexpr int exactPowerOfTen = 22;

double decimalValue(const std::string& digits, int exponent) {
    if (digits.empty()) {
        return 0.0;
    }
    if (digits.size() <= exactDigits && exponent >= -exactPowerOfTen &&
        exponent <= exactPowerOfTen) {
        std::int64_t whole = 0;
        for (char digit : digits) {
            whole = whole * 10 + (digit - '0');
        }
        double power = 1.0;
        for (int i = 0; i < std::abs(exponent); ++i) {
            power *= 10.0;
        }
        const auto value = static_cast<double>(whole);
        return exponent < 0 ? value / power : value * power;
    }
    const std::string text = digits + 'e' + std::to_string(exponent);
    double value = 0.0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // The value is a fraction below 1 times ten to this sum: 1E400 gives 401 and overflows,
        // 1E-400 gives -399 and becomes 0.
        const bool tooLarge = exponent + static_cast<int>(digits.size()) > 0;
        if (tooLarge) {
            raiseError(errorNumber::overflow);
        }
        return 0.0;
    }
    return value;
}

ParsedNumber parseDecimal(Cursor cursor) {
    constexpr bool skipBlanks = true;
    bool negative = false;
    if (isSign(cursor.peek(skipBlanks))) {
        negative = cursor.peek(skipBlanks) == '-';
        cursor.advance();
    }
    std::string digits;  // significant digits, leading zeros left out
    int exponent = 0;
    bool anyDigit = false;
    bool point = false;
    // The number is kept as digits times ten to exponent. 0.05 ends as digits 5 and exponent -2:
    // the zero after the point lowers the exponent without being stored. Beyond 18 significant
    // digits, one before the point raises the exponent and one after it is dropped without
    // rounding.
    for (int character = cursor.peek(skipBlanks);; character = cursor.peek(skipBlanks)) {
        if (character >= '0' && character <= '9') {
            anyDigit = true;
            const bool significant = character != '0' || !digits.empty();
            if (significant && digits.size() < significantDigits) {
                digits.push_back(static_cast<char>(character));
                exponent -= point ? 1 : 0;
            } else if (significant && !point) {
                ++exponent;
            } else if (!significant && point) {
                --exponent;
            }
        } else if (character == '.' && !point) {
            point = true;
        } else {
            break;
        }
        cursor.advance();
    }
    bool exponentLetter = false;
    // The letter counts even with no digits after it: 5E has the value 5 but is not whole.
    if (cursor.peek(skipBlanks) == 'E' || cursor.peek(skipBlanks) == 'D') {
        exponentLetter = true;
        cursor.advance();
        bool negativeExponent = false;
        if (isSign(cursor.peek(skipBlanks))) {
            negativeExponent = cursor.peek(skipBlanks) == '-';
            cursor.advance();
        }
        int written = 0;
        for (int digit; (digit = digitValue(cursor.peek(skipBlanks), 10)) >= 0; cursor.advance()) {
            written = std::min(written * 10 + digit, exponentCap);
        }
        exponent += negativeExponent ? -written : written;
    }
    ParsedNumber number;
    const double magnitude = decimalValue(digits, exponent);
    // A negative zero is avoided, so -0 gives plain 0.
    number.value = negative && magnitude != 0.0 ? -magnitude : magnitude;
    number.whole = anyDigit && !point && !exponentLetter;
    // Blanks are skipped here too, so in "5 %" the mark is the percent sign; after a based number
    // the blank itself would be the mark.
    number.mark = cursor.peek(skipBlanks);
    return number;
}

}  // namespace

ParsedNumber parseNumber(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() &&
           (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) {
        ++start;
    }
    if (start < text.size() && text[start] == '&') {
        return parseBased(Cursor(text, start + 1));
    }
    return parseDecimal(Cursor(text, start));
}

}  // namespace talmerix
