#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talmerix {

// The messages of the commands, as the command language words them.
namespace message {
inline constexpr std::string_view badCommand = "Bad command or file name";
inline constexpr std::string_view fileNotFound = "File not found";
inline constexpr std::string_view accessDenied = "Access denied";
inline constexpr std::string_view parameterCount = "Invalid number of parameters";
inline constexpr std::string_view copied = "1 file(s) copied";
inline constexpr std::string_view noneCopied = "0 file(s) copied";
inline constexpr std::string_view ontoItself = "File cannot be copied onto itself";
inline constexpr std::string_view creationError = "File creation error";
inline constexpr std::string_view diskFull = "Insufficient disk space";
inline constexpr std::string_view copyError = "File copy error";
inline constexpr std::string_view sourceChanged = "Source file changed while it was copied";
}  // namespace message

// Whether the command got its number of names and none of them has a wildcard, which no
// file matches here; reports why not.
bool namesUsable(const std::vector<std::string>& names, std::size_t expectedCount, int output);

}  // namespace talmerix
