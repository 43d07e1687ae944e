/*
 * Walks through the name from the front, copying each printable character whole and turning any
 * other byte into an escape. printableSequence decides for bytes above DEL how many belong
 * together, and its 0 sends the first of them alone to the escapes.
 */
#include "run/EscapedName.h"

#include <cstddef>

namespace talmerix {
namespace {

constexpr unsigned char lastControl = 0x1F;
constexpr unsigned char deleteCharacter = 0x7F;

// Three digits even for small values, so a digit that follows in the name cannot be read as part
// of the escape: 0x1B gives 0, 3, 3.
void appendOctal(std::string& text, unsigned char byte) {
    constexpr int octalBits = 3;
    constexpr unsigned char octalDigit = 07;
    text += '\\';
    for (int shift = 2 * octalBits; shift >= 0; shift -= octalBits) {
        text += static_cast<char>('0' + ((byte >> shift) & octalDigit));
    }
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence of a printable character at the start of the bytes; 0 when
// they begin with no such sequence (an ill-formed one, or a C1 control).
std::size_t printableSequence(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    std::size_t length = 0;
    // C0 and C1 could only begin overlong forms, and leads above F4 lie beyond Unicode's last code
    // point.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    // Must come before the loop, which reads up to length bytes.
    if (length == 0 || bytes.size() < length) {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (!isContinuation(static_cast<unsigned char>(bytes[index]))) {
            return 0;
        }
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0 is the first pair let through.
    const bool c1Control = lead == 0xC2 && second <= 0x9F;
    return c1Control ? 0 : length;
}

}  // namespace

std::string escapedName(std::string_view name) {
    std::string text;
    text.reserve(name.size());
    while (!name.empty()) {
        const auto byte = static_cast<unsigned char>(name.front());
        std::size_t printable = 0;
        if (byte > lastControl && byte < deleteCharacter) {
            printable = 1;
        } else if (byte > deleteCharacter) {
            printable = printableSequence(name);
        }
        if (printable != 0) {
            text.append(name.substr(0, printable));
            name.remove_prefix(printable);
            continue;
        }
        if (byte == '\n') {
            text += "\\n";
        } else if (byte == '\t') {
            text += "\\t";
        } else if (byte == '\r') {
            text += "\\r";
        } else {
            appendOctal(text, byte);
        }
        // Only one byte goes, so the rest is judged anew: C2 9B becomes \302 and then \233.
        name.remove_prefix(1);
    }
    return text;
}

}  // namespace talmerix
