#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace talmerix {

// The glyph of a code page 437 byte as UTF-8. Every byte has its own glyph: 0x00 to 0x1F and
// 0x7F are shown as the code page's graphic characters, never as control codes.
std::string_view cp437Glyph(unsigned char byte);

// All 256 glyphs in byte order, one after the other, and where each begins in them: the
// glyph of byte b is from starts[b] up to starts[b + 1].
using Cp437GlyphStarts = std::array<std::size_t, 257>;
std::string_view cp437Glyphs();
const Cp437GlyphStarts& cp437GlyphStarts();

}  // namespace talmerix
