// The PDT10 decoder. Byte layout of the block and the API: pdt10.h. The two streams:
//
//   control byte  bits used from the most significant down; 1 = literal, 0 = copy
//   colour literal   3 bytes: blue, green, red
//   colour copy      uint16 v: count = (v & 0x0F) + 1 (1..16), distance = (v >> 4) + 1 (1..4096)
//   mask literal     1 byte
//   mask copy        2 bytes L, D: count = L + 2 (2..257), distance = D + 1 (1..256)
//
// A copy repeats values decoded `distance` values ago, one at a time, so a distance shorter than
// the count repeats the most recent values; a copy that reaches back before the first value
// reads zeros. Tokens run on across rows: the surplus of a row's last token opens the next row.
//
// Each stream is decoded into a ring that holds the last values and those not yet handed out.
// The ring is kRingSlack cells longer than the 4096-value window so that a copy can be done in
// whole 16-byte blocks: the up to 15 cells a block copy writes past its end lie at distances
// beyond 4096, which no copy reads, and they are written properly before they come back within
// reach. Only copies that come near the ring's physical end take the slow, wrapping path.
// Values are handed out to the row as soon as enough are decoded, so a row wider than the
// window is delivered in pieces and no pending value is ever overwritten. A plain decode may
// decode ahead of its row, as far as the picture and the window go; a composed decode draws a
// row from the rings themselves where it lies there in one piece.
#include "pdt10.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

namespace pdt10 {

namespace {

constexpr std::uint32_t kWindow = 4096;
constexpr std::uint32_t kRingSlack = kColourRingCells - kWindow;
static_assert(kMaskRingCells - kWindow == kRingSlack);
static_assert(kRingSlack >= 32, "block copies write up to 16 cells ahead of the write index");

constexpr std::uint32_t kColourMaxCopy = 16;
constexpr std::uint32_t kMaskMaxCopy = 257;
// A token is decoded only while fewer values than this are pending, so that pending values plus
// the largest token never exceed the 4096-value window and nothing pending is overwritten.
constexpr std::uint32_t kColourPendingLimit = kWindow - kColourMaxCopy + 1; // 4081
constexpr std::uint32_t kMaskPendingLimit = kWindow - kMaskMaxCopy + 1;     // 3840

// The most values a stream of `bytes` bytes can yield: a copy takes 2 bytes and yields at most
// 16 colour or 257 mask values, a literal yields one value from 3 or 1 bytes. A picture that needs more
// cannot be complete, so it is refused before any buffer of its size is obtained.
constexpr std::uint64_t maxColourValues(std::uint64_t bytes) {
    return bytes * 8;
}
constexpr std::uint64_t maxMaskValues(std::uint64_t bytes) {
    return bytes * 129;
}

std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

constexpr std::uint64_t roundUp16(std::uint64_t v) {
    return (v + 15) & ~std::uint64_t(15);
}

inline void copy16(std::uint8_t* dst, const std::uint8_t* src) {
    std::memcpy(dst, src, 16);
}

inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store32(std::uint8_t* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}
// Four 32-bit words as one 16-byte value: one move where the processor has 16-byte registers.
typedef std::uint32_t Words4 __attribute__((vector_size(16), aligned(4)));

inline void store64(std::uint8_t* p, std::uint64_t v) {
    std::memcpy(p, &v, 8);
}

// The histories are not cleared: a cell is read only after it was written, and a copy that
// reaches back before the first value is given zeros without reading the ring. Until the write
// index first wraps (`wrapped` false) a distance larger than the write index means exactly that.
RowDecoder startDecoder(std::span<const std::uint8_t> stream, std::uint8_t* history, std::uint32_t row_length) {
    RowDecoder d;
    d.source = stream.data();
    d.end = stream.data() + stream.size();
    d.history = history;
    d.row_length = row_length;
    return d;
}

// The ring cell `dist` values before cell `w`.
template <std::uint32_t RingCells> inline std::uint32_t sourceCell(std::uint32_t w, std::uint32_t dist) {
    // A select, not a branch: with scattered distances it goes either way at random.
    const std::uint32_t s = w - dist;
    return s + (RingCells & (0u - std::uint32_t(w < dist)));
}

// Repeats pixel `px` (its three bytes in the low 24 bits) `count` times from `d`, 1 <= count <= 16:
// the pattern is built in registers, so a run costs a few stores and no call. Up to 48 bytes are
// written; the last pixel is stored once more on its own so that a copy of it that follows at
// once reads one whole earlier store.
inline void splatPixel(std::uint8_t* d, std::uint32_t px32, std::uint32_t count) {
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels are three 32-bit words; 48 bytes are three 16-byte blocks of them, built
        // in 32-bit arithmetic so that a 32-bit build needs no register pairs (16-byte moves
        // where the processor has them, four 4-byte moves otherwise).
        const std::uint32_t px = px32 & 0xFFFFFFu;
        const std::uint32_t w0 = px | px << 24;
        const std::uint32_t w1 = px >> 8 | px << 16;
        const std::uint32_t w2 = px >> 16 | px << 8;
        const Words4 v0 = {w0, w1, w2, w0};
        const Words4 v1 = {w1, w2, w0, w1};
        const Words4 v2 = {w2, w0, w1, w2};
        std::memcpy(d, &v0, 16), std::memcpy(d + 16, &v1, 16), std::memcpy(d + 32, &v2, 16);
        store32(d + 3 * (count - 1), px32);
    } else {
        for (std::uint32_t i = 0; i < count; ++i)
            store32(d + 3 * i, px32);
    }
}

// A colour copy of 2..16 pixels whose source and destination blocks of 16 cells both lie inside
// the ring (s + 16 <= n, w + 32 <= n). Up to 15 cells past the copy may be overwritten; they lie
// at distances beyond the window and are written properly before they come back within reach.
inline void copyColourBlock(std::uint8_t* ring, std::uint32_t w, std::uint32_t s, std::uint32_t dist,
                            std::uint32_t count, std::uint32_t first) {
    std::uint8_t* d = ring + 3 * w;
    const std::uint8_t* sp = ring + 3 * s;
    if (dist >= 6) {
        // 3 x dist >= 16: each block reads only bytes that are final before it.
        copy16(d, sp);
        copy16(d + 16, sp + 16);
        copy16(d + 32, sp + 32);
    } else if (dist == 1) {
        splatPixel(d, first, count);
    } else {
        // The fourth byte of each 4-byte move is already final (dist >= 2) and is overwritten by
        // the next move or lies past the copy.
        for (std::uint32_t i = 0; i < count; ++i)
            store32(d + 3 * i, load32(sp + 3 * i));
    }
}

// One colour copy, cell by cell, for copies that wrap around the ring or reach back before the
// first value (zeros).
inline void copyColourSlow(RowDecoder& dec, std::uint32_t w, std::uint32_t dist, std::uint32_t count) {
    constexpr std::uint32_t n = kColourRingCells;
    std::uint8_t* const ring = dec.history;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!dec.wrapped && dist > w)
            std::memset(ring + 3 * w, 0, 3);
        else
            std::memcpy(ring + 3 * w, ring + 3 * sourceCell<n>(w, dist), 3);
        if (++w == n) {
            w = 0;
            dec.wrapped = true;
        }
    }
}

// The control bits are kept left-aligned: the next bit is bit 7 of `bits`, `left` of them remain.
//
// Whole control bytes are decoded eight tokens at a time while the stream, the ring and the
// pending count leave room for the most that one byte can do. Each token is decoded without a
// branch on its kind: a literal is a one-pixel move from the stream, a copy a one-pixel move
// from the ring (both four bytes, the fourth overwritten by the next value), and only copies of
// more than one pixel go on to a block copy.
constexpr std::uint32_t kColourBlockCells = 8 * kColourMaxCopy + kColourMaxCopy; // with the overshoot
// The control byte and 56 bytes: a byte's tokens take at most 24, a run of literals is moved as
// two 16-byte blocks from wherever it starts, and a token's 4-byte load reads one byte past it.
constexpr std::ptrdiff_t kColourBlockBytes = 1 + 24 + 32;
// Pending values must not be reached by the cells a control byte writes.
constexpr std::uint32_t kColourBlockPendingLimit = kColourRingCells - kColourBlockCells;

// In a 32-bit x86 build the eight tokens are unrolled: the variable shift and the loop counter
// would take registers it does not have.
#if defined(__i386__)
#define PDT10_UNROLL_TOKENS _Pragma("GCC unroll 8")
#else
#define PDT10_UNROLL_TOKENS
#endif

template <bool Young>
inline void colourByte(std::uint8_t* ring, const std::uint8_t*& src, std::uint32_t& w, std::uint32_t control,
                       RowDecoder& dec) {
    constexpr std::uint32_t n = kColourRingCells;
    const std::uint8_t* p = src;
    std::uint32_t wi = w;
    if (control == 0xFF) {
        // Eight literals: one block move (8 cells past them are overwritten, within the slack).
        copy16(ring + 3 * wi, p);
        copy16(ring + 3 * wi + 16, p + 16);
        src = p + 24;
        w = wi + 8;
        return;
    }

    PDT10_UNROLL_TOKENS
    for (int k = 7; k >= 0; --k) {
        const std::uint32_t lit = (control >> k) & 1;
        const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        const std::uint32_t dist = (v >> 4) + 1;
        const std::uint32_t mask = 0u - lit;
        const std::uint32_t count = (v & ~mask & 0x0F) + 1;
        if (Young && !lit && dist > wi) {
            copyColourSlow(dec, wi, dist, count);
        } else {
            const std::uint32_t s = sourceCell<n>(wi, dist);
            const std::uintptr_t pm = std::uintptr_t(0) - std::uintptr_t(lit);
            const std::uint8_t* from = reinterpret_cast<const std::uint8_t*>(
                (reinterpret_cast<std::uintptr_t>(p) & pm) | (reinterpret_cast<std::uintptr_t>(ring + 3 * s) & ~pm));
            const std::uint32_t first = load32(from);
            store32(ring + 3 * wi, first);
            if (count > 1) {
                if (s + kColourMaxCopy <= n)
                    copyColourBlock(ring, wi, s, dist, count, first);
                else
                    copyColourSlow(dec, wi, dist, count);
            }
        }
        p += 2 + lit;
        wi += count;
    }
    src = p;
    w = wi;
}

// The same for a control byte of mostly literals: each run of literals is moved as one block of
// 32 bytes (up to eight pixels; the surplus cells lie ahead of the write index and are written
// again), so the loop goes round once per copy instead of once per token.
template <bool Young>
inline void colourByteRuns(std::uint8_t* ring, const std::uint8_t*& src, std::uint32_t& w, std::uint32_t control,
                           RowDecoder& dec) {
    constexpr std::uint32_t n = kColourRingCells;
    const std::uint8_t* p = src;
    std::uint32_t wi = w;
    // Left-aligned in 32 bits: the zeros below the byte's tokens end a run of ones.
    std::uint32_t bits = control << 24;
    std::uint32_t left = 8;
    for (;;) {
        const std::uint32_t run = std::countl_one(bits);
        copy16(ring + 3 * wi, p);
        copy16(ring + 3 * wi + 16, p + 16);
        p += 3 * run;
        wi += run;
        left -= run;
        bits <<= run;
        if (left == 0)
            break;
        const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        const std::uint32_t dist = (v >> 4) + 1;
        const std::uint32_t count = (v & 0x0F) + 1;
        if (Young && dist > wi) {
            copyColourSlow(dec, wi, dist, count);
        } else {
            const std::uint32_t s = sourceCell<n>(wi, dist);
            const std::uint32_t first = load32(ring + 3 * s);
            store32(ring + 3 * wi, first);
            if (count > 1) {
                if (s + kColourMaxCopy <= n)
                    copyColourBlock(ring, wi, s, dist, count, first);
                else
                    copyColourSlow(dec, wi, dist, count);
            }
        }
        p += 2;
        wi += count;
        bits <<= 1;
        if (--left == 0)
            break;
    }
    src = p;
    w = wi;
}

// Control bytes with at least five literals among their eight tokens.
constexpr auto kMostlyLiterals = [] {
    struct Table {
        bool at[256];
    } t{};
    for (int c = 0; c < 256; ++c)
        t.at[c] = std::popcount(unsigned(c)) >= 5;
    return t;
}();

// Decodes colour tokens until at least `goal` values are pending; false when the stream ends.
[[gnu::always_inline]] inline bool fillColourImpl(RowDecoder& dec, std::uint32_t goal) {
    constexpr std::uint32_t n = kColourRingCells;
    const std::uint8_t* src = dec.source;
    const std::uint8_t* const end = dec.end;
    std::uint8_t* const ring = dec.history;
    std::uint32_t w = dec.write_index;
    std::uint32_t pending = dec.pending;
    std::uint32_t bits = dec.control_bits;
    std::uint32_t left = dec.control_left;
    bool ok = true;
    while (pending < goal) {
        if (left == 0) {
            if (pending < goal && pending <= kColourBlockPendingLimit) {
                // The write index does not wrap here, so the pending count grows with it: the
                // goal, the pending limit and the ring's end are one bound on the write index.
                const std::uint32_t w0 = w;
                const std::uint32_t last = std::min(
                    {w0 + (goal - 1 - pending), w0 + (kColourBlockPendingLimit - pending), n - kColourBlockCells});
                // Nor does the lap flag change; read once, as the ring's stores could alias it.
                const bool wrapped = dec.wrapped;
                while (w <= last && end - src >= kColourBlockBytes) {
                    const std::uint32_t control = *src++;
                    if (kMostlyLiterals.at[control]) {
                        if (wrapped)
                            colourByteRuns<false>(ring, src, w, control, dec);
                        else
                            colourByteRuns<true>(ring, src, w, control, dec);
                    } else if (wrapped) {
                        colourByte<false>(ring, src, w, control, dec);
                    } else {
                        colourByte<true>(ring, src, w, control, dec);
                    }
                }
                pending += w - w0;
            }
            if (pending >= goal)
                break;
            if (src == end) {
                ok = false;
                break;
            }
            bits = *src++;
            left = 8;
        }
        // One token at a time near the ends of the stream and the ring.
        if (bits & 0x80) {
            if (end - src < 3) {
                ok = false;
                break;
            }
            std::memcpy(ring + 3 * w, src, 3);
            src += 3;
            if (++w == n) {
                w = 0;
                dec.wrapped = true;
            }
            pending += 1;
        } else {
            if (end - src < 2) {
                ok = false;
                break;
            }
            const std::uint32_t v = std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8;
            src += 2;
            const std::uint32_t count = (v & 0x0F) + 1;
            const std::uint32_t dist = (v >> 4) + 1;
            const std::uint32_t s = sourceCell<n>(w, dist);
            if ((dec.wrapped || dist <= w) && w + 2 * kColourMaxCopy <= n && s + kColourMaxCopy <= n) {
                const std::uint32_t first = load32(ring + 3 * s);
                store32(ring + 3 * w, first);
                if (count > 1)
                    copyColourBlock(ring, w, s, dist, count, first);
                w += count;
            } else {
                copyColourSlow(dec, w, dist, count);
                w += count;
                if (w >= n)
                    w -= n;
            }
            pending += count;
        }
        bits <<= 1;
        left -= 1;
    }
    dec.source = src;
    dec.write_index = w;
    dec.pending = pending;
    dec.control_bits = bits & 0xFF;
    dec.control_left = left;
    return ok;
}

// Fills `count` bytes from `d` with `value`, 16 at a time (up to 15 bytes past the end).
inline void splatMask(std::uint8_t* d, std::uint8_t value, std::uint32_t count) {
    const std::uint64_t v = 0x0101010101010101ull * value;
    for (std::uint32_t k = 0; k < count; k += 16) {
        store64(d + k, v);
        store64(d + k + 8, v);
    }
}

// One mask copy. dist 1..256, count 2..257.
inline void copyMask(RowDecoder& dec, std::uint32_t w, std::uint32_t dist, std::uint32_t count) {
    constexpr std::uint32_t n = kMaskRingCells;
    std::uint8_t* const ring = dec.history;
    const std::uint32_t s = sourceCell<n>(w, dist);
    if ((dec.wrapped || dist <= w) && w + count + 16 <= n && s + count + 16 <= n) {
        std::uint8_t* d = ring + w;
        const std::uint8_t* sp = ring + s;
        if (dist == 1) {
            splatMask(d, *sp, count);
        } else if (dist >= 16) {
            for (std::uint32_t k = 0; k < count; k += 16)
                copy16(d + k, sp + k);
        } else {
            for (std::uint32_t i = 0; i < count; ++i)
                d[i] = sp[i];
        }
        return;
    }
    if (!dec.wrapped && dist > w && w + count + 16 <= n) {
        // Reaching back before the first value: zeros up to it, then the values after it.
        const std::uint32_t zeros = std::min(count, dist - w);
        splatMask(ring + w, 0, zeros);
        for (std::uint32_t i = zeros; i < count; ++i)
            ring[w + i] = ring[w + i - dist];
        return;
    }
    if (dist == 1) {
        // A run near the ring's end (one in every lap of the ring, and up to 257 values long):
        // one value throughout, so it is set in at most two pieces rather than cell by cell.
        const std::uint8_t value = !dec.wrapped && w == 0 ? 0 : ring[s];
        const std::uint32_t first = std::min(count, n - w);
        std::memset(ring + w, value, first);
        if (first < count) {
            std::memset(ring, value, count - first);
            dec.wrapped = true;
        }
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        ring[w] = !dec.wrapped && dist > w ? 0 : ring[sourceCell<n>(w, dist)];
        if (++w == n) {
            w = 0;
            dec.wrapped = true;
        }
    }
}

[[gnu::always_inline]] inline bool fillMaskImpl(RowDecoder& dec, std::uint32_t goal) {
    constexpr std::uint32_t n = kMaskRingCells;
    const std::uint8_t* src = dec.source;
    const std::uint8_t* const end = dec.end;
    std::uint8_t* const ring = dec.history;
    std::uint32_t w = dec.write_index;
    std::uint32_t pending = dec.pending;
    std::uint32_t bits = dec.control_bits;
    std::uint32_t left = dec.control_left;
    bool ok = true;
    while (pending < goal) {
        if (left == 0) {
            if (src == end) {
                ok = false;
                break;
            }
            bits = *src++;
            left = 8;
        }
        if (bits & 0x80) {
            // Up to 8 literals; no more than are wanted, so a complete stream never has to be
            // read past its last needed token.
            const std::uint32_t run =
                std::min<std::uint32_t>(std::countl_one(static_cast<std::uint8_t>(bits)), goal - pending);
            if (end - src >= 8 && w + 16 <= n) {
                std::memcpy(ring + w, src, 8);
                w += run;
            } else {
                // Those the stream still holds are taken, so that how far a stream that ends
                // early gets does not depend on how many values were wanted.
                const std::uint32_t have = static_cast<std::uint32_t>(std::min<std::size_t>(run, end - src));
                for (std::uint32_t i = 0; i < have; ++i) {
                    ring[w] = src[i];
                    if (++w == n) {
                        w = 0;
                        dec.wrapped = true;
                    }
                }
                if (have < run) {
                    src += have;
                    pending += have;
                    bits <<= have;
                    left -= have;
                    ok = false;
                    break;
                }
            }
            src += run;
            pending += run;
            bits <<= run;
            left -= run;
        } else {
            if (end - src < 2) {
                ok = false;
                break;
            }
            const std::uint32_t count = std::uint32_t(src[0]) + 2;
            const std::uint32_t dist = std::uint32_t(src[1]) + 1;
            src += 2;
            copyMask(dec, w, dist, count);
            w += count;
            if (w >= n) {
                w -= n;
                dec.wrapped = true;
            }
            pending += count;
            bits <<= 1;
            left -= 1;
        }
    }
    dec.source = src;
    dec.write_index = w;
    dec.pending = pending;
    dec.control_bits = bits & 0xFF;
    dec.control_left = left;
    return ok;
}

#if defined(__i386__) && !defined(__SSE2__)
// 32-bit x86 code must run on processors without SSE2, so it is built without it; the two fill
// loops, whose 16-byte block moves are much of their work, are also built for SSE2 and taken
// where the processor has it (checked once).
bool processorHasSse2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}
__attribute__((target("sse2"))) bool fillColourSse2(RowDecoder& dec, std::uint32_t goal) {
    return fillColourImpl(dec, goal);
}
__attribute__((target("sse2"))) bool fillMaskSse2(RowDecoder& dec, std::uint32_t goal) {
    return fillMaskImpl(dec, goal);
}
bool fillColourBasic(RowDecoder& dec, std::uint32_t goal) {
    return fillColourImpl(dec, goal);
}
bool fillMaskBasic(RowDecoder& dec, std::uint32_t goal) {
    return fillMaskImpl(dec, goal);
}
bool fillColour(RowDecoder& dec, std::uint32_t goal) {
    static const bool sse2 = processorHasSse2();
    return sse2 ? fillColourSse2(dec, goal) : fillColourBasic(dec, goal);
}
bool fillMask(RowDecoder& dec, std::uint32_t goal) {
    static const bool sse2 = processorHasSse2();
    return sse2 ? fillMaskSse2(dec, goal) : fillMaskBasic(dec, goal);
}
#else
bool fillColour(RowDecoder& dec, std::uint32_t goal) {
    return fillColourImpl(dec, goal);
}
bool fillMask(RowDecoder& dec, std::uint32_t goal) {
    return fillMaskImpl(dec, goal);
}
#endif

// Copies `n` bytes out of a ring. The short rows of small pictures are moved in 16-byte blocks in
// line rather than through a call, which would cost more than the copy; the last block overlaps
// the one before it, so nothing past `n` is written.
inline void copyOut(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    if (n >= 16 && n <= 256) {
        const std::size_t last = n - 16;
        for (std::size_t i = 0; i < last; i += 16)
            copy16(d + i, s + i);
        copy16(d + last, s + last);
    } else {
        std::memcpy(d, s, n);
    }
}

// Hands out `count` pending values of `cell` bytes each from the read index.
inline void handOut(RowDecoder& dec, std::uint8_t* out, std::uint32_t count, std::uint32_t cell,
                    std::uint32_t ring_cells) {
    const std::uint32_t r = dec.read_index;
    const std::uint32_t first = std::min(count, ring_cells - r);
    copyOut(out, dec.history + std::size_t(r) * cell, std::size_t(first) * cell);
    if (first < count)
        copyOut(out + std::size_t(first) * cell, dec.history, std::size_t(count - first) * cell);
    std::uint32_t next = r + count;
    if (next >= ring_cells)
        next -= ring_cells;
    dec.read_index = next;
    dec.pending -= count;
    dec.ahead -= std::min(dec.ahead, count);
}

// Where a stream's bytes are: all in memory (the decoder's span is the whole stream), or read
// through a BlockReader into a bounded buffer that is topped up before each piece of a row.
class StreamFeed {
public:
    StreamFeed() = default;
    StreamFeed(BlockReader& reader, std::uint64_t from, std::uint64_t to, std::uint8_t* buffer, std::size_t capacity)
        : m_reader(&reader), m_next(from), m_end(std::max(from, to)), m_buffer(buffer), m_capacity(capacity) {}

    // Makes at least `need` bytes readable from dec.source, or all that remain of the stream.
    Result topUp(RowDecoder& dec, std::size_t need) {
        const std::size_t avail = static_cast<std::size_t>(dec.end - dec.source);
        if (!m_reader || avail >= need || m_next == m_end)
            return Result::Success;
        if (avail > 0)
            std::memmove(m_buffer, dec.source, avail);
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(m_capacity - avail, m_end - m_next));
        const std::optional<std::size_t> got = m_reader->readAt(m_next, {m_buffer + avail, want});
        if (!got || *got > want)
            return Result::ReadError;
        // Fewer bytes than the block was said to hold: its stream ends here.
        m_next = *got < want ? m_end : m_next + *got;
        dec.source = m_buffer;
        dec.end = m_buffer + avail + *got;
        return Result::Success;
    }

private:
    BlockReader* m_reader = nullptr;
    std::uint64_t m_next = 0, m_end = 0; // block offsets of the next byte to read and of the stream's end
    std::uint8_t* m_buffer = nullptr;
    std::size_t m_capacity = 0;
};

// The most stream bytes that decoding `values` more values can take: a literal per value, a
// control byte per eight tokens, and the up to eight tokens of a control byte decoded past the
// goal together with the look-ahead of the block path.
constexpr std::size_t bytesForValues(std::uint32_t values, std::uint32_t cell) {
    return std::size_t(values) * cell + values / 8 + 64;
}

template <bool (*Fill)(RowDecoder&, std::uint32_t), std::uint32_t Cell, std::uint32_t Limit, std::uint32_t RingCells>
Result decodeRow(RowDecoder& dec, std::span<std::uint8_t> row, StreamFeed* feed = nullptr) {
    if (row.size() / Cell < dec.row_length)
        return Result::NotImplemented;
    if (dec.failed)
        return Result::BrokenData;
    std::uint8_t* out = row.data();
    std::uint32_t left = dec.row_length;
    while (left > 0) {
        const std::uint32_t need = std::min(left, Limit);
        if (dec.pending < need) {
            // Decoding on past the row is allowed as far as the picture and the window go; a
            // stream that ends early then still yields every row it holds.
            const std::uint32_t goal = std::max(need, std::min(dec.ahead, Limit));
            if (feed) {
                if (const Result r = feed->topUp(dec, bytesForValues(goal - dec.pending, Cell)); r != Result::Success) {
                    dec.failed = true;
                    return r;
                }
            }
            if (!Fill(dec, goal) && dec.pending < need) {
                dec.failed = true;
                return Result::BrokenData;
            }
        }
        const std::uint32_t count = std::min(dec.pending, left);
        handOut(dec, out, count, Cell, RingCells);
        out += std::size_t(count) * Cell;
        left -= count;
    }
    return Result::Success;
}

// The same, for a reader that only looks at the row before the next one is decoded: a row that
// lies in the ring in one piece is left there and `values` points to it; otherwise it is copied
// to `row` as decodeRow does and `values` points there.
template <bool (*Fill)(RowDecoder&, std::uint32_t), std::uint32_t Cell, std::uint32_t Limit, std::uint32_t RingCells>
Result viewRow(RowDecoder& dec, std::span<std::uint8_t> row, StreamFeed* feed, const std::uint8_t*& values) {
    const std::uint32_t length = dec.row_length;
    if (length <= Limit && !dec.failed && row.size() / Cell >= length) {
        // As decodeRow's first piece.
        if (dec.pending < length) {
            const std::uint32_t goal = std::max(length, std::min(dec.ahead, Limit));
            if (feed) {
                if (const Result r = feed->topUp(dec, bytesForValues(goal - dec.pending, Cell)); r != Result::Success) {
                    dec.failed = true;
                    return r;
                }
            }
            if (!Fill(dec, goal) && dec.pending < length) {
                dec.failed = true;
                return Result::BrokenData;
            }
        }
        const std::uint32_t r = dec.read_index;
        if (r + length <= RingCells) {
            values = dec.history + std::size_t(r) * Cell;
            dec.read_index = r + length == RingCells ? 0 : r + length;
            dec.pending -= length;
            dec.ahead -= std::min(dec.ahead, length);
            return Result::Success;
        }
    }
    values = row.data();
    return decodeRow<Fill, Cell, Limit, RingCells>(dec, row, feed);
}

// Checks a caller's target: positive size, 24 bits, `bits` large enough. Returns its row stride.
std::optional<std::size_t> targetStride(const DecodeTarget& t) {
    const auto bytes = pictureBytes(t.width, t.height);
    if (!bytes || t.depth != 24 || t.bits == nullptr || t.bits_size < *bytes)
        return std::nullopt;
    return rowStride(t.width);
}

} // namespace

bool hasPdtMagic(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof(kMagic) && std::memcmp(data.data(), kMagic, sizeof(kMagic)) == 0;
}

std::optional<PdtHeader> readPdtHeader(std::span<const std::uint8_t> data) {
    if (data.size() < kHeaderSize)
        return std::nullopt;
    const std::uint8_t* p = data.data();
    PdtHeader h;
    std::memcpy(h.magic, p, 8);
    h.file_size = readLe32(p + 8);
    h.width = static_cast<std::int32_t>(readLe32(p + 12));
    h.height = static_cast<std::int32_t>(readLe32(p + 16));
    std::memcpy(h.reserved, p + 20, 8);
    h.mask_offset = readLe32(p + 28);
    return h;
}

bool streamsCanHold(const PdtHeader& h, std::uint64_t length, bool withMask) {
    if (length < kHeaderSize || h.width <= 0 || h.height <= 0)
        return false;
    const std::uint64_t values = std::uint64_t(h.width) * std::uint64_t(h.height);
    if (values > kMaxColourValuesPerByte * (length - kHeaderSize))
        return false;
    if (!withMask)
        return true;
    if (h.mask_offset == 0 || h.mask_offset >= length)
        return false;
    return values <= kMaxMaskValuesPerByte * (length - h.mask_offset);
}

bool streamsCanHold(std::span<const std::uint8_t> data, bool withMask) {
    const std::optional<PdtHeader> h = readPdtHeader(data);
    return h && streamsCanHold(*h, data.size(), withMask);
}

std::optional<std::size_t> rowStride(std::int32_t width) {
    if (width <= 0)
        return std::nullopt;
    const std::uint64_t stride = (3 * std::uint64_t(width) + 3) & ~std::uint64_t(3);
    if (stride > kMaxPictureBytes)
        return std::nullopt;
    return static_cast<std::size_t>(stride);
}

std::optional<std::size_t> pictureBytes(std::int32_t width, std::int32_t height) {
    const auto stride = rowStride(width);
    if (!stride || height <= 0)
        return std::nullopt;
    // Both factors are below 2^31, so the product fits in 64 bits.
    const std::uint64_t bytes = std::uint64_t(*stride) * std::uint64_t(height);
    if (bytes > kMaxPictureBytes)
        return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

Result checkPdtHeader(const PdtHeader& h, std::uint64_t length, LengthRule rule) {
    if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) != 0)
        return Result::UnknownFormat;
    if (length < kHeaderSize)
        return Result::BrokenData;
    if (rule == LengthRule::Exact) {
        if (length != h.file_size || h.mask_offset > length)
            return Result::BrokenData;
    } else {
        if (roundUp16(length) != roundUp16(h.file_size) || h.mask_offset > h.file_size)
            return Result::BrokenData;
    }
    if (!pictureBytes(h.width, h.height))
        return Result::BrokenData;
    return Result::Success;
}

Result CheckPdtData(std::span<const std::uint8_t> data, LengthRule rule) {
    if (!hasPdtMagic(data))
        return Result::UnknownFormat;
    const auto h = readPdtHeader(data);
    if (!h)
        return Result::BrokenData;
    return checkPdtHeader(*h, data.size(), rule);
}

namespace {

// The header of a block that passes CheckPdtData, read once; nothing when it does not pass
// (CheckPdtData then gives the reason).
std::optional<PdtHeader> checkedHeader(std::span<const std::uint8_t> data, LengthRule rule) {
    std::optional<PdtHeader> h = readPdtHeader(data);
    if (!h || checkPdtHeader(*h, data.size(), rule) != Result::Success)
        return std::nullopt;
    return h;
}

} // namespace

RowDecoder startColourDecoder(std::span<const std::uint8_t> stream, ColourHistory& history, std::uint32_t row_length) {
    return startDecoder(stream, history.bytes, row_length);
}

RowDecoder startMaskDecoder(std::span<const std::uint8_t> stream, MaskHistory& history, std::uint32_t row_length) {
    return startDecoder(stream, history.bytes, row_length);
}

Result DecodeColourRow(RowDecoder& decoder, std::span<std::uint8_t> row) {
    return decodeRow<fillColour, 3, kColourPendingLimit, kColourRingCells>(decoder, row);
}

Result DecodeMaskRow(RowDecoder& decoder, std::span<std::uint8_t> row) {
    return decodeRow<fillMask, 1, kMaskPendingLimit, kMaskRingCells>(decoder, row);
}

namespace {

// Bytes of the buffers through which a BlockReader's streams are read: each holds what the
// largest piece of a row can take (bytesForValues of 4081 colour or 3840 mask values) twice
// over, so that a refill reads in large pieces.
constexpr std::size_t kColourFeedBytes = 32 * 1024;
constexpr std::size_t kMaskFeedBytes = 16 * 1024;
static_assert(kColourFeedBytes >= 2 * bytesForValues(kColourPendingLimit, 3));
static_assert(kMaskFeedBytes >= 2 * bytesForValues(kMaskPendingLimit, 1));

// A block to decode: its header, its length, and where its bytes are (the span when it is all in
// memory, the reader otherwise).
struct Block {
    PdtHeader header;
    std::uint64_t length;
    std::span<const std::uint8_t> bytes;
    BlockReader* reader = nullptr;

    std::span<const std::uint8_t> streamFrom(std::uint64_t offset) const {
        return bytes.subspan(static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes.size())));
    }
};

// decodeRow for every row of a plain decode from a stream in memory whose rows fit the window,
// in line: each row is one hand-out, which small pictures would otherwise pay a call and a loop
// for. False when the stream ends early.
template <bool (*Fill)(RowDecoder&, std::uint32_t)>
[[gnu::always_inline]] inline bool plainRowsImpl(RowDecoder& dec, std::uint8_t* bits, std::size_t stride,
                                                 std::uint32_t height) {
    const std::uint32_t width = dec.row_length;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint8_t* row = bits + std::size_t(height - 1 - r) * stride;
        if (dec.pending < width) {
            const std::uint32_t goal = std::max(width, std::min(dec.ahead, kColourPendingLimit));
            if (!Fill(dec, goal) && dec.pending < width)
                return false;
        }
        handOut(dec, row, width, 3, kColourRingCells);
    }
    return true;
}

#if defined(__i386__) && !defined(__SSE2__)
// The rows' 16-byte moves, as the fill loops, also built for SSE2.
__attribute__((target("sse2"))) bool plainRowsSse2(RowDecoder& dec, std::uint8_t* bits, std::size_t stride,
                                                   std::uint32_t height) {
    return plainRowsImpl<fillColourSse2>(dec, bits, stride, height);
}
bool plainRowsBasic(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    return plainRowsImpl<fillColourBasic>(dec, bits, stride, height);
}
bool plainRows(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    static const bool sse2 = processorHasSse2();
    return sse2 ? plainRowsSse2(dec, bits, stride, height) : plainRowsBasic(dec, bits, stride, height);
}
#else
bool plainRows(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    return plainRowsImpl<fillColour>(dec, bits, stride, height);
}
#endif

Result decodePlain(const DecodeTarget& target, const Block& block) {
    if (target.width <= 0 || target.height <= 0)
        return Result::BrokenData;
    const auto stride = targetStride(target);
    if (!stride)
        return Result::NotImplemented;
    const std::uint32_t width = static_cast<std::uint32_t>(target.width);
    const std::uint32_t height = static_cast<std::uint32_t>(target.height);
    if (std::uint64_t(width) * height > maxColourValues(block.length - kHeaderSize))
        return Result::BrokenData;

    std::unique_ptr<ColourHistory> history(new (std::nothrow) ColourHistory);
    if (!history)
        return Result::MemoryError;
    std::unique_ptr<std::uint8_t[]> buffer;
    StreamFeed feed;
    if (block.reader) {
        buffer.reset(new (std::nothrow) std::uint8_t[kColourFeedBytes]);
        if (!buffer)
            return Result::MemoryError;
        feed = StreamFeed(*block.reader, kHeaderSize, block.length, buffer.get(), kColourFeedBytes);
    }
    RowDecoder dec = startColourDecoder(block.streamFrom(kHeaderSize), *history, width);
    dec.ahead = width * height; // below 2^31: the target's size was checked
    const std::size_t row_bytes = std::size_t(width) * 3;
    if (!block.reader && width <= kColourPendingLimit)
        return plainRows(dec, target.bits, *stride, height) ? Result::Success : Result::BrokenData;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint8_t* row = target.bits + std::size_t(height - 1 - r) * *stride;
        const Result res =
            decodeRow<fillColour, 3, kColourPendingLimit, kColourRingCells>(dec, {row, row_bytes}, &feed);
        if (res != Result::Success)
            return res == Result::ReadError ? res : Result::BrokenData;
    }
    return Result::Success;
}

} // namespace

Result DecodePlain(const DecodeTarget& target, std::span<const std::uint8_t> data, LengthRule rule) {
    const std::optional<PdtHeader> h = checkedHeader(data, rule);
    if (!h)
        return CheckPdtData(data, rule);
    return decodePlain(target, Block{*h, data.size(), data});
}

Result DecodePlain(const DecodeTarget& target, const PdtHeader& header, std::uint64_t length, BlockReader& reader,
                   LengthRule rule) {
    if (const Result r = checkPdtHeader(header, length, rule); r != Result::Success)
        return r;
    return decodePlain(target, Block{header, length, {}, &reader});
}

namespace {

// Fills the lowest `rows` stored rows of the target (the bottom of the picture) with the key colour.
void fillKey(const DecodeTarget& t, std::size_t stride, std::int64_t rows) {
    if (rows <= 0)
        return;
    const std::uint8_t px[3] = {std::uint8_t(t.key_colour), std::uint8_t(t.key_colour >> 8),
                                std::uint8_t(t.key_colour >> 16)};
    std::uint8_t* first = t.bits;
    for (std::int32_t x = 0; x < t.width; ++x)
        std::memcpy(first + 3 * std::size_t(x), px, 3);
    for (std::int64_t y = 1; y < rows; ++y)
        std::memcpy(t.bits + std::size_t(y) * stride, first, 3 * std::size_t(t.width));
}

// Mask values are looked at eight at a time first: sprites are mostly long runs of fully
// transparent and fully opaque values, which are skipped or copied as a whole.
inline std::uint64_t load8(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}
constexpr std::uint64_t kAllClear = 0;
constexpr std::uint64_t kAllOpaque = ~std::uint64_t(0);

// Byte masks for four pixels (three 32-bit words) from four selection bits, bit i for pixel i.
struct PixelMasks {
    std::uint32_t word[16][3];
};
constexpr PixelMasks kPixelMasks = [] {
    PixelMasks t{};
    for (int bits = 0; bits < 16; ++bits)
        for (int byte = 0; byte < 12; ++byte)
            if (bits >> (byte / 3) & 1)
                t.word[bits][byte / 4] |= 0xFFu << (8 * (byte % 4));
    return t;
}();

// Bit i set where mask byte i of `m4` (little-endian) is at least `threshold`, for four bytes
// at once: the low seven bits are compared by one subtraction per byte that cannot borrow
// across bytes, the top bits decide the rest.
inline std::uint32_t atLeast4(std::uint32_t m4, std::uint32_t threshold) {
    constexpr std::uint32_t kHigh = 0x80808080u;
    const std::uint32_t low_ge = (m4 | kHigh) - (threshold & 0x7F) * 0x01010101u;
    const std::uint32_t ge = threshold >= 0x80 ? m4 & low_ge : m4 | low_ge;
    // The top bits (7, 15, 23, 31) gathered into bits 28 to 31 by one multiplication.
    return ((ge & kHigh) * 0x00204081u) >> 28;
}

// Key mode where the target was not filled with the key colour first: a pixel becomes the
// picture's where m >= threshold and the key colour elsewhere, which is what filling and then
// drawing leaves. `key8` is the key colour eight times over. Where the mask changes within eight
// pixels (the edges) four pixels are chosen at a time without a branch, which at anti-aliased
// edges would go either way.
[[gnu::always_inline]] inline void drawKeyedImpl(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m,
                                                 std::uint32_t count, std::uint32_t threshold,
                                                 const std::uint8_t* key8) {
    const std::uint32_t k0 = load32(key8), k1 = load32(key8 + 4), k2 = load32(key8 + 8);
    auto draw4 = [&](std::uint8_t* tp, const std::uint8_t* sp, const std::uint8_t* mp) {
        const std::uint32_t* sel = kPixelMasks.word[atLeast4(load32(mp), threshold)];
        store32(tp, (load32(sp) & sel[0]) | (k0 & ~sel[0]));
        store32(tp + 4, (load32(sp + 4) & sel[1]) | (k1 & ~sel[1]));
        store32(tp + 8, (load32(sp + 8) & sel[2]) | (k2 & ~sel[2]));
    };
    std::uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        std::uint8_t* tp = t + 3 * std::size_t(i);
        const std::uint8_t* sp = s + 3 * std::size_t(i);
        const std::uint64_t word = load8(m + i);
        if (word == kAllOpaque || (word == kAllClear && threshold == 0)) {
            std::memcpy(tp, sp, 24);
        } else if (word == kAllClear) {
            std::memcpy(tp, key8, 24);
        } else {
            draw4(tp, sp, m + i);
            draw4(tp + 12, sp + 12, m + i + 4);
        }
    }
    if (count - i >= 4) {
        draw4(t + 3 * std::size_t(i), s + 3 * std::size_t(i), m + i);
        i += 4;
    }
    for (; i < count; ++i)
        std::memcpy(t + 3 * std::size_t(i), m[i] >= threshold ? s + 3 * std::size_t(i) : key8, 3);
}

// One pixel of blend mode. The source is added unscaled; a sum above 255 saturates rather than
// wrapping.
inline void blendPixel(std::uint8_t* tp, const std::uint8_t* sp, std::uint32_t a) {
    if (a == 255) {
        tp[0] = sp[0];
        tp[1] = sp[1];
        tp[2] = sp[2];
    } else if (a != 0) {
        const std::uint32_t keep = 255 - a;
        for (int c = 0; c < 3; ++c) {
            const std::uint32_t v = sp[c] + ((tp[c] * keep) >> 8);
            tp[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
    }
}

[[gnu::always_inline]] inline void drawBlendImpl(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m,
                                                 std::uint32_t count) {
    std::uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        std::uint8_t* tp = t + 3 * std::size_t(i);
        const std::uint8_t* sp = s + 3 * std::size_t(i);
        const std::uint64_t word = load8(m + i);
        if (word == kAllClear)
            continue;
        if (word == kAllOpaque) {
            std::memcpy(tp, sp, 24);
            continue;
        }
        // Where the mask changes (an edge), each half of the eight is still often all clear or
        // all opaque.
        auto drawHalf = [&](std::uint32_t h) {
            const std::uint32_t half = load32(m + i + h);
            if (half == 0xFFFFFFFFu) {
                std::memcpy(tp + 3 * h, sp + 3 * h, 12);
            } else if (half != 0) {
                for (std::uint32_t k = h; k < h + 4; ++k)
                    blendPixel(tp + 3 * k, sp + 3 * k, m[i + k]);
            }
        };
        drawHalf(0);
        drawHalf(4);
    }
    for (; i < count; ++i)
        blendPixel(t + 3 * std::size_t(i), s + 3 * std::size_t(i), m[i]);
}

#if defined(__i386__) && !defined(__SSE2__)
// As the fill loops: the drawing loops, whose 24-byte moves of eight pixels are most of their
// work, are also built for SSE2 and taken where the processor has it.
__attribute__((target("sse2"))) void drawKeyedSse2(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m,
                                                   std::uint32_t count, std::uint32_t threshold,
                                                   const std::uint8_t* key8) {
    drawKeyedImpl(t, s, m, count, threshold, key8);
}
__attribute__((target("sse2"))) void drawBlendSse2(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m,
                                                   std::uint32_t count) {
    drawBlendImpl(t, s, m, count);
}
void drawKeyedBasic(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count,
                    std::uint32_t threshold, const std::uint8_t* key8) {
    drawKeyedImpl(t, s, m, count, threshold, key8);
}
void drawBlendBasic(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count) {
    drawBlendImpl(t, s, m, count);
}
void drawKeyed(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count,
               std::uint32_t threshold, const std::uint8_t* key8) {
    static const bool sse2 = processorHasSse2();
    sse2 ? drawKeyedSse2(t, s, m, count, threshold, key8) : drawKeyedBasic(t, s, m, count, threshold, key8);
}
void drawBlend(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count) {
    static const bool sse2 = processorHasSse2();
    sse2 ? drawBlendSse2(t, s, m, count) : drawBlendBasic(t, s, m, count);
}
#else
void drawKeyed(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count,
               std::uint32_t threshold, const std::uint8_t* key8) {
    drawKeyedImpl(t, s, m, count, threshold, key8);
}
void drawBlend(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count) {
    drawBlendImpl(t, s, m, count);
}
#endif

} // namespace

namespace {

Result decodeComposed(const DecodeTarget& target, const Block& block) {
    const auto tstride = targetStride(target);
    if (!tstride)
        return Result::NotImplemented;
    const PdtHeader& h = block.header;
    const std::uint32_t w = static_cast<std::uint32_t>(h.width);
    const std::uint32_t hh = static_cast<std::uint32_t>(h.height);
    const bool has_mask = h.mask_offset != 0;
    const bool key_mode = target.threshold <= 255 && has_mask;

    const std::uint64_t mask_start = std::min<std::uint64_t>(h.mask_offset, block.length);
    const std::uint64_t values = std::uint64_t(w) * hh;
    if (values > maxColourValues(block.length - kHeaderSize) ||
        (has_mask && values > maxMaskValues(block.length - mask_start)))
        return Result::BrokenData;

    // One work area: colour history, mask history, colour row, mask row; and, for a block read
    // through a reader, the two stream buffers.
    const std::size_t crow_bytes = *rowStride(h.width);
    const std::size_t feed_bytes = block.reader ? kColourFeedBytes + kMaskFeedBytes : 0;
    const std::size_t total = sizeof(ColourHistory) + sizeof(MaskHistory) + crow_bytes + w + feed_bytes;
    std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[total]);
    if (!work)
        return Result::MemoryError;
    std::uint8_t* colour_history = work.get();
    std::uint8_t* mask_history = colour_history + sizeof(ColourHistory);
    std::uint8_t* crow = mask_history + sizeof(MaskHistory);
    std::uint8_t* mrow = crow + crow_bytes;
    std::uint8_t* feeds = mrow + w;

    StreamFeed cfeed, mfeed;
    if (block.reader) {
        cfeed = StreamFeed(*block.reader, kHeaderSize, block.length, feeds, kColourFeedBytes);
        mfeed = StreamFeed(*block.reader, mask_start, block.length, feeds + kColourFeedBytes, kMaskFeedBytes);
    }
    RowDecoder cdec = startDecoder(block.streamFrom(kHeaderSize), colour_history, w);
    RowDecoder mdec;
    if (has_mask)
        mdec = startDecoder(block.streamFrom(mask_start), mask_history, w);
    else
        std::memset(mrow, 255, w);

    // Both streams are decoded ahead of the row being drawn, as far as the picture and the
    // window go (below 2^31 values: the picture's size was checked).
    cdec.ahead = mdec.ahead = w * hh;

    const std::uint32_t tw = static_cast<std::uint32_t>(target.width);
    const std::int64_t th = target.height;
    std::uint32_t tx = 0, sx = 0, count = w;
    if (tw >= w) {
        tx = (tw - w) / 2;
    } else {
        sx = (w - tw) / 2;
        count = tw;
    }

    // Key mode: where the picture covers the whole target, every target pixel is drawn as the
    // picture's pixel or the key colour, so the target is not filled first; should the decode
    // stop early, the rows not drawn are filled then, leaving what filling first would have.
    const bool key_fills_rows = key_mode && count == tw && std::int64_t(hh) >= th;
    if (key_mode && !key_fills_rows)
        fillKey(target, *tstride, th);
    std::uint8_t key8[24];
    for (int i = 0; i < 8; ++i) {
        key8[3 * i] = std::uint8_t(target.key_colour);
        key8[3 * i + 1] = std::uint8_t(target.key_colour >> 8);
        key8[3 * i + 2] = std::uint8_t(target.key_colour >> 16);
    }

    for (std::uint32_t r = 0; r < hh; ++r) {
        // Each row is drawn straight from the rings where it lies there in one piece.
        const std::uint8_t* colours = crow;
        const std::uint8_t* masks = mrow;
        Result res = viewRow<fillColour, 3, kColourPendingLimit, kColourRingCells>(cdec, {crow, std::size_t(w) * 3},
                                                                                   &cfeed, colours);
        if (res == Result::Success && has_mask)
            res = viewRow<fillMask, 1, kMaskPendingLimit, kMaskRingCells>(mdec, {mrow, w}, &mfeed, masks);
        if (res != Result::Success) {
            if (key_fills_rows)
                fillKey(target, *tstride, th - std::max<std::int64_t>(0, std::int64_t(r) + th - std::int64_t(hh)));
            return res == Result::ReadError ? res : Result::BrokenData;
        }
        const std::int64_t trow = std::int64_t(r) + th - std::int64_t(hh);
        if (trow < 0)
            continue;
        std::uint8_t* t = target.bits + std::size_t(th - 1 - trow) * *tstride + 3 * std::size_t(tx);
        const std::uint8_t* s = colours + 3 * std::size_t(sx);
        if (!has_mask)
            std::memcpy(t, s, 3 * std::size_t(count));
        else if (key_mode)
            drawKeyed(t, s, masks + sx, count, target.threshold, key8);
        else
            drawBlend(t, s, masks + sx, count);
    }
    return Result::Success;
}

} // namespace

Result DecodeComposed(const DecodeTarget& target, std::span<const std::uint8_t> data, LengthRule rule) {
    const std::optional<PdtHeader> h = checkedHeader(data, rule);
    if (!h)
        return CheckPdtData(data, rule);
    return decodeComposed(target, Block{*h, data.size(), data});
}

Result DecodeComposed(const DecodeTarget& target, const PdtHeader& header, std::uint64_t length, BlockReader& reader,
                      LengthRule rule) {
    if (const Result r = checkPdtHeader(header, length, rule); r != Result::Success)
        return r;
    return decodeComposed(target, Block{header, length, {}, &reader});
}

std::optional<CompactLayout> compactLayoutOf(const PdtHeader& h) {
    const std::optional<std::uint64_t> colour = maxColourStreamBytes(h.width, h.height);
    const std::optional<std::uint64_t> mask = maxMaskStreamBytes(h.width, h.height);
    if (!colour || !mask || !pictureBytes(h.width, h.height) || h.mask_offset > h.file_size)
        return std::nullopt;
    CompactLayout layout;
    layout.colour_bytes = *colour;
    layout.mask_bytes = h.mask_offset == 0 ? 0 : std::min<std::uint64_t>(h.file_size - h.mask_offset, *mask);
    if (layout.size() >= h.file_size)
        return std::nullopt;
    return layout;
}

void writeCompactHeader(std::span<std::uint8_t> block, const CompactLayout& layout, bool has_mask) {
    auto put = [&](std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // size() < file_size <= 2^32 - 1, so both fit their fields.
    put(8, layout.size());
    put(28, has_mask ? kHeaderSize + layout.colour_bytes : 0);
}

} // namespace pdt10
