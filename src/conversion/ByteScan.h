#pragma once

#include <cstddef>
#include <string_view>

namespace talmerix {

// How many bytes from at, up to end, come before the first CR, comma, LF, NUL or Ctrl-Z: the
// bytes an unquoted record collects without looking at them one by one.
std::size_t ordinaryRunLength(const char* at, const char* end);

// Whether no byte is below 20h, so that each byte moves a column counter by one.
bool allPrintable(std::string_view bytes);

}  // namespace talmerix
