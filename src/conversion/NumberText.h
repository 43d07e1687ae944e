#pragma once

#include <array>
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

// Where a node-number text is kept: the forms nearly every nodelist gives in a few bytes of
// their own, a blank and at most two digits, any other in a string.
struct NumberTextRoom {
    std::array<char, 3> common{' '};
    std::string other;
};

// The node-number text of a node-number field: the field read as a number, rounded to single
// precision and written back (" 5", " 12", "-5", " .5", " 0"), kept in room until the next
// call with it. Raises "Type mismatch" when a "%" or "&" type mark follows a number it does
// not allow, "Overflow" for a value too large.
//
// The forms nearly every nodelist gives are handled inline, without a string: one or two plain
// digits, or a digit and the blank left of a right-aligned number, a whole number below 100,
// which single precision holds exactly, so its text is a blank and the digits without a
// leading zero; and a field that begins with a letter, cut from a record that begins inside a
// board name.
inline std::string_view NumberText(std::string_view field, NumberTextRoom& room) {
    using numberTextDetail::isDigit;
    char* const text = room.common.data();
    if (field.size() == 2 && isDigit(field[0]) && isDigit(field[1])) {
        if (field[0] == '0') {
            text[1] = field[1];
            return {text, 2};
        }
        text[1] = field[0];
        text[2] = field[1];
        return {text, 3};
    }
    if ((field.size() == 1 || (field.size() == 2 && field[1] == ' ')) && isDigit(field[0])) {
        text[1] = field[0];
        return {text, 2};
    }
    if (!field.empty() && numberTextDetail::endsNumberUnread(field[0])) {
        text[1] = '0';
        return {text, 2};
    }
    room.other = numberTextDetail::parsedNumberText(field);
    return room.other;
}

// The same text as a string of its own.
inline std::string NumberText(std::string_view field) {
    NumberTextRoom room;
    return std::string(NumberText(field, room));
}

}  // namespace talmerix
