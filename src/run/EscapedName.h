#pragma once

#include <string>
#include <string_view>

namespace talmerix {

// A name as it may stand in a line on standard error, which may be the user's terminal: a
// control character (C0, DEL, or C1 in UTF-8) and a byte that is no part of UTF-8 text are
// shown as escapes, "\n", "\t", "\r" or a backslash and three octal digits such as "\033".
// A backslash stays as it is, being the folder separator of Windows paths.
std::string escapedName(std::string_view name);

}  // namespace talmerix
