#include "conversion/SingleText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace talmerix {
namespace {

constexpr int shownDigits = 7;
constexpr std::int64_t shownDigitsLimit = 10'000'000;  // 10^shownDigits
// Every single-precision value has an exact decimal expansion within this many digits.
constexpr int exactPrecision = 120;
constexpr int fixedExponentLimit = 7;
constexpr int exponentDigits = 2;

// The value as D × 10^power with D of at most seven digits and no trailing zero.
struct RoundedDecimal {
    std::int64_t digits = 0;
    int power = 0;
};

// The leading seven digits of the value, the digit after them and the decimal exponent of
// the first one: the exact expansion decides.
struct LeadingDigits {
    std::int64_t digits = 0;
    int nextDigit = 0;
    int exponent = 0;
};

// Whole values below this bound have all their digits in an unsigned 64-bit integer.
constexpr double wholeValueBound = 1e18;

LeadingDigits leadingDigitsOfWhole(std::uint64_t value) {
    int count = 0;
    std::uint64_t scale = 1;
    while (value / scale >= 10) {
        scale *= 10;
        ++count;
    }
    LeadingDigits leading{0, 0, count};
    // Eight leading digits, padded with zeros when the value has fewer.
    std::uint64_t eight = 0;
    if (count >= shownDigits) {
        std::uint64_t divisor = 1;
        for (int i = shownDigits; i < count; ++i) {
            divisor *= 10;
        }
        eight = value / divisor;
    } else {
        eight = value;
        for (int i = count; i < shownDigits; ++i) {
            eight *= 10;
        }
    }
    leading.digits = static_cast<std::int64_t>(eight / 10);
    leading.nextDigit = static_cast<int>(eight % 10);
    return leading;
}

LeadingDigits leadingDigitsOfExpansion(double magnitude) {
    char text[exactPrecision + 16];
    const auto written = std::to_chars(text, text + sizeof text, magnitude,
                                       std::chars_format::scientific, exactPrecision);
    const std::string_view exact(text, static_cast<std::size_t>(written.ptr - text));
    // exact is "d.ddd...e+XX": the leading digit, the point, the others, the exponent.
    const std::size_t exponentAt = exact.find('e');
    std::int64_t digits = exact[0] - '0';
    for (std::size_t i = 2; i < shownDigits + 1; ++i) {
        digits = digits * 10 + (exact[i] - '0');
    }
    std::size_t exponentStart = exponentAt + 1;
    if (exact[exponentStart] == '+') {
        ++exponentStart;
    }
    int exponent = 0;
    std::from_chars(exact.data() + exponentStart, exact.data() + exact.size(), exponent);
    return {digits, exact[shownDigits + 1] - '0', exponent};
}

RoundedDecimal roundToShownDigits(double magnitude) {
    const bool whole = magnitude < wholeValueBound && magnitude == std::floor(magnitude);
    const LeadingDigits leading = whole
                                      ? leadingDigitsOfWhole(static_cast<std::uint64_t>(magnitude))
                                      : leadingDigitsOfExpansion(magnitude);
    std::int64_t digits = leading.digits;
    int exponent = leading.exponent;
    // Half-up: the eighth digit of the exact value decides.
    if (leading.nextDigit >= 5) {
        ++digits;
    }
    if (digits == shownDigitsLimit) {
        digits /= 10;
        ++exponent;
    }
    RoundedDecimal rounded{digits, exponent - (shownDigits - 1)};
    while (rounded.digits % 10 == 0) {
        rounded.digits /= 10;
        ++rounded.power;
    }
    return rounded;
}

std::string digitText(std::int64_t value) {
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, value);
    return std::string(text, written.ptr);
}

std::string fixedForm(const std::string& digits, int power) {
    const int count = static_cast<int>(digits.size());
    if (power >= 0) {
        return digits + std::string(static_cast<std::size_t>(power), '0');
    }
    const int beforePoint = count + power;
    if (beforePoint > 0) {
        const auto split = static_cast<std::size_t>(beforePoint);
        return digits.substr(0, split) + '.' + digits.substr(split);
    }
    return '.' + std::string(static_cast<std::size_t>(-beforePoint), '0') + digits;
}

std::string exponentForm(const std::string& digits, int power) {
    std::string text(1, digits[0]);
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1);
    }
    const int exponent = power + static_cast<int>(digits.size()) - 1;
    text += 'E';
    text += exponent < 0 ? '-' : '+';
    const std::string exponentText = digitText(std::abs(exponent));
    if (exponentText.size() < exponentDigits) {
        text.append(exponentDigits - exponentText.size(), '0');
    }
    return text + exponentText;
}

}  // namespace

std::string singleText(float value) {
    if (value == 0.0f) {
        return " 0";
    }
    const RoundedDecimal rounded = roundToShownDigits(std::fabs(static_cast<double>(value)));
    const std::string digits = digitText(rounded.digits);
    const int count = static_cast<int>(digits.size());
    const bool fixed = rounded.power >= -fixedExponentLimit &&
                       rounded.power <= fixedExponentLimit &&
                       count + rounded.power <= fixedExponentLimit;
    const char sign = value < 0.0f ? '-' : ' ';
    return sign + (fixed ? fixedForm(digits, rounded.power) : exponentForm(digits, rounded.power));
}

}  // namespace talmerix
