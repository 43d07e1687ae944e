#pragma once

#include <signal.h>

#include <cstddef>

namespace talmerix {

// The handlers' own lists of signals: the set of them, and where one stands in the list (the
// last place for a signal not in it). Async-signal-safe.
template <std::size_t count>
sigset_t signalSetOf(const int (&signals)[count]) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signalNumber : signals) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

template <std::size_t count>
std::size_t placeIn(const int (&signals)[count], int signalNumber) {
    std::size_t index = 0;
    while (index + 1 < count && signals[index] != signalNumber) {
        ++index;
    }
    return index;
}

// Whether the action ignores its signal. Async-signal-safe.
inline bool isIgnoring(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// From a signal handler that has done its part: puts the action found before it back and
// hands the signal on to it, as if this handler had never been there. Async-signal-safe.
inline void passOnToAction(int signalNumber, siginfo_t* info, void* context,
                           const struct sigaction& previous) {
    sigaction(signalNumber, &previous, nullptr);
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(signalNumber, info, context);
    } else if (previous.sa_handler == SIG_DFL) {
        // Blocked while the handler runs, so the default action follows as it returns.
        raise(signalNumber);
    } else if (previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signalNumber);
    }
}

}  // namespace talmerix
