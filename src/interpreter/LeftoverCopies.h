#pragma once

#include <sys/types.h>

#include <string>

namespace talmerix {

// The name of a partial copy that the process writer writes for destination: beside it, the
// destination's name followed by ".copy-", the writer's process id, "-" and the attempt.
std::string partialCopyName(const std::string& destination, pid_t writer, int attempt);

// Removes the partial copies for destination whose writer no longer runs (it is gone, or a
// zombie not yet reaped): what a process ended by SIGKILL, or whose own removal failed, left
// behind. Only regular files of the running account's go: files of that pattern that a
// running process writes, or that belong to another account, and every other file, stay.
void removeLeftoverCopies(const std::string& destination);

}  // namespace talmerix
