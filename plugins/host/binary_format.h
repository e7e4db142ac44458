// The binary conventions the plug-ins and tools share, in one place: little- and big-endian
// numbers (PDT10 and BMP are little-endian, SAR big-endian), the bitmap file and info headers,
// row strides, the code page 932 lead byte and ASCII case folding. Plain functions on bytes; the
// caller checks that the bytes are there.
//
// Bitmap headers (little-endian):
//
//   file header, 14 bytes       info header, 40 bytes (BITMAPINFOHEADER)
//   0  2  "BM"                  0  4  biSize (40)          20 4  biSizeImage
//   2  4  file size             4  4  biWidth              24 4  biXPelsPerMeter
//   6  4  reserved (0)          8  4  biHeight (< 0: top-down) 28 4  biYPelsPerMeter
//   10 4  offset of the rows    12 2  biPlanes (1)         32 4  biClrUsed
//                               14 2  biBitCount           36 4  biClrImportant
//                               16 4  biCompression
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace spi {

// ---- numbers ----
constexpr std::uint16_t readLe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
constexpr std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
constexpr std::uint16_t readBe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}
constexpr std::uint32_t readBe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
constexpr void writeLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
constexpr void writeLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}
constexpr void writeBe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
}
constexpr void writeBe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (24 - 8 * i));
}

// ---- bitmap headers ----
inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kBitmapInfoHeaderSize = 40;

// The fields of the info header, at their offsets.
namespace bi {
inline constexpr std::size_t kSize = 0, kWidth = 4, kHeight = 8, kPlanes = 12, kBitCount = 14, kCompression = 16,
                             kSizeImage = 20, kXPelsPerMeter = 24, kYPelsPerMeter = 28, kClrUsed = 32,
                             kClrImportant = 36;
} // namespace bi
static_assert(bi::kWidth == bi::kSize + 4 && bi::kHeight == bi::kWidth + 4 && bi::kPlanes == bi::kHeight + 4);
static_assert(bi::kBitCount == bi::kPlanes + 2 && bi::kCompression == bi::kBitCount + 2);
static_assert(bi::kSizeImage == bi::kCompression + 4 && bi::kXPelsPerMeter == bi::kSizeImage + 4);
static_assert(bi::kYPelsPerMeter == bi::kXPelsPerMeter + 4 && bi::kClrUsed == bi::kYPelsPerMeter + 4);
static_assert(bi::kClrImportant == bi::kClrUsed + 4 && bi::kClrImportant + 4 == kBitmapInfoHeaderSize);

struct BitmapInfoHeader {
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: rows top-down
    std::uint16_t planes = 1;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t clrImportant = 0;
};

// Writes all 40 bytes (biSize 40, the densities 0).
constexpr void writeBitmapInfoHeader(std::uint8_t* p, const BitmapInfoHeader& h) {
    writeLe32(p + bi::kSize, kBitmapInfoHeaderSize);
    writeLe32(p + bi::kWidth, static_cast<std::uint32_t>(h.width));
    writeLe32(p + bi::kHeight, static_cast<std::uint32_t>(h.height));
    writeLe16(p + bi::kPlanes, h.planes);
    writeLe16(p + bi::kBitCount, h.bitCount);
    writeLe32(p + bi::kCompression, h.compression);
    writeLe32(p + bi::kSizeImage, h.sizeImage);
    writeLe32(p + bi::kXPelsPerMeter, 0);
    writeLe32(p + bi::kYPelsPerMeter, 0);
    writeLe32(p + bi::kClrUsed, h.clrUsed);
    writeLe32(p + bi::kClrImportant, h.clrImportant);
}

// The 14-byte file header before an info header: "BM", the file's size, the rows' offset.
constexpr void writeBitmapFileHeader(std::uint8_t* p, std::uint32_t fileSize, std::uint32_t bitsOffset) {
    p[0] = 'B';
    p[1] = 'M';
    writeLe32(p + 2, fileSize);
    writeLe32(p + 6, 0);
    writeLe32(p + 10, bitsOffset);
}

// The info header at the start of `bytes`; nothing when fewer than 40 bytes are given or biSize
// is smaller than 40 (an older header this toolkit does not read). Later header versions
// (biSize above 40) start with the same fields and are read as far as these go.
constexpr std::optional<BitmapInfoHeader> readBitmapInfoHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < kBitmapInfoHeaderSize || readLe32(bytes.data()) < kBitmapInfoHeaderSize)
        return std::nullopt;
    const std::uint8_t* p = bytes.data();
    BitmapInfoHeader h;
    h.width = static_cast<std::int32_t>(readLe32(p + bi::kWidth));
    h.height = static_cast<std::int32_t>(readLe32(p + bi::kHeight));
    h.planes = readLe16(p + bi::kPlanes);
    h.bitCount = readLe16(p + bi::kBitCount);
    h.compression = readLe32(p + bi::kCompression);
    h.sizeImage = readLe32(p + bi::kSizeImage);
    h.clrUsed = readLe32(p + bi::kClrUsed);
    h.clrImportant = readLe32(p + bi::kClrImportant);
    return h;
}

// Bytes of one row of `width` pixels of `bitsPerPixel`, rounded up to a multiple of 4; nothing
// for a width or depth of 0 or less, or a row beyond 32 bits.
constexpr std::optional<std::uint32_t> bitmapRowStride(std::int64_t width, std::int64_t bitsPerPixel) {
    if (width <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 32)
        return std::nullopt;
    const std::uint64_t bits = std::uint64_t(width) * std::uint64_t(bitsPerPixel);
    const std::uint64_t stride = (bits + 31) / 32 * 4;
    if (stride > 0xFFFFFFFFu)
        return std::nullopt;
    return static_cast<std::uint32_t>(stride);
}

// ---- text ----
// The first byte of a code page 932 double-byte character.
constexpr bool isCp932LeadByte(std::uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// ASCII letters folded to lower case; every other byte as it is (no locale is consulted).
constexpr char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

} // namespace spi
