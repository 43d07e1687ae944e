#include "platform/windows/StagingFolderRule.h"

#include <algorithm>

namespace talmerix {
namespace {

constexpr std::string_view systemInterpreterName = "cmd.exe";

// Equal but for the case of the letters A to Z; lowerCase is in lower case.
template <typename Unit>
bool sameLetters(std::basic_string_view<Unit> text, std::string_view lowerCase) {
    return text.size() == lowerCase.size() &&
           std::equal(text.begin(), text.end(), lowerCase.begin(), [](Unit unit, char lower) {
               return (unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit) == lower;
           });
}

bool namesSystemInterpreter(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return sameLetters(slash == std::string_view::npos ? path : path.substr(slash + 1),
                       systemInterpreterName);
}

// \\server\share and the same behind the long-path and device prefixes; \\?\C:\ and
// \\.\C:\ are drive paths.
bool isNetworkPath(std::wstring_view path) {
    if (!path.starts_with(L"\\\\")) {
        return false;
    }
    if (!path.starts_with(L"\\\\?\\") && !path.starts_with(L"\\\\.\\")) {
        return true;
    }
    return sameLetters(path.substr(4, 4), "unc\\");
}

}  // namespace

std::string stagingFolderProblem(std::wstring_view folderPath, std::string_view interpreterPath,
                                 std::string_view fileName) {
    if (isNetworkPath(folderPath) && namesSystemInterpreter(interpreterPath)) {
        return "network path, where cmd.exe cannot work; map the share to a drive letter and "
               "use that";
    }
    const std::size_t longestFolder = longestInterpreterPath - 1 - fileName.size();
    if (folderPath.size() > longestFolder) {
        return "folder path too long for the command interpreter (" +
               std::to_string(folderPath.size()) + " characters, at most " +
               std::to_string(longestFolder) + ")";
    }
    return {};
}

}  // namespace talmerix
