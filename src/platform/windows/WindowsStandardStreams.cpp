#include "platform/windows/WindowsStandardStreams.h"

#include <windows.h>

#include <algorithm>

namespace talmerix {

namespace {

constexpr std::size_t largestWrite = 1u << 20;

// While alive, Ctrl-C reaches the console input as a key instead of ending the process.
class CtrlCAsKey {
public:
    explicit CtrlCAsKey(HANDLE input) : input_(input) {
        saved_ = GetConsoleMode(input_, &mode_) != 0;
        if (saved_) {
            SetConsoleMode(input_,
                           mode_ & ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT | ENABLE_ECHO_INPUT |
                                                       ENABLE_LINE_INPUT));
        }
    }
    ~CtrlCAsKey() {
        if (saved_) {
            SetConsoleMode(input_, mode_);
        }
    }
    CtrlCAsKey(const CtrlCAsKey&) = delete;
    CtrlCAsKey& operator=(const CtrlCAsKey&) = delete;

private:
    HANDLE input_;
    DWORD mode_ = 0;
    bool saved_ = false;
};

}  // namespace

bool isConsoleHandle(void* handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetConsoleMode(handle, &mode) != 0;
}

WindowsStandardStreams::WindowsStandardStreams()
    : inputRedirected_(!isConsoleHandle(GetStdHandle(STD_INPUT_HANDLE))),
      outputRedirected_(!isConsoleHandle(GetStdHandle(STD_OUTPUT_HANDLE))) {}

void WindowsStandardStreams::writeOutput(std::string_view bytes) {
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min(bytes.size(), largestWrite));
        if (WriteFile(output, bytes.data(), size, &written, nullptr) == 0 || written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

void WindowsStandardStreams::waitForFreshKey() {
    if (inputRedirected_) {
        return;
    }
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const CtrlCAsKey ctrlC(input);
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD got = 0;
        if (ReadConsoleInputW(input, &record, 1, &got) == 0) {
            return;
        }
        if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            return;
        }
    }
}

}  // namespace talmerix
