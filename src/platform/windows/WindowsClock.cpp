#include "platform/windows/WindowsClock.h"

#include <windows.h>

namespace talmerix {

CalendarDate WindowsClock::today() {
    SYSTEMTIME local{};
    GetLocalTime(&local);
    return CalendarDate{local.wYear, local.wMonth, local.wDay};
}

}  // namespace talmerix
