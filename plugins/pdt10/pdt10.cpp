// The PDT10 decoder's format and checks: the header read field by field, the sizes of a
// picture's rows, the validation of a block and of a caller's target, and the compact layout of
// a block that declares more bytes than its picture can use. Byte layout and API: pdt10.h; the
// decoding itself: decoder_internal.h and the files it names.
#include "decoder_internal.h"

namespace pdt10 {

namespace {

std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

constexpr std::uint64_t roundUp16(std::uint64_t v) {
    return (v + 15) & ~std::uint64_t(15);
}

} // namespace

bool hasPdtMagic(std::span<const std::uint8_t> data) {
    return data.size() >= sizeof(kMagic) && std::memcmp(data.data(), kMagic, sizeof(kMagic)) == 0;
}

std::optional<PdtHeader> readPdtHeader(std::span<const std::uint8_t> data) {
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

bool streamsCanHold(const PdtHeader& h, std::uint64_t length, bool withMask) {
    if (length < kHeaderSize || h.width <= 0 || h.height <= 0)
        return false;
    const std::uint64_t values = std::uint64_t(h.width) * std::uint64_t(h.height);
    if (values > kMaxColourValuesPerByte * (length - kHeaderSize))
        return false;
    if (!withMask)
        return true;
    if (h.mask_offset == 0 || h.mask_offset >= length)
        return false;
    return values <= kMaxMaskValuesPerByte * (length - h.mask_offset);
}

bool streamsCanHold(std::span<const std::uint8_t> data, bool withMask) {
    const std::optional<PdtHeader> h = readPdtHeader(data);
    return h && streamsCanHold(*h, data.size(), withMask);
}

std::optional<std::size_t> rowStride(std::int32_t width) {
    if (width <= 0)
        return std::nullopt;
    const std::uint64_t stride = (3 * std::uint64_t(width) + 3) & ~std::uint64_t(3);
    if (stride > kMaxPictureBytes)
        return std::nullopt;
    return static_cast<std::size_t>(stride);
}

std::optional<std::size_t> pictureBytes(std::int32_t width, std::int32_t height) {
    const auto stride = rowStride(width);
    if (!stride || height <= 0)
        return std::nullopt;
    // Both factors are below 2^31, so the product fits in 64 bits.
    const std::uint64_t bytes = std::uint64_t(*stride) * std::uint64_t(height);
    if (bytes > kMaxPictureBytes)
        return std::nullopt;
    return static_cast<std::size_t>(bytes);
}

Result checkPdtHeader(const PdtHeader& h, std::uint64_t length, LengthRule rule) {
    if (std::memcmp(h.magic, kMagic, sizeof(kMagic)) != 0)
        return Result::UnknownFormat;
    if (length < kHeaderSize)
        return Result::BrokenData;
    if (rule == LengthRule::Exact) {
        if (length != h.file_size || h.mask_offset > length)
            return Result::BrokenData;
    } else {
        if (roundUp16(length) != roundUp16(h.file_size) || h.mask_offset > h.file_size)
            return Result::BrokenData;
    }
    if (!pictureBytes(h.width, h.height))
        return Result::BrokenData;
    return Result::Success;
}

Result CheckPdtData(std::span<const std::uint8_t> data, LengthRule rule) {
    if (!hasPdtMagic(data))
        return Result::UnknownFormat;
    const auto h = readPdtHeader(data);
    if (!h)
        return Result::BrokenData;
    return checkPdtHeader(*h, data.size(), rule);
}

namespace detail {

// The header of a block that passes CheckPdtData, read once; nothing when it does not pass
// (CheckPdtData then gives the reason).
std::optional<PdtHeader> checkedHeader(std::span<const std::uint8_t> data, LengthRule rule) {
    std::optional<PdtHeader> h = readPdtHeader(data);
    if (!h || checkPdtHeader(*h, data.size(), rule) != Result::Success)
        return std::nullopt;
    return h;
}

std::optional<std::size_t> targetStride(const DecodeTarget& t) {
    const auto bytes = pictureBytes(t.width, t.height);
    if (!bytes || t.depth != 24 || t.bits == nullptr || t.bits_size < *bytes)
        return std::nullopt;
    return rowStride(t.width);
}

} // namespace detail

std::optional<CompactLayout> compactLayoutOf(const PdtHeader& h) {
    const std::optional<std::uint64_t> colour = maxColourStreamBytes(h.width, h.height);
    const std::optional<std::uint64_t> mask = maxMaskStreamBytes(h.width, h.height);
    if (!colour || !mask || !pictureBytes(h.width, h.height) || h.mask_offset > h.file_size)
        return std::nullopt;
    CompactLayout layout;
    layout.colour_bytes = *colour;
    layout.mask_bytes = h.mask_offset == 0 ? 0 : std::min<std::uint64_t>(h.file_size - h.mask_offset, *mask);
    if (layout.size() >= h.file_size)
        return std::nullopt;
    return layout;
}

void writeCompactHeader(std::span<std::uint8_t> block, const CompactLayout& layout, bool has_mask) {
    auto put = [&](std::size_t at, std::uint64_t v) {
        for (int i = 0; i < 4; ++i)
            block[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    // size() < file_size <= 2^32 - 1, so both fit their fields.
    put(8, layout.size());
    put(28, has_mask ? kHeaderSize + layout.colour_bytes : 0);
}

} // namespace pdt10
