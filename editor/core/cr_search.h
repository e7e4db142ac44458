// The search for the next CR in a long text, shared by the bytes of a file and the UTF-16 units
// of the text box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <bit>
#include <emmintrin.h>
#define QUILLET_CR_SEARCH_SSE2
#endif

namespace quillet {

#ifdef QUILLET_CR_SEARCH_SSE2
// The same search over 16-bit units, eight at a time with SSE2, where the processor has it (every
// x86-64 one; a 32-bit x86 build asks the processor once).
__attribute__((target("sse2"))) inline std::size_t nextCrBy8(const std::uint16_t* p, std::size_t from, std::size_t n) {
    const __m128i crs = _mm_set1_epi16(0x0D);
    std::size_t i = from;
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, crs)));
        if (found)
            return i + static_cast<std::size_t>(std::countr_zero(found)) / 2;
    }
    while (i < n && p[i] != 0x0D)
        ++i;
    return i;
}
// Every CR in p[from, n) in order, sixteen units at a time with SSE2: f(i) for each, in one pass
// (no search started again after each one).
template <class F>
__attribute__((target("sse2"))) inline void eachCrBy16(const std::uint16_t* p, std::size_t from, std::size_t n, F& f) {
    const __m128i crs = _mm_set1_epi16(0x0D);
    std::size_t i = from;
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), crs);
        const __m128i high = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 8)), crs);
        for (unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))); found;
             found &= found - 1)
            f(i + static_cast<std::size_t>(std::countr_zero(found)));
    }
    for (; i < n; ++i)
        if (p[i] == 0x0D)
            f(i);
}
inline bool crSearchBy8() {
#ifdef __SSE2__
    return true;
#else
    static const bool has = __builtin_cpu_supports("sse2");
    return has;
#endif
}
#endif

// The first CR at or after `from` in p[0, n), or n. A 64-bit word at a time (64 bits even on a
// 32-bit build, where the pair of registers still halves the loop): for units of k bits, a word
// holds a CR exactly when (x - ones) & ~x & highs is not zero for x = word ^ (ones * CR), where
// ones has a 1 in the lowest bit of each unit and highs one in the highest. So the search is fast
// whatever the C library's memchr is, and needs no test per unit.
template <class Unit> std::size_t nextCr(const Unit* p, std::size_t from, std::size_t n) {
    static_assert(std::is_integral_v<Unit> && sizeof(Unit) <= 2);
#ifdef QUILLET_CR_SEARCH_SSE2
    if constexpr (sizeof(Unit) == 2)
        if (crSearchBy8())
            return nextCrBy8(reinterpret_cast<const std::uint16_t*>(p), from, n);
#endif
    using Word = std::uint64_t;
    constexpr Word kUnitMask = sizeof(Unit) == 1 ? 0xFFu : 0xFFFFu;
    constexpr Word kOnes = Word(-1) / kUnitMask;
    constexpr Word kHighs = kOnes * ((kUnitMask >> 1) + 1);
    constexpr Word kCrs = kOnes * 0x0D;
    constexpr std::size_t kUnits = sizeof(Word) / sizeof(Unit);
    std::size_t i = from;
    for (; i + kUnits <= n; i += kUnits) {
        Word w;
        std::memcpy(&w, p + i, sizeof w);
        const Word x = w ^ kCrs;
        if ((x - kOnes) & ~x & kHighs)
            break;
    }
    while (i < n && p[i] != Unit(0x0D))
        ++i;
    return i;
}

// f(i) for every CR in p[from, n), in order; f must leave the units from i on as they are.
template <class Unit, class F> void forEachCr(const Unit* p, std::size_t from, std::size_t n, F&& f) {
#ifdef QUILLET_CR_SEARCH_SSE2
    if constexpr (sizeof(Unit) == 2)
        if (crSearchBy8()) {
            eachCrBy16(reinterpret_cast<const std::uint16_t*>(p), from, n, f);
            return;
        }
#endif
    for (std::size_t i = nextCr(p, from, n); i < n; i = nextCr(p, i + 1, n))
        f(i);
}

} // namespace quillet
