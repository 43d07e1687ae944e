#include "platform/posix/PosixTerminalCalls.h"

#include <unistd.h>

#include <cerrno>

namespace talmerix {

namespace {

// A call cut short by a signal is always made again; one that fails otherwise is tried this
// many times in a row, since what it puts back matters more than the moment it costs.
constexpr int attemptsAfterFailure = 3;

}  // namespace

void writeAllToTerminal(int descriptor, std::string_view bytes) {
    int failures = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (++failures == attemptsAfterFailure) {
                return;
            }
            continue;
        }
        failures = 0;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool applyTerminalSettings(int descriptor, const termios& settings) {
    int failures = 0;
    while (tcsetattr(descriptor, TCSANOW, &settings) != 0) {
        if (errno != EINTR && ++failures == attemptsAfterFailure) {
            return false;
        }
    }
    return true;
}

}  // namespace talmerix
