#include "conversion/ByteScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace talmerix {
namespace {

constexpr unsigned char firstPrintable = 0x20;

bool endsOrdinaryRun(char byte) {
    return byte == '\r' || byte == ',' || byte == '\n' || byte == '\0' || byte == '\x1A';
}

#if defined(__SSE2__)
constexpr std::ptrdiff_t chunk = 16;

__m128i load(const char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}
#endif

}  // namespace

std::size_t ordinaryRunLength(const char* at, const char* end) {
    const char* const start = at;
#if defined(__SSE2__)
    // Every byte that ends a run is a comma or a control byte below 20h. A chunk is checked
    // against that wider set in one go; the rare control byte that does not end a run (a
    // TAB, say) is looked at on its own.
    const __m128i lastControl = _mm_set1_epi8(firstPrintable - 1);
    const __m128i commas = _mm_set1_epi8(',');
    while (end - at >= chunk) {
        const __m128i bytes = load(at);
        const __m128i candidates = _mm_or_si128(
            _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes), _mm_cmpeq_epi8(bytes, commas));
        for (auto found = static_cast<unsigned>(_mm_movemask_epi8(candidates)); found != 0;
             found &= found - 1) {
            const int place = __builtin_ctz(found);
            if (endsOrdinaryRun(at[place])) {
                return static_cast<std::size_t>(at - start) + static_cast<unsigned>(place);
            }
        }
        at += chunk;
    }
#endif
    while (at != end && !endsOrdinaryRun(*at)) {
        ++at;
    }
    return static_cast<std::size_t>(at - start);
}

}  // namespace talmerix
