#pragma once

#include <cstdint>

namespace talmerix {

// The address at which the module holding the code at address was loaded; 0 when the
// system cannot tell.
std::uintptr_t codeLoadBase(const void* address);

}  // namespace talmerix
