/*
 * Compares NumberText with a second, plain reading of the same rules on every field of zero, one
 * or two bytes. For each field PlainReading parses the text into a value, a whole-number flag and
 * the character that stopped it, then turns that state into an error or a written number, and the
 * test compares both with what NumberText gives or raises. Some branches of the plain reading
 * handle longer numbers than two bytes can hold, so the sweep does not reach them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "RaisedError.h"
#include "conversion/NumberText.h"

namespace talmerix {
namespace {

constexpr int typeMismatch = 13;
constexpr std::size_t byteValues = 256;
constexpr std::size_t longestField = 2;

// The node-number rules written out plainly, one step after the other, for the fields a node
// line can hold (at most two characters), with no shortcut. The error is 0 when the field
// gives a text.
struct PlainOutcome {
    std::string text;
    int error = 0;
};

// Serves one field and one call of numberText(), because the read place and the results are not
// reset. It keeps only a view, so the characters must outlive it.
class PlainReading {
public:
    explicit PlainReading(std::string_view field) : field_(field) {}

    PlainOutcome numberText() {
        while (at_ < field_.size() && isLeadingBlank(field_[at_])) {
            ++at_;
        }
        // A CR is not skipped before this test, so "\r&" takes the decimal form, which skips the
        // CR, finds no digits and stops at '&': a type mismatch.
        if (at_ < field_.size() && field_[at_] == '&') {
            ++at_;
            readBased();
        } else {
            readDecimal();
        }
        // A mark demands a whole number that was actually read: "5%" passes, while "%5" stops at
        // the mark before any digit and fails. In two characters the value never reaches these
        // limits, so whole_ alone decides.
        if ((mark_ == '%' && !wholeWithin(-32768, 32767)) ||
            (mark_ == '&' && !wholeWithin(-2147483648.0, 2147483647.0))) {
            return {{}, typeMismatch};
        }
        return {writtenBack(static_cast<float>(value_)), 0};
    }

private:
    static bool isLeadingBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }
    static bool isIgnored(char c) { return isLeadingBlank(c) || c == '\r'; }
    static bool isDigit(int c) { return c >= '0' && c <= '9'; }

    // The character at the read place: -1 at the end.
    int current() const {
        // The cast keeps bytes from 128 up non-negative, so none is confused with the end value -1
        // and each is a valid argument for toupper.
        return at_ < field_.size() ? static_cast<unsigned char>(field_[at_]) : -1;
    }
    // The decimal form skips blanks and CRs everywhere and reads letters as capitals.
    int currentDecimal() {
        while (at_ < field_.size() && isIgnored(field_[at_])) {
            ++at_;
        }
        const int c = current();
        return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
    }

    void readBased() {
        int base = 8;
        if (current() == 'H' || current() == 'h') {
            base = 16;
            ++at_;
        } else if (current() == 'O' || current() == 'o') {
            ++at_;
        }
        bool negative = false;
        if (current() == '+' || current() == '-') {
            negative = current() == '-';
            ++at_;
        }
        std::uint32_t digits = 0;
        for (;;) {
            const int c = std::toupper(current());
            // Anything that is no digit, the end included, becomes 99 and so stops the loop in
            // either base. In "&8" the 8 is not below base 8, which leaves the value 0.
            const int digit = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99);
            if (digit >= base) {
                break;
            }
            digits = digits * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
            whole_ = true;
            ++at_;
        }
        // Up to 0xFFFF the digits are taken as a signed 16-bit number: FFFF gives -1, but 10000
        // gives 65536.
        const double magnitude =
            digits <= 0xFFFF ? static_cast<std::int16_t>(digits) : static_cast<double>(digits);
        value_ = negative ? -magnitude : magnitude;
        mark_ = current();
    }

    void readDecimal() {
        bool negative = false;
        int c = currentDecimal();
        if (c == '+' || c == '-') {
            negative = c == '-';
            ++at_;
            c = currentDecimal();
        }
        std::string digits;
        int fractionDigits = 0;
        bool point = false;
        for (;; c = currentDecimal()) {
            if (isDigit(c)) {
                digits += static_cast<char>(c);
                fractionDigits += point ? 1 : 0;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
            ++at_;
        }
        bool exponentLetter = false;
        int exponent = 0;
        if (c == 'E' || c == 'D') {
            exponentLetter = true;
            ++at_;
            c = currentDecimal();
            int exponentSign = 1;
            if (c == '+' || c == '-') {
                exponentSign = c == '-' ? -1 : 1;
                ++at_;
                c = currentDecimal();
            }
            for (; isDigit(c); c = currentDecimal()) {
                exponent = exponent * 10 + (c - '0');
                ++at_;
            }
            exponent *= exponentSign;
        }
        // Set before the return for missing digits, so that ".%" still reports its mark and fails.
        mark_ = c;
        if (digits.empty()) {
            return;
        }
        // The point is folded into the exponent so that strtod rounds once: "1.5E2" has digits 15,
        // one fraction digit and exponent 2, giving "15e1".
        const std::string decimal = digits + "e" + std::to_string(exponent - fractionDigits);
        value_ = std::strtod(decimal.c_str(), nullptr) * (negative ? -1 : 1);
        whole_ = !point && !exponentLetter;
    }

    bool wholeWithin(double lowest, double highest) const {
        return whole_ && value_ >= lowest && value_ <= highest;
    }

    // Seven significant digits of the exact value, the eighth deciding, in the fixed form
    // when it fits, otherwise with an exponent.
    static std::string writtenBack(float single) {
        // Also true for the negative zero that "-0" produces, which is therefore written without a
        // minus.
        if (single == 0) {
            return " 0";
        }
        char exact[64];
        std::snprintf(exact, sizeof exact, "%.40e", static_cast<double>(std::abs(single)));
        // In the form d.ddd the digits sit at index 0 and from index 2 on, so index 8 holds the
        // eighth digit.
        std::string digits = std::string(1, exact[0]) + std::string(exact + 2, 6);
        int power = std::atoi(std::strchr(exact, 'e') + 1);
        if (exact[8] >= '5') {
            std::size_t place = digits.size();
            // Carries through trailing nines. If all seven are nines, 9999999 becomes 1000000 and
            // the power rises by one.
            while (place > 0 && digits[place - 1] == '9') {
                digits[--place] = '0';
            }
            if (place == 0) {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++power;
            } else {
                ++digits[place - 1];
            }
        }
        digits.erase(digits.find_last_not_of('0') + 1);
        const int n = static_cast<int>(digits.size());
        // The value is now the digits times ten to the power p. For .05 the digits are "5", n is 1
        // and p is -2, so one zero goes between the point and the 5.
        const int p = power - (n - 1);
        std::string text(1, single < 0 ? '-' : ' ');
        // 1200000 has n = 2 and p = 5, seven places in all, and stays fixed; 12000000 needs eight
        // and gets an exponent.
        if (p >= -7 && p <= 7 && n + p <= 7) {
            const std::size_t before = static_cast<std::size_t>(std::max(n + p, 0));
            text.append(digits, 0, before);
            text.append(static_cast<std::size_t>(std::max(p, 0)), '0');
            if (p < 0) {
                text.push_back('.');
                text.append(static_cast<std::size_t>(std::max(-p - n, 0)), '0');
                text.append(digits, before);
            }
            return text;
        }
        const int shown = p + n - 1;
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "E%c%02d", shown < 0 ? '-' : '+',
                      std::abs(shown));
        text.push_back(digits[0]);
        if (n > 1) {
            text.push_back('.');
            text.append(digits, 1);
        }
        return text.append(exponentText);
    }

    std::string_view field_;
    std::size_t at_ = 0;
    double value_ = 0;
    bool whole_ = false;
    int mark_ = -1;
};

std::string shown(std::string_view field) {
    std::string text;
    for (const char c : field) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned char>(c));
        text += hex;
    }
    return text.empty() ? "(empty)" : text;
}

// Every field of at most two bytes, the whole domain a node line can reach.
TEST(NumberTextDomain, EveryShortFieldFollowsThePlainRules) {
    std::size_t fields = 0;
    std::size_t mismatches = 0;
    std::string field;
    const auto check = [&] {
        ++fields;
        const PlainOutcome expected = PlainReading(field).numberText();
        std::string text;
        // The text stays empty when NumberText raises, which matches the empty text of a plain
        // error outcome.
        const int error = raisedError([&] { text = NumberText(field); });
        if (error != expected.error || text != expected.text) {
            ++mismatches;
            EXPECT_LT(mismatches, 20u) << "too many differences";
            ADD_FAILURE() << "field " << shown(field) << ": [" << text << "] error " << error
                          << ", plain rules: [" << expected.text << "] error " << expected.error;
        }
        if (expected.error == 0) {
            // One place for the sign and one or two for the number, as in " 5", "-5" and " .5".
            EXPECT_TRUE(expected.text.size() == 2 || expected.text.size() == 3) << shown(field);
        }
    };
    check();
    for (std::size_t first = 0; first < byteValues; ++first) {
        // Cuts the field back to one byte, since the inner loop leaves it at two.
        field.assign(1, static_cast<char>(first));
        check();
        for (std::size_t second = 0; second < byteValues; ++second) {
            field.resize(longestField);
            field[1] = static_cast<char>(second);
            check();
        }
    }
    // 1 + 256 + 65536 = 65793 fields; guards against a loop that skips part of the domain.
    EXPECT_EQ(fields, 1 + byteValues + byteValues * byteValues);
}

}  // namespace
}  // namespace talmerix
