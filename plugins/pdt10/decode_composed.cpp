// The composed decode: colour and mask decoded together and drawn onto the target's pixels in
// key mode or blend mode, the picture placed at the bottom centre.
#include "decoder_internal.h"

#include <memory>
#include <new>

namespace pdt10 {

using namespace detail;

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

} // namespace

namespace detail {

// What the rows of a composed decode need, set up by decodeComposed.
struct Composition {
    const DecodeTarget& target;
    std::size_t stride; // of the target's rows
    RowDecoder cdec, mdec;
    StreamFeed cfeed, mfeed;
    std::uint8_t *crow, *mrow;   // row buffers for rows that do not lie in a ring in one piece
    const std::uint8_t* key8;    // the key colour eight times over
    std::uint32_t hh;            // the picture's height
    std::uint32_t tx, sx, count; // first target column, first picture column, pixels drawn per row
    bool has_mask, key_mode, key_fills_rows;
};

namespace {

// Decodes every picture row and draws those that land in the target.
template <bool (*FillColour)(RowDecoder&, std::uint32_t), bool (*FillMask)(RowDecoder&, std::uint32_t)>
[[gnu::always_inline]] inline Result composeRowsImpl(Composition& job) {
    const DecodeTarget& target = job.target;
    const std::size_t stride = job.stride;
    RowDecoder& cdec = job.cdec;
    RowDecoder& mdec = job.mdec;
    StreamFeed& cfeed = job.cfeed;
    StreamFeed& mfeed = job.mfeed;
    std::uint8_t* const crow = job.crow;
    std::uint8_t* const mrow = job.mrow;
    const std::uint8_t* const key8 = job.key8;
    const std::uint32_t w = cdec.row_length, hh = job.hh, tx = job.tx, sx = job.sx, count = job.count;
    const bool has_mask = job.has_mask, key_mode = job.key_mode, key_fills_rows = job.key_fills_rows;
    const std::int64_t th = target.height;
    for (std::uint32_t r = 0; r < hh; ++r) {
        // Each row is drawn straight from the rings where it lies there in one piece.
        const std::uint8_t* colours = crow;
        const std::uint8_t* masks = mrow;
        Result res = viewRow<FillColour, 3, kColourPendingLimit, kColourRingCells>(cdec, {crow, std::size_t(w) * 3},
                                                                                   &cfeed, colours);
        if (res == Result::Success && has_mask)
            res = viewRow<FillMask, 1, kMaskPendingLimit, kMaskRingCells>(mdec, {mrow, w}, &mfeed, masks);
        if (res != Result::Success) {
            if (key_fills_rows)
                fillKey(target, stride, th - std::max<std::int64_t>(0, std::int64_t(r) + th - std::int64_t(hh)));
            return res == Result::ReadError ? res : Result::BrokenData;
        }
        const std::int64_t trow = std::int64_t(r) + th - std::int64_t(hh);
        if (trow < 0)
            continue;
        std::uint8_t* t = target.bits + std::size_t(th - 1 - trow) * stride + 3 * std::size_t(tx);
        const std::uint8_t* s = colours + 3 * std::size_t(sx);
        if (!has_mask)
            std::memcpy(t, s, 3 * std::size_t(count));
        else if (key_mode)
            drawKeyedImpl(t, s, masks + sx, count, target.threshold, key8);
        else
            drawBlendImpl(t, s, masks + sx, count);
    }
    return Result::Success;
}

} // namespace

Result composeRowsBasic(Composition& job) {
    return composeRowsImpl<fillColourBasic, fillMaskBasic>(job);
}
#if PDT10_SSE2_VARIANTS
PDT10_SSE2 Result composeRowsSse2(Composition& job) {
    return composeRowsImpl<fillColourSse2, fillMaskSse2>(job);
}
#endif

} // namespace detail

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

    Composition job{target, *tstride, cdec, mdec, cfeed, mfeed,    crow,     mrow,
                    key8,   hh,       tx,   sx,   count, has_mask, key_mode, key_fills_rows};
    return kernels().composeRows(job);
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

} // namespace pdt10
