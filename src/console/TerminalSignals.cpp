/*
 * Answers an ending signal by writing the terminal reset sequence to a descriptor, putting back
 * the signal's default action and raising it again, so the process still ends by that signal.
 * Installing saves the earlier actions in arrays shared by the functions here, and removing reads
 * them back; the installed flag keeps a second install from saving the handler itself as an
 * earlier action.
 */
#include "console/TerminalSignals.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/TerminalRenderer.h"

namespace talmerix {

namespace {

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int endingSignalCount = sizeof endingSignals / sizeof endingSignals[0];

volatile std::sig_atomic_t resetDescriptor = -1;
struct sigaction previousActions[endingSignalCount];
bool handlerInstalled[endingSignalCount] = {};
bool installed = false;

// Only async-signal-safe calls: write, sigaction and raise.
void resetTerminalAndEnd(int signalNumber) {
    const int savedErrno = errno;
    const char* bytes = terminalResetSequence.data();
    std::size_t left = terminalResetSequence.size();
    while (left > 0) {
        const ssize_t written = ::write(resetDescriptor, bytes, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A failed write ends the attempt, so the signal still takes effect when the terminal is
        // gone.
        if (written <= 0) {
            break;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(signalNumber, &defaultAction, nullptr);
    errno = savedErrno;
    // Blocked while this handler runs, so the default action follows as it returns.
    raise(signalNumber);
}

}  // namespace

void installTerminalSignals(int terminalDescriptor) {
    // Set before any handler is in place, because a signal may arrive right after the first
    // sigaction.
    resetDescriptor = terminalDescriptor;
    if (installed) {
        return;
    }
    installed = true;
    struct sigaction action {};
    action.sa_handler = resetTerminalAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : endingSignals) {
        // Blocks the other ending signals while the handler runs, so a second one cannot break
        // into the reset sequence.
        sigaddset(&action.sa_mask, signalNumber);
    }
    for (int index = 0; index < endingSignalCount; ++index) {
        sigaction(endingSignals[index], nullptr, &previousActions[index]);
        // A process started with SIGHUP ignored, as under nohup, keeps ignoring it.
        handlerInstalled[index] = previousActions[index].sa_handler != SIG_IGN;
        if (handlerInstalled[index]) {
            sigaction(endingSignals[index], &action, nullptr);
        }
    }
}

void removeTerminalSignals() {
    if (!installed) {
        return;
    }
    for (int index = 0; index < endingSignalCount; ++index) {
        if (handlerInstalled[index]) {
            sigaction(endingSignals[index], &previousActions[index], nullptr);
        }
        handlerInstalled[index] = false;
    }
    installed = false;
    // Cleared after the earlier actions are back, since the handler writes to this descriptor.
    resetDescriptor = -1;
}

}  // namespace talmerix
