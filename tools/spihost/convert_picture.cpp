// Pictures for convert (see convert_picture.h).
#include "convert_picture.h"

#include "host/binary_format.h"
#include "pdt10/pdt10.h"

#include <cstring>
#include <memory>

namespace spihost {

namespace {

// The largest picture convert takes, in pixels: 2^28 pixels hold 1 GB of BGRA, well past any
// title's pictures, and keep every size below in range on 32-bit systems.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;

// Both sides must be positive before the casts to unsigned. Two sides below 2^31 multiply to less
// than 2^62, so the 64-bit product cannot wrap before it meets the limit.
bool sizeOk(std::int64_t width, std::int64_t height, std::string& error) {
    if (width <= 0 || height <= 0 || std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
        error = "unusable picture size " + std::to_string(width) + " x " + std::to_string(height);
        return false;
    }
    return true;
}

} // namespace

// Turns a Windows bitmap, split into info block and pixel bits, into top-down rows without
// padding, in blue, green, red order, with alpha as a fourth channel only where it is found. Every
// check comes before the first write to out, so a false return leaves out as it was, with the
// reason in error.
bool pictureFromBitmap(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, Picture& out,
                       std::string& error) {
    std::optional<spi::BitmapInfoHeader> h = spi::readBitmapInfoHeader(info);
    if (!h) {
        error = "the plug-in's info block is not a bitmap header";
        return false;
    }
    const std::uint32_t headerSize = spi::readLe32(info.data());
    // The subtraction of headerSize from the block's size further down relies on this test;
    // without it the unsigned result would wrap to a huge number.
    if (headerSize > info.size()) {
        error = "the plug-in's bitmap header is longer than its block";
        return false;
    }
    const int depth = h->bitCount;
    if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
        error = "the plug-in handed over " + std::to_string(depth) + " bits a pixel, which convert does not read";
        return false;
    }
    // Compression 3 means that channel masks describe the pixels, which is accepted only at 16 and
    // 32 bits; at other depths it falls into the error below.
    const bool bitfields = h->compression == 3 && (depth == 16 || depth == 32);
    if (h->compression != 0 && !bitfields) {
        error = "the plug-in handed over a compressed bitmap";
        return false;
    }
    const std::int64_t width = h->width;
    // A negative height marks rows stored top-down. Widening before the negation keeps even the
    // lowest 32-bit value in range.
    const std::int64_t rows = h->height < 0 ? -std::int64_t(h->height) : h->height;
    if (!sizeOk(width, rows, error))
        return false;
    // With a 40-byte header the three masks follow it as 12 extra bytes and push the colour table
    // back; longer headers hold them inside, at the same offset 40.
    std::size_t masks = bitfields && headerSize == 40 ? 12 : 0;
    // A colour count of 0 means the full table, so 8 bits a pixel gives 256 entries, or 1024
    // bytes.
    std::size_t paletteEntries = depth <= 8 ? (h->clrUsed ? h->clrUsed : (1u << depth)) : 0;
    std::size_t after = info.size() - headerSize;
    // Masks are tested first so that after - masks cannot wrap, and dividing by 4 avoids
    // multiplying an untested colour count.
    if (masks > after || paletteEntries > (after - masks) / 4) {
        error = "the plug-in's info block ends inside its colour table";
        return false;
    }
    const std::uint8_t* palette = info.data() + headerSize + masks;
    std::uint32_t redMask = 0x7C00, greenMask = 0x03E0, blueMask = 0x001F;
    if (depth == 32) {
        redMask = 0xFF0000;
        greenMask = 0xFF00;
        blueMask = 0xFF;
    }
    if (bitfields) {
        const std::uint8_t* m = info.data() + (headerSize == 40 ? 40 : 40);
        if (headerSize < 52 && masks == 0) {
            error = "the plug-in's bitmap names bit fields without giving them";
            return false;
        }
        redMask = spi::readLe32(m);
        greenMask = spi::readLe32(m + 4);
        blueMask = spi::readLe32(m + 8);
    }
    std::optional<std::uint32_t> stride = spi::bitmapRowStride(width, depth);
    // Dividing the block by the stride gives the whole rows it holds, with no product that could
    // overflow. This bounds every row read below.
    if (!stride || rows > std::int64_t(bits.size() / *stride)) {
        error = "the plug-in's bits block is shorter than its rows";
        return false;
    }
    out.width = static_cast<std::int32_t>(width);
    out.height = static_cast<std::int32_t>(rows);
    out.channels = 3;
    out.pixels.resize(std::size_t(width) * std::size_t(rows) * 3);
    // Scales a masked field to 0..255. With mask 0x03E0 and value 0x0200, shift is 5, max is 31
    // and the field is 16, giving 16 * 255 / 31 = 131. An empty mask has to return early, as the
    // loop would never find a set bit.
    auto channel = [](std::uint32_t value, std::uint32_t mask) -> std::uint8_t {
        if (!mask)
            return 0;
        int shift = 0;
        while (!((mask >> shift) & 1))
            ++shift;
        std::uint32_t max = mask >> shift;
        return static_cast<std::uint8_t>(((value & mask) >> shift) * 255 / max);
    };
    if (depth == 32 && !bitfields) {
        // The fourth byte is alpha only where a plug-in filled it: many leave it 0 throughout,
        // which is taken as an opaque picture, as viewers take it.
        bool anyAlpha = false;
        // Rows are scanned in stored order, since only the presence of a nonzero byte matters, and
        // both loops stop at the first one.
        for (std::int64_t y = 0; y < rows && !anyAlpha; ++y) {
            const std::uint8_t* row = bits.data() + std::size_t(y) * *stride;
            for (std::int64_t x = 0; x < width && !anyAlpha; ++x)
                anyAlpha = row[x * 4 + 3] != 0;
        }
        if (anyAlpha) {
            out.channels = 4;
            out.pixels.resize(std::size_t(width) * std::size_t(rows) * 4);
            for (std::int64_t y = 0; y < rows; ++y) {
                // Positive heights store the bottom row first: with 3 rows, output row 0 comes
                // from stored row 2. The source advances by the stride, the output by the bare
                // width, which drops row padding.
                std::int64_t stored = h->height > 0 ? rows - 1 - y : y;
                std::memcpy(out.pixels.data() + std::size_t(y) * std::size_t(width) * 4,
                            bits.data() + std::size_t(stored) * *stride, std::size_t(width) * 4);
            }
            return true;
        }
    }
    for (std::int64_t y = 0; y < rows; ++y) {
        std::int64_t stored = h->height > 0 ? rows - 1 - y : y;
        const std::uint8_t* row = bits.data() + std::size_t(stored) * *stride;
        std::uint8_t* dst = out.pixels.data() + std::size_t(y) * std::size_t(width) * 3;
        if (depth == 24) {
            std::memcpy(dst, row, std::size_t(width) * 3);
            continue;
        }
        for (std::int64_t x = 0; x < width; ++x, dst += 3) {
            if (depth == 32 && !bitfields) {
                // Only pictures whose fourth bytes are all 0 get here, so dropping that byte loses
                // nothing.
                std::memcpy(dst, row + x * 4, 3);
            } else if (depth == 16 || depth == 32) {
                std::uint32_t v = depth == 16 ? spi::readLe16(row + x * 2) : spi::readLe32(row + x * 4);
                dst[0] = channel(v, blueMask);
                dst[1] = channel(v, greenMask);
                dst[2] = channel(v, redMask);
            } else {
                std::size_t bit = std::size_t(x) * depth;
                // The leftmost pixel sits in the highest bits. At depth 1, x = 10 is bit 10: byte
                // 1, shifted right by 8 - 1 - 2 = 5, then masked to one bit. At depth 8 the shift
                // is 0.
                unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                // A table may be shorter than the depth allows, so an index past its end becomes
                // black instead of reading beyond the table.
                if (index >= paletteEntries) {
                    dst[0] = dst[1] = dst[2] = 0;
                } else {
                    std::memcpy(dst, palette + 4 * index, 3);
                }
            }
        }
    }
    return true;
}

bool looksLikeBmpFile(std::span<const std::uint8_t> bytes) {
    // The size test comes first because the reads after it need those bytes. 14 is the length of
    // the file header, and the header size behind it must be at least 40, which turns away the
    // older 12-byte kind.
    return bytes.size() >= 14 + 40 && bytes[0] == 'B' && bytes[1] == 'M' && spi::readLe32(bytes.data() + 14) >= 40;
}

bool pictureFromBmpFile(std::span<const std::uint8_t> bytes, Picture& out, std::string& error) {
    if (!looksLikeBmpFile(bytes)) {
        error = "not a BMP file";
        return false;
    }
    std::uint32_t offBits = spi::readLe32(bytes.data() + 10);
    // These bounds keep both subspans below valid. An offset equal to the file size passes here
    // but leaves no bits, which the row check in pictureFromBitmap then rejects.
    if (offBits < 14 + 40 || offBits > bytes.size()) {
        error = "the BMP file's pixel offset lies outside it";
        return false;
    }
    // The info part runs from behind the file header up to the pixels, so it takes in any masks
    // and colour table.
    return pictureFromBitmap(bytes.subspan(14, offBits - 14), bytes.subspan(offBits), out, error);
}

bool looksLikePdt10(std::span<const std::uint8_t> bytes) {
    return pdt10::hasPdtMagic(bytes);
}

bool pictureFromPdt10(std::span<const std::uint8_t> bytes, Picture& out, std::string& error) {
    using pdt10::Result;
    Result r = pdt10::CheckPdtData(bytes);
    if (r != Result::Success) {
        error = r == Result::UnknownFormat ? "not a PDT10 picture" : "the PDT10 picture's sizes do not agree";
        return false;
    }
    std::optional<pdt10::PdtHeader> h = pdt10::readPdtHeader(bytes);
    // sizeOk writes its own message, so the general one below is filled in only while error is
    // still empty.
    if (!h || !sizeOk(h->width, h->height, error)) {
        if (error.empty())
            error = "not a PDT10 picture";
        return false;
    }
    // A mask offset of 0 means the picture has no mask; otherwise the mask becomes the fourth
    // channel.
    const bool masked = h->mask_offset != 0;
    const auto width = static_cast<std::uint32_t>(h->width);
    const auto height = static_cast<std::uint32_t>(h->height);
    out.width = h->width;
    out.height = h->height;
    out.channels = masked ? 4 : 3;
    out.pixels.resize(std::size_t(width) * height * out.channels);

    // The histories are declared ahead of the decoders that are started with them, so they are
    // destroyed after them.
    auto colourHistory = std::make_unique<pdt10::ColourHistory>();
    pdt10::RowDecoder colour = pdt10::startColourDecoder(bytes.subspan(pdt10::kHeaderSize), *colourHistory, width);
    std::unique_ptr<pdt10::MaskHistory> maskHistory;
    pdt10::RowDecoder mask;
    std::vector<std::uint8_t> colourRow, maskRow;
    if (masked) {
        maskHistory = std::make_unique<pdt10::MaskHistory>();
        // The mask offset counts from the start of the whole picture, not from the end of its
        // header.
        mask = pdt10::startMaskDecoder(bytes.subspan(h->mask_offset), *maskHistory, width);
        colourRow.resize(std::size_t(width) * 3);
        maskRow.resize(width);
    }
    // Each decode call yields the next row, so rows must be taken in order, and colour and mask
    // advance together. A stream that fails midway returns false with out already sized and partly
    // filled.
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* dst = out.pixels.data() + std::size_t(y) * width * out.channels;
        if (!masked) {
            if (pdt10::DecodeColourRow(colour, std::span<std::uint8_t>(dst, std::size_t(width) * 3)) !=
                Result::Success) {
                error = "the PDT10 colour stream ends early";
                return false;
            }
            continue;
        }
        // Colour comes as 3 bytes a pixel while the output steps by 4, so it goes through
        // colourRow and is interleaved with the mask below; unmasked rows decode straight into
        // place.
        if (pdt10::DecodeColourRow(colour, colourRow) != Result::Success) {
            error = "the PDT10 colour stream ends early";
            return false;
        }
        if (pdt10::DecodeMaskRow(mask, maskRow) != Result::Success) {
            error = "the PDT10 mask stream ends early";
            return false;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            dst[4 * x] = colourRow[3 * x];
            dst[4 * x + 1] = colourRow[3 * x + 1];
            dst[4 * x + 2] = colourRow[3 * x + 2];
            dst[4 * x + 3] = maskRow[x];
        }
    }
    return true;
}

} // namespace spihost
