// What the decoder's parts share and no caller sees: the window and its limits, the stream
// state helpers, the hand-out of rows and, in one place, the loops built twice for 32-bit x86
// (with and without SSE2) and the one run-time choice between them (kernels()).
//
// The two streams:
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
//
// The parts: pdt10.cpp (the format and its checks), row_decoder.cpp (the two token loops and
// the row decoders), decode_plain.cpp, decode_composed.cpp (with the drawing loops) and
// kernels.cpp (the choice of loops for the processor).
#pragma once

#include "pdt10.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

// 32-bit x86 code must run on processors without SSE2, so it is built without it; the loops
// whose 16-byte block moves are much of their work are also built for SSE2 (PDT10_SSE2) and
// taken where the processor has it. Elsewhere there is one build of each.
#if defined(__i386__) && !defined(__SSE2__)
#define PDT10_SSE2_VARIANTS 1
#define PDT10_SSE2 __attribute__((target("sse2")))
#else
#define PDT10_SSE2_VARIANTS 0
#endif
// x86 has stores that bypass the caches (SSE2's, in the SSE2 builds of 32-bit code).
#if defined(__x86_64__) || defined(__i386__)
#define PDT10_HAS_STREAMING_STORES 1
#else
#define PDT10_HAS_STREAMING_STORES 0
#endif

namespace pdt10::detail {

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
inline void store64(std::uint8_t* p, std::uint64_t v) {
    std::memcpy(p, &v, 8);
}

// The histories are not cleared: a cell is read only after it was written, and a copy that
// reaches back before the first value is given zeros without reading the ring. Until the write
// index first wraps (`wrapped` false) a distance larger than the write index means exactly that.
inline RowDecoder startDecoder(std::span<const std::uint8_t> stream, std::uint8_t* history, std::uint32_t row_length) {
    RowDecoder d;
    d.source = stream.data();
    d.end = stream.data() + stream.size();
    d.history = history;
    d.row_length = row_length;
    return d;
}

// ---- the loops built twice, and the choice between them ----

// Decode tokens until at least `goal` values are pending; false when the stream ends first.
bool fillColourBasic(RowDecoder& dec, std::uint32_t goal);
bool fillMaskBasic(RowDecoder& dec, std::uint32_t goal);
// Every row of a plain decode from a stream in memory whose rows fit the window (decode_plain.cpp).
bool plainRowsBasic(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height);
// The same for a target far larger than the caches: its rows are written past them.
bool plainRowsUncachedBasic(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height);
inline constexpr std::size_t kUncachedTargetBytes = 8u << 20;
// Every row of a composed decode, decoded and drawn (decode_composed.cpp).
struct Composition;
Result composeRowsBasic(Composition& job);
#if PDT10_SSE2_VARIANTS
PDT10_SSE2 bool fillColourSse2(RowDecoder& dec, std::uint32_t goal);
PDT10_SSE2 bool fillMaskSse2(RowDecoder& dec, std::uint32_t goal);
PDT10_SSE2 bool plainRowsSse2(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height);
PDT10_SSE2 bool plainRowsUncachedSse2(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height);
PDT10_SSE2 Result composeRowsSse2(Composition& job);
#endif

// One build of each loop, all for the same processor.
struct Kernels {
    bool (*fillColour)(RowDecoder&, std::uint32_t);
    bool (*fillMask)(RowDecoder&, std::uint32_t);
    bool (*plainRows)(RowDecoder&, std::uint8_t*, std::size_t, std::uint32_t);
    bool (*plainRowsUncached)(RowDecoder&, std::uint8_t*, std::size_t, std::uint32_t);
    Result (*composeRows)(Composition&);
};

#if PDT10_SSE2_VARIANTS
// The SSE2 builds where the processor has SSE2, the others elsewhere: asked once per process.
const Kernels& kernels();
#else
// The one build, known when compiling, so each call is a direct one.
inline constexpr Kernels kKernels{fillColourBasic, fillMaskBasic, plainRowsBasic, plainRowsUncachedBasic,
                                  composeRowsBasic};
inline const Kernels& kernels() {
    return kKernels;
}
#endif

inline bool fillColour(RowDecoder& dec, std::uint32_t goal) {
    return kernels().fillColour(dec, goal);
}
inline bool fillMask(RowDecoder& dec, std::uint32_t goal) {
    return kernels().fillMask(dec, goal);
}

// ---- handing rows out ----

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
[[gnu::always_inline]] inline Result viewRow(RowDecoder& dec, std::span<std::uint8_t> row, StreamFeed* feed,
                                             const std::uint8_t*& values) {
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

// Checks a caller's target: positive size, 24 bits, `bits` large enough. Returns its row stride.
std::optional<std::size_t> targetStride(const DecodeTarget& t);

// The header of a block that passes CheckPdtData, read once; nothing when it does not pass
// (CheckPdtData then gives the reason).
std::optional<PdtHeader> checkedHeader(std::span<const std::uint8_t> data, LengthRule rule);

} // namespace pdt10::detail
