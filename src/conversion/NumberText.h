#pragma once

#include <string>
#include <string_view>

namespace talmerix {

namespace numberTextDetail {

// The text of any field but one or two plain digits.
std::string parsedNumberText(std::string_view field);

inline bool isDigit(char character) {
    return character >= '0' && character <= '9';
}

}  // namespace numberTextDetail

// The node-number text of a node-number field: the field read as a number, rounded to single
// precision and written back (" 5", " 12", "-5", " .5", " 0"). Raises "Type mismatch" when a
// "%" or "&" type mark follows a number it does not allow, "Overflow" for a value too large.
//
// One or two plain digits, the form nearly every nodelist uses, are handled inline: a whole
// number below 100, which single precision holds exactly, so its text is a blank and the
// digits without a leading zero.
inline std::string NumberText(std::string_view field) {
    using numberTextDetail::isDigit;
    if (field.size() == 2 && isDigit(field[0]) && isDigit(field[1])) {
        return field[0] == '0' ? std::string{' ', field[1]} : std::string{' ', field[0], field[1]};
    }
    if (field.size() == 1 && isDigit(field[0])) {
        return std::string{' ', field[0]};
    }
    return numberTextDetail::parsedNumberText(field);
}

}  // namespace talmerix
