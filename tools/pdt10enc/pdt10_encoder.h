// The PDT10 encoder as a library: turns a picture held in memory into a PDT10 block in memory.
// Used by the pdt10enc tool and by tests that need PDT10 fixtures of any shape.
//
// The colour stream is built with a hash-chain match finder over the decoder's 4096-pixel
// window; the mask stream (from an alpha channel) over its 256-value window. Both may refer
// to values before the first one, which the decoder reads as zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace pdt10enc {

// Byte order of one input pixel.
enum class PixelFormat {
    Rgb,  // red, green, blue
    Rgba, // red, green, blue, alpha
    Bgr,  // blue, green, red (a 24-bit bitmap row)
    Bgra, // blue, green, red, alpha (a 32-bit bitmap row)
};

constexpr int channels(PixelFormat f) {
    return (f == PixelFormat::Rgb || f == PixelFormat::Bgr) ? 3 : 4;
}
constexpr bool hasAlpha(PixelFormat f) {
    return channels(f) == 4;
}

struct EncodeOptions {
    // Candidates tried per position; more finds longer copies, slower.
    int max_chain = 64;
    // Choose literals and copies by their cost over the whole stream (smaller files); false takes
    // the longest copy at each position (greedy, a little faster).
    bool optimal_parse = true;
    // Leave out the mask stream even when the input has alpha.
    bool no_mask = false;
    // Never use copies (every value a literal); for tests that want long streams.
    bool literals_only = false;
};

// A picture: rows from top to bottom, `stride` bytes apart (0 = width x channels).
struct Picture {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Rgb;
    std::size_t stride = 0;
};

// The colour stream alone for `pixels`: blue, green, red triples in stream order (rows top to
// bottom, left to right).
std::vector<std::uint8_t> encodeColourStream(std::span<const std::uint8_t> bgr, const EncodeOptions& options = {});

// The mask stream alone for `values` in stream order.
std::vector<std::uint8_t> encodeMaskStream(std::span<const std::uint8_t> values, const EncodeOptions& options = {});

// A whole block from streams made elsewhere (or written by hand): header, colour stream and,
// when `mask_stream` is not empty, the mask stream right after it. `file_size` and `mask_offset`
// are filled in.
std::vector<std::uint8_t> assembleBlock(int width, int height, std::span<const std::uint8_t> colour_stream,
                                        std::span<const std::uint8_t> mask_stream);

// A whole PDT10 block for `picture`. A 3-channel picture gives a block without mask; a 4-channel
// one a block with a mask stream from its alpha (unless options.no_mask). Throws
// std::invalid_argument for a width or height of 0 or less or a null pointer.
std::vector<std::uint8_t> encodePdt10(const Picture& picture, const EncodeOptions& options = {});

} // namespace pdt10enc
