#include "platform/posix/PosixStandardStreams.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>

#include "platform/posix/PosixKeyReader.h"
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

struct DescriptorKind {
    bool pipe;
    // Only a write to a pipe or socket whose reader is gone raises SIGPIPE; a descriptor that
    // cannot be looked at is shielded too.
    bool canRaiseBrokenPipe;
};

DescriptorKind kindOf(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return {false, true};
    }
    const bool pipe = S_ISFIFO(status.st_mode);
    return {pipe, pipe || S_ISSOCK(status.st_mode)};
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
      errorOutputShielded_(kindOf(errorDescriptor).canRaiseBrokenPipe) {
    const DescriptorKind output = kindOf(outputDescriptor);
    outputToPipe_ = output.pipe;
    outputShielded_ = output.canRaiseBrokenPipe;
}

void PosixStandardStreams::writeOutput(std::string_view bytes) {
    writeAllTo(outputDescriptor, outputShielded_, bytes);
}

void PosixStandardStreams::writeErrorOutput(std::string_view bytes) {
    writeAllTo(errorDescriptor, errorOutputShielded_, bytes);
}

void PosixStandardStreams::endOutputBeforeErrorLine() {
    if (!outputToPipe_ || isatty(errorDescriptor) == 0) {
        return;
    }
    constexpr timespec step{0, 5'000'000};
    constexpr int stepsAtMost = 200;
    // The bytes still in the pipe: the reader has not taken them yet.
    int waiting = 0;
    for (int count = 0;
         count < stepsAtMost && ioctl(outputDescriptor, FIONREAD, &waiting) == 0 && waiting > 0;
         ++count) {
        nanosleep(&step, nullptr);
    }
    // The reader sees the end of its input, and one that writes only then can write.
    const int nullDevice = openRetrying("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nullDevice >= 0) {
        dup2(nullDevice, outputDescriptor);
        close(nullDevice);
    } else {
        close(outputDescriptor);
    }
    constexpr timespec readerMoment{0, 50'000'000};
    nanosleep(&readerMoment, nullptr);
}

void PosixStandardStreams::writeToTerminal(std::string_view bytes) {
    writeAllToTerminal(outputDescriptor, bytes);
}

KeyWait PosixStandardStreams::waitForFreshKey() {
    return inputRedirected_ ? KeyWait::keyPressed : waitForFreshKeyPress(inputDescriptor);
}

}  // namespace talmerix
