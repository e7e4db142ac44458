// Background pictures stored as Windows bitmaps: the header check and the conversion of 8-bit
// (colour table) and 24-bit rows into the plug-in's 24-bit bottom-up output rows.
//
// Accepted file (numbers little-endian, offsets in the file):
//
//   offset  size  field
//   0       2     "BM"
//   2       4     file size            not larger than the file
//   10      4     offset of the pixel rows
//   14      4     header size          40
//   18      4     width                sign ignored
//   22      4     height               sign ignored; negative = rows stored top to bottom
//   26      2     planes               1
//   28      2     bits per pixel       8 or 24
//   30      4     compression          0
//   54      ...   8-bit only: colour table, 4 bytes an entry (blue, green, red, unused)
//
// Source rows are padded to a multiple of 4 bytes. Nothing is read outside the file: pixel rows
// or a colour-table entry beyond its end refuse the file with BrokenData.
#pragma once

#include "host/susie.h"
#include "pdt10.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pictorn {

inline constexpr std::size_t kBmpHeaderBytes = 54;

struct BmpLayout {
    std::int32_t width = 0;  // without sign
    std::int32_t height = 0; // without sign
    bool topDown = false;    // the stored height was negative
    int bitsPerPixel = 0;    // 8 or 24
    std::uint32_t pixelOffset = 0;
};

// Checks the first bytes of a file of `fileSize` bytes. `head` holds what could be read, up to
// kBmpHeaderBytes. Results: fewer than 54 bytes, no "BM", or a condition of the table above not
// met: UnknownFormat; a file size field larger than the file: BrokenData. A width or height
// whose magnitude does not fit 31 bits is refused as UnknownFormat.
spi::Result checkBmpHeader(std::span<const std::uint8_t> head, std::uint64_t fileSize, BmpLayout& layout);

// Bytes the output rows of a checked layout take, after the pixel rows have been found to lie
// inside the file. BrokenData when they do not, or when the output would be too large.
spi::Result checkBmpExtent(const BmpLayout& layout, std::uint64_t fileSize);

// Converts the pixel rows of `file` (the whole file) into `bits`: height rows of
// (3 x width + 3) rounded down to a multiple of 4 bytes, bottom row first. 24-bit rows are
// copied as they stand; 8-bit indices become the blue, green and red of their table entry.
// BrokenData when an index names an entry beyond the file (the output is then incomplete).
spi::Result convertBmpRows(std::span<const std::uint8_t> file, const BmpLayout& layout, std::span<std::uint8_t> bits);

// The same for a file of `fileSize` bytes read through `file` (bytes at offsets from its start):
// 24-bit rows are read straight into `bits`, 8-bit rows through a bounded buffer, so no copy of
// the file is made. FileReadError when a read fails; a file that holds fewer bytes than
// `fileSize` is BrokenData, as a shorter file would be.
spi::Result readBmpRows(pdt10::BlockReader& file, std::uint64_t fileSize, const BmpLayout& layout,
                        std::span<std::uint8_t> bits);

} // namespace pictorn
