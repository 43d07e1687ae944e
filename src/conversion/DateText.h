#pragma once

#include <string>

#include "platform/Clock.h"

namespace talmerix {

// The date as the listing shows it: MM-DD-YYYY, ten characters.
std::string DateText(const CalendarDate& date);

}  // namespace talmerix
