#pragma once

#include <string>
#include <string_view>

namespace talmerix {

// The program keeps the system's names, paths and environment strings as UTF-8; the system
// calls take UTF-16.
std::wstring widened(std::string_view text);
std::string narrowed(std::wstring_view text);

}  // namespace talmerix
