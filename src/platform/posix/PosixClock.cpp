#include "platform/posix/PosixClock.h"

#include <ctime>
#include <thread>

namespace talmerix {

CalendarDate PosixClock::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return CalendarDate{};
    }
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// On the steady clock, and whole: a sleep a signal cuts short goes on for the time left.
void PosixClock::pause(std::chrono::milliseconds length) {
    std::this_thread::sleep_for(length);
}

}  // namespace talmerix
