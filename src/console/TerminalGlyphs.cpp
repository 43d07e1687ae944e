#include "console/TerminalGlyphs.h"

#include <algorithm>

#include "console/Cp437.h"

namespace talmerix {

namespace {

// Control codes of 7-bit and 8-bit terminals: C0, DEL and C1.
bool controlCode(unsigned char byte) {
    return byte < 0x20 || (byte >= 0x7F && byte <= 0x9F);
}

// A single byte must be no control code at all; in a character of several bytes a byte of
// 0x80 and up is part of the character, as in UTF-8.
bool drawable(std::string_view bytes) {
    if (bytes.empty()) {
        return false;
    }
    if (bytes.size() == 1) {
        return !controlCode(static_cast<unsigned char>(bytes.front()));
    }
    return std::none_of(bytes.begin(), bytes.end(), [](char byte) {
        const auto value = static_cast<unsigned char>(byte);
        return value < 0x20 || value == 0x7F;
    });
}

}  // namespace

char asciiLookAlike(unsigned char byte) {
    if (byte >= 0x20 && byte < 0x7F) {
        return static_cast<char>(byte);
    }
    switch (byte) {
        case 0xC4:  // ─
            return '-';
        case 0xCD:  // ═
            return '=';
        case 0xB3:  // │
        case 0xBA:  // ║
            return '|';
        case 0xB0:  // the shades and blocks
        case 0xB1:
        case 0xB2:
        case 0xDB:
        case 0xDC:
        case 0xDD:
        case 0xDE:
        case 0xDF:
            return '#';
        default:
            // The rest of 0xB4 to 0xDA are corners, tees and crosses.
            return byte > 0xB3 && byte < 0xDB ? '+' : '?';
    }
}

TerminalGlyphs::TerminalGlyphs() : bytes_(cp437Glyphs()), starts_(cp437GlyphStarts()) {}

TerminalGlyphs::TerminalGlyphs(Terminal& terminal) {
    for (std::size_t byte = 0; byte < starts_.size() - 1; ++byte) {
        const auto value = static_cast<unsigned char>(byte);
        const std::string shown = terminal.characterBytes(cp437Glyph(value));
        if (drawable(shown)) {
            add(value, shown);
        } else {
            add(value, std::string(1, asciiLookAlike(value)));
        }
    }
}

void TerminalGlyphs::add(unsigned char byte, std::string_view glyph) {
    bytes_.append(glyph);
    starts_[byte + 1] = bytes_.size();
}

}  // namespace talmerix
