// Writes the bitmap a plug-in handed over (its BITMAPINFO and bits) as a BMP file, unchanged, or
// as a PNG file (8-bit RGB, top row first). The PNG writer needs no library: its deflate stream
// uses stored blocks, which every reader accepts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace spihost {

struct BitmapView {
    std::span<const std::uint8_t> info; // BITMAPINFOHEADER and colour table
    std::span<const std::uint8_t> bits;
};

// Both return an empty vector and set `error` when the bitmap is not one they can write.
std::vector<std::uint8_t> makeBmpFile(const BitmapView& bitmap, std::string& error);
std::vector<std::uint8_t> makePngFile(const BitmapView& bitmap, std::string& error);

} // namespace spihost
