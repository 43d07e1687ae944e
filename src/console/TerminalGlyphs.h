#pragma once

#include <array>
#include <string>
#include <string_view>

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

    std::string_view operator[](unsigned char byte) const { return glyphs_[byte]; }

private:
    std::array<std::string, 256> glyphs_;
};

// What stands for a code page 437 byte where the terminal has no such character.
char asciiLookAlike(unsigned char byte);

}  // namespace talmerix
