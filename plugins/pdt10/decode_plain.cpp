// The plain decode: the colour stream alone, straight into the target's rows.
#include "decoder_internal.h"

#include <memory>
#include <new>

#if PDT10_HAS_STREAMING_STORES
#include <emmintrin.h>
#endif

// The streaming stores are SSE2 code: in 32-bit builds they exist only in the SSE2 builds, and the
// hand-out of a row is a call of its own there (code for SSE2 is not put in line into code for
// any processor).
#if PDT10_SSE2_VARIANTS
#define PDT10_STREAMING PDT10_SSE2
#define PDT10_STREAMING_ROW PDT10_SSE2
#else
#define PDT10_STREAMING
#define PDT10_STREAMING_ROW [[gnu::always_inline]] inline
#endif

namespace pdt10 {

using namespace detail;

namespace {

#if PDT10_HAS_STREAMING_STORES
// Copies `n` bytes to a target row with stores that bypass the caches where the row allows whole
// aligned 16-byte blocks: a target far larger than the caches is not read in before it is
// written (which ordinary stores do, line by line), so a large picture costs its writes alone.
[[gnu::always_inline]] PDT10_STREAMING inline void streamOut(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
    const std::size_t head = std::min<std::size_t>(n, (16 - (reinterpret_cast<std::uintptr_t>(d) & 15)) & 15);
    std::memcpy(d, s, head);
    std::size_t i = head;
    for (; n - i >= 16; i += 16)
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    std::memcpy(d + i, s + i, n - i);
}

// handOut of a whole colour row through streamOut.
PDT10_STREAMING_ROW void handOutUncached(RowDecoder& dec, std::uint8_t* out, std::uint32_t count) {
    const std::uint32_t r = dec.read_index;
    const std::uint32_t first = std::min<std::uint32_t>(count, kColourRingCells - r);
    streamOut(out, dec.history + std::size_t(r) * 3, std::size_t(first) * 3);
    if (first < count)
        streamOut(out + std::size_t(first) * 3, dec.history, std::size_t(count - first) * 3);
    std::uint32_t next = r + count;
    if (next >= kColourRingCells)
        next -= kColourRingCells;
    dec.read_index = next;
    dec.pending -= count;
    dec.ahead -= std::min(dec.ahead, count);
}
#else
inline void handOutUncached(RowDecoder& dec, std::uint8_t* out, std::uint32_t count) {
    handOut(dec, out, count, 3, kColourRingCells);
}
inline void _mm_sfence() {}
#endif

// decodeRow for every row of a plain decode from a stream in memory whose rows fit the window,
// in line: each row is one hand-out, which small pictures would otherwise pay a call and a loop
// for. False when the stream ends early.
template <bool (*Fill)(RowDecoder&, std::uint32_t), bool Uncached = false>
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
        if constexpr (Uncached)
            handOutUncached(dec, row, width);
        else
            handOut(dec, row, width, 3, kColourRingCells);
    }
    return true;
}

} // namespace

namespace detail {

bool plainRowsBasic(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    return plainRowsImpl<fillColourBasic>(dec, bits, stride, height);
}
#if !PDT10_SSE2_VARIANTS
bool plainRowsUncachedBasic(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    const bool ok = plainRowsImpl<fillColourBasic, true>(dec, bits, stride, height);
    _mm_sfence(); // the streamed rows are seen by the caller before it reads them
    return ok;
}
#endif
#if PDT10_SSE2_VARIANTS
PDT10_SSE2 bool plainRowsSse2(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    return plainRowsImpl<fillColourSse2>(dec, bits, stride, height);
}
PDT10_SSE2 bool plainRowsUncachedSse2(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    const bool ok = plainRowsImpl<fillColourSse2, true>(dec, bits, stride, height);
    _mm_sfence();
    return ok;
}
#endif

} // namespace detail

namespace {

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
        return (*stride * height >= kUncachedTargetBytes ? kernels().plainRowsUncached
                                                         : kernels().plainRows)(dec, target.bits, *stride, height)
                   ? Result::Success
                   : Result::BrokenData;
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

} // namespace pdt10
