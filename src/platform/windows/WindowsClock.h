#pragma once

#include "platform/Clock.h"

namespace talmerix {

class WindowsClock final : public Clock {
public:
    CalendarDate today() override;
};

}  // namespace talmerix
