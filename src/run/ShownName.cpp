/*
 * Copies a name in one pass over its bytes, writing each control byte as a printable escape. The
 * loop looks one byte ahead, so that a C1 control of two bytes is recognised as a pair; other
 * bytes from 80h up pass through unchanged.
 */
#include "run/ShownName.h"

#include <array>

namespace talmerix {
namespace {

constexpr unsigned char deleteCharacter = 0x7F;
// U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
constexpr unsigned char c1Lead = 0xC2;
constexpr unsigned char c1First = 0x80;
constexpr unsigned char c1Last = 0x9F;

bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == deleteCharacter;
}

void appendOctal(std::string& shown, unsigned char byte) {
    // Three bits to a digit, highest first: 1Bh splits into 0, 3 and 3.
    const std::array<char, 4> escaped{'\\', static_cast<char>('0' + ((byte >> 6) & 7)),
                                      static_cast<char>('0' + ((byte >> 3) & 7)),
                                      static_cast<char>('0' + (byte & 7))};
    shown.append(escaped.data(), escaped.size());
}

void appendEscaped(std::string& shown, unsigned char byte) {
    switch (byte) {
        case '\n':
            shown += "\\n";
            break;
        case '\t':
            shown += "\\t";
            break;
        case '\r':
            shown += "\\r";
            break;
        default:
            appendOctal(shown, byte);
    }
}

}  // namespace

std::string shownName(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t index = 0; index < name.size(); ++index) {
        const auto byte = static_cast<unsigned char>(name[index]);
        // The last byte gets 0 as its successor, which is outside the C1 range, so a name ending
        // in C2h keeps that byte as it is.
        const auto next = index + 1 < name.size() ? static_cast<unsigned char>(name[index + 1]) : 0;
        if (byte == c1Lead && next >= c1First && next <= c1Last) {
            appendOctal(shown, byte);
            appendOctal(shown, next);
            // Skips the second byte, which would otherwise be copied raw.
            ++index;
        } else if (isControl(byte)) {
            appendEscaped(shown, byte);
        } else {
            shown.push_back(static_cast<char>(byte));
        }
    }
    return shown;
}

}  // namespace talmerix
