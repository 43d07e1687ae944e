#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace talmerix {

// The system's own text for an error code from GetLastError, in UTF-8, without its closing
// full stop and line end; "error N" when the system has no text for it. The text is asked for
// without its inserts, and each insert stands for what the line names before the reason:
// "%1 is not a valid Win32 application" becomes "it is not a valid Win32 application".
std::string systemReason(DWORD error);

// A message text with each insert (%1 to %99, with a format such as %1!s!) replaced by subject
// and each %% by %; other text stays as it is.
std::wstring withInsertsFilled(std::wstring_view text, std::wstring_view subject);

}  // namespace talmerix
