#pragma once

#include <string>
#include <string_view>

namespace talmerix {

// The node-number text of a node-number field: the field read as a number, rounded to single
// precision and written back (" 5", " 12", "-5", " .5", " 0"). Raises "Type mismatch" when a
// "%" or "&" type mark follows a number it does not allow, "Overflow" for a value too large.
std::string NumberText(std::string_view field);

}  // namespace talmerix
