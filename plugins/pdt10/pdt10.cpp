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
// window is delivered in pieces and no pending value is ever overwritten.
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

RowDecoder startDecoder(std::span<const std::uint8_t> stream, std::uint8_t* history, std::size_t history_bytes,
                        std::uint32_t row_length) {
    std::memset(history, 0, history_bytes);
    RowDecoder d;
    d.source = stream.data();
    d.end = stream.data() + stream.size();
    d.history = history;
    d.row_length = row_length;
    return d;
}

// One colour copy inside the ring. w: write index, dist 1..4096, count 1..16.
inline void copyColour(std::uint8_t* ring, std::uint32_t w, std::uint32_t dist, std::uint32_t count) {
    constexpr std::uint32_t n = kColourRingCells;
    std::uint32_t s = w >= dist ? w - dist : w + n - dist;
    if (w + 2 * kColourMaxCopy <= n && s + kColourMaxCopy <= n) {
        std::uint8_t* d = ring + 3 * w;
        const std::uint8_t* sp = ring + 3 * s;
        if (dist >= 6) {
            // 3 x dist >= 16: each block reads only bytes that are final before it.
            copy16(d, sp);
            copy16(d + 16, sp + 16);
            copy16(d + 32, sp + 32);
        } else if (dist == 1) {
            std::uint8_t px[4];
            std::memcpy(px, sp, 3);
            px[3] = 0;
            for (std::uint32_t i = 0; i < count; ++i)
                std::memcpy(d + 3 * i, px, 4);
        } else {
            // The fourth byte of each 4-byte move is already final (dist >= 2) and is
            // overwritten by the next move or lies in the slack.
            for (std::uint32_t i = 0; i < count; ++i)
                std::memcpy(d + 3 * i, sp + 3 * i, 4);
        }
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(ring + 3 * w, ring + 3 * s, 3);
        if (++w == n)
            w = 0;
        if (++s == n)
            s = 0;
    }
}

// One mask copy inside the ring. dist 1..256, count 2..257.
inline void copyMask(std::uint8_t* ring, std::uint32_t w, std::uint32_t dist, std::uint32_t count) {
    constexpr std::uint32_t n = kMaskRingCells;
    std::uint32_t s = w >= dist ? w - dist : w + n - dist;
    if (w + count + 16 <= n && s + count + 16 <= n) {
        std::uint8_t* d = ring + w;
        const std::uint8_t* sp = ring + s;
        if (dist == 1) {
            std::memset(d, *sp, count);
        } else if (dist >= 16) {
            for (std::uint32_t k = 0; k < count; k += 16)
                copy16(d + k, sp + k);
        } else {
            for (std::uint32_t i = 0; i < count; ++i)
                d[i] = sp[i];
        }
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        ring[w] = ring[s];
        if (++w == n)
            w = 0;
        if (++s == n)
            s = 0;
    }
}

// The control bits are kept left-aligned: the next bit is bit 7 of `bits`, `left` of them
// remain. A run of literals under one control byte is then found with one count of leading
// ones and moved as one block, which keeps the loop short on literal-heavy pictures.

// Decodes colour tokens until at least `goal` values are pending; false when the stream ends.
bool fillColour(RowDecoder& dec, std::uint32_t goal) {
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
            if (src == end) {
                ok = false;
                break;
            }
            bits = *src++;
            left = 8;
        }
        if (bits & 0x80) {
            // Up to 8 literals; no more than are wanted, so a complete stream never has to
            // be read past its last needed token.
            const std::uint32_t run =
                std::min<std::uint32_t>(std::countl_one(static_cast<std::uint8_t>(bits)), goal - pending);
            const std::size_t bytes = 3 * std::size_t(run);
            if (end - src >= 32 && w + 16 <= n) {
                copy16(ring + 3 * w, src);
                copy16(ring + 3 * w + 16, src + 16);
                w += run;
            } else {
                if (std::size_t(end - src) < bytes) {
                    ok = false;
                    break;
                }
                for (std::uint32_t i = 0; i < run; ++i) {
                    std::memcpy(ring + 3 * w, src + 3 * i, 3);
                    if (++w == n)
                        w = 0;
                }
            }
            src += bytes;
            pending += run;
            bits <<= run;
            left -= run;
        } else {
            if (end - src < 2) {
                ok = false;
                break;
            }
            const std::uint32_t v = std::uint32_t(src[0]) | std::uint32_t(src[1]) << 8;
            src += 2;
            const std::uint32_t count = (v & 0x0F) + 1;
            copyColour(ring, w, (v >> 4) + 1, count);
            w += count;
            if (w >= n)
                w -= n;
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

bool fillMask(RowDecoder& dec, std::uint32_t goal) {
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
            const std::uint32_t run =
                std::min<std::uint32_t>(std::countl_one(static_cast<std::uint8_t>(bits)), goal - pending);
            if (end - src >= 8 && w + 16 <= n) {
                std::memcpy(ring + w, src, 8);
                w += run;
            } else {
                if (std::size_t(end - src) < run) {
                    ok = false;
                    break;
                }
                for (std::uint32_t i = 0; i < run; ++i) {
                    ring[w] = src[i];
                    if (++w == n)
                        w = 0;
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
            copyMask(ring, w, dist, count);
            w += count;
            if (w >= n)
                w -= n;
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

// Hands out `count` pending values of `cell` bytes each from the read index.
inline void handOut(RowDecoder& dec, std::uint8_t* out, std::uint32_t count, std::uint32_t cell,
                    std::uint32_t ring_cells) {
    const std::uint32_t r = dec.read_index;
    const std::uint32_t first = std::min(count, ring_cells - r);
    std::memcpy(out, dec.history + std::size_t(r) * cell, std::size_t(first) * cell);
    if (first < count)
        std::memcpy(out + std::size_t(first) * cell, dec.history, std::size_t(count - first) * cell);
    std::uint32_t next = r + count;
    if (next >= ring_cells)
        next -= ring_cells;
    dec.read_index = next;
    dec.pending -= count;
}

template <bool (*Fill)(RowDecoder&, std::uint32_t), std::uint32_t Cell, std::uint32_t Limit, std::uint32_t RingCells>
Result decodeRow(RowDecoder& dec, std::span<std::uint8_t> row) {
    if (row.size() / Cell < dec.row_length)
        return Result::NotImplemented;
    if (dec.failed)
        return Result::BrokenData;
    std::uint8_t* out = row.data();
    std::uint32_t left = dec.row_length;
    while (left > 0) {
        const std::uint32_t goal = std::min(left, Limit);
        if (dec.pending < goal && !Fill(dec, goal)) {
            dec.failed = true;
            return Result::BrokenData;
        }
        const std::uint32_t count = std::min(dec.pending, left);
        handOut(dec, out, count, Cell, RingCells);
        out += std::size_t(count) * Cell;
        left -= count;
    }
    return Result::Success;
}

// Checks a caller's target: positive size, 24 bits, `bits` large enough. Returns its row stride.
std::optional<std::size_t> targetStride(const DecodeTarget& t) {
    const auto bytes = PictureBytes(t.width, t.height);
    if (!bytes || t.depth != 24 || t.bits == nullptr || t.bits_size < *bytes)
        return std::nullopt;
    return RowStride(t.width);
}

} // namespace

bool HasPdtMagic(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof(kMagic) && std::memcmp(data.data(), kMagic, sizeof(kMagic)) == 0;
}

std::optional<PdtHeader> ReadPdtHeader(std::span<const std::uint8_t> data) {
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

bool StreamsCanHold(std::span<const std::uint8_t> data, bool withMask) {
    const std::optional<PdtHeader> h = ReadPdtHeader(data);
    if (!h || h->width <= 0 || h->height <= 0)
        return false;
    const std::uint64_t values = std::uint64_t(h->width) * std::uint64_t(h->height);
    if (values > kMaxColourValuesPerByte * (data.size() - kHeaderSize))
        return false;
    if (!withMask)
        return true;
    if (h->mask_offset == 0 || h->mask_offset >= data.size())
        return false;
    return values <= kMaxMaskValuesPerByte * (data.size() - h->mask_offset);
}

std::optional<std::size_t> RowStride(std::int32_t width) {
    if (width <= 0)
        return std::nullopt;
    const std::uint64_t stride = (3 * std::uint64_t(width) + 3) & ~std::uint64_t(3);
    if (stride > kMaxPictureBytes)
        return std::nullopt;
    return static_cast<std::size_t>(stride);
}

std::optional<std::size_t> PictureBytes(std::int32_t width, std::int32_t height) {
    const auto stride = RowStride(width);
    if (!stride || height <= 0)
        return std::nullopt;
    // Both factors are below 2^31, so the product fits in 64 bits.
    const std::uint64_t bytes = std::uint64_t(*stride) * std::uint64_t(height);
    if (bytes > kMaxPictureBytes)
        return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

Result CheckPdtData(std::span<const std::uint8_t> data, LengthRule rule) {
    if (!HasPdtMagic(data))
        return Result::UnknownFormat;
    const auto h = ReadPdtHeader(data);
    if (!h)
        return Result::BrokenData;
    const std::uint64_t length = data.size();
    if (rule == LengthRule::Exact) {
        if (length != h->file_size || h->mask_offset > length)
            return Result::BrokenData;
    } else {
        if (roundUp16(length) != roundUp16(h->file_size) || h->mask_offset > h->file_size)
            return Result::BrokenData;
    }
    if (!PictureBytes(h->width, h->height))
        return Result::BrokenData;
    return Result::Success;
}

RowDecoder StartColourDecoder(std::span<const std::uint8_t> stream, ColourHistory& history, std::uint32_t row_length) {
    return startDecoder(stream, history.bytes, sizeof(history.bytes), row_length);
}

RowDecoder StartMaskDecoder(std::span<const std::uint8_t> stream, MaskHistory& history, std::uint32_t row_length) {
    return startDecoder(stream, history.bytes, sizeof(history.bytes), row_length);
}

Result DecodeColourRow(RowDecoder& decoder, std::span<std::uint8_t> row) {
    return decodeRow<fillColour, 3, kColourPendingLimit, kColourRingCells>(decoder, row);
}

Result DecodeMaskRow(RowDecoder& decoder, std::span<std::uint8_t> row) {
    return decodeRow<fillMask, 1, kMaskPendingLimit, kMaskRingCells>(decoder, row);
}

Result DecodePlain(const DecodeTarget& target, std::span<const std::uint8_t> data, LengthRule rule) {
    if (const Result r = CheckPdtData(data, rule); r != Result::Success)
        return r;
    if (target.width <= 0 || target.height <= 0)
        return Result::BrokenData;
    const auto stride = targetStride(target);
    if (!stride)
        return Result::NotImplemented;
    const auto stream = data.subspan(kHeaderSize);
    const std::uint32_t width = static_cast<std::uint32_t>(target.width);
    const std::uint32_t height = static_cast<std::uint32_t>(target.height);
    if (std::uint64_t(width) * height > maxColourValues(stream.size()))
        return Result::BrokenData;

    std::unique_ptr<ColourHistory> history(new (std::nothrow) ColourHistory);
    if (!history)
        return Result::MemoryError;
    RowDecoder dec = StartColourDecoder(stream, *history, width);
    const std::size_t row_bytes = std::size_t(width) * 3;
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint8_t* row = target.bits + std::size_t(height - 1 - r) * *stride;
        if (DecodeColourRow(dec, {row, row_bytes}) != Result::Success)
            return Result::BrokenData;
    }
    return Result::Success;
}

namespace {

void fillKey(const DecodeTarget& t, std::size_t stride) {
    const std::uint8_t px[3] = {std::uint8_t(t.key_colour), std::uint8_t(t.key_colour >> 8),
                                std::uint8_t(t.key_colour >> 16)};
    std::uint8_t* first = t.bits;
    for (std::int32_t x = 0; x < t.width; ++x)
        std::memcpy(first + 3 * std::size_t(x), px, 3);
    for (std::int32_t y = 1; y < t.height; ++y)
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

void drawKey(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count,
             std::uint32_t threshold) {
    std::uint32_t i = 0;
    while (i < count) {
        if (count - i >= 8) {
            const std::uint64_t word = load8(m + i);
            if (word == kAllOpaque || (word == kAllClear && threshold == 0)) {
                std::memcpy(t + 3 * std::size_t(i), s + 3 * std::size_t(i), 24);
                i += 8;
                continue;
            }
            if (word == kAllClear) {
                i += 8;
                continue;
            }
        }
        if (m[i] >= threshold) {
            std::uint8_t* tp = t + 3 * std::size_t(i);
            const std::uint8_t* sp = s + 3 * std::size_t(i);
            tp[0] = sp[0];
            tp[1] = sp[1];
            tp[2] = sp[2];
        }
        ++i;
    }
}

void drawBlend(std::uint8_t* t, const std::uint8_t* s, const std::uint8_t* m, std::uint32_t count) {
    std::uint32_t i = 0;
    while (i < count) {
        if (count - i >= 8) {
            const std::uint64_t word = load8(m + i);
            if (word == kAllClear) {
                i += 8;
                continue;
            }
            if (word == kAllOpaque) {
                std::memcpy(t + 3 * std::size_t(i), s + 3 * std::size_t(i), 24);
                i += 8;
                continue;
            }
        }
        const std::uint32_t a = m[i];
        std::uint8_t* tp = t + 3 * std::size_t(i);
        const std::uint8_t* sp = s + 3 * std::size_t(i);
        if (a == 255) {
            tp[0] = sp[0];
            tp[1] = sp[1];
            tp[2] = sp[2];
        } else if (a != 0) {
            // The source is added unscaled; a sum above 255 saturates rather than wrapping.
            const std::uint32_t keep = 255 - a;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t v = sp[c] + ((tp[c] * keep) >> 8);
                tp[c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
            }
        }
        ++i;
    }
}

} // namespace

Result DecodeComposed(const DecodeTarget& target, std::span<const std::uint8_t> data, LengthRule rule) {
    if (const Result r = CheckPdtData(data, rule); r != Result::Success)
        return r;
    const auto tstride = targetStride(target);
    if (!tstride)
        return Result::NotImplemented;
    const PdtHeader h = *ReadPdtHeader(data);
    const std::uint32_t w = static_cast<std::uint32_t>(h.width);
    const std::uint32_t hh = static_cast<std::uint32_t>(h.height);
    const bool has_mask = h.mask_offset != 0;
    const bool key_mode = target.threshold <= 255 && has_mask;

    const auto colour_stream = data.subspan(kHeaderSize);
    const auto mask_stream = h.mask_offset <= data.size() ? data.subspan(h.mask_offset) : data.subspan(data.size());
    const std::uint64_t values = std::uint64_t(w) * hh;
    if (values > maxColourValues(colour_stream.size()) || (has_mask && values > maxMaskValues(mask_stream.size())))
        return Result::BrokenData;

    // One work area: colour history, mask history, colour row, mask row.
    const std::size_t crow_bytes = *RowStride(h.width);
    const std::size_t total = sizeof(ColourHistory) + sizeof(MaskHistory) + crow_bytes + w;
    std::unique_ptr<std::uint8_t[]> work(new (std::nothrow) std::uint8_t[total]);
    if (!work)
        return Result::MemoryError;
    std::uint8_t* colour_history = work.get();
    std::uint8_t* mask_history = colour_history + sizeof(ColourHistory);
    std::uint8_t* crow = mask_history + sizeof(MaskHistory);
    std::uint8_t* mrow = crow + crow_bytes;

    RowDecoder cdec = startDecoder(colour_stream, colour_history, sizeof(ColourHistory), w);
    RowDecoder mdec;
    if (has_mask)
        mdec = startDecoder(mask_stream, mask_history, sizeof(MaskHistory), w);
    else
        std::memset(mrow, 255, w);

    if (key_mode)
        fillKey(target, *tstride);

    const std::uint32_t tw = static_cast<std::uint32_t>(target.width);
    const std::int64_t th = target.height;
    std::uint32_t tx = 0, sx = 0, count = w;
    if (tw >= w) {
        tx = (tw - w) / 2;
    } else {
        sx = (w - tw) / 2;
        count = tw;
    }

    for (std::uint32_t r = 0; r < hh; ++r) {
        if (DecodeColourRow(cdec, {crow, std::size_t(w) * 3}) != Result::Success)
            return Result::BrokenData;
        if (has_mask && DecodeMaskRow(mdec, {mrow, w}) != Result::Success)
            return Result::BrokenData;
        const std::int64_t trow = std::int64_t(r) + th - std::int64_t(hh);
        if (trow < 0)
            continue;
        std::uint8_t* t = target.bits + std::size_t(th - 1 - trow) * *tstride + 3 * std::size_t(tx);
        const std::uint8_t* s = crow + 3 * std::size_t(sx);
        if (!has_mask)
            std::memcpy(t, s, 3 * std::size_t(count));
        else if (key_mode)
            drawKey(t, s, mrow + sx, count, target.threshold);
        else
            drawBlend(t, s, mrow + sx, count);
    }
    return Result::Success;
}

} // namespace pdt10
