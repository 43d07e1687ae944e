#include "console/RunError.h"

#include <dlfcn.h>

#include <cstdint>

#include "console/MessageTable.h"

namespace talmerix {

const char* RunError::what() const noexcept { return messageText(number_).data(); }

CodePlace placeOfAddress(const void* address) {
    Dl_info info{};
    std::uintptr_t base = 0;
    if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
        base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    }
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    // Load addresses are page aligned, so the bits above the page offset tell them apart.
    return CodePlace{static_cast<std::uint16_t>(base >> 12),
                     static_cast<std::uint16_t>(where - base)};
}

__attribute__((noinline)) void raiseError(int number) {
    throw RunError(number, placeOfAddress(__builtin_return_address(0)));
}

}  // namespace talmerix
