#include "platform/posix/PosixStandardStreams.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/posix/PosixTerminalCalls.h"

namespace talmerix {

namespace {

constexpr int inputDescriptor = 0;
constexpr int outputDescriptor = 1;
constexpr int keySequenceGapMilliseconds = 50;
constexpr std::size_t keySequenceRead = 32;

// Blocks SIGPIPE while alive; a SIGPIPE raised meanwhile is taken off again before the old
// mask comes back, unless one was already pending before.
class BrokenPipeShield {
public:
    BrokenPipeShield() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &savedMask_);
        // Only a signal that was blocked can have been pending before: an unblocked one is
        // taken as it comes.
        if (sigismember(&savedMask_, SIGPIPE) == 1) {
            sigset_t pending;
            sigpending(&pending);
            wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        }
    }
    ~BrokenPipeShield() {
        sigset_t pending;
        sigpending(&pending);
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            discardPendingBrokenPipe();
        }
        pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    }
    BrokenPipeShield(const BrokenPipeShield&) = delete;
    BrokenPipeShield& operator=(const BrokenPipeShield&) = delete;

private:
    // Takes the pending SIGPIPE off while it is blocked.
    void discardPendingBrokenPipe() const {
#if defined(_POSIX_REALTIME_SIGNALS) && _POSIX_REALTIME_SIGNALS > 0
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal_, nullptr, &noWait) < 0 && errno == EINTR) {
        }
#else
        // Without sigtimedwait: a pending signal whose action becomes "ignore" is discarded.
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &previous);
        sigaction(SIGPIPE, &previous, nullptr);
#endif
    }

    sigset_t pipeSignal_;
    sigset_t savedMask_;
    bool wasPending_ = false;
};

// Puts the saved terminal settings back when the key wait ends, however it ends.
class TerminalSettingsGuard {
public:
    explicit TerminalSettingsGuard(const termios& saved) : saved_(saved) {}
    ~TerminalSettingsGuard() { applyTerminalSettings(inputDescriptor, saved_); }
    TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
    TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;

private:
    termios saved_;
};

// A key that sends several bytes (an arrow, a function key) sends them together; what
// follows the first within a short gap belongs to the same key.
void dropRestOfKey() {
    for (;;) {
        pollfd request{inputDescriptor, POLLIN, 0};
        const int ready = poll(&request, 1, keySequenceGapMilliseconds);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return;
        }
        char rest[keySequenceRead];
        const ssize_t count = ::read(inputDescriptor, rest, sizeof rest);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
    }
}

}  // namespace

PosixStandardStreams::PosixStandardStreams()
    : inputRedirected_(isatty(inputDescriptor) == 0),
      outputRedirected_(isatty(outputDescriptor) == 0) {}

void PosixStandardStreams::writeOutput(std::string_view bytes) {
    const BrokenPipeShield shield;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put =
            ::write(outputDescriptor, bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            return;
        }
    }
}

void PosixStandardStreams::waitForFreshKey() {
    if (inputRedirected_) {
        return;
    }
    termios saved{};
    if (tcgetattr(inputDescriptor, &saved) != 0) {
        return;
    }
    const TerminalSettingsGuard guard(saved);
    termios singleKey = saved;
    singleKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    singleKey.c_cc[VMIN] = 1;
    singleKey.c_cc[VTIME] = 0;
    if (!applyTerminalSettings(inputDescriptor, singleKey)) {
        return;
    }
    while (tcflush(inputDescriptor, TCIFLUSH) != 0 && errno == EINTR) {
    }
    char key[keySequenceRead];
    while (::read(inputDescriptor, key, sizeof key) < 0 && errno == EINTR) {
    }
    dropRestOfKey();
}

}  // namespace talmerix
