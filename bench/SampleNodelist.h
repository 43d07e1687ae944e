#pragma once

#include <cstddef>
#include <string>

namespace talmerix {

// The bundled sample nodelist, repeated until the text holds at least minimumBytes.
std::string repeatedSampleNodelist(std::size_t minimumBytes);

}  // namespace talmerix
