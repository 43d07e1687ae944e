#include "interpreter/PartialFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "interpreter/SystemCalls.h"

namespace talmerix {
namespace {

constexpr std::array endingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int endedBySignalStatus = 1;
constexpr mode_t newFileMode = 0666;
constexpr int nameAttempts = 100;
constexpr const char* nameMark = ".copy-";

// The path of the file to remove when a signal ends the process; empty when there is none.
// It changes only while the ending signals are blocked.
char pendingPath[PATH_MAX];
std::array<struct sigaction, endingSignals.size()> savedActions;
std::array<bool, endingSignals.size()> replaced;
struct sigaction savedFileSizeAction;

extern "C" void removePendingAndExit(int) {
    if (pendingPath[0] != '\0') {
        while (unlink(pendingPath) != 0 && errno == EINTR) {
        }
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

std::string candidateName(const std::string& destination, int attempt) {
    return destination + nameMark + std::to_string(getpid()) + "-" + std::to_string(attempt);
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
    for (int attempt = 0; attempt < nameAttempts; ++attempt) {
        const std::string name = candidateName(destination, attempt);
        if (name.size() >= sizeof pendingPath) {
            errno = ENAMETOOLONG;
            return false;
        }
        const EndingSignalsHeld held;
        std::memcpy(pendingPath, name.c_str(), name.size() + 1);
        descriptor_ = retryingInterrupts([&] {
            return open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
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
    // On Linux the descriptor is released even when close reports EINTR.
    const bool closed = close(descriptor_) == 0 || errno == EINTR;
    descriptor_ = -1;
    if (closed) {
        const EndingSignalsHeld held;
        if (retryingInterrupts([&] { return rename(pendingPath, destination_.c_str()); }) == 0) {
            pendingPath[0] = '\0';
            return true;
        }
    }
    const int error = errno;
    remove();
    errno = error;
    return false;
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
