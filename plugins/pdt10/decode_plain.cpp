// The plain decode: the colour stream alone, straight into the target's rows.
#include "decoder_internal.h"

#include <memory>
#include <new>

namespace pdt10 {

using namespace detail;

namespace {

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

} // namespace

namespace detail {

bool plainRowsBasic(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    return plainRowsImpl<fillColourBasic>(dec, bits, stride, height);
}
#if PDT10_SSE2_VARIANTS
PDT10_SSE2 bool plainRowsSse2(RowDecoder& dec, std::uint8_t* bits, std::size_t stride, std::uint32_t height) {
    return plainRowsImpl<fillColourSse2>(dec, bits, stride, height);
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
        return kernels().plainRows(dec, target.bits, *stride, height) ? Result::Success : Result::BrokenData;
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
