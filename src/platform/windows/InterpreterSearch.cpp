/*
 * Looks up a bare interpreter name on PATH and words the failure when there is no match. The PATH
 * value is split into folders, relative ones are dropped, and each candidate path goes to the
 * caller's isFile, so nothing here touches the disk itself.
 */
#include "platform/windows/InterpreterSearch.h"

#include <vector>

namespace talmerix {
namespace {

bool isAbsoluteFolder(std::string_view folder) {
    // C:\tools passes; C:tools depends on that drive's current folder and fails.
    const bool driveRoot =
        folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/');
    const bool network = folder.starts_with("\\\\") || folder.starts_with("//");
    return driveRoot || network;
}

// The views point into pathValue, whose text must outlive them. Empty entries are kept here;
// isAbsoluteFolder turns them down later.
std::vector<std::string_view> pathFolders(std::string_view pathValue) {
    std::vector<std::string_view> folders;
    while (!pathValue.empty()) {
        const std::size_t end = pathValue.find(';');
        std::string_view folder = pathValue.substr(0, end);
        if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
            folder = folder.substr(1, folder.size() - 2);
        }
        folders.push_back(folder);
        // Without the npos check, end + 1 would wrap to 0 and the loop would never finish.
        pathValue = end == std::string_view::npos ? std::string_view() : pathValue.substr(end + 1);
    }
    return folders;
}

}  // namespace

bool isBareName(std::string_view path) {
    return !path.empty() && path.find_first_of("\\/:") == std::string_view::npos;
}

std::optional<std::string> searchedOnPath(std::string_view name, std::string_view pathValue,
                                          const std::function<bool(const std::string&)>& isFile) {
    std::vector<std::string> names{std::string(name)};
    if (name.find('.') == std::string_view::npos) {
        names.push_back(std::string(name) + ".exe");
    }
    // Both names are tried in one folder before the next: cmd with PATH bin;D:\t tries D:\t\cmd,
    // then D:\t\cmd.exe.
    for (const std::string_view folder : pathFolders(pathValue)) {
        if (!isAbsoluteFolder(folder)) {
            continue;
        }
        const bool closed = folder.ends_with('\\') || folder.ends_with('/');
        for (const std::string& file : names) {
            std::string candidate = std::string(folder) + (closed ? "" : "\\") + file;
            if (isFile(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::string notFoundOnPathReason(std::string_view name, bool pathSet) {
    if (!pathSet) {
        return "no PATH to look for " + std::string(name) + " on";
    }
    return "not found on PATH (a bare name is never looked for in the current folder)";
}

}  // namespace talmerix
