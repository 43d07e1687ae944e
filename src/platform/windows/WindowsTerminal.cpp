/*
 * Answers size and colour questions for the console and clears it. Size is asked of standard
 * output first and of the console itself second, so a redirected run still gets the real window;
 * clearing always goes to the console itself.
 */
#include "platform/windows/WindowsTerminal.h"

#include <windows.h>

#include <cstdlib>

#include "platform/windows/ConsoleCalls.h"
#include "platform/windows/WindowsStandardStreams.h"

namespace talmerix {

namespace {

constexpr TerminalSize fallbackSize{80, 25};

HANDLE outputHandle() {
    return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The console of this process even when standard output is redirected.
class ConsoleOutput {
public:
    ConsoleOutput()
        : handle_(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
    ~ConsoleOutput() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    // A copy would close the same handle twice.
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

    HANDLE handle() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

TerminalSize WindowsTerminal::size() {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(outputHandle(), &screen) == 0) {
        const ConsoleOutput console;
        if (GetConsoleScreenBufferInfo(console.handle(), &screen) == 0) {
            return fallbackSize;
        }
    }
    // Window edges are inclusive, hence the + 1: Left 0 and Right 79 give 80 columns.
    return TerminalSize{screen.srWindow.Right - screen.srWindow.Left + 1,
                        screen.srWindow.Bottom - screen.srWindow.Top + 1};
}

bool WindowsTerminal::showsColour() {
    // Any non-empty value turns colours off, even "0"; an empty one counts as unset.
    const char* value = std::getenv("NO_COLOR");
    return value == nullptr || *value == '\0';
}

void WindowsTerminal::clearControllingTerminal() {
    const ConsoleOutput console;
    if (console.handle() == INVALID_HANDLE_VALUE) {
        return;
    }
    blankWindow(console.handle());
    // Cursor positions count from the buffer's origin, so a window scrolled down to Top 300 needs
    // row 300, not 0.
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleScreenBufferInfo(console.handle(), &screen) != 0) {
        SetConsoleCursorPosition(console.handle(),
                                 COORD{screen.srWindow.Left, screen.srWindow.Top});
    }
}

}  // namespace talmerix
