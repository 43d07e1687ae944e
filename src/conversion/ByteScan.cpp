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
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    const __m128i commas = _mm_set1_epi8(',');
    const __m128i lineFeeds = _mm_set1_epi8('\n');
    const __m128i endOfFileMarks = _mm_set1_epi8('\x1A');
    const __m128i zeros = _mm_setzero_si128();
    while (end - at >= chunk) {
        const __m128i bytes = load(at);
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, carriageReturns), _mm_cmpeq_epi8(bytes, commas)),
            _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeeds), _mm_cmpeq_epi8(bytes, zeros)),
                _mm_cmpeq_epi8(bytes, endOfFileMarks)));
        if (const int found = _mm_movemask_epi8(ends); found != 0) {
            return static_cast<std::size_t>(at - start) +
                   static_cast<unsigned>(__builtin_ctz(found));
        }
        at += chunk;
    }
#endif
    while (at != end && !endsOrdinaryRun(*at)) {
        ++at;
    }
    return static_cast<std::size_t>(at - start);
}

bool allPrintable(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
#if defined(__SSE2__)
    // min(byte, 1Fh) equals the byte exactly for the bytes below 20h.
    const __m128i lastControl = _mm_set1_epi8(firstPrintable - 1);
    while (end - at >= chunk) {
        const __m128i chunkBytes = load(at);
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(chunkBytes, lastControl), chunkBytes);
        if (_mm_movemask_epi8(control) != 0) {
            return false;
        }
        at += chunk;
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
