#include "platform/posix/PosixSignalForwarding.h"

#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <iterator>

#include "platform/posix/PosixSignalChain.h"
#include "platform/posix/SystemCalls.h"

namespace talmerix {

namespace {

constexpr int forwardedSignals[] = {SIGTERM, SIGHUP, SIGPIPE};
constexpr std::size_t forwardedCount = std::size(forwardedSignals);
// How long an ending program is waited for, in steps of the pause below.
constexpr int endWaitSteps = 100;
// 100 steps of 10 ms make the wait about one second at most.
constexpr long endWaitStepNanoseconds = 10'000'000;

volatile std::sig_atomic_t forwardTo = 0;
struct sigaction before[forwardedCount];
bool installed[forwardedCount] = {};
sigset_t maskBefore;
// Whether the mask is as it was before, with nothing left to put back.
bool maskRestored = true;

// Only async-signal-safe calls.
void waitBrieflyForEnd(pid_t child) {
    const timespec step{0, endWaitStepNanoseconds};
    for (int count = 0; count < endWaitSteps; ++count) {
        int status = 0;
        const pid_t ended = retryingInterrupts([&] { return waitpid(child, &status, WNOHANG); });
        // A negative result, such as ECHILD, means there is nothing left to wait for.
        if (ended == child || ended < 0) {
            return;
        }
        nanosleep(&step, nullptr);
    }
}

void passOn(int signalNumber, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (const pid_t child = forwardTo; child > 0) {
        kill(child, signalNumber);
        // A stopped program would otherwise take the signal only when continued.
        kill(child, SIGCONT);
        waitBrieflyForEnd(child);
    }
    errno = savedErrno;
    passOnToAction(signalNumber, info, context, before[placeIn(forwardedSignals, signalNumber)]);
}

// Whether the mask found at the start held back any of the forwarded signals.
bool heldBefore() {
    return std::ranges::any_of(forwardedSignals, [](int signalNumber) {
        return sigismember(&maskBefore, signalNumber) == 1;
    });
}

}  // namespace

// Each action is put in and the one before read back in one call, with the signals held, so an
// ignored one goes back before any of them can come.
SignalForwarding::SignalForwarding() {
    const sigset_t held = signalSetOf(forwardedSignals);
    sigprocmask(SIG_BLOCK, &held, &maskBefore);
    struct sigaction action {};
    action.sa_sigaction = passOn;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = held;
    for (std::size_t index = 0; index < forwardedCount; ++index) {
        sigaction(forwardedSignals[index], &action, &before[index]);
        installed[index] = !isIgnoring(before[index]);
        if (!installed[index]) {
            sigaction(forwardedSignals[index], &before[index], nullptr);
        }
    }
    maskRestored = false;
}

void SignalForwarding::passOnTo(pid_t child) {
    forwardTo = child;
    const sigset_t held = signalSetOf(forwardedSignals);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
    maskRestored = !heldBefore();
}

// With no program named, a signal that comes while the actions go back takes the course of
// the action before, as it would after; so the signals need not be held for it.
SignalForwarding::~SignalForwarding() {
    forwardTo = 0;
    for (std::size_t index = 0; index < forwardedCount; ++index) {
        if (installed[index]) {
            sigaction(forwardedSignals[index], &before[index], nullptr);
        }
        installed[index] = false;
    }
    // A signal that came meanwhile now meets the actions in force before.
    if (!maskRestored) {
        sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
    }
}

}  // namespace talmerix
