#pragma once

#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talmerix {

// How many bytes from at, up to end, come before the first CR, comma, LF, NUL or Ctrl-Z: the
// bytes an unquoted record collects without looking at them one by one.
std::size_t ordinaryRunLength(const char* at, const char* end);

// Whether no byte is below 20h, so that each byte moves a column counter by one. Inline, as
// every text and row of the listing is checked.
inline bool allPrintable(std::string_view bytes) {
    constexpr unsigned char firstPrintable = 0x20;
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
#if defined(__SSE2__)
    constexpr std::ptrdiff_t chunk = 16;
    // min(byte, 1Fh) equals the byte exactly for the bytes below 20h.
    const __m128i lastControl = _mm_set1_epi8(firstPrintable - 1);
    const auto anyControl = [&](const char* from) {
        const __m128i chunkBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        return _mm_movemask_epi8(
                   _mm_cmpeq_epi8(_mm_min_epu8(chunkBytes, lastControl), chunkBytes)) != 0;
    };
    if (end - at >= chunk) {
        for (; end - at > chunk; at += chunk) {
            if (anyControl(at)) {
                return false;
            }
        }
        // The last chunk ends at the end and may overlap the one before it.
        return !anyControl(end - chunk);
    }
#endif
    for (; at != end; ++at) {
        if (static_cast<unsigned char>(*at) < firstPrintable) {
            return false;
        }
    }
    return true;
}

}  // namespace talmerix
