/*
 * Answers what the terminal can do from descriptor 1, the environment and the locale, and clears
 * the screen through /dev/tty. The class holds no state, and a descriptor it opens is closed
 * before the call returns. Failures are not reported: the size falls back to 80 by 25, and
 * clearing does nothing.
 */
#include "platform/posix/PosixTerminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>

#include "platform/posix/PosixLocale.h"
#include "platform/posix/PosixTerminalCalls.h"
#include "platform/posix/TerminalConventions.h"

namespace talmerix {

namespace {

constexpr TerminalSize fallbackSize{80, 25};
constexpr const char* controllingTerminalPath = "/dev/tty";
constexpr std::string_view clearSequence = "\033[H\033[2J";

std::optional<TerminalSize> windowSizeOf(int descriptor) {
    winsize window{};
    // A terminal whose size was never set can answer with zeros and no error, so a zero counts as
    // no answer.
    if (ioctl(descriptor, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
        return std::nullopt;
    }
    return TerminalSize{window.ws_col, window.ws_row};
}

int openControllingTerminal(int mode) {
    return open(controllingTerminalPath, mode | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

TerminalSize PosixTerminal::size() {
    if (auto size = windowSizeOf(STDOUT_FILENO)) {
        return *size;
    }
    // With output sent to a file or pipe, the controlling terminal can still tell its size.
    const int descriptor = openControllingTerminal(O_RDONLY);
    if (descriptor < 0) {
        return fallbackSize;
    }
    const auto size = windowSizeOf(descriptor);
    close(descriptor);
    return size.value_or(fallbackSize);
}

bool PosixTerminal::showsColour() {
    return !environmentFlagSet("NO_COLOR");
}

void PosixTerminal::clearControllingTerminal() {
    if (terminalIsDumb()) {
        return;
    }
    const int descriptor = openControllingTerminal(O_WRONLY);
    if (descriptor < 0) {
        return;
    }
    writeAllToTerminal(descriptor, clearSequence);
    close(descriptor);
}

std::string PosixTerminal::characterBytes(std::string_view utf8Character) {
    return inTerminalCharset(std::string(utf8Character));
}

bool PosixTerminal::plainTextTerminal() {
    return isatty(STDOUT_FILENO) == 1 && terminalIsDumb();
}

}  // namespace talmerix
