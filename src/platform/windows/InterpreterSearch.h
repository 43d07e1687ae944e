#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talmerix {

// Whether an interpreter named by COMSPEC is a bare file name, with no folder or drive in it.
bool isBareName(std::string_view path);

// A bare interpreter name looked up in the folders of the PATH value pathValue (separated by
// ';', each maybe in double quotes), in their order: the first full path for which isFile
// holds. Only absolute folders are tried, so neither the current folder (the board folder,
// which other accounts may write) nor a folder relative to it is ever searched; a name
// without an extension gets ".exe" as well.
std::optional<std::string> searchedOnPath(std::string_view name, std::string_view pathValue,
                                          const std::function<bool(const std::string&)>& isFile);

// The reason of the failed start of a bare name that was not found: where it was looked for.
std::string notFoundOnPathReason(std::string_view name, bool pathSet);

}  // namespace talmerix
