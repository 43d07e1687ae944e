#include "platform/posix/PosixKeyReader.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/posix/KeyPressShape.h"
#include "platform/posix/PosixLocale.h"
#include "platform/posix/PosixTerminalCalls.h"
#include "platform/posix/SystemCalls.h"

namespace talmerix {

namespace {

// How long after one byte of a key press the next may come: a terminal sends the bytes of
// one press together, and a person types the next key far later.
constexpr auto sameKeyPressGap = std::chrono::milliseconds(50);

// Puts the saved terminal settings back when the key wait ends, however it ends.
class TerminalSettingsGuard {
public:
    TerminalSettingsGuard(int terminal, const termios& saved)
        : terminal_(terminal), saved_(saved) {}
    ~TerminalSettingsGuard() { applyTerminalSettings(terminal_, saved_); }
    TerminalSettingsGuard(const TerminalSettingsGuard&) = delete;
    TerminalSettingsGuard& operator=(const TerminalSettingsGuard&) = delete;

private:
    int terminal_;
    termios saved_;
};

bool readByte(int terminal, unsigned char& byte) {
    return retryingInterrupts([&] { return ::read(terminal, &byte, 1); }) == 1;
}

// One byte of input within the wait; false when none came.
bool readByteWithin(int terminal, std::chrono::milliseconds wait, unsigned char& byte) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    pollfd request{terminal, POLLIN, 0};
    const int ready = retryingInterrupts([&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return poll(&request, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    });
    return ready > 0 && readByte(terminal, byte);
}

}  // namespace

KeyWait waitForFreshKeyPress(int terminal) {
    termios saved{};
    if (tcgetattr(terminal, &saved) != 0) {
        return KeyWait::keyPressed;
    }
    const TerminalSettingsGuard guard(terminal, saved);
    termios singleKey = saved;
    singleKey.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    singleKey.c_cc[VMIN] = 1;
    singleKey.c_cc[VTIME] = 0;
    if (!applyTerminalSettings(terminal, singleKey)) {
        return KeyWait::keyPressed;
    }
    retryingInterrupts([&] { return tcflush(terminal, TCIFLUSH); });
    // poll, unlike a read, is never restarted after a handler, so a continue ends the wait.
    pollfd request{terminal, POLLIN, 0};
    if (poll(&request, 1, -1) < 0 && errno == EINTR) {
        return KeyWait::interrupted;
    }
    KeyPressShape shape(terminalCharset().utf8);
    unsigned char byte = 0;
    if (!readByte(terminal, byte)) {
        return KeyWait::keyPressed;
    }
    while (shape.take(byte) && readByteWithin(terminal, sameKeyPressGap, byte)) {
    }
    return KeyWait::keyPressed;
}

}  // namespace talmerix
