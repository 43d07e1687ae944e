#include "conversion/ByteScan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Not on Windows, where the compilers cannot promise the 32-byte stack alignment that AVX
// spills need.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define TALMERIX_WIDE_SCAN 1
#include <immintrin.h>
#endif

namespace talmerix {
namespace {

constexpr unsigned char firstPrintable = 0x20;

bool endsOrdinaryRun(char byte) {
    return byte == '\r' || byte == ',' || byte == '\n' || byte == '\0' || byte == '\x1A';
}

// Every byte that ends a run is a comma or a control byte below 20h. A chunk is checked
// against that wider set in one go; the rare control byte that does not end a run (a TAB,
// say) is looked at on its own.
std::size_t narrowRunLength(const char* at, const char* end) {
    const char* const start = at;
#if defined(__SSE2__)
    constexpr std::ptrdiff_t chunk = 16;
    const __m128i lastControl = _mm_set1_epi8(firstPrintable - 1);
    const __m128i commas = _mm_set1_epi8(',');
    while (end - at >= chunk) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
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

#if defined(TALMERIX_WIDE_SCAN)
// The same scan 32 bytes at a time, on processors that have AVX2; the last few bytes go the
// narrow way.
__attribute__((target("avx2"))) std::size_t wideRunLength(const char* at, const char* end) {
    const char* const start = at;
    constexpr std::ptrdiff_t chunk = 32;
    const __m256i lastControl = _mm256_set1_epi8(firstPrintable - 1);
    const __m256i commas = _mm256_set1_epi8(',');
    while (end - at >= chunk) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        const __m256i candidates =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(bytes, lastControl), bytes),
                            _mm256_cmpeq_epi8(bytes, commas));
        for (auto found = static_cast<unsigned>(_mm256_movemask_epi8(candidates)); found != 0;
             found &= found - 1) {
            const int place = __builtin_ctz(found);
            if (endsOrdinaryRun(at[place])) {
                return static_cast<std::size_t>(at - start) + static_cast<unsigned>(place);
            }
        }
        at += chunk;
    }
    return static_cast<std::size_t>(at - start) + narrowRunLength(at, end);
}
#endif

}  // namespace

std::size_t ordinaryRunLength(const char* at, const char* end) {
#if defined(TALMERIX_WIDE_SCAN)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        return wideRunLength(at, end);
    }
#endif
    return narrowRunLength(at, end);
}

}  // namespace talmerix
