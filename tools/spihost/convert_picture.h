// The pictures of spihost's convert: what a plug-in hands over (a BITMAPINFO and its bits), a BMP
// file read by the host itself, and a PDT10 decoded with its mask as alpha, all turned into one
// form the PNG writers take: rows top first, blue green red (and alpha), no padding.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace spihost {

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int channels = 3;                 // 3: blue green red; 4: blue green red alpha
    std::vector<std::uint8_t> pixels; // height rows of width * channels bytes, top row first
};

// A plug-in's bitmap (info block: BITMAPINFOHEADER and colour table; bits: the rows). 1, 4, 8, 16,
// 24 and 32 bits a pixel, bottom-up or top-down; a 32-bit picture's fourth byte is its alpha
// unless it is 0 throughout (then the picture is opaque). False with `error` in words when the
// bitmap cannot be read.
bool pictureFromBitmap(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits, Picture& out,
                       std::string& error);

// Whether `bytes` start as a BMP file the host reads itself (the "BM" signature and an info
// header of 40 bytes or more).
bool looksLikeBmpFile(std::span<const std::uint8_t> bytes);
bool pictureFromBmpFile(std::span<const std::uint8_t> bytes, Picture& out, std::string& error);

// A PDT10 block: the full colours, and the mask as alpha when the picture has one (then 4
// channels). The checks are the image plug-in's (the length must be the block's file_size).
bool pictureFromPdt10(std::span<const std::uint8_t> bytes, Picture& out, std::string& error);
bool looksLikePdt10(std::span<const std::uint8_t> bytes);

} // namespace spihost
