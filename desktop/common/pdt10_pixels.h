// PDT10 pictures for the desktop's image libraries: a block gathered from a stream of bytes
// (whatever pieces the caller reads or is handed), its header checked before anything large is
// allocated, and its pixels decoded top row first into the layouts those libraries use.
//
// Only pdt10.h is used: the decoder's row interface hands out rows top to bottom, so a picture is
// written straight into the caller's buffer, one row at a time.
#pragma once

#include "pdt10.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace pdt10desktop {

// Byte order of one output pixel.
enum class Layout {
    Rgb,  // red, green, blue (3 bytes)
    Rgba, // red, green, blue, alpha = mask value (4 bytes)
    Bgra, // blue, green, red, alpha = mask value: a 32-bit ARGB word on a little-endian machine
    Bgrx, // blue, green, red, 255: an opaque 32-bit RGB word on a little-endian machine
    Argb, // alpha = mask value, red, green, blue: a 32-bit ARGB word on a big-endian machine
    Xrgb, // 255, red, green, blue: an opaque 32-bit RGB word on a big-endian machine
};

constexpr int bytesPerPixel(Layout l) {
    return l == Layout::Rgb ? 3 : 4;
}

enum class Problem {
    None,
    NotPdt10, // no PDT10 signature
    Damaged,  // sizes or streams that cannot be a picture, or the file ends early
    NoMemory, // the block's copy could not be allocated
};

// Why a header cannot open a readable picture, in words; empty when it can. Looks only at the
// header (the declared file size stands for the length), so it is asked before anything is
// allocated: the signature, the sizes, the mask's place and whether the declared bytes can hold
// that many pixels at all.
std::string headerProblem(const pdt10::PdtHeader& header);

// Gathers one PDT10 block from its bytes in order. Keeps one copy of the block (or, for a block
// that declares far more bytes than its picture can use, of the parts the decoder reads), made
// at its full size once the bytes in could hold the picture's colours; bytes after the declared
// end are ignored.
class BlockAssembler {
public:
    BlockAssembler();
    ~BlockAssembler();
    BlockAssembler(const BlockAssembler&) = delete;
    BlockAssembler& operator=(const BlockAssembler&) = delete;

    // Takes the next bytes of the file. False once there is a problem (problem(), message()).
    bool feed(std::span<const std::uint8_t> bytes);
    // True when the header has arrived and passed its checks (width(), height(), hasMask()).
    bool headerReady() const { return m_headerReady; }
    // True when every byte the block declares has arrived.
    bool complete() const { return m_complete; }
    // After the last feed: a problem if the block is not complete (the file ended early).
    void finish();

    Problem problem() const { return m_problem; }
    const std::string& message() const { return m_message; }

    std::int32_t width() const { return m_header.width; }
    std::int32_t height() const { return m_header.height; }
    bool hasMask() const { return m_header.mask_offset != 0; }
    // The gathered block, valid once complete().
    std::span<const std::uint8_t> block() const { return {m_data.get(), m_size}; }

private:
    void fail(Problem p, std::string message);
    void store(std::span<const std::uint8_t> bytes, std::uint64_t at);
    void copyRange(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t from, std::uint64_t length,
                   std::uint64_t to);

    pdt10::PdtHeader m_header{};
    std::uint8_t m_head[pdt10::kHeaderSize] = {};
    std::uint64_t m_received = 0;      // bytes of the file seen so far
    std::vector<std::uint8_t> m_early; // bytes after the header, before the copy is made
    std::unique_ptr<std::uint8_t[]> m_data;
    std::uint64_t m_size = 0; // bytes of the copy
    bool m_compact = false;
    pdt10::CompactLayout m_layout;
    bool m_headerReady = false;
    bool m_complete = false;
    Problem m_problem = Problem::None;
    std::string m_message;
};

// Decodes a whole block (one that CheckPdtData accepts) into `height` rows of `stride` bytes at
// `out`, top row first, in `layout`. Without a mask the alpha of Rgba and Bgra is 255. Returns
// false with the reason in `message` when the block is refused or a stream ends early; rows
// decoded before that are kept, and `rowsDone` (when given) says how many they are.
bool decodePixels(std::span<const std::uint8_t> block, Layout layout, std::uint8_t* out, std::size_t stride,
                  std::string& message, std::int32_t* rowsDone = nullptr);

} // namespace pdt10desktop
