// PDT10 fixtures for Plexar's tests, made with the encoder: pictures of any size with or without
// a mask, whose source pixels the tests know, and small helpers to edit a block's header.
#pragma once

#include "pdt10.h"
#include "pdt10_encoder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plexartest {

// A picture in the encoder's input form (red, green, blue and, with a mask, alpha; rows top
// down) and its block.
struct Fixture {
    int width = 0;
    int height = 0;
    bool has_mask = false;
    std::vector<std::uint8_t> pixels; // RGB or RGBA, top row first
    std::vector<std::uint8_t> block;

    int channels() const { return has_mask ? 4 : 3; }
    // Source pixel (x, y from the top) as blue, green, red, and its mask value.
    std::uint8_t blue(int x, int y) const { return pixels[(std::size_t(y) * width + x) * channels() + 2]; }
    std::uint8_t green(int x, int y) const { return pixels[(std::size_t(y) * width + x) * channels() + 1]; }
    std::uint8_t red(int x, int y) const { return pixels[(std::size_t(y) * width + x) * channels() + 0]; }
    std::uint8_t alpha(int x, int y) const { return has_mask ? pixels[(std::size_t(y) * width + x) * 4 + 3] : 255; }
};

// Smooth areas with repeats (copies) and a little noise (literals); the mask runs through every
// value from 0 to 255, so 23 and 24 both occur, with flat runs in between.
inline Fixture makeFixture(int width, int height, bool has_mask, std::uint32_t seed = 1) {
    Fixture f;
    f.width = width;
    f.height = height;
    f.has_mask = has_mask;
    const int ch = f.channels();
    f.pixels.resize(std::size_t(width) * height * ch);
    std::uint32_t state = seed * 2654435761u + 12345u;
    auto noise = [&state] {
        state = state * 1664525u + 1013904223u;
        return std::uint8_t(state >> 24);
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &f.pixels[(std::size_t(y) * width + x) * ch];
            const bool busy = (x / 7 + y / 5) % 3 == 0;
            p[0] = std::uint8_t(busy ? noise() : x * 3 + y);
            p[1] = std::uint8_t(busy ? noise() : y * 5);
            p[2] = std::uint8_t(busy ? noise() : (x ^ y) * 2);
            if (has_mask)
                p[3] = std::uint8_t((x + y * width) % 256 < 128 ? (x + y * width) % 256 : (x / 4) * 16);
        }
    pdt10enc::Picture pic;
    pic.pixels = f.pixels.data();
    pic.width = width;
    pic.height = height;
    pic.format = has_mask ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb;
    f.block = pdt10enc::encodePdt10(pic);
    return f;
}

inline std::uint32_t getLe32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
inline void setLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}
inline constexpr std::size_t kFileSizeField = 8;
inline constexpr std::size_t kWidthField = 12;
inline constexpr std::size_t kHeightField = 16;
inline constexpr std::size_t kMaskOffsetField = 28;

inline bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace plexartest
