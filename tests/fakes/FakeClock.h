#pragma once

#include "platform/Clock.h"

namespace talmerix {

// A clock that always shows the date it was given.
class FakeClock final : public Clock {
public:
    CalendarDate date;

    CalendarDate today() override { return date; }
};

}  // namespace talmerix
