/*
 * Gives the calendar date in local time, read from the system clock.
 */
#pragma once

#include "platform/Clock.h"

namespace talmerix {

class PosixClock final : public Clock {
public:
    CalendarDate today() override;
};

}  // namespace talmerix
