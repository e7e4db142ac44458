// Reading the encoder's input pictures: PNG and uncompressed 24- or 32-bit BMP.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pdt10enc {

// Pictures larger than this are refused rather than attempted: the PDT10 sizes are 32-bit and
// the decoder accepts at most 2 GiB of rows.
inline constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;

// Rows top to bottom; 3 bytes per pixel (red, green, blue) or 4 (red, green, blue, alpha).
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint8_t> pixels;
};

// Reads a PNG or BMP file, chosen by its first bytes. On failure returns nothing and sets
// `error` to a sentence saying why.
std::optional<Image> readImage(const std::filesystem::path& path, std::string& error);

// A whole PNG file in memory as 8-bit RGB or RGBA, whatever it holds (palette, grey, 16-bit,
// tRNS): 4 channels when the file has an alpha channel or a tRNS chunk, else 3; 16-bit samples
// keep their high byte. No gamma or colour profile is applied. The same on every platform.
std::optional<Image> decodePng(const std::vector<std::uint8_t>& file, std::string& error);

} // namespace pdt10enc
