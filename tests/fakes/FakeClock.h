#pragma once

#include "platform/Clock.h"

namespace talmerix {

// A clock that always shows the date it was given; a pause only adds up, at once.
class FakeClock final : public Clock {
public:
    CalendarDate date;
    std::chrono::milliseconds paused{0};

    CalendarDate today() override { return date; }
    void pause(std::chrono::milliseconds length) override { paused += length; }
};

}  // namespace talmerix
