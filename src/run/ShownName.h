#pragma once

#include <string>
#include <string_view>

namespace talmerix {

// A name as a message on standard error shows it: text, never terminal commands and never a
// second line. Control characters come out escaped (ESC as \033, a newline as \n, a TAB as
// \t, a CR as \r, any other as \ and three octal digits), the C1 controls of UTF-8 text
// too; every other byte as given.
std::string shownName(std::string_view name);

}  // namespace talmerix
