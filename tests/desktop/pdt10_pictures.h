// PDT10 pictures for the desktop tests, made by the encoder: a picture's pixels (red, green,
// blue, alpha; rows top to bottom), its block, and the colour the decoder gives for each pixel.
#pragma once

#include "pdt10.h"
#include "pdt10_encoder.h"

#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace desktoptest {

struct Picture {
    int width = 0;
    int height = 0;
    bool mask = false;
    std::vector<std::uint8_t> rgba;  // the encoder's input
    std::vector<std::uint8_t> block; // the PDT10 file
    std::vector<std::uint8_t> rgb;   // what DecodePlain gives, top row first, red green blue
};

// Gradients (red across, blue down: a swap of red and blue shows), noise, flat runs, and with a
// mask every alpha from transparent to opaque.
inline Picture makePicture(int w, int h, bool mask, unsigned seed = 1) {
    Picture p;
    p.width = w;
    p.height = h;
    p.mask = mask;
    p.rgba.resize(std::size_t(w) * h * 4);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* q = &p.rgba[(std::size_t(y) * w + x) * 4];
            const bool noisy = (x / 8 + y / 8) % 3 == 0;
            q[0] = std::uint8_t(x * 255 / (w > 1 ? w - 1 : 1));
            q[1] = std::uint8_t(noisy ? rng() : 90);
            q[2] = std::uint8_t(y * 255 / (h > 1 ? h - 1 : 1));
            q[3] = mask ? std::uint8_t(x < w / 3 ? (x + y) % 256 : (y % 5 == 0 ? 0 : 255)) : 255;
        }
    pdt10enc::EncodeOptions o;
    o.no_mask = !mask;
    p.block = pdt10enc::encodePdt10({p.rgba.data(), w, h, pdt10enc::PixelFormat::Rgba, 0}, o);

    const std::size_t stride = *pdt10::rowStride(w);
    std::vector<std::uint8_t> bits(*pdt10::pictureBytes(w, h));
    pdt10::DecodeTarget t;
    t.width = w;
    t.height = h;
    t.bits = bits.data();
    t.bits_size = bits.size();
    if (pdt10::DecodePlain(t, p.block) != pdt10::Result::Success)
        return p; // rgb stays empty: the test that uses it fails
    p.rgb.resize(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = bits.data() + std::size_t(h - 1 - y) * stride; // bottom row first
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                p.rgb[(std::size_t(y) * w + x) * 3 + c] = row[x * 3 + 2 - c];
    }
    return p;
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

} // namespace desktoptest
