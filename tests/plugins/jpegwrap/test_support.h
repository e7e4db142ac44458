// Helpers for the JPEG wrapper tests: pictures in storage order (row 0 is the bottom row, as in
// the bitmaps the plug-ins hand out), BMP and PPM files, the keyed picture worked out the plain
// way, bitmaps in local memory, and the wrappers loaded as a host loads them.
#pragma once

#include "host/platform/platform.h"
#include "host/platform/posix/local_memory.h"
#include "host/plugin_loader.h"
#include "host/susie.h"
#include "local_memory_guard.h"
#include "plugin_under_test.h"
#include "temp_dir.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace jwtest {

namespace pf = spi::platform;
namespace fs = std::filesystem;

using Pixel = std::array<std::uint8_t, 3>; // blue, green, red

inline constexpr Pixel kWhite{255, 255, 255};
inline constexpr Pixel kBlack{0, 0, 0};
inline constexpr Pixel kKey{0, 255, 0};

inline Pixel grey(std::uint8_t v) {
    return {v, v, v};
}

// A 24-bit picture without row padding; y counts rows in storage order (bottom row first).
struct Image {
    std::size_t width = 0, height = 0;
    std::vector<std::uint8_t> bytes;

    Image() = default;
    Image(std::size_t w, std::size_t h, Pixel fill = kWhite) : width(w), height(h), bytes(w * h * 3) {
        for (std::size_t i = 0; i < w * h; ++i)
            std::memcpy(&bytes[i * 3], fill.data(), 3);
    }
    std::uint8_t* at(std::size_t x, std::size_t y) { return &bytes[(y * width + x) * 3]; }
    const std::uint8_t* at(std::size_t x, std::size_t y) const { return &bytes[(y * width + x) * 3]; }
    Pixel pixel(std::size_t x, std::size_t y) const {
        const std::uint8_t* p = at(x, y);
        return {p[0], p[1], p[2]};
    }
    void set(std::size_t x, std::size_t y, Pixel p) { std::memcpy(at(x, y), p.data(), 3); }
    bool operator==(const Image&) const = default;
};

inline std::size_t rowLength(std::size_t width) {
    return (3 * width + 3) / 4 * 4;
}

// A picture of random pixels in both halves (mask values over every class).
inline Image randomImage(std::size_t w, std::size_t h, unsigned seed) {
    Image img(w, h);
    std::mt19937 rng(seed);
    for (auto& b : img.bytes)
        b = static_cast<std::uint8_t>(rng());
    return img;
}

// The keyed picture half, worked out pixel by pixel in the picture's own terms: walk the rows
// from the bottom of the picture up, each left to right, with one "inside an edge" flag that only
// a transparent mask value resets.
inline Image expectedKeyed(const Image& in, bool mirrored) {
    const std::size_t w = in.width / 2;
    Image out(w, in.height);
    bool insideEdge = false;
    for (std::size_t y = 0; y < in.height; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            int m = in.at(w + x, y)[0];
            bool key;
            if (m >= 150) {
                key = true;
                insideEdge = false;
            } else if (m >= 49) {
                key = !insideEdge;
                insideEdge = true;
            } else {
                key = false;
            }
            out.set(mirrored ? w - 1 - x : x, y, key ? kKey : in.pixel(x, y));
        }
    }
    return out;
}

// ---- files ----
inline void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
inline void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, static_cast<std::uint16_t>(x));
    put16(v, static_cast<std::uint16_t>(x >> 16));
}

// A 40-byte BITMAPINFOHEADER.
inline std::vector<std::uint8_t> infoHeader(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                            std::uint32_t sizeImage, std::uint32_t headerSize = 40) {
    std::vector<std::uint8_t> h;
    put32(h, headerSize);
    put32(h, static_cast<std::uint32_t>(width));
    put32(h, static_cast<std::uint32_t>(height));
    put16(h, 1);
    put16(h, bitCount);
    put32(h, 0);
    put32(h, sizeImage);
    put32(h, 2835);
    put32(h, 2835);
    put32(h, 0);
    put32(h, 0);
    return h;
}

// Rows in storage order, each padded with zeros to `stride` bytes.
inline std::vector<std::uint8_t> paddedRows(const Image& img, std::size_t stride) {
    std::vector<std::uint8_t> rows(stride * img.height, 0);
    for (std::size_t y = 0; y < img.height; ++y)
        std::memcpy(&rows[y * stride], img.at(0, y), img.width * 3);
    return rows;
}

inline void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + path.string());
}

inline std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

inline std::vector<std::uint8_t> bmpFile(const Image& img) {
    std::vector<std::uint8_t> rows = paddedRows(img, rowLength(img.width));
    std::vector<std::uint8_t> f{'B', 'M'};
    put32(f, static_cast<std::uint32_t>(54 + rows.size()));
    put32(f, 0);
    put32(f, 54);
    std::vector<std::uint8_t> h =
        infoHeader(static_cast<std::int32_t>(img.width), static_cast<std::int32_t>(img.height), 24,
                   static_cast<std::uint32_t>(rows.size()));
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), rows.begin(), rows.end());
    return f;
}

inline void writeBmp(const fs::path& path, const Image& img) {
    writeFile(path, bmpFile(img));
}

// A binary PPM (P6, maxval 255) as ImageMagick writes it; rows top-down, red green blue.
inline std::optional<Image> readPpm(const fs::path& path) {
    std::vector<std::uint8_t> f = readFile(path);
    std::size_t pos = 0;
    auto token = [&]() -> std::string {
        while (pos < f.size() && std::isspace(f[pos]))
            ++pos;
        std::string t;
        while (pos < f.size() && !std::isspace(f[pos]))
            t += static_cast<char>(f[pos++]);
        return t;
    };
    if (token() != "P6")
        return std::nullopt;
    std::size_t w = std::stoul(token()), h = std::stoul(token());
    if (token() != "255")
        return std::nullopt;
    ++pos; // the one whitespace byte before the samples
    if (f.size() - pos < w * h * 3)
        return std::nullopt;
    Image img(w, h);
    for (std::size_t row = 0; row < h; ++row)
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* s = &f[pos + (row * w + x) * 3];
            img.set(x, h - 1 - row, {s[2], s[1], s[0]});
        }
    return img;
}

// ---- bitmaps in local memory ----
inline void* localCopy(const std::vector<std::uint8_t>& bytes) {
    void* h = pf::localAlloc(pf::kLocalMoveable, bytes.size());
    if (!h)
        throw std::bad_alloc();
    pf::LocalLockGuard lock(h);
    std::memcpy(lock.data(), bytes.data(), bytes.size());
    return h;
}

inline std::vector<std::uint8_t> localBytes(void* handle) {
    pf::LocalLockGuard lock(handle);
    if (!lock)
        return {};
    const auto* p = lock.as<const std::uint8_t>();
    return std::vector<std::uint8_t>(p, p + pf::localSize(handle));
}

struct Header {
    std::int32_t width = 0, height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t sizeImage = 0;
};

inline std::int32_t le32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

inline Header readHeader(const std::vector<std::uint8_t>& info) {
    Header h;
    if (info.size() < 40)
        return h;
    h.width = le32(&info[4]);
    h.height = le32(&info[8]);
    h.bitCount = static_cast<std::uint16_t>(info[14] | info[15] << 8);
    h.sizeImage = static_cast<std::uint32_t>(le32(&info[20]));
    return h;
}

// Rows of `stride` bytes back into a picture without padding.
inline Image unpad(const std::vector<std::uint8_t>& bits, std::size_t width, std::size_t height, std::size_t stride) {
    Image img(width, height);
    for (std::size_t y = 0; y < height && (y + 1) * stride <= bits.size(); ++y)
        std::memcpy(img.at(0, y), &bits[y * stride], width * 3);
    return img;
}

// ---- the wrappers, loaded as a host loads them (tests/support) ----
using testsupport::distDir;

// A wrapper loaded from any folder (a copy placed beside a stand-in), unloaded with the object.
class Plugin {
public:
    explicit Plugin(const std::string& path) : m_plugin(testsupport::loadPlugin(path)) {
        getPluginInfo = m_plugin->GetPluginInfo;
        isSupported = m_plugin->IsSupported;
        getPictureInfo = m_plugin->GetPictureInfo;
        getPicture = m_plugin->GetPicture;
        getPreview = m_plugin->GetPreview;
    }
    static Plugin inDist(const std::string& name) { return Plugin(testsupport::pluginPath(name)); }

    spi::GetPluginInfoFn getPluginInfo = nullptr;
    spi::IsSupportedFn isSupported = nullptr;
    spi::GetPictureInfoFn getPictureInfo = nullptr;
    spi::GetPictureFn getPicture = nullptr;
    spi::GetPictureFn getPreview = nullptr;

private:
    spi::LoadedPlugin m_plugin;
};

// What GetPicture handed out, read back and freed.
struct Decoded {
    int code = -99;
    Header header;
    std::vector<std::uint8_t> info, bits;
    bool handlesNull = false;
    Image picture() const {
        return unpad(bits, static_cast<std::size_t>(header.width), static_cast<std::size_t>(header.height),
                     rowLength(static_cast<std::size_t>(header.width)));
    }
};

inline Decoded decode(const Plugin& p, const std::string& path) {
    Decoded d;
    spi::Handle info = nullptr, bits = nullptr;
    d.code = p.getPicture(path.c_str(), 0, 0, &info, &bits, nullptr, 0);
    d.handlesNull = !info && !bits;
    if (info)
        d.info = localBytes(info);
    if (bits)
        d.bits = localBytes(bits);
    d.header = readHeader(d.info);
    pf::localFree(info);
    pf::localFree(bits);
    return d;
}

// A fresh, empty folder under the system's temporary folder, removed with the object.
using testsupport::TempDir;

} // namespace jwtest
