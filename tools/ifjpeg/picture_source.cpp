// BMP reading and the format switch of the ifjpeg stand-in (see picture_source.h).
#include "picture_source.h"

#include "host/plugin_support.h"

#include <cstring>

namespace ifjpeg {

#if defined(IFJPEG_WITH_JPEG)
// jpeg_source.cpp
std::optional<PictureSize> jpegSize(std::span<const std::uint8_t> data);
bool decodeJpeg(std::span<const std::uint8_t> data, const PictureSize& size, std::uint8_t* bits);
#endif

namespace {

// A BMP file header of 14 bytes and the 40-byte info header after it, so every fixed offset read
// in bmpLayout, the last ending at byte 34, lies inside these 54 bytes.
constexpr std::size_t kBmpHeaders = 14 + 40;

// Width and height come in as 64-bit values so that the stride cannot wrap. A width of 5 gives (15
// + 3) / 4 * 4 = 16. The zero-width test must stay ahead of the division, because a width of 0
// makes the stride 0. Dividing the limit by the stride avoids overflowing stride * height, and
// passing it also means that the narrowing casts below fit.
std::optional<PictureSize> outputSize(std::uint64_t width, std::uint64_t height) {
    std::uint64_t stride = (3 * width + 3) / 4 * 4;
    if (width == 0 || height == 0 || height > kMaxBitsBytes / stride)
        return std::nullopt;
    PictureSize s;
    s.width = static_cast<std::int32_t>(width);
    s.height = static_cast<std::int32_t>(height);
    s.stride = static_cast<std::size_t>(stride);
    s.bytes = static_cast<std::size_t>(stride * height);
    return s;
}

struct BmpLayout {
    std::uint32_t rowsAt = 0;
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: top-down
};

// Needs the headers only, so sniff can call it on the start of a file. It does not compare rowsAt
// with the data; bmpSize does that.
std::optional<BmpLayout> bmpLayout(std::span<const std::uint8_t> head) {
    if (head.size() < kBmpHeaders || head[0] != 'B' || head[1] != 'M')
        return std::nullopt;
    const std::uint8_t* p = head.data();
    BmpLayout l;
    l.rowsAt = spi::readLe32(p + 10);
    l.width = static_cast<std::int32_t>(spi::readLe32(p + 18));
    l.height = static_cast<std::int32_t>(spi::readLe32(p + 22));
    if (spi::readLe32(p + 14) < 40 || spi::readLe16(p + 28) != 24 || spi::readLe32(p + 30) != 0)
        return std::nullopt;
    // INT32_MIN is refused because its magnitude does not fit the int32 height of PictureSize.
    if (l.width < 1 || l.height == 0 || l.height == INT32_MIN)
        return std::nullopt;
    return l;
}

std::uint64_t magnitude(std::int32_t v) {
    return v < 0 ? std::uint64_t(-std::int64_t(v)) : std::uint64_t(v);
}

std::optional<PictureSize> bmpSize(std::span<const std::uint8_t> data) {
    std::optional<BmpLayout> l = bmpLayout(data);
    if (!l)
        return std::nullopt;
    std::optional<PictureSize> s = outputSize(std::uint64_t(l->width), magnitude(l->height));
    // The stored rows have the output's stride; all of them must be in the file.
    if (!s || l->rowsAt > data.size() || s->bytes > data.size() - l->rowsAt)
        return std::nullopt;
    return s;
}

// Does no bounds checks of its own: `size` must come from a successful pictureSize on the same
// data, which proved that all the rows are present.
bool decodeBmp(std::span<const std::uint8_t> data, const PictureSize& size, std::uint8_t* bits) {
    std::optional<BmpLayout> l = bmpLayout(data);
    if (!l)
        return false;
    const std::uint8_t* rows = data.data() + l->rowsAt;
    const std::size_t h = static_cast<std::size_t>(size.height);
    for (std::size_t y = 0; y < h; ++y) {
        // With 3 rows stored top-down, output row 0 takes stored row 2.
        std::size_t stored = l->height < 0 ? h - 1 - y : y; // bottom-up out
        // Copies the pixels only, so the padding keeps the caller's zeros.
        std::memcpy(bits + y * size.stride, rows + stored * size.stride, 3 * std::size_t(size.width));
    }
    return true;
}

} // namespace

Format sniff(std::span<const std::uint8_t> head) {
    if (bmpLayout(head))
        return Format::Bmp;
#if defined(IFJPEG_WITH_JPEG)
    if (head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF)
        return Format::Jpeg;
#endif
    return Format::None;
}

std::optional<PictureSize> pictureSize(Format format, std::span<const std::uint8_t> data) {
    switch (format) {
    case Format::Bmp:
        return bmpSize(data);
#if defined(IFJPEG_WITH_JPEG)
    case Format::Jpeg: {
        std::optional<PictureSize> s = jpegSize(data);
        if (!s)
            return std::nullopt;
        // jpegSize fills in only width and height; outputSize adds stride and bytes, which
        // decodeJpeg and the caller's buffer depend on, and applies the size limit.
        return outputSize(std::uint64_t(s->width), std::uint64_t(s->height));
    }
#endif
    default:
        return std::nullopt;
    }
}

bool decode(Format format, std::span<const std::uint8_t> data, const PictureSize& size, std::uint8_t* bits) {
    switch (format) {
    case Format::Bmp:
        return decodeBmp(data, size, bits);
#if defined(IFJPEG_WITH_JPEG)
    case Format::Jpeg:
        return decodeJpeg(data, size, bits);
#endif
    default:
        return false;
    }
}

} // namespace ifjpeg
