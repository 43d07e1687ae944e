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

// A letter ends a decimal number before its first digit, and so gives 0, unless it is an
// exponent mark, which a type mark may follow.
inline bool endsNumberUnread(char character) {
    const char capital = static_cast<char>(character & ~0x20);
    return capital >= 'A' && capital <= 'Z' && capital != 'D' && capital != 'E';
}

}  // namespace numberTextDetail

// The node-number text of a node-number field: the field read as a number, rounded to single
// precision and written back (" 5", " 12", "-5", " .5", " 0"). Raises "Type mismatch" when a
// "%" or "&" type mark follows a number it does not allow, "Overflow" for a value too large.
//
// The forms nearly every nodelist gives are handled inline: one or two plain digits, or a digit
// and the blank left of a right-aligned number, a whole number below 100, which single
// precision holds exactly, so its text is a blank and the digits without a leading zero; and
// a field that begins with a letter, cut from a record that begins inside a board name.
inline std::string NumberText(std::string_view field) {
    using numberTextDetail::isDigit;
    if (field.size() == 2 && isDigit(field[0]) && isDigit(field[1])) {
        return field[0] == '0' ? std::string{' ', field[1]} : std::string{' ', field[0], field[1]};
    }
    if ((field.size() == 1 || (field.size() == 2 && field[1] == ' ')) && isDigit(field[0])) {
        return std::string{' ', field[0]};
    }
    if (!field.empty() && numberTextDetail::endsNumberUnread(field[0])) {
        return std::string{' ', '0'};
    }
    return numberTextDetail::parsedNumberText(field);
}

}  // namespace talmerix
