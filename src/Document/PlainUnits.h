#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace wendroft {

// Writes the 8 units at `at` to `to` narrowed to a byte each, then steps both past the leading
// units that `plain` marks (two mask bits per unit, as _mm_movemask_epi8 gives them): what follows
// the first unit not marked is written again by the caller. Answers whether all 8 were plain.
inline bool copyPlainUnits(const char16_t*& at, char*& to, int plain)
{
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
    const int count = plain == 0xffff ? 8 : __builtin_ctz(unsigned(~plain)) / 2;
    at += count;
    to += count;
    return count == 8;
}

} // namespace wendroft
#endif
