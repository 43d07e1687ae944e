#include "errors/RunError.h"

#include <cstdint>
#include <utility>

#include "errors/MessageTable.h"
#include "platform/CodeBase.h"

namespace talmerix {

const char* RunError::what() const noexcept {
    return messageText(number_).data();
}

std::uint16_t segmentOfLoadBase(std::uintptr_t base) {
    // Load addresses are page aligned, so the bits above the page offset tell them apart; all
    // of them count, since a program may be loaded at a multiple of 2^28 (a Windows program's
    // preferred base is 0x140000000).
    constexpr int pageBits = 12;
    constexpr int segmentBits = 16;
    std::uint16_t segment = 0;
    for (std::uintptr_t page = base >> pageBits; page != 0; page >>= segmentBits) {
        segment ^= static_cast<std::uint16_t>(page);
    }
    return segment;
}

CodePlace placeOfAddress(const void* address) {
    const std::uintptr_t base = codeLoadBase(address);
    const auto where = reinterpret_cast<std::uintptr_t>(address);
    return CodePlace{segmentOfLoadBase(base), static_cast<std::uint16_t>(where - base)};
}

__attribute__((noinline)) void raiseError(int number) {
    throw RunError(number, placeOfAddress(__builtin_return_address(0)));
}

__attribute__((noinline)) void raiseError(int number, FailureDetail detail) {
    throw RunError(number, placeOfAddress(__builtin_return_address(0)), std::move(detail));
}

}  // namespace talmerix
