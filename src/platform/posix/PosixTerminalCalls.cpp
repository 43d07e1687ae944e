#include "platform/posix/PosixTerminalCalls.h"

#include "platform/posix/SystemCalls.h"

namespace talmerix {

namespace {

// A call cut short by a signal is always made again; one that fails otherwise, or a write
// that takes nothing, is tried this many times in a row, since what it puts back matters
// more than the moment it costs.
constexpr int attemptsAfterFailure = 3;

}  // namespace

void writeAllToTerminal(int descriptor, std::string_view bytes) {
    int failures = 0;
    while (!bytes.empty() && failures < attemptsAfterFailure) {
        const std::size_t written = writeAll(descriptor, bytes);
        // What went before the failure counts as progress, so this one is the first in a row.
        failures = written > 0 ? 1 : failures + 1;
        bytes.remove_prefix(written);
    }
}

bool applyTerminalSettings(int descriptor, const termios& settings) {
    int failures = 0;
    while (retryingInterrupts([&] { return tcsetattr(descriptor, TCSANOW, &settings); }) != 0) {
        if (++failures == attemptsAfterFailure) {
            return false;
        }
    }
    return true;
}

}  // namespace talmerix
