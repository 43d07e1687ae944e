/*
 * Builds the date text by appending month, day and year, each zero-padded to a fixed width.
 */
#include "conversion/DateText.h"

namespace talmerix {
namespace {

// Fills from the right, so 7 in two digits gives 07; digits beyond the width are lost.
void appendDigits(std::string& text, int value, int digits) {
    std::string part(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0 && value > 0; --i) {
        part[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    text += part;
}

}  // namespace

std::string DateText(const CalendarDate& date) {
    std::string text;
    text.reserve(10);
    appendDigits(text, date.month, 2);
    text += '-';
    appendDigits(text, date.day, 2);
    text += '-';
    appendDigits(text, date.year, 4);
    return text;
}

}  // namespace talmerix
