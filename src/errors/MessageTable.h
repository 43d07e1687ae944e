#pragma once

#include <string_view>

namespace talmerix {

// The text of an error number; "Unprintable error" for a number without one.
std::string_view messageText(int number);

// Whether the number is a failure of the program's machinery, reported without a location.
bool isSystemFailure(int number);

// The fixed pieces of the fatal error report and the key prompt.
namespace reportText {
inline constexpr std::string_view in = " in ";
inline constexpr std::string_view line = "line ";
inline constexpr std::string_view noLineNumberIn = "No line number in ";
inline constexpr std::string_view module = "module ";
inline constexpr std::string_view moduleName = "TALMERIX";
inline constexpr std::string_view atAddress = " at address ";
inline constexpr std::string_view keyPrompt = "Hit any key to return to system";
inline constexpr std::string_view unprintable = "Unprintable error";
}  // namespace reportText

}  // namespace talmerix
