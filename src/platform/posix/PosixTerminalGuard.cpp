#include "platform/posix/PosixTerminalGuard.h"

#include <termios.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/posix/PosixProcessGroup.h"
#include "platform/posix/PosixTerminalCalls.h"

namespace talmerix {

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// With SIGCONT and SIGWINCH.
constexpr std::size_t handledCount = std::size(endingSignals) + std::size(stopSignals) + 2;
constexpr std::size_t giveBackRoom = 128;

template <std::size_t room>
struct Bytes {
    char data[room];
    std::size_t size = 0;

    void assign(std::string_view bytes) {
        size = std::min(bytes.size(), room);
        std::memcpy(data, bytes.data(), size);
    }
};

// Everything the handlers read is set before they are installed, or switched in one store.
volatile std::sig_atomic_t guardedDescriptor = -1;
Bytes<giveBackRoom> giveBack;
Bytes<TerminalGuard::takeBackRoom> takeBack[2];
volatile std::sig_atomic_t takeBackInUse = 0;
volatile std::sig_atomic_t redrawRequested = 0;
volatile std::sig_atomic_t resized = 0;
Bytes<TerminalGuard::takeBackRoom> freshRow[2];
volatile std::sig_atomic_t freshRowInUse = 0;
termios startSettings{};
bool startSettingsKnown = false;
termios settingsAtStop{};
bool settingsAtStopKnown = false;
volatile std::sig_atomic_t givenBack = 0;
// Counts the continues after a stop, so that a stop the system discarded can be told apart.
volatile std::sig_atomic_t continues = 0;

struct Replaced {
    int signalNumber;
    struct sigaction previous;
};
Replaced replaced[handledCount];
std::size_t replacedCount = 0;
bool holding = false;
struct sigaction stopAction {};

// Whether the process group may use the terminal: it is the terminal's foreground group, or
// the terminal has no job control to tell.
bool inForeground(int descriptor) {
    const pid_t foreground = tcgetpgrp(descriptor);
    return foreground < 0 || foreground == getpgrp();
}

// The handlers use only async-signal-safe calls.
void giveTerminalBack(int descriptor) {
    writeAllToTerminal(descriptor, {giveBack.data, giveBack.size});
    if (startSettingsKnown) {
        applyTerminalSettings(descriptor, startSettings);
    }
}

void setDefaultAction(int signalNumber) {
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
}

void giveBackAndEnd(int signalNumber) {
    const int savedErrno = errno;
    // A program stopped or in the background gave the terminal back already, or never had it.
    if (const int descriptor = guardedDescriptor;
        descriptor >= 0 && givenBack == 0 && inForeground(descriptor)) {
        giveTerminalBack(descriptor);
        // The shell's next line starts on a row of its own.
        const auto& bytes = freshRow[freshRowInUse];
        writeAllToTerminal(descriptor, {bytes.data, bytes.size});
    }
    setDefaultAction(signalNumber);
    errno = savedErrno;
    // Blocked while this handler runs, so the default action follows as it returns.
    raise(signalNumber);
}

// Takes the terminal again when a stop gave it back and the process is in the foreground;
// continued in the background, the process waits for the SIGCONT of a later fg.
void takeBackInForeground() {
    const int descriptor = guardedDescriptor;
    if (givenBack == 0 || descriptor < 0) {
        return;
    }
    if (!inForeground(descriptor)) {
        return;
    }
    givenBack = 0;
    if (settingsAtStopKnown) {
        applyTerminalSettings(descriptor, settingsAtStop);
    }
    const auto& bytes = takeBack[takeBackInUse];
    writeAllToTerminal(descriptor, {bytes.data, bytes.size});
    redrawRequested = 1;
}

void giveBackAndStop(int signalNumber) {
    const int savedErrno = errno;
    if (const int descriptor = guardedDescriptor; descriptor >= 0 && givenBack == 0) {
        settingsAtStopKnown = tcgetattr(descriptor, &settingsAtStop) == 0;
        // In the background the terminal is the shell's: nothing is written or set.
        if (inForeground(descriptor)) {
            giveTerminalBack(descriptor);
        }
        givenBack = 1;
    }
    setDefaultAction(signalNumber);
    sigset_t stopOnly;
    sigemptyset(&stopOnly);
    sigaddset(&stopOnly, signalNumber);
    sigprocmask(SIG_UNBLOCK, &stopOnly, nullptr);
    // The whole process group stops, as a stop from the terminal stops it, so that a shell
    // that watches a script or subshell around the program sees the job stopped.
    kill(0, signalNumber);
    // Continued, or never stopped where the process group has no shell to continue it.
    sigprocmask(SIG_BLOCK, &stopOnly, nullptr);
    sigaction(signalNumber, &stopAction, nullptr);
    takeBackInForeground();
    errno = savedErrno;
}

void takeBackOnContinue(int) {
    const int savedErrno = errno;
    continues = continues + 1;
    takeBackInForeground();
    errno = savedErrno;
}

void noteResize(int) {
    resized = 1;
}

void install(int signalNumber, const struct sigaction& action) {
    struct sigaction previous {};
    sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) {
        return;
    }
    replaced[replacedCount++] = Replaced{signalNumber, previous};
    sigaction(signalNumber, &action, nullptr);
}

}  // namespace

PosixTerminalGuard::PosixTerminalGuard(int descriptor) : descriptor_(descriptor) {}

PosixTerminalGuard::~PosixTerminalGuard() {
    release();
}

void PosixTerminalGuard::hold(std::string_view bytes) {
    if (holding) {
        return;
    }
    holding = true;
    giveBack.assign(bytes);
    startSettingsKnown = tcgetattr(descriptor_, &startSettings) == 0;
    guardedDescriptor = descriptor_;

    struct sigaction endAction {};
    endAction.sa_handler = giveBackAndEnd;
    endAction.sa_flags = SA_RESTART;
    sigemptyset(&endAction.sa_mask);
    for (const int signalNumber : endingSignals) {
        sigaddset(&endAction.sa_mask, signalNumber);
    }
    for (const int signalNumber : stopSignals) {
        sigaddset(&endAction.sa_mask, signalNumber);
    }
    // Stops, continues and resizes cut a wait short, so that the program draws again at once.
    stopAction = endAction;
    stopAction.sa_flags = 0;
    stopAction.sa_handler = giveBackAndStop;
    replacedCount = 0;
    for (const int signalNumber : endingSignals) {
        install(signalNumber, endAction);
    }
    for (const int signalNumber : stopSignals) {
        install(signalNumber, stopAction);
    }
    struct sigaction continueAction = stopAction;
    continueAction.sa_handler = takeBackOnContinue;
    install(SIGCONT, continueAction);
    struct sigaction resizeAction = stopAction;
    resizeAction.sa_handler = noteResize;
    install(SIGWINCH, resizeAction);

    if (startSettingsKnown) {
        termios quiet = startSettings;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        applyTerminalSettings(descriptor_, quiet);
    }
}

void PosixTerminalGuard::setTakeBack(std::string_view bytes) {
    const std::sig_atomic_t unused = 1 - takeBackInUse;
    takeBack[unused].assign(bytes);
    takeBackInUse = unused;
}

void PosixTerminalGuard::setFreshRow(std::string_view bytes) {
    const std::sig_atomic_t unused = 1 - freshRowInUse;
    freshRow[unused].assign(bytes);
    freshRowInUse = unused;
}

bool PosixTerminalGuard::takeResize() {
    if (resized == 0) {
        return false;
    }
    resized = 0;
    return true;
}

bool PosixTerminalGuard::changesWaiting() const {
    if (givenBack != 0) {
        return inForeground(descriptor_);
    }
    return redrawRequested != 0 || resized != 0;
}

bool PosixTerminalGuard::awaitsForeground() const {
    return holding && givenBack != 0;
}

bool PosixTerminalGuard::takeRedrawRequest() {
    if (redrawRequested == 0) {
        return false;
    }
    redrawRequested = 0;
    return true;
}

void PosixTerminalGuard::waitForForeground() {
    if (!holding) {
        return;
    }
    // A pause between tries for a group the system does not stop, one whose shell is gone.
    constexpr timespec retryPause{0, 50'000'000};
    while (!inForeground(descriptor_)) {
        struct sigaction action {};
        sigaction(SIGTTOU, nullptr, &action);
        // Stops as writing would with tostop set; the handler marks the terminal as given back.
        const std::sig_atomic_t continuesBefore = continues;
        // The whole process group stops, so that the shell sees its job stopped; SIGSTOP, which
        // stops any group, only where the system would stop this one.
        if (action.sa_handler != SIG_IGN) {
            kill(0, SIGTTOU);
        } else if (processGroupCanStop()) {
            givenBack = 1;
            kill(0, SIGSTOP);
        }
        // The system stops no orphaned process group (its shell is gone, as after
        // "sh -c 'talmerix &'"), and nobody would continue one: the program then writes as a
        // program without job control does, rather than wait for ever.
        if (continues == continuesBefore) {
            return;
        }
        if (!inForeground(descriptor_)) {
            nanosleep(&retryPause, nullptr);
        }
    }
    if (givenBack != 0) {
        // Brought to the foreground by a fg that sent no signal: a continue must not take the
        // terminal a second time meanwhile.
        sigset_t handled;
        sigemptyset(&handled);
        sigaddset(&handled, SIGCONT);
        for (const int signalNumber : stopSignals) {
            sigaddset(&handled, signalNumber);
        }
        sigset_t before;
        sigprocmask(SIG_BLOCK, &handled, &before);
        takeBackInForeground();
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
}

void PosixTerminalGuard::release() {
    if (!holding) {
        return;
    }
    if (startSettingsKnown) {
        applyTerminalSettings(descriptor_, startSettings);
    }
    for (std::size_t index = 0; index < replacedCount; ++index) {
        sigaction(replaced[index].signalNumber, &replaced[index].previous, nullptr);
    }
    replacedCount = 0;
    guardedDescriptor = -1;
    givenBack = 0;
    resized = 0;
    holding = false;
}

}  // namespace talmerix
