#pragma once

#include <string>

namespace talmerix {

// A single-precision value as text: a blank or "-", then its exact value rounded half-up to
// 7 significant digits, in fixed form (" 5", " .05", "-3") or exponent form (" 1.5E-08").
// Zero of either sign gives " 0".
std::string singleText(float value);

}  // namespace talmerix
