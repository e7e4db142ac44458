// The search for the next CR in a long text, shared by the bytes of a file and the UTF-16 units
// of the text box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace quillet {

// The first CR at or after `from` in p[0, n), or n. A 64-bit word at a time (64 bits even on a
// 32-bit build, where the pair of registers still halves the loop): for units of k bits, a word
// holds a CR exactly when (x - ones) & ~x & highs is not zero for x = word ^ (ones * CR), where
// ones has a 1 in the lowest bit of each unit and highs one in the highest. So the search is fast
// whatever the C library's memchr is, and needs no test per unit.
template <class Unit> std::size_t nextCr(const Unit* p, std::size_t from, std::size_t n) {
    static_assert(std::is_integral_v<Unit> && sizeof(Unit) <= 2);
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

} // namespace quillet
