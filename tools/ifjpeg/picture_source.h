// The picture formats the ifjpeg stand-in reads. This is the toolkit's own development and test
// aid, standing in for the outside JPEG plug-in that the JPEG wrappers load; it is not that
// plug-in and claims nothing of it.
//
// Every format hands out the same bitmap: 24 bits per pixel (blue, green, red), rows bottom-up,
// each row 3 x width bytes rounded up to a multiple of 4, padding zeroed.
//
//   24-bit BMP (every flavour), little-endian:
//     0  "BM"    10  bfOffBits uint32 (start of the rows)
//     14 biSize uint32 >= 40, 18 biWidth int32 >= 1, 22 biHeight int32 != 0 (negative: top-down),
//     28 biBitCount 24, 30 biCompression 0; rows of the stride above, all present in the file.
//   JPEG (Linux only, through libjpeg-turbo's TurboJPEG): starts FF D8 FF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ifjpeg {

enum class Format { None, Bmp, Jpeg };

struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::size_t stride = 0; // output row length
    std::size_t bytes = 0;  // stride x height, at most kMaxBitsBytes
};

// Bitmaps carry their size in the 32-bit biSizeImage, and 32-bit hosts cannot address more.
inline constexpr std::uint64_t kMaxBitsBytes = 0x7FFFFFFF;

// The format whose signature the bytes begin with (enough: the first 54 bytes for a BMP).
Format sniff(std::span<const std::uint8_t> head);

// The size of the picture; nothing when the data does not hold a picture of the format, or one
// too large to hand out.
std::optional<PictureSize> pictureSize(Format format, std::span<const std::uint8_t> data);

// Decodes into `bits` (size.bytes bytes, zero-filled by the caller); false on broken data.
bool decode(Format format, std::span<const std::uint8_t> data, const PictureSize& size, std::uint8_t* bits);

} // namespace ifjpeg
