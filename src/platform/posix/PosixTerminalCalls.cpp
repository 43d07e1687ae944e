#include "platform/posix/PosixTerminalCalls.h"

#include <unistd.h>

#include <cerrno>

namespace talmerix {

void writeAllToTerminal(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

bool applyTerminalSettings(int descriptor, const termios& settings) {
    while (tcsetattr(descriptor, TCSANOW, &settings) != 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

}  // namespace talmerix
