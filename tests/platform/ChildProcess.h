#pragma once

#include <sys/types.h>

#include <functional>

namespace talmerix {

// Runs body in a forked child, whose return value becomes its exit status; used for tests
// that change process-wide settings (limits, signals, descriptors 0 and 1).
pid_t startChild(const std::function<int()>& body);

// Waits for the child: its exit status, or 1000 plus the signal number that ended it.
int waitForChild(pid_t child);

inline int runInChild(const std::function<int()>& body) {
    return waitForChild(startChild(body));
}

}  // namespace talmerix
