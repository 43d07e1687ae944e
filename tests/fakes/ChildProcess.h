#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace talmerix {

// Runs body in a forked child, whose return value becomes its exit status; used for tests
// that change process-wide settings (limits, signals, descriptors 0 and 1).
pid_t startChild(const std::function<int()>& body);

// What waitForChild gives for a child ended by a signal: this plus the signal number.
inline constexpr int killedBySignal = 1000;

// Waits for the child: its exit status, or killedBySignal plus the signal number that ended it.
int waitForChild(pid_t child);

inline int runInChild(const std::function<int()>& body) {
    return waitForChild(startChild(body));
}

struct ChildOutput {
    int status = -1;  // as waitForChild gives it
    std::string written;
};

// Runs body in a forked child with the write end of a pipe, and collects everything written
// to that pipe until the child ends.
ChildOutput runWithPipe(const std::function<int(int writeEnd)>& body);

}  // namespace talmerix

namespace talmerix {

// The bytes written so far into the partial copy that process has open in folder: a file of
// the folder that has no name yet, or one named as a partial copy. None while it has none.
std::optional<off_t> partialCopySize(pid_t process, const std::filesystem::path& folder);

}  // namespace talmerix
