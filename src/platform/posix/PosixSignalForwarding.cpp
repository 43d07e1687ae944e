#include "platform/posix/PosixSignalForwarding.h"

#include <signal.h>
#include <sys/wait.h>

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
constexpr long endWaitStepNanoseconds = 10'000'000;

volatile std::sig_atomic_t forwardTo = 0;
struct sigaction before[forwardedCount];
bool installed[forwardedCount] = {};
sigset_t maskBefore;

// Only async-signal-safe calls.
void waitBrieflyForEnd(pid_t child) {
    const timespec step{0, endWaitStepNanoseconds};
    for (int count = 0; count < endWaitSteps; ++count) {
        int status = 0;
        const pid_t ended = retryingInterrupts([&] { return waitpid(child, &status, WNOHANG); });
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

}  // namespace

SignalForwarding::SignalForwarding() {
    const sigset_t held = signalSetOf(forwardedSignals);
    sigprocmask(SIG_BLOCK, &held, &maskBefore);
    struct sigaction action {};
    action.sa_sigaction = passOn;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = held;
    for (std::size_t index = 0; index < forwardedCount; ++index) {
        sigaction(forwardedSignals[index], nullptr, &before[index]);
        installed[index] =
            (before[index].sa_flags & SA_SIGINFO) != 0 || before[index].sa_handler != SIG_IGN;
        if (installed[index]) {
            sigaction(forwardedSignals[index], &action, nullptr);
        }
    }
}

void SignalForwarding::passOnTo(pid_t child) {
    forwardTo = child;
    const sigset_t held = signalSetOf(forwardedSignals);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

SignalForwarding::~SignalForwarding() {
    const sigset_t held = signalSetOf(forwardedSignals);
    sigprocmask(SIG_BLOCK, &held, nullptr);
    forwardTo = 0;
    for (std::size_t index = 0; index < forwardedCount; ++index) {
        if (installed[index]) {
            sigaction(forwardedSignals[index], &before[index], nullptr);
        }
        installed[index] = false;
    }
    // A signal that came meanwhile now meets the actions in force before.
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

}  // namespace talmerix
