/*
 * Chooses for each write between a console and a redirected handle. The three write methods fetch
 * their handle anew and ask isConsoleHandle: a file or pipe gets the bytes unchanged, a console
 * gets UTF-16 text or, from writeToTerminal, the player's calls. The redirection answers and the
 * handle behind calls_ are instead fixed at construction.
 */
#include "platform/windows/WindowsStandardStreams.h"

#include <windows.h>

#include "platform/windows/ConsoleCalls.h"
#include "platform/windows/ConsoleKeyPress.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsFileSystem.h"

namespace talmerix {

namespace {

// While alive, the console input is in the key wait's mode (keyWaitInputMode): Ctrl-C
// reaches it as a key instead of ending the process.
class KeyWaitMode {
public:
    explicit KeyWaitMode(HANDLE input) : input_(input) {
        saved_ = GetConsoleMode(input_, &mode_) != 0;
        if (saved_) {
            SetConsoleMode(input_, keyWaitInputMode(mode_));
        }
    }
    ~KeyWaitMode() {
        // Without a mode that was read, mode_ is still 0 and must not be written to the handle.
        if (saved_) {
            SetConsoleMode(input_, mode_);
        }
    }
    KeyWaitMode(const KeyWaitMode&) = delete;
    KeyWaitMode& operator=(const KeyWaitMode&) = delete;

private:
    HANDLE input_;
    DWORD mode_ = 0;
    bool saved_ = false;
};

}  // namespace

bool isConsoleHandle(void* handle) {
    DWORD mode = 0;
    // GetStdHandle gives null for a missing handle and INVALID_HANDLE_VALUE on failure; both count
    // as redirected.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

namespace {

// A console shows bytes in its code page, so text goes to it as UTF-16.
void writeAllTo(HANDLE handle, std::string_view bytes) {
    if (isConsoleHandle(handle)) {
        writeToConsole(handle, widened(bytes));
        return;
    }
    writeAllToHandle(handle, bytes.data(), bytes.size());
}

}  // namespace

// player_ is built on calls_, so calls_ must stay declared before it.
WindowsStandardStreams::WindowsStandardStreams()
    : inputRedirected_(!isConsoleHandle(GetStdHandle(STD_INPUT_HANDLE))),
      outputRedirected_(!isConsoleHandle(GetStdHandle(STD_OUTPUT_HANDLE))),
      calls_(GetStdHandle(STD_OUTPUT_HANDLE)),
      player_(calls_) {}

void WindowsStandardStreams::writeOutput(std::string_view bytes) {
    writeAllTo(GetStdHandle(STD_OUTPUT_HANDLE), bytes);
}

void WindowsStandardStreams::writeErrorOutput(std::string_view bytes) {
    writeAllTo(GetStdHandle(STD_ERROR_HANDLE), bytes);
}

void WindowsStandardStreams::writeToTerminal(std::string_view bytes) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (isConsoleHandle(output)) {
        player_.play(bytes);
    } else {
        writeAllToHandle(output, bytes.data(), bytes.size());
    }
}

KeyWait WindowsStandardStreams::waitForFreshKey() {
    if (inputRedirected_) {
        return KeyWait::keyPressed;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    // Restores the old mode on every return below, so it must outlive the loop.
    const KeyWaitMode mode(input);
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        // A failed read ends the wait as a key press would; going on could loop forever.
        if (ReadConsoleInputW(input, &record, 1, &got) == 0) {
            return KeyWait::keyPressed;
        }
        if (got == 1 && answersKeyWait(record)) {
            return KeyWait::keyPressed;
        }
    }
}

}  // namespace talmerix
