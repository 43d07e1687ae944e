#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talmerix {

// Where talmerix-cmd may be, best first, for the program running from executable (an absolute
// path; unknown when the system cannot tell): the installed layout's libexec folder, then
// beside the program (the build tree). Without a known executable, only installedInterpreter.
std::vector<std::string> interpreterCandidates(const std::optional<std::string>& executable,
                                               const std::string& installedInterpreter);

// The first candidate that is an executable file; the first candidate when none is, so that
// the start fails as any failed start does. Always an absolute path.
std::string chooseInterpreter(const std::vector<std::string>& candidates);

// The interpreter used when the environment names none, for the running program.
std::string fallbackInterpreter();

}  // namespace talmerix
