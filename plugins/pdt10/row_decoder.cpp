// The two stream decoders: the colour and the mask token loops, which decode into the rings
// (decoder_internal.h draws the streams), and the row decoders over them.
#include "decoder_internal.h"

#include <bit>

namespace pdt10 {

using namespace detail;

namespace {

// Four 32-bit words as one 16-byte value: one move where the processor has 16-byte registers.
typedef std::uint32_t Words4 __attribute__((vector_size(16), aligned(4)));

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
    if (!dec.wrapped && w == 0) {
        // A stream that opens with a copy (black rows at the top): each cell reads zeros or a
        // cell of this copy before it, so the whole copy is zeros.
        std::memset(ring, 0, 3 * std::size_t(count));
        return;
    }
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
// pending count leave room for the most that one byte can do, by one of two loops:
// - while the ring is young (has not wrapped: the first 4096 values, all of a small picture),
//   each token takes the shortest path for its kind: a literal is one 4-byte move from the
//   stream, a copy one 4-byte move from the ring (the fourth byte is overwritten by the next
//   value), and only copies of more than one pixel go on to a block copy;
// - once it has wrapped, each token is decoded without a branch on its kind: a literal is taken
//   as a one-pixel copy from the stream, and one select of the source serves both kinds.
// The select costs every token nearly twice the instructions of a literal's path and more than
// a copy's, while a branch on the kind costs a misprediction where kinds fall at random: on small
// and mixed pictures the short paths win by about a quarter, over the hundreds of thousands of
// tokens of a noisy photo the select wins by about a seventh.
constexpr std::uint32_t kColourBlockCells = 8 * kColourMaxCopy + kColourMaxCopy; // with the overshoot
// The control byte and 56 bytes: a byte's tokens take at most 24, a run of literals is moved as
// two 16-byte blocks from wherever it starts, and a token's 4-byte load reads one byte past it.
constexpr std::ptrdiff_t kColourBlockBytes = 1 + 24 + 32;
// Pending values must not be reached by the cells a control byte writes.
constexpr std::uint32_t kColourBlockPendingLimit = kColourRingCells - kColourBlockCells;

// The loops of one control byte. In a 32-bit build they are put in line into each build of the
// block loop (with SSE2 and without), so that the SSE2 build's moves are SSE2's; elsewhere the
// compiler may keep them apart, where each has the registers to itself.
#if PDT10_SSE2_VARIANTS
#define PDT10_BYTE_LOOP [[gnu::always_inline]] inline
#else
#define PDT10_BYTE_LOOP inline
#endif

// The ring is addressed in the blocks below by byte offsets from its start (3 per cell), so that
// a cell is one base-plus-index operand and a source offset that comes out negative is a copy
// reaching back before the first value.
//
// A copy of 2..16 pixels from byte offset `so` to `o`, its first pixel (`first`) already stored,
// where both lie far enough inside the ring for whole 16-byte blocks (so + 48 <= 3n, o + 96 <= 3n).
// Up to 15 cells past the copy may be overwritten; they lie at distances beyond the window and are
// written properly before they come back within reach.
inline void copyColourRest(std::uint8_t* ring, std::ptrdiff_t o, std::ptrdiff_t so, std::uint32_t dist,
                           std::uint32_t count, std::uint32_t first) {
    std::uint8_t* d = ring + o;
    const std::uint8_t* sp = ring + so;
    if (dist >= 6) {
        // 3 x dist >= 16: each block reads only bytes that are final before it; no more blocks
        // than the count needs, as each one after the first reads what the one before wrote.
        copy16(d, sp);
        if (count > 5) {
            copy16(d + 16, sp + 16);
            if (count > 10)
                copy16(d + 32, sp + 32);
        }
    } else if (dist == 1) {
        splatPixel(d, first, count);
    } else {
        // The fourth byte of each 4-byte move is already final (dist >= 2) and is overwritten by
        // the next move or lies past the copy.
        for (std::uint32_t i = 1; i < count; ++i)
            store32(d + 3 * i, load32(sp + 3 * i));
    }
}

// One token of a control byte in a young ring, its kind bit `Bit` of `control`. A copy that
// reaches back before the first value takes the slow path.
template <int Bit>
[[gnu::always_inline]] inline void colourToken(std::uint8_t* ring, const std::uint8_t*& p, std::ptrdiff_t& o,
                                               std::uint32_t control, RowDecoder& dec) {
    if ((control >> Bit) & 1) {
        store32(ring + o, load32(p));
        p += 3;
        o += 3;
        return;
    }
    const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
    p += 2;
    const std::uint32_t more = v & 0x0F; // count - 1
    const std::uint32_t dist = (v >> 4) + 1;
    const std::ptrdiff_t so = o - 3 * std::ptrdiff_t(dist);
    if (so < 0) [[unlikely]] {
        copyColourSlow(dec, std::uint32_t(o / 3), dist, more + 1);
    } else {
        const std::uint32_t first = load32(ring + so);
        store32(ring + o, first);
        if (more != 0)
            copyColourRest(ring, o, so, dist, more + 1, first);
    }
    o += 3 * std::ptrdiff_t(more + 1);
}

// The tokens of a control byte in a young ring.
PDT10_BYTE_LOOP void colourByte(std::uint8_t* ring, const std::uint8_t*& src, std::ptrdiff_t& o, std::uint32_t control,
                                RowDecoder& dec) {
    if (control == 0xFF) {
        // Eight literals: one block move (8 cells past them are overwritten, within the slack).
        copy16(ring + o, src);
        copy16(ring + o + 16, src + 16);
        src += 24;
        o += 24;
        return;
    }
    // The eight tokens are written out: each then tests a constant bit of the control byte. The
    // positions are local, so that the ring's stores (which could alias the caller's) do not make
    // them go through memory.
    const std::uint8_t* p = src;
    std::ptrdiff_t oi = o;
    colourToken<7>(ring, p, oi, control, dec);
    colourToken<6>(ring, p, oi, control, dec);
    colourToken<5>(ring, p, oi, control, dec);
    colourToken<4>(ring, p, oi, control, dec);
    colourToken<3>(ring, p, oi, control, dec);
    colourToken<2>(ring, p, oi, control, dec);
    colourToken<1>(ring, p, oi, control, dec);
    colourToken<0>(ring, p, oi, control, dec);
    src = p;
    o = oi;
}

// The same for a control byte of mostly literals in a young ring: each run of literals is moved
// as one block of 32 bytes (up to eight pixels; the surplus cells lie ahead of the write index and
// are written again), so the loop goes round once per copy instead of once per token.
PDT10_BYTE_LOOP void colourByteRuns(std::uint8_t* ring, const std::uint8_t*& src, std::ptrdiff_t& op,
                                    std::uint32_t control, RowDecoder& dec) {
    const std::uint8_t* p = src;
    std::ptrdiff_t o = op;
    // Left-aligned in 32 bits: the zeros below the byte's tokens end a run of ones.
    std::uint32_t bits = control << 24;
    std::uint32_t left = 8;
    for (;;) {
        const std::uint32_t run = std::countl_one(bits);
        copy16(ring + o, p);
        copy16(ring + o + 16, p + 16);
        p += 3 * run;
        o += 3 * std::ptrdiff_t(run);
        left -= run;
        bits <<= run;
        if (left == 0)
            break;
        const std::uint32_t v = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8;
        const std::uint32_t dist = (v >> 4) + 1;
        const std::uint32_t count = (v & 0x0F) + 1;
        const std::ptrdiff_t so = o - 3 * std::ptrdiff_t(dist);
        if (so < 0) {
            copyColourSlow(dec, std::uint32_t(o / 3), dist, count);
        } else {
            const std::uint32_t first = load32(ring + so);
            store32(ring + o, first);
            if (count > 1)
                copyColourRest(ring, o, so, dist, count, first);
        }
        p += 2;
        o += 3 * std::ptrdiff_t(count);
        bits <<= 1;
        if (--left == 0)
            break;
    }
    src = p;
    op = o;
}

// The tokens of a control byte once the ring has wrapped, without a branch on their kind. The
// eight tokens are unrolled: each then shifts the control byte by a constant, and no loop counter
// takes a register (which a 32-bit x86 build does not have to spare).
#define PDT10_UNROLL_TOKENS _Pragma("GCC unroll 8")
PDT10_BYTE_LOOP void colourByteWrapped(std::uint8_t* ring, const std::uint8_t*& src, std::uint32_t& w,
                                       std::uint32_t control, RowDecoder& dec) {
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
        p += 2 + lit;
        wi += count;
    }
    src = p;
    w = wi;
}

// The same for a control byte of mostly literals in a wrapped ring: each run of literals is moved
// as one block of 32 bytes (as colourByteRuns).
PDT10_BYTE_LOOP void colourByteRunsWrapped(std::uint8_t* ring, const std::uint8_t*& src, std::uint32_t& w,
                                           std::uint32_t control, RowDecoder& dec) {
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
        const std::uint32_t s = sourceCell<n>(wi, dist);
        const std::uint32_t first = load32(ring + 3 * s);
        store32(ring + 3 * wi, first);
        if (count > 1) {
            if (s + kColourMaxCopy <= n)
                copyColourBlock(ring, wi, s, dist, count, first);
            else
                copyColourSlow(dec, wi, dist, count);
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

// Control bytes with at least five literals among their eight tokens: their literal runs are
// moved whole, which beats taking the tokens one by one where literals are most of the byte (a
// photo's long runs), while the others, a mixed stream's short runs and one-pixel copies, are
// done token by token, where a literal costs little more than its move.
// In a wrapped ring, whose other bytes have no branch on the kind, four literals are enough.
constexpr auto kMostlyLiterals = [] {
    struct Table {
        bool at[256];
        bool atLeast4[256];
    } t{};
    for (int c = 0; c < 256; ++c) {
        t.at[c] = std::popcount(unsigned(c)) >= 5;
        t.atLeast4[c] = std::popcount(unsigned(c)) >= 4;
    }
    return t;
}();

// Whole control bytes while the write index is at most `last` and the stream holds what the
// block moves read. A function of its own for a young and for a wrapped ring where only one set
// of loops is built, so that each sits where it sits whatever the other's code is (in a 32-bit
// build both are put in line into the SSE2 and the other loops). The lap flag does not change
// here; it is read once, as the ring's stores could alias it.
#if PDT10_SSE2_VARIANTS
#define PDT10_BLOCK_LOOP [[gnu::always_inline]] inline
#else
#define PDT10_BLOCK_LOOP [[gnu::noinline]]
#endif
template <bool Young>
PDT10_BLOCK_LOOP void colourBlocks(std::uint8_t* ring, const std::uint8_t*& src, const std::uint8_t* end,
                                   std::uint32_t& w, std::uint32_t last, RowDecoder& dec) {
    if constexpr (!Young) {
        // A wrapped ring: bytes of four literals or more have their runs moved whole, the others
        // are decoded without a branch on the kind.
        const std::uint8_t* p = src;
        std::uint32_t wi = w;
        while (wi <= last && end - p >= kColourBlockBytes) {
            const std::uint32_t control = *p++;
            if (kMostlyLiterals.atLeast4[control])
                colourByteRunsWrapped(ring, p, wi, control, dec);
            else
                colourByteWrapped(ring, p, wi, control, dec);
        }
        src = p;
        w = wi;
    } else {
        const std::uint8_t* p = src;
        std::ptrdiff_t o = 3 * std::ptrdiff_t(w);
        const std::ptrdiff_t o_last = 3 * std::ptrdiff_t(last);
        while (o <= o_last && end - p >= kColourBlockBytes) {
            const std::uint32_t control = *p++;
            if (kMostlyLiterals.at[control])
                colourByteRuns(ring, p, o, control, dec);
            else
                colourByte(ring, p, o, control, dec);
        }
        src = p;
        w = std::uint32_t(o / 3);
    }
}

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
                if (dec.wrapped)
                    colourBlocks<false>(ring, src, end, w, last, dec);
                else
                    colourBlocks<true>(ring, src, end, w, last, dec);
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
        // Reaching back before the first value: zeros up to it, then the values after it. A
        // stream that opens with a copy (a transparent surround) reads only zeros and cells of
        // this copy before each cell: zeros throughout.
        const std::uint32_t zeros = w == 0 ? count : std::min(count, dist - w);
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

} // namespace

namespace detail {

bool fillColourBasic(RowDecoder& dec, std::uint32_t goal) {
    return fillColourImpl(dec, goal);
}
bool fillMaskBasic(RowDecoder& dec, std::uint32_t goal) {
    return fillMaskImpl(dec, goal);
}
#if PDT10_SSE2_VARIANTS
PDT10_SSE2 bool fillColourSse2(RowDecoder& dec, std::uint32_t goal) {
    return fillColourImpl(dec, goal);
}
PDT10_SSE2 bool fillMaskSse2(RowDecoder& dec, std::uint32_t goal) {
    return fillMaskImpl(dec, goal);
}
#endif

} // namespace detail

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

} // namespace pdt10
