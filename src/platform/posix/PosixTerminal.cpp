#include "platform/posix/PosixTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/posix/PosixTerminalCalls.h"

namespace talmerix {

namespace {

constexpr TerminalSize fallbackSize{80, 25};
constexpr const char* controllingTerminalPath = "/dev/tty";
constexpr std::string_view cursorReportRequest = "\033[6n";
constexpr std::string_view clearSequence = "\033[H\033[2J";
constexpr auto cursorReportWait = std::chrono::milliseconds(200);

std::optional<TerminalSize> windowSizeOf(int descriptor) {
    winsize window{};
    if (ioctl(descriptor, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
        return std::nullopt;
    }
    return TerminalSize{window.ws_col, window.ws_row};
}

int openControllingTerminal(int mode) {
    return open(controllingTerminalPath, mode | O_NOCTTY | O_CLOEXEC);
}

// Parses "row ; column R" at the start of text, the part of a cursor report after "ESC [".
std::optional<std::pair<int, int>> parseReportAt(std::string_view text) {
    constexpr int largestNumber = 9999;
    int numbers[2] = {0, 0};
    int index = 0;
    bool digitSeen = false;
    for (const char byte : text) {
        if (byte >= '0' && byte <= '9') {
            numbers[index] = numbers[index] * 10 + (byte - '0');
            digitSeen = true;
            if (numbers[index] > largestNumber) {
                return std::nullopt;
            }
        } else if (byte == ';' && index == 0 && digitSeen) {
            index = 1;
            digitSeen = false;
        } else if (byte == 'R' && index == 1 && digitSeen) {
            return std::pair{numbers[0], numbers[1]};
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Reads what the terminal sends until a whole cursor report has arrived or the wait is over.
std::optional<std::pair<int, int>> readCursorReport(int descriptor) {
    const auto deadline = std::chrono::steady_clock::now() + cursorReportWait;
    std::string received;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd request{descriptor, POLLIN, 0};
        const int ready = poll(&request, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char chunk[64];
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        received.append(chunk, static_cast<std::size_t>(count));
        if (auto position = parseCursorReport(received)) {
            return position;
        }
    }
}

// Runs the exchange with the terminal's input raw: no line editing, no echo, reads that
// return what has arrived. The settings found are put back afterwards.
template <typename Exchange>
auto withRawInput(int descriptor, Exchange exchange) -> decltype(exchange()) {
    termios saved{};
    if (tcgetattr(descriptor, &saved) != 0) {
        return {};
    }
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (!applyTerminalSettings(descriptor, raw)) {
        return {};
    }
    auto result = exchange();
    applyTerminalSettings(descriptor, saved);
    return result;
}

}  // namespace

std::optional<std::pair<int, int>> parseCursorReport(std::string_view received) {
    for (auto start = received.find("\033["); start != std::string_view::npos;
         start = received.find("\033[", start + 1)) {
        if (auto position = parseReportAt(received.substr(start + 2))) {
            return position;
        }
    }
    return std::nullopt;
}

bool PosixTerminal::isTerminal() {
    return isatty(STDOUT_FILENO) == 1;
}

TerminalSize PosixTerminal::size() {
    if (auto size = windowSizeOf(STDOUT_FILENO)) {
        return *size;
    }
    const int descriptor = openControllingTerminal(O_RDONLY);
    if (descriptor < 0) {
        return fallbackSize;
    }
    const auto size = windowSizeOf(descriptor);
    close(descriptor);
    return size.value_or(fallbackSize);
}

void PosixTerminal::write(std::string_view bytes) {
    writeAllToTerminal(STDOUT_FILENO, bytes);
}

std::optional<std::pair<int, int>> PosixTerminal::queryCursorPosition() {
    const int descriptor = openControllingTerminal(O_RDWR);
    if (descriptor < 0) {
        return std::nullopt;
    }
    auto position = withRawInput(descriptor, [&]() -> std::optional<std::pair<int, int>> {
        if (answerOverdue_) {
            readCursorReport(descriptor);
        }
        tcflush(descriptor, TCIFLUSH);
        writeAllToTerminal(descriptor, cursorReportRequest);
        return readCursorReport(descriptor);
    });
    answerOverdue_ = !position.has_value();
    close(descriptor);
    return position;
}

void PosixTerminal::discardLateAnswer() {
    if (!answerOverdue_) {
        return;
    }
    answerOverdue_ = false;
    const int descriptor = openControllingTerminal(O_RDWR);
    if (descriptor < 0) {
        return;
    }
    withRawInput(descriptor, [&] {
        readCursorReport(descriptor);
        tcflush(descriptor, TCIFLUSH);
        return true;
    });
    close(descriptor);
}

void PosixTerminal::clearControllingTerminal() {
    const int descriptor = openControllingTerminal(O_WRONLY);
    if (descriptor < 0) {
        return;
    }
    writeAllToTerminal(descriptor, clearSequence);
    close(descriptor);
}

}  // namespace talmerix
