// Windows bitmap backgrounds (see bmp_background.h).
#include "bmp_background.h"

#include "host/input_block_reader.h"
#include "host/plugin_support.h"
#include "pdt10.h"
#include "pictorn.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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
    if (!pdt10::pictureBytes(layout.width, layout.height))
        return Result::BrokenData;
    // Both factors fit 31 bits, so the product fits 64 bits.
    const std::uint64_t rows = sourceStride(layout) * std::uint64_t(layout.height);
    if (layout.pixelOffset > fileSize || rows > fileSize - layout.pixelOffset)
        return Result::BrokenData;
    return Result::Success;
}

namespace {

// Exactly out.size() bytes at `offset`: FileReadError on a failed read, BrokenData when the file
// ends first.
Result readExactly(pdt10::BlockReader& file, std::uint64_t offset, std::span<std::uint8_t> out) {
    const std::optional<std::size_t> got = file.readAt(offset, out);
    if (!got)
        return Result::FileReadError;
    return *got == out.size() ? Result::Success : Result::BrokenData;
}

// 8-bit rows are read this many bytes at a time (at least one row).
constexpr std::size_t kIndexChunkBytes = 64 * 1024;

} // namespace

Result convertBmpRows(std::span<const std::uint8_t> file, const BmpLayout& layout, std::span<std::uint8_t> bits) {
    // A whole file in memory, read as the file would be.
    spi::InputSource input(kInputCodes);
    input.openMemory(file);
    spi::InputBlockReader reader(input);
    return readBmpRows(reader, file.size(), layout, bits);
}

Result readBmpRows(pdt10::BlockReader& file, std::uint64_t fileSize, const BmpLayout& layout,
                   std::span<std::uint8_t> bits) {
    if (Result r = checkBmpExtent(layout, fileSize); r != Result::Success)
        return r;
    const std::size_t stride = *pdt10::rowStride(layout.width);
    const auto height = static_cast<std::size_t>(layout.height);
    if (bits.size() < stride * height)
        return Result::BrokenData;
    const auto inStride = static_cast<std::size_t>(sourceStride(layout));
    auto outRow = [&](std::size_t stored) {
        // Output rows are bottom-up; rows stored top to bottom are turned the right way up.
        return bits.data() + (layout.topDown ? height - 1 - stored : stored) * stride;
    };

    if (layout.bitsPerPixel == 24) {
        // A 24-bit row is as long in the file as in the output: all rows in one read, in place.
        static_assert(sizeof(std::size_t) >= 4);
        if (Result r = readExactly(file, layout.pixelOffset, bits.first(stride * height)); r != Result::Success)
            return r;
        if (layout.topDown)
            for (std::size_t y = 0; y < height / 2; ++y)
                std::swap_ranges(bits.data() + y * stride, bits.data() + (y + 1) * stride,
                                 bits.data() + (height - 1 - y) * stride);
        // The pixels only: the output's row filler is zero whatever the file holds there.
        const std::size_t used = static_cast<std::size_t>(layout.width) * 3;
        for (std::size_t y = 0; y < height && used < stride; ++y)
            std::memset(bits.data() + y * stride + used, 0, stride - used);
        return Result::Success;
    }

    // The entries that lie inside the file; an index past them is refused, not read.
    const std::size_t entries =
        static_cast<std::size_t>(std::min<std::uint64_t>(256, (fileSize - kBmpHeaderBytes) / 4));
    std::array<std::uint8_t, 256 * 4> raw{};
    if (Result r = readExactly(file, kBmpHeaderBytes, std::span(raw).first(entries * 4)); r != Result::Success)
        return r;
    std::array<std::uint8_t, 256 * 3> table{};
    for (std::size_t i = 0; i < entries; ++i)
        std::memcpy(&table[i * 3], &raw[i * 4], 3);
    const auto width = static_cast<std::size_t>(layout.width);
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, kIndexChunkBytes / inStride);
    std::vector<std::uint8_t> chunk(std::min(rowsPerChunk, height) * inStride);
    for (std::size_t y0 = 0; y0 < height; y0 += rowsPerChunk) {
        const std::size_t rows = std::min(rowsPerChunk, height - y0);
        const std::span<std::uint8_t> in(chunk.data(), rows * inStride);
        if (Result r = readExactly(file, layout.pixelOffset + std::uint64_t(y0) * inStride, in); r != Result::Success)
            return r;
        for (std::size_t k = 0; k < rows; ++k) {
            const std::uint8_t* index = in.data() + k * inStride;
            std::uint8_t* out = outRow(y0 + k);
            for (std::size_t x = 0; x < width; ++x) {
                if (index[x] >= entries)
                    return Result::BrokenData;
                std::memcpy(out + 3 * x, &table[std::size_t(index[x]) * 3], 3);
            }
        }
    }
    return Result::Success;
}

} // namespace pictorn
