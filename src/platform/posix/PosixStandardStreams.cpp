#include "platform/posix/PosixStandardStreams.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>

#include "platform/posix/PosixLocale.h"
#include "platform/posix/PosixTerminalCalls.h"
#include "platform/posix/SystemCalls.h"
#include "platform/posix/TerminalConventions.h"

namespace talmerix {

namespace {

constexpr int inputDescriptor = 0;
constexpr int outputDescriptor = 1;
constexpr int errorDescriptor = 2;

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
        retryingInterrupts([&] { return sigtimedwait(&pipeSignal_, nullptr, &noWait); });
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

// How long the rest of a key whose first bytes have come is waited for: a slow link may
// split a key's bytes far apart.
constexpr auto restOfKeyWait = std::chrono::milliseconds(500);
constexpr unsigned char escape = 0x1B;

// The bytes between Esc and the final byte of an escape sequence.
bool intermediateByte(unsigned char byte) {
    return byte >= 0x20 && byte <= 0x2F;
}
bool finalByte(unsigned char byte) {
    return byte >= 0x30 && byte <= 0x7E;
}

// Puts a byte read too far back into the terminal's input, for the shell; where the system
// refuses that, the byte is lost.
void giveBackToInput(unsigned char byte) {
    ioctl(inputDescriptor, TIOCSTI, &byte);
}

// One byte of input within the wait; false when none came.
bool readByteWithin(std::chrono::milliseconds wait, unsigned char& byte) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    pollfd request{inputDescriptor, POLLIN, 0};
    const int ready = retryingInterrupts([&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return poll(&request, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    });
    return ready > 0 && retryingInterrupts([&] { return ::read(inputDescriptor, &byte, 1); }) == 1;
}

// The bytes that follow the first byte of a key, by its shape: a control sequence up to its
// final byte, SS3 and one byte, an escape sequence up to its final byte, and in a UTF-8 locale
// a UTF-8 character by its lead byte; in any other locale a byte is a key. A lone Esc is a key
// of its own; a byte that cannot continue what Esc began ends it and stays for the shell.
void readRestOfKey(unsigned char first) {
    unsigned char byte = 0;
    if (first == escape) {
        if (!readByteWithin(restOfKeyWait, byte)) {
            return;
        }
        if (byte == '[') {
            while (readByteWithin(restOfKeyWait, byte) && !(byte >= 0x40 && byte <= 0x7E)) {
            }
        } else if (byte == 'O') {
            readByteWithin(restOfKeyWait, byte);
        } else if (intermediateByte(byte)) {
            while (readByteWithin(restOfKeyWait, byte) && !finalByte(byte)) {
            }
        } else {
            giveBackToInput(byte);
        }
        return;
    }
    if (!terminalCharset().utf8) {
        return;
    }
    int following = 0;
    if (first >= 0xF0) {
        following = 3;
    } else if (first >= 0xE0) {
        following = 2;
    } else if (first >= 0xC0) {
        following = 1;
    }
    while (following-- > 0 && readByteWithin(restOfKeyWait, byte)) {
    }
}

// Only a write to a pipe or socket whose reader is gone raises SIGPIPE; a descriptor that
// cannot be looked at is shielded too.
bool canRaiseBrokenPipe(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) != 0 || S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

void writeAllTo(int descriptor, bool shielded, std::string_view bytes) {
    if (!shielded) {
        writeAll(descriptor, bytes);
        return;
    }
    const BrokenPipeShield shield;
    writeAll(descriptor, bytes);
}

}  // namespace

PosixStandardStreams::PosixStandardStreams()
    : inputRedirected_(isatty(inputDescriptor) == 0),
      outputRedirected_(isatty(outputDescriptor) == 0 || terminalIsDumb()),
      outputShielded_(canRaiseBrokenPipe(outputDescriptor)),
      errorOutputShielded_(canRaiseBrokenPipe(errorDescriptor)) {}

void PosixStandardStreams::writeOutput(std::string_view bytes) {
    writeAllTo(outputDescriptor, outputShielded_, bytes);
}

void PosixStandardStreams::writeErrorOutput(std::string_view bytes) {
    writeAllTo(errorDescriptor, errorOutputShielded_, bytes);
}

void PosixStandardStreams::writeToTerminal(std::string_view bytes) {
    writeAllToTerminal(outputDescriptor, bytes);
}

KeyWait PosixStandardStreams::waitForFreshKey() {
    if (inputRedirected_) {
        return KeyWait::keyPressed;
    }
    termios saved{};
    if (tcgetattr(inputDescriptor, &saved) != 0) {
        return KeyWait::keyPressed;
    }
    const TerminalSettingsGuard guard(saved);
    termios singleKey = saved;
    singleKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    singleKey.c_cc[VMIN] = 1;
    singleKey.c_cc[VTIME] = 0;
    if (!applyTerminalSettings(inputDescriptor, singleKey)) {
        return KeyWait::keyPressed;
    }
    retryingInterrupts([] { return tcflush(inputDescriptor, TCIFLUSH); });
    // poll, unlike a read, is never restarted after a handler, so a continue ends the wait.
    pollfd request{inputDescriptor, POLLIN, 0};
    if (poll(&request, 1, -1) < 0 && errno == EINTR) {
        return KeyWait::interrupted;
    }
    unsigned char first = 0;
    if (retryingInterrupts([&] { return ::read(inputDescriptor, &first, 1); }) == 1) {
        readRestOfKey(first);
    }
    return KeyWait::keyPressed;
}

}  // namespace talmerix
