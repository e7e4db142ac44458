// Reading the encoder's input pictures: PNG (through libpng) and uncompressed 24- or 32-bit BMP.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pdt10enc {

// Rows top to bottom; 3 bytes per pixel (red, green, blue) or 4 (red, green, blue, alpha).
struct Image {
    int width = 0;
    int height = 0;
    int channels = 3;
    std::vector<std::uint8_t> pixels;
};

// Reads a PNG or BMP file, chosen by its first bytes. On failure returns nothing and sets
// `error` to a sentence saying why.
std::optional<Image> readImage(const std::string& path, std::string& error);

} // namespace pdt10enc
