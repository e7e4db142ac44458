// Fixtures for Pictorn's tests, built by the tests themselves: PDT10 pictures with and without
// a mask (through the encoder library), Windows bitmaps of 8, 16 and 24 bits, temporary
// folders, and a model of the composition the plug-in is expected to produce, kept apart from
// the plug-in's own code.
#pragma once

#include "pdt10_encoder.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace pictorn_test {

namespace fs = std::filesystem;

// A picture in memory, rows top to bottom, blue green red, with an optional mask.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bgr;  // width x height x 3
    std::vector<std::uint8_t> mask; // width x height, empty for none
    const std::uint8_t* px(int x, int y) const { return &bgr[(std::size_t(y) * width + x) * 3]; }
    std::uint8_t* px(int x, int y) { return &bgr[(std::size_t(y) * width + x) * 3]; }
    std::uint8_t m(int x, int y) const { return mask.empty() ? 255 : mask[std::size_t(y) * width + x]; }
};

// Colours kept small (each byte at most 100) so that blending never passes 255, whichever way
// a decoder treats a sum above it.
inline Image makePicture(int width, int height, bool withMask, int seed = 1) {
    Image img;
    img.width = width;
    img.height = height;
    img.bgr.resize(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t((x * 7 + y * 3 + seed) % 101);
            p[1] = std::uint8_t((x * 13 + y * 5 + 2 * seed) % 101);
            p[2] = std::uint8_t((x * 3 + y * 11 + 3 * seed) % 101);
        }
    if (withMask) {
        // Every value the thresholds tell apart, and the two ends.
        static const std::uint8_t ramp[] = {0, 255, 1, 63, 64, 65, 127, 128, 200, 254, 255, 0, 32, 96};
        img.mask.resize(std::size_t(width) * height);
        for (std::size_t i = 0; i < img.mask.size(); ++i)
            img.mask[i] = ramp[(i * 5 + i / width) % (sizeof ramp)];
    }
    return img;
}

// Background colours at most 150: with picture colours of at most 100 a blend stays below 256.
inline Image makeBackground(int width, int height) {
    Image img;
    img.width = width;
    img.height = height;
    img.bgr.resize(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(150 - (x * 5 + y) % 120);
            p[1] = std::uint8_t((x + y * 9) % 151);
            p[2] = std::uint8_t((x * y + 40) % 151);
        }
    return img;
}

// A background of at most 200 colours, for 8-bit files.
inline Image makePaletteBackground(int width, int height) {
    Image img = makeBackground(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int k = (x + 7 * y) % 200;
            std::uint8_t* p = img.px(x, y);
            p[0] = std::uint8_t(150 - k % 150);
            p[1] = std::uint8_t(k * 3 % 151);
            p[2] = std::uint8_t(k / 2);
        }
    return img;
}

inline std::vector<std::uint8_t> encodePdt(const Image& img) {
    std::vector<std::uint8_t> px;
    pdt10enc::Picture p;
    p.width = img.width;
    p.height = img.height;
    if (img.mask.empty()) {
        p.pixels = img.bgr.data();
        p.format = pdt10enc::PixelFormat::Bgr;
        return pdt10enc::encodePdt10(p);
    }
    px.reserve(img.bgr.size() / 3 * 4);
    for (std::size_t i = 0; i < img.mask.size(); ++i) {
        px.insert(px.end(), img.bgr.begin() + i * 3, img.bgr.begin() + i * 3 + 3);
        px.push_back(img.mask[i]);
    }
    p.pixels = px.data();
    p.format = pdt10enc::PixelFormat::Bgra;
    return pdt10enc::encodePdt10(p);
}

inline void putLe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

struct BmpOptions {
    int bits = 24;        // 8, 16 or 24
    bool topDown = false; // negative height, rows stored top first
    std::uint32_t compression = 0;
    std::uint8_t filler = 0; // the bytes after the last pixel of each stored row
};

// A Windows bitmap of `img`. 8-bit files get a colour table of the picture's distinct colours
// (at most 256).
inline std::vector<std::uint8_t> makeBmp(const Image& img, BmpOptions o = {}) {
    std::vector<std::uint32_t> palette;
    std::vector<std::uint8_t> indices;
    if (o.bits == 8) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const std::uint8_t* p = img.px(x, y);
                std::uint32_t c = p[0] | p[1] << 8 | p[2] << 16;
                std::size_t k = 0;
                while (k < palette.size() && palette[k] != c)
                    ++k;
                if (k == palette.size()) {
                    if (k == 256)
                        throw std::invalid_argument("an 8-bit bitmap holds at most 256 colours");
                    palette.push_back(c);
                }
                indices.push_back(std::uint8_t(k));
            }
    }
    const std::size_t bytesPerPixel = std::size_t(o.bits / 8);
    const std::size_t stride = (img.width * bytesPerPixel + 3) / 4 * 4;
    const std::size_t offset = 54 + palette.size() * 4;
    std::vector<std::uint8_t> f(offset + stride * img.height, 0);
    f[0] = 'B';
    f[1] = 'M';
    putLe(f, 2, std::uint32_t(f.size()), 4);
    putLe(f, 10, std::uint32_t(offset), 4);
    putLe(f, 14, 40, 4);
    putLe(f, 18, std::uint32_t(img.width), 4);
    putLe(f, 22, std::uint32_t(o.topDown ? -img.height : img.height), 4);
    putLe(f, 26, 1, 2);
    putLe(f, 28, std::uint32_t(o.bits), 2);
    putLe(f, 30, o.compression, 4);
    for (std::size_t k = 0; k < palette.size(); ++k)
        putLe(f, 54 + k * 4, palette[k], 4);
    for (int y = 0; y < img.height; ++y) {
        const int stored = o.topDown ? y : img.height - 1 - y; // stored row of picture row y
        std::uint8_t* row = &f[offset + std::size_t(stored) * stride];
        std::memset(row + img.width * bytesPerPixel, o.filler, stride - img.width * bytesPerPixel);
        for (int x = 0; x < img.width; ++x) {
            if (o.bits == 8) {
                row[x] = indices[std::size_t(y) * img.width + x];
            } else if (o.bits == 24) {
                std::memcpy(row + 3 * x, img.px(x, y), 3);
            } else {
                const std::uint8_t* p = img.px(x, y);
                putLe(f, offset + std::size_t(stored) * stride + 2 * x,
                      std::uint32_t((p[2] >> 3) << 10 | (p[1] >> 3) << 5 | (p[0] >> 3)), 2);
            }
        }
    }
    return f;
}

// The plug-in's expected output, top-down.
inline Image keyed(const Image& pic, std::uint32_t threshold, std::uint32_t rgb) {
    Image out = pic;
    out.mask.clear();
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x)
            if (pic.m(x, y) < threshold) {
                std::uint8_t* p = out.px(x, y);
                p[0] = std::uint8_t(rgb);
                p[1] = std::uint8_t(rgb >> 8);
                p[2] = std::uint8_t(rgb >> 16);
            }
    return out;
}

// The picture drawn over a background: bottom edges together, centred across (clipped to the
// middle when the background is narrower), blended by the mask.
inline Image blended(const Image& pic, const Image& bg) {
    Image out = bg;
    const int W = bg.width, H = bg.height, w = pic.width, h = pic.height;
    for (int r = 0; r < h; ++r) {
        const int ty = r + H - h;
        if (ty < 0)
            continue;
        const int first = W >= w ? 0 : (w - W) / 2;
        const int count = W >= w ? w : W;
        const int tx0 = W >= w ? (W - w) / 2 : 0;
        for (int i = 0; i < count; ++i) {
            const int sx = first + i;
            const std::uint8_t m = pic.m(sx, r);
            const std::uint8_t* s = pic.px(sx, r);
            std::uint8_t* t = out.px(tx0 + i, ty);
            for (int c = 0; c < 3; ++c) {
                if (m == 0)
                    continue;
                t[c] = m == 255 ? s[c] : std::uint8_t(s[c] + ((t[c] * (255 - m)) >> 8));
            }
        }
    }
    return out;
}

// The output rows a bitmap of `img` has: bottom-up, padded to 4 bytes with zeros.
inline std::vector<std::uint8_t> bottomUpRows(const Image& img) {
    const std::size_t stride = (std::size_t(img.width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> rows(stride * img.height, 0);
    for (int y = 0; y < img.height; ++y)
        std::memcpy(&rows[std::size_t(img.height - 1 - y) * stride], img.px(0, y), std::size_t(img.width) * 3);
    return rows;
}

inline void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + path.string());
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

using testsupport::TempDir;

} // namespace pictorn_test
