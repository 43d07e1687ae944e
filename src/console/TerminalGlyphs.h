#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/Cp437.h"
#include "platform/Terminal.h"

namespace talmerix {

// The bytes that show each code page 437 byte on a terminal: its glyph as the terminal's
// character set has it, else an ASCII look-alike ('=', '-', '|', '+' for the box characters,
// '#' for the blocks, '?' for the rest). A terminal that takes UTF-8 gets the UTF-8 glyphs;
// no byte of what a character is drawn with is ever one the terminal takes as a control code.
class TerminalGlyphs {
public:
    // The UTF-8 glyphs.
    TerminalGlyphs();
    explicit TerminalGlyphs(Terminal& terminal);

    std::string_view operator[](unsigned char byte) const {
        return {bytes_.data() + starts_[byte], starts_[byte + 1] - starts_[byte]};
    }

private:
    // All the glyphs in byte order, one after the other, and where each begins: two small
    // blocks to make and to copy, where 256 strings would take thousands of instructions.
    void add(unsigned char byte, std::string_view glyph);

    std::string bytes_;
    Cp437GlyphStarts starts_{};
};

// What stands for a code page 437 byte where the terminal has no such character.
char asciiLookAlike(unsigned char byte);

}  // namespace talmerix
