#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "interpreter/CommandLine.h"

namespace talmerix {

// An output descriptor that takes messages and writes them nowhere.
inline constexpr int discardedOutput = -1;

// Runs the command of the line, the command name in any case, with its messages going to
// standard output or to the file the line redirects them to (created, or appended to for
// ">>"). Returns whether the command succeeded; an empty line succeeds.
bool runCommandLine(const CommandLine& line, int standardOutput);

// COPY source destination: a byte-exact copy that creates or replaces the destination, or
// fills the file of that name inside an existing folder. A symbolic link as destination is
// replaced itself, never written through. The new file gets the source's rights through the
// umask, none wider than those of the file it replaces. A source that cannot be opened
// leaves the destination as it was.
bool copyCommand(const std::vector<std::string>& names, int output);

// DEL or ERASE of one file; a symbolic link is removed itself.
bool deleteCommand(const std::vector<std::string>& names, int output);

// Writes the message and a CR LF line end to the descriptor, unless it is discardedOutput.
void writeMessage(int output, std::string_view text);

}  // namespace talmerix
