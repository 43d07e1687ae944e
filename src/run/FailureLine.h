#pragma once

#include <string>
#include <string_view>

#include "errors/RunError.h"

namespace talmerix {

// The line on standard error of a run that ends with the report of the error, saying what
// failed where the report cannot: "talmerix: error N: MESSAGE", then ": NAME (ROLE) in FOLDER"
// for a file or ": command interpreter PATH (ROLE)" for the interpreter, then ": REASON" when
// the system gave one. For example:
//   talmerix: error 53: File not found: NODELIST.TMP (the staging copy of NODELIST.BBS) in /bbs
// Names go through escapedName. A failure of the program's machinery is its message alone.
std::string failureLine(const RunError& error, std::string_view folder);

// How every such line begins, for the one written where nothing may be allocated.
inline constexpr std::string_view failureLineStart = "talmerix: ";

}  // namespace talmerix
