/*
 * Runs test bodies in forked children and turns each child's end into one number, with a pipe to
 * collect output where wanted. A separate probe looks through a live process's open descriptors
 * for an unfinished copy.
 */
#include "fakes/ChildProcess.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace talmerix {

namespace {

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
        // _exit skips the exit handlers and stdio flushing inherited from the parent, so buffered
        // test output is not written twice.
        _exit(status);
    }
    return child;
}

int waitForChild(pid_t child) {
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
        // Exit statuses stay within 0 to 255, so the sums cannot clash: SIGKILL, signal 9, gives
        // 1009.
        return killedBySignal + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

ChildOutput runWithPipe(const std::function<int(int writeEnd)>& body) {
    ChildOutput output;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return output;
    }
    const pid_t child = startChild([&] {
        close(pipeEnds[0]);
        return body(pipeEnds[1]);
    });
    // The parent must drop its own write end, or read would never see the end of the pipe. Reading
    // comes before waiting because a child blocked on a full pipe could not exit.
    close(pipeEnds[1]);
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        output.written.append(buffer, static_cast<std::size_t>(count));
    }
    close(pipeEnds[0]);
    output.status = waitForChild(child);
    return output;
}

}  // namespace talmerix

namespace talmerix {

std::optional<off_t> partialCopySize(pid_t process, const std::filesystem::path& folder) {
    const std::filesystem::path descriptors = "/proc/" + std::to_string(process) + "/fd";
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(descriptors, failed)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), failed).string();
        const bool inFolder = target.starts_with(folder.string() + "/");
        const bool partial =
            target.ends_with(" (deleted)") || target.find(".copy-") != std::string::npos;
        struct stat status {};
        // stat goes through the descriptor's link to the open file itself, so it works even when
        // the file has no name.
        if (!failed && inFolder && partial && stat(entry.path().c_str(), &status) == 0) {
            return status.st_size;
        }
    }
    return std::nullopt;
}

}  // namespace talmerix
