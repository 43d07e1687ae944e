/*
 * Gives the text of a field the inline fast path does not take: parse it, check the type mark
 * behind the number, round to single precision and format.
 */
#include "conversion/NumberText.h"

#include <cmath>

#include "conversion/NumberParsing.h"
#include "conversion/SingleText.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {
namespace {

constexpr int shortIntegerMark = '%';
constexpr int longIntegerMark = '&';
constexpr double shortIntegerLowest = -32768.0;
constexpr double shortIntegerHighest = 32767.0;
constexpr double longIntegerLowest = -2147483648.0;
constexpr double longIntegerHighest = 2147483647.0;
// The midpoint between the largest single-precision value and the next power of two: from
// here on a value rounds to infinity.
constexpr double singleOverflowBound = 0x1.ffffffp127;

bool isWholeWithin(const ParsedNumber& number, double lowest, double highest) {
    return number.whole && number.value >= lowest && number.value <= highest;
}

// Only a percent sign or ampersand after the number restricts it; other marks pass. 5% is
// accepted, while 40000%, 1.5% and a lone % raise the error.
void checkTypeMark(const ParsedNumber& number) {
    const bool allowed = (number.mark != shortIntegerMark ||
                          isWholeWithin(number, shortIntegerLowest, shortIntegerHighest)) &&
                         (number.mark != longIntegerMark ||
                          isWholeWithin(number, longIntegerLowest, longIntegerHighest));
    if (!allowed) {
        raiseError(errorNumber::typeMismatch);
    }
}

float toSingle(double value) {
    // The test comes before the cast because C++ does not define the conversion of a double
    // outside the range of float.
    if (std::fabs(value) >= singleOverflowBound) {
        raiseError(errorNumber::overflow);
    }
    return static_cast<float>(value);
}

}  // namespace

std::string numberTextDetail::parsedNumberText(std::string_view field) {
    const ParsedNumber number = parseNumber(field);
    // The mark is checked before the single-precision range, so 1E39% raises a type mismatch, not
    // an overflow.
    checkTypeMark(number);
    return singleText(toSingle(number.value));
}

}  // namespace talmerix
