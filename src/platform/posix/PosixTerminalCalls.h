#pragma once

#include <termios.h>

#include <string_view>

namespace talmerix {

// Calls on a terminal descriptor that retry when a signal cuts them short. Both are
// async-signal-safe, for the signal handlers that give the terminal back.

// Writes all bytes; stops at the first failure or a write that takes nothing.
void writeAllToTerminal(int descriptor, std::string_view bytes);
// Sets the settings at once; false when the terminal refuses them.
bool applyTerminalSettings(int descriptor, const termios& settings);

}  // namespace talmerix
