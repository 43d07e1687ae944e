#pragma once

#include <string>
#include <string_view>

#include "errors/RunError.h"

namespace talmerix {

// The line on standard error of a run that ends with the report of the error, saying what
// failed where the report cannot:
//   talmerix: error 53: File not found: NODELIST.TMP (the staging copy of NODELIST.BBS) in /srv/bbs
//   talmerix: error 5: Illegal function call: command interpreter /bin/nsh (from COMSPEC): No such
//   file or directory
// A file is named with the run's folder, and the system's reason ends the line when it gave
// one; names go through escapedName. A failure of the program's machinery is its message.
std::string failureLine(const RunError& error, std::string_view folder);

// How every such line begins, for the one written where nothing may be allocated.
inline constexpr std::string_view failureLineStart = "talmerix: ";

}  // namespace talmerix
