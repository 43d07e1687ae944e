// Arbitrary short fields through NumberText. A field this short has at most seven significant
// digits, so its text must read back to the single-precision value of the field exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "conversion/NumberText.h"
#include "errors/ErrorNumbers.h"
#include "errors/RunError.h"

namespace talmerix {
namespace {

constexpr std::size_t longestField = 7;
constexpr std::size_t shortestText = 2;
constexpr std::size_t longestText = 13;  // "-1.234567E-38"

struct Outcome {
    std::string text;
    int error = 0;
};

Outcome numberTextOf(std::string_view field) {
    try {
        return Outcome{NumberText(field), 0};
    } catch (const RunError& error) {
        return Outcome{{}, error.number()};
    }
}

// The value of a field in plain decimal form, the only form the C library reads the same way:
// blanks anywhere are ignored and "D" is another exponent letter. Nothing for any other field.
std::optional<double> plainDecimalValue(std::string_view field) {
    std::string number;
    for (const char byte : field) {
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r') {
            continue;
        }
        number += byte == 'd' || byte == 'D' ? 'E' : byte;
    }
    static const std::regex plainDecimal(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d*)?)");
    if (!std::regex_match(number, plainDecimal)) {
        return std::nullopt;
    }
    return std::strtod(number.c_str(), nullptr);
}

bool holdsAny(std::string_view field, std::string_view bytes) {
    return field.find_first_of(bytes) != std::string_view::npos;
}

void checkError(std::string_view field, int error, const std::optional<double>& value) {
    if (value) {
        require(error == errorNumber::overflow && std::isinf(static_cast<float>(*value)),
                "a plain decimal field fails only by overflowing single precision");
        return;
    }
    const bool typeMark = error == errorNumber::typeMismatch && holdsAny(field, "%&");
    const bool overflow = error == errorNumber::overflow && holdsAny(field, "EeDd&");
    require(typeMark || overflow, "Type mismatch needs a type mark, Overflow an exponent");
}

void checkText(const std::string& text, const std::optional<double>& value) {
    require(text.size() >= shortestText && text.size() <= longestText,
            "text of 2 to 13 characters");
    require(text[0] == ' ' || text[0] == '-', "text starts with a blank or a minus");
    require(text != "-0", "zero has no sign");
    const Outcome again = numberTextOf(text);
    require(again.error == 0 && again.text == text, "the text reads back to itself");
    const float readBack = std::strtof(text.c_str(), nullptr);
    require(std::isfinite(readBack), "the text is a finite number");
    if (value) {
        const auto single = static_cast<float>(*value);
        require(!std::isinf(single), "an overflowing field raises Overflow");
        require(readBack == single, "the text reads back to the single-precision value");
    }
}

}  // namespace
}  // namespace talmerix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    using namespace talmerix;
    if (size > longestField) {
        return 0;
    }
    const std::string_view field(reinterpret_cast<const char*>(bytes), size);
    const std::optional<double> value = plainDecimalValue(field);
    const Outcome outcome = numberTextOf(field);
    if (outcome.error != 0) {
        checkError(field, outcome.error, value);
    } else {
        checkText(outcome.text, value);
    }
    return 0;
}
