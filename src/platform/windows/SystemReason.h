#pragma once

#include <windows.h>

#include <string>

namespace talmerix {

// The system's own text for an error code from GetLastError, in UTF-8, without its closing
// full stop and line end; "error N" when the system has no text for it.
std::string systemReason(DWORD error);

}  // namespace talmerix
