/*
 * Runs a callable in a forked copy of the process and folds its exit code, death by signal or a
 * failed fork into one int.
 */
#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace talmerix {

namespace {

constexpr int signalStatusBase = 1000;
constexpr int childThrewStatus = 99;
constexpr int forkFailedStatus = -1;

}  // namespace

pid_t startChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        int status = childThrewStatus;
        try {
            status = body();
        } catch (...) {
        }
        // _exit runs no exit handlers and flushes no stdio buffers, which the child holds as
        // copies of the parent's.
        _exit(status);
    }
    return child;
}

int waitForChild(pid_t child) {
    // Must come first: waitpid takes -1 as "any child".
    if (child < 0) {
        return forkFailedStatus;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return forkFailedStatus;
        }
    }
    if (WIFSIGNALED(status)) {
        return signalStatusBase + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

}  // namespace talmerix
