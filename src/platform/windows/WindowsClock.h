/*
 * Declares the Clock that gets dates and pauses from Windows calls.
 */
#pragma once

#include "platform/Clock.h"

namespace talmerix {

class WindowsClock final : public Clock {
public:
    CalendarDate today() override;
    void pause(std::chrono::milliseconds length) override;
};

}  // namespace talmerix
