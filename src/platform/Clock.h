#pragma once

#include <chrono>

namespace talmerix {

struct CalendarDate {
    int year = 1980;
    int month = 1;  // 1 to 12
    int day = 1;    // 1 to 31
};

class Clock {
public:
    virtual ~Clock() = default;
    // The local date of today.
    virtual CalendarDate today() = 0;
    // Returns after length has passed on a clock that the date and time settings do not move.
    virtual void pause(std::chrono::milliseconds length) = 0;
};

}  // namespace talmerix
