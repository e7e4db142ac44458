// Helpers for the PDT10 tests: a straightforward model of the two streams to compare the decoder
// with, a token writer for hand-made streams, block assembly and a buffer that ends on an
// unreadable page so that any read past the bytes given faults.
#pragma once

#include "guarded_bytes.h"
#include "pdt10.h"
#include "pdt10_encoder.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace pdt10test {

// Decodes `count` values of a stream the plain way: every value kept in one growing list, a copy
// reading list[pos - distance] or zero before the start. Returns fewer values when the stream
// ends early. `cell` is 3 for colour, 1 for mask.
inline std::vector<std::uint8_t> modelDecode(std::span<const std::uint8_t> s, std::size_t count, int cell) {
    std::vector<std::uint8_t> out;
    std::size_t pos = 0;
    unsigned mask = 0, ctl = 0;
    auto value_at = [&](std::size_t produced, std::size_t dist, int c) -> std::uint8_t {
        return produced >= dist ? out[(produced - dist) * cell + c] : 0;
    };
    while (out.size() < count * cell) {
        mask >>= 1;
        if (mask == 0) {
            if (pos >= s.size())
                break;
            ctl = s[pos++];
            mask = 0x80;
        }
        if (ctl & mask) {
            if (s.size() - pos < std::size_t(cell))
                break;
            for (int c = 0; c < cell; ++c)
                out.push_back(s[pos++]);
        } else {
            if (s.size() - pos < 2)
                break;
            std::size_t n, dist;
            if (cell == 3) {
                const unsigned v = s[pos] | s[pos + 1] << 8;
                n = (v & 15) + 1;
                dist = (v >> 4) + 1;
            } else {
                n = s[pos] + 2u;
                dist = s[pos + 1] + 1u;
            }
            pos += 2;
            for (std::size_t k = 0; k < n; ++k) {
                const std::size_t produced = out.size() / cell;
                for (int c = 0; c < cell; ++c)
                    out.push_back(value_at(produced, dist, c));
            }
        }
    }
    if (out.size() > count * cell)
        out.resize(count * cell);
    return out;
}

// Hand-written token streams.
class Tokens {
public:
    Tokens& lit(std::uint8_t b, std::uint8_t g, std::uint8_t r) { return bit(true).put(b).put(g).put(r); }
    Tokens& lit(std::uint8_t m) { return bit(true).put(m); }
    // Colour copy, count 1..16, distance 1..4096.
    Tokens& copy(unsigned count, unsigned distance) {
        const unsigned v = (distance - 1) << 4 | (count - 1);
        return bit(false).put(std::uint8_t(v)).put(std::uint8_t(v >> 8));
    }
    // Mask copy, count 2..257, distance 1..256.
    Tokens& maskCopy(unsigned count, unsigned distance) {
        return bit(false).put(std::uint8_t(count - 2)).put(std::uint8_t(distance - 1));
    }
    const std::vector<std::uint8_t>& bytes() const { return m_out; }

private:
    Tokens& put(std::uint8_t b) {
        m_out.push_back(b);
        return *this;
    }
    Tokens& bit(bool one) {
        if (m_mask == 0) {
            m_ctl = m_out.size();
            m_out.push_back(0);
            m_mask = 0x80;
        }
        if (one)
            m_out[m_ctl] |= m_mask;
        m_mask >>= 1;
        return *this;
    }
    std::vector<std::uint8_t> m_out;
    std::size_t m_ctl = 0;
    unsigned m_mask = 0;
};

inline void putLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

using GuardedBuffer = testsupport::GuardedBytes;

// A 24-bit bottom-up target with its rows, filler bytes preset to a sentinel.
struct Target {
    pdt10::DecodeTarget t;
    std::vector<std::uint8_t> bits;
    std::size_t stride = 0;
    static constexpr std::uint8_t kSentinel = 0xA5;

    Target(int width, int height, std::uint8_t fill = 0) {
        stride = *pdt10::rowStride(width);
        bits.assign(stride * height, fill);
        for (int y = 0; y < height; ++y)
            for (std::size_t i = 3 * std::size_t(width); i < stride; ++i)
                bits[y * stride + i] = kSentinel;
        t.width = width;
        t.height = height;
        t.bits = bits.data();
        t.bits_size = bits.size();
    }
    // Pixel (x, y), y counted from the top.
    const std::uint8_t* at(int x, int y) const { return &bits[(t.height - 1 - y) * stride + 3 * std::size_t(x)]; }
    std::uint8_t* at(int x, int y) { return &bits[(t.height - 1 - y) * stride + 3 * std::size_t(x)]; }
    bool fillerIntact() const {
        for (int y = 0; y < t.height; ++y)
            for (std::size_t i = 3 * std::size_t(t.width); i < stride; ++i)
                if (bits[y * stride + i] != kSentinel)
                    return false;
        return true;
    }
    // The picture top-down as blue, green, red triples.
    std::vector<std::uint8_t> topDown() const {
        std::vector<std::uint8_t> out;
        for (int y = 0; y < t.height; ++y)
            out.insert(out.end(), at(0, y), at(0, y) + 3 * std::size_t(t.width));
        return out;
    }
};

} // namespace pdt10test
