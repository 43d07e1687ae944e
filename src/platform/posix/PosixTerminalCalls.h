#pragma once

#include <termios.h>

#include <string_view>

namespace talmerix {

// Calls on a terminal descriptor that retry when a signal cuts them short, and try a few times
// more when they fail otherwise. Both are async-signal-safe, for the signal handlers that
// give the terminal back.

// Writes all bytes; gives up after a few failures or writes that take nothing in a row.
void writeAllToTerminal(int descriptor, std::string_view bytes);
// Sets the settings at once; false when the terminal refuses them every time.
bool applyTerminalSettings(int descriptor, const termios& settings);

}  // namespace talmerix
