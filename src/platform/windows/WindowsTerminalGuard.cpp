#include "platform/windows/WindowsTerminalGuard.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/windows/ConsoleCalls.h"
#include "platform/windows/SequencePlayer.h"

namespace talmerix {

namespace {

// What hold() found; read by the control handler, which runs on a thread of its own.
struct ConsoleSettings {
    HANDLE output = nullptr;
    HANDLE input = nullptr;
    DWORD outputMode = 0;
    DWORD inputMode = 0;
    bool inputIsConsole = false;
    WORD attributes = 0;
    CONSOLE_CURSOR_INFO cursor{};
    std::string giveBack;
};

ConsoleSettings found;
std::atomic<bool> holding{false};

void giveConsoleBack() {
    if (!holding.exchange(false)) {
        return;
    }
    ConsoleCalls console(found.output);
    SequencePlayer(console).play(found.giveBack);
    console.resetVtAttributes();
    SetConsoleTextAttribute(found.output, found.attributes);
    SetConsoleCursorInfo(found.output, &found.cursor);
    SetConsoleMode(found.output, found.outputMode);
    if (found.inputIsConsole) {
        SetConsoleMode(found.input, found.inputMode);
    }
}

// Returning FALSE passes the event on to the system's handler, which ends the process.
BOOL WINAPI giveBackAndEnd(DWORD) {
    giveConsoleBack();
    return FALSE;
}

}  // namespace

WindowsTerminalGuard::~WindowsTerminalGuard() {
    release();
}

void WindowsTerminalGuard::hold(std::string_view giveBack) {
    if (holding) {
        return;
    }
    ConsoleSettings settings;
    settings.output = GetStdHandle(STD_OUTPUT_HANDLE);
    settings.input = GetStdHandle(STD_INPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (GetConsoleMode(settings.output, &settings.outputMode) == 0 ||
        GetConsoleScreenBufferInfo(settings.output, &screen) == 0 ||
        GetConsoleCursorInfo(settings.output, &settings.cursor) == 0) {
        return;
    }
    settings.attributes = screen.wAttributes;
    settings.inputIsConsole = GetConsoleMode(settings.input, &settings.inputMode) != 0;
    settings.giveBack = giveBack;
    found = settings;
    holding = true;
    SetConsoleCtrlHandler(giveBackAndEnd, TRUE);

    // An old console refuses VT processing, and one may take the mode and still show the
    // sequences as text; the terminal then plays them itself and nothing blinks.
    const DWORD processed = found.outputMode | ENABLE_PROCESSED_OUTPUT;
    if (SetConsoleMode(found.output, processed | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
        !interpretsSequences(found.output)) {
        SetConsoleMode(found.output,
                       processed & ~static_cast<DWORD>(ENABLE_VIRTUAL_TERMINAL_PROCESSING));
    }
    if (found.inputIsConsole) {
        SetConsoleMode(found.input, found.inputMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
}

void WindowsTerminalGuard::release() {
    if (holding) {
        SetConsoleCtrlHandler(giveBackAndEnd, FALSE);
        giveConsoleBack();
    }
}

}  // namespace talmerix
