#include "interpreter/PartialFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "interpreter/LeftoverCopies.h"
#include "platform/posix/SystemCalls.h"

namespace talmerix {
namespace {

constexpr std::array endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int endedBySignalStatus = 1;
// Private until the copy is complete and gets its own rights.
constexpr mode_t newFileMode = 0600;
constexpr int nameAttempts = 100;

// The path of the file to remove when a signal ends the process; empty when there is none.
// It changes only while the ending signals are blocked.
char pendingPath[PATH_MAX];
std::array<struct sigaction, endingSignals.size()> savedActions;
std::array<bool, endingSignals.size()> replaced;
struct sigaction savedFileSizeAction;

extern "C" void removePendingAndExit(int) {
    if (pendingPath[0] != '\0') {
        retryingInterrupts([] { return unlink(pendingPath); });
    }
    _exit(endedBySignalStatus);
}

sigset_t endingSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : endingSignals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

// Keeps the ending signals waiting for as long as it lives; errno is left as it is.
class EndingSignalsHeld {
public:
    EndingSignalsHeld() {
        const sigset_t set = endingSignalSet();
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~EndingSignalsHeld() {
        const int error = errno;
        sigprocmask(SIG_SETMASK, &saved_, nullptr);
        errno = error;
    }
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    sigset_t saved_;
};

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The unnamed file is named through its entry in /proc, which needs no privilege.
std::string procPathOf(int descriptor) {
    return "/proc/self/fd/" + std::to_string(descriptor);
}

// Sets the path a signal removes, with the signals held; false when it is too long.
bool setPendingPath(const std::string& name) {
    if (name.size() >= sizeof pendingPath) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(pendingPath, name.c_str(), name.size() + 1);
    return true;
}

}  // namespace

PartialFile::PartialFile() {
    struct sigaction removing {};
    removing.sa_handler = removePendingAndExit;
    removing.sa_mask = endingSignalSet();
    for (std::size_t index = 0; index < endingSignals.size(); ++index) {
        sigaction(endingSignals[index], &removing, &savedActions[index]);
        // A signal ignored from the start stays ignored, as the one who started us asked.
        replaced[index] = savedActions[index].sa_handler != SIG_IGN;
        if (!replaced[index]) {
            sigaction(endingSignals[index], &savedActions[index], nullptr);
        }
    }
    struct sigaction ignoring {};
    ignoring.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignoring, &savedFileSizeAction);
}

PartialFile::~PartialFile() {
    remove();
    sigaction(SIGXFSZ, &savedFileSizeAction, nullptr);
    for (std::size_t index = 0; index < endingSignals.size(); ++index) {
        if (replaced[index]) {
            sigaction(endingSignals[index], &savedActions[index], nullptr);
        }
    }
}

bool PartialFile::create(const std::string& destination) {
    destination_ = destination;
    removeLeftoverCopies(destination);
    return createUnnamed() || createWithName();
}

bool PartialFile::createNamed(const std::string& destination) {
    destination_ = destination;
    removeLeftoverCopies(destination);
    return createWithName();
}

bool PartialFile::createUnnamed() {
#if defined(O_TMPFILE)
    const std::string folder = folderOf(destination_);
    const int unnamed = retryingInterrupts(
        [&] { return open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, newFileMode); });
    if (unnamed < 0) {
        return false;
    }
    // Without /proc the file could not be given its name in the end.
    if (retryingInterrupts([&] { return access(procPathOf(unnamed).c_str(), F_OK); }) != 0) {
        close(unnamed);
        return false;
    }
    descriptor_ = unnamed;
    unnamed_ = true;
    return true;
#else
    return false;
#endif
}

bool PartialFile::createWithName() {
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const EndingSignalsHeld held;
        if (!setPendingPath(partialCopyName(destination_, getpid(), attempt))) {
            return false;
        }
        descriptor_ = retryingInterrupts([&] {
            return open(pendingPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        });
        if (descriptor_ >= 0) {
            return true;
        }
        // Someone else's file of that name is never removed.
        pendingPath[0] = '\0';
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool PartialFile::replaceDestination() {
    if (unnamed_ ? nameUnnamed() : renameOverDestination()) {
        return true;
    }
    const int error = errno;
    remove();
    errno = error;
    return false;
}

// Gives the complete file the destination's name when that is free; else a name of its own
// first, which then replaces the destination.
bool PartialFile::nameUnnamed() {
    const std::string procPath = procPathOf(descriptor_);
    const auto linkTo = [&](const char* name) {
        return retryingInterrupts(
            [&] { return linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW); });
    };
    {
        const EndingSignalsHeld held;
        if (linkTo(destination_.c_str()) == 0) {
            const bool closed = close(descriptor_) == 0 || errno == EINTR;
            descriptor_ = -1;
            if (closed) {
                return true;
            }
            const int error = errno;
            retryingInterrupts([&] { return unlink(destination_.c_str()); });
            errno = error;
            return false;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const EndingSignalsHeld held;
        if (!setPendingPath(partialCopyName(destination_, getpid(), attempt))) {
            return false;
        }
        if (linkTo(pendingPath) == 0) {
            return renameOverDestination();
        }
        pendingPath[0] = '\0';
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool PartialFile::renameOverDestination() {
    // On Linux the descriptor is released even when close reports EINTR.
    const bool closed = close(descriptor_) == 0 || errno == EINTR;
    descriptor_ = -1;
    if (!closed) {
        return false;
    }
    const EndingSignalsHeld held;
    if (retryingInterrupts([&] { return rename(pendingPath, destination_.c_str()); }) != 0) {
        return false;
    }
    pendingPath[0] = '\0';
    return true;
}

void PartialFile::remove() {
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
    // Only this thread sets the path, so it can be looked at before the signals are held.
    if (pendingPath[0] == '\0') {
        return;
    }
    const EndingSignalsHeld held;
    retryingInterrupts([] { return unlink(pendingPath); });
    pendingPath[0] = '\0';
}

}  // namespace talmerix
