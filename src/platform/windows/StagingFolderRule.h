#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talmerix {

// The longest full path of a file that cmd.exe takes: MAX_PATH less its closing zero.
inline constexpr std::size_t longestInterpreterPath = 259;

// Why the interpreter at interpreterPath could not work on the file fileName in the folder
// whose full path is folderPath, as the reason of a one-line refusal; empty when it can. The
// folder with a backslash and fileName must fit in longestInterpreterPath characters (UTF-16
// units), whatever the interpreter. A network path (\\server\share, \\?\UNC\...) is refused
// only for an interpreter whose file name is cmd.exe, which cannot make one its current folder;
// another interpreter is trusted there.
std::string stagingFolderProblem(std::wstring_view folderPath, std::string_view interpreterPath,
                                 std::string_view fileName);

}  // namespace talmerix
