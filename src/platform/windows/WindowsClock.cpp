/*
 * Takes the date from the system's local time, not UTC, and pauses by putting the calling thread
 * to sleep.
 */
#include "platform/windows/WindowsClock.h"

#include <windows.h>

namespace talmerix {

CalendarDate WindowsClock::today() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return CalendarDate{local.wYear, local.wMonth, local.wDay};
}

void WindowsClock::pause(std::chrono::milliseconds length) {
    Sleep(static_cast<DWORD>(length.count()));
}

}  // namespace talmerix
