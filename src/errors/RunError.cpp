#include "errors/RunError.h"

#include <cstdint>

#include "errors/MessageTable.h"
#include "platform/CodeBase.h"

namespace talmerix {

const char* RunError::what() const noexcept {
    return messageText(number_).data();
}

CodePlace placeOfAddress(const void* address) {
    const std::uintptr_t base = codeLoadBase(address);
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    // Load addresses are page aligned, so the bits above the page offset tell them apart.
    return CodePlace{static_cast<std::uint16_t>(base >> 12),
                     static_cast<std::uint16_t>(where - base)};
}

__attribute__((noinline)) void raiseError(int number) {
    throw RunError(number, placeOfAddress(__builtin_return_address(0)));
}

}  // namespace talmerix
