#pragma once

#include <string_view>

namespace talmerix {

// The glyph of a code page 437 byte as UTF-8. Every byte has its own glyph: 0x00 to 0x1F and
// 0x7F are shown as the code page's graphic characters, never as control codes.
std::string_view cp437Glyph(unsigned char byte);

}  // namespace talmerix
