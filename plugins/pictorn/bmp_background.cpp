// Windows bitmap backgrounds (see bmp_background.h).
#include "bmp_background.h"

#include "host/plugin_support.h"
#include "pdt10.h"

#include <array>
#include <cstring>

namespace pictorn {

using spi::Result;

namespace {

// Magnitude of a signed 32-bit field; nothing for the one value without a positive twin.
std::optional<std::int32_t> magnitude(std::uint32_t raw) {
    auto v = static_cast<std::int32_t>(raw);
    if (v == INT32_MIN)
        return std::nullopt;
    return v < 0 ? -v : v;
}

std::uint64_t sourceStride(const BmpLayout& layout) {
    return (std::uint64_t(layout.width) * (layout.bitsPerPixel / 8) + 3) / 4 * 4;
}

} // namespace

Result checkBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize, BmpLayout& layout) {
    if (head.size() < kBmpHeaderBytes || fileSize < kBmpHeaderBytes)
        return Result::UnknownFormat;
    const std::uint8_t* h = head.data();
    if (h[0] != 'B' || h[1] != 'M')
        return Result::UnknownFormat;
    if (spi::readLe32(h + 2) > fileSize)
        return Result::BrokenData;
    const std::uint16_t bits = spi::readLe16(h + 28);
    if (spi::readLe32(h + 14) != 40 || spi::readLe16(h + 26) != 1 || (bits != 8 && bits != 24) ||
        spi::readLe32(h + 30) != 0)
        return Result::UnknownFormat;
    std::optional<std::int32_t> width = magnitude(spi::readLe32(h + 18));
    std::optional<std::int32_t> height = magnitude(spi::readLe32(h + 22));
    if (!width || !height)
        return Result::UnknownFormat;
    layout.width = *width;
    layout.height = *height;
    layout.topDown = static_cast<std::int32_t>(spi::readLe32(h + 22)) < 0;
    layout.bitsPerPixel = bits;
    layout.pixelOffset = spi::readLe32(h + 10);
    return Result::Success;
}

Result checkBmpExtent(const BmpLayout& layout, std::uint64_t fileSize) {
    if (!pdt10::PictureBytes(layout.width, layout.height))
        return Result::BrokenData;
    // Both factors fit 31 bits, so the product fits 64 bits.
    const std::uint64_t rows = sourceStride(layout) * std::uint64_t(layout.height);
    if (layout.pixelOffset > fileSize || rows > fileSize - layout.pixelOffset)
        return Result::BrokenData;
    return Result::Success;
}

Result convertBmpRows(std::span<const std::uint8_t> file, const BmpLayout& layout, std::span<std::uint8_t> bits) {
    if (Result r = checkBmpExtent(layout, file.size()); r != Result::Success)
        return r;
    const std::size_t stride = *pdt10::RowStride(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    if (bits.size() < stride * height)
        return Result::BrokenData;
    const auto inStride = static_cast<std::size_t>(sourceStride(layout));
    const std::uint8_t* rows = file.data() + layout.pixelOffset;
    auto outRow = [&](std::size_t stored) {
        // Output rows are bottom-up; rows stored top to bottom are turned the right way up.
        return bits.data() + (layout.topDown ? height - 1 - stored : stored) * stride;
    };

    if (layout.bitsPerPixel == 24) {
        // The pixels only: the output's row filler stays zero whatever the file holds there.
        const std::size_t used = static_cast<std::size_t>(layout.width) * 3;
        for (std::size_t y = 0; y < height; ++y) {
            std::memcpy(outRow(y), rows + y * inStride, used);
            std::memset(outRow(y) + used, 0, stride - used);
        }
        return Result::Success;
    }

    // The entries that lie inside the file; an index past them is refused, not read.
    const std::size_t tableBytes = file.size() - kBmpHeaderBytes;
    const std::size_t entries = std::min<std::size_t>(256, tableBytes / 4);
    std::array<std::uint8_t, 256 * 3> table{};
    for (std::size_t i = 0; i < entries; ++i)
        std::memcpy(&table[i * 3], file.data() + kBmpHeaderBytes + i * 4, 3);
    const auto width = static_cast<std::size_t>(layout.width);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* in = rows + y * inStride;
        std::uint8_t* out = outRow(y);
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t index = in[x];
            if (index >= entries)
                return Result::BrokenData;
            std::memcpy(out + 3 * x, &table[index * 3], 3);
        }
    }
    return Result::Success;
}

} // namespace pictorn
