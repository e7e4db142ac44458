// The JPEG wrappers' logic: one source built as Ondelvam, Ondelva, Tessik and Tessikm. Each
// wrapper lets the outside JPEG plug-in decode a side-by-side picture (the colour picture in the
// left half, a grey mask of the same size in the right half) and hands back the left half alone,
// with every pixel the mask marks as transparent replaced by pure green.
//
// Decoded bitmap, as the outside plug-in delivers it (W = biWidth, H = biHeight, rows bottom-up):
//
//   info block   BITMAPINFOHEADER: biWidth @4, biHeight @8, biBitCount @14, biSizeImage @20
//   bits block   H rows of Rs = biSizeImage / H bytes; pixel x of a row at 3x, blue green red
//
//   row y:  | picture half: pixels 0 .. w-1 | mask half: pixels w .. 2w-1 | (column 2w if W odd)
//            w = W / 2; picture pixel x pairs with mask pixel w + x, whose blue byte is the mask
//            value m.
//
// The result has w pixels a row, Rd = 3w rounded up to 4 bytes a row, padding zeroed; in the
// mirrored layout the picture half's columns come out in reverse order.
//
// The decoded bitmap is untrusted: before any pixel is read, the header must describe H >= 1 rows
// of W >= 2 pixels of 24 bits whose biSizeImage covers H rows of 3W bytes and lies within the bits
// block. A bitmap that does not is handed back as decoded (never split, never a pair): the host
// then sees just what the outside plug-in made, and nothing is read outside the blocks.
#pragma once

#include "host/susie.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace jpegwrap {

enum class Layout { Plain, Mirrored };

struct Variant {
    std::string_view name;
    // GetPluginInfo numbers 0 to 3, code page 932.
    std::array<std::string_view, 4> info;
    bool pairTest; // test the picture first (IsPicturePair), or always split
    Layout layout;
};

// "TEST - <title> ZEKO 用 jpeg to jpeg" in code page 932 (用 = 97 70).
inline constexpr std::string_view kHarneInfo = "TEST - \x83n\x83\x8B\x83l"
                                               "ZEKO \x97p jpeg to jpeg";
inline constexpr std::string_view kKazemoriInfo = "TEST - \x83J\x83[\x83\x82\x83\x8A"
                                                  " ZEKO \x97p jpeg to jpeg";

inline constexpr Variant kVariants[] = {
    {"Ondelvam", {"00IN", kHarneInfo, "*.jpgm", "JPEGm file(*.jpgm)"}, false, Layout::Mirrored},
    {"Ondelva", {"00IN", kHarneInfo, "*.jpgc", "JPEGc file(*.jpgc)"}, false, Layout::Plain},
    {"Tessik", {"00IN", kKazemoriInfo, "*.jpg", "JPEG file(*.jpg)"}, true, Layout::Plain},
    {"Tessikm", {"00IN", kKazemoriInfo, "*.jpg", "JPEG file(*.jpg)"}, true, Layout::Mirrored},
};

// Whether IsSupported may say yes to a file of this name. The variants that split every picture
// (no pair test) take only names ending in the extension they claim ("*.jpgm", "*.jpgc"), in any
// letter case: a host that asks its plug-ins in order and takes the first that says yes would
// otherwise hand them every JPEG, and split ordinary photographs. Hosts that choose by extension
// only ever offer them such names. The pair-testing variants take any name the outside plug-in
// takes (an ordinary photograph comes back from them unsplit). Bytes of an ANSI name or UTF-16
// units of a wide one: the extension's "." is never the second byte of a double-byte character.
template <class Char> constexpr bool acceptsName(const Variant& variant, std::basic_string_view<Char> name) {
    if (variant.pairTest)
        return true;
    std::string_view claimed = variant.info[2].substr(1); // "*.jpgm" -> ".jpgm"
    if (name.size() < claimed.size())
        return false;
    name = name.substr(name.size() - claimed.size());
    for (std::size_t i = 0; i < claimed.size(); ++i) {
        auto c = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Char>>(name[i]));
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        if (c != static_cast<std::uint32_t>(claimed[i]))
            return false;
    }
    return true;
}

// The outside plug-in's file name, looked for in the wrapper's own folder only.
#if defined(_WIN32) && !defined(_WIN64)
inline constexpr const char* kJpegPluginName = "ifjpeg.spi";
#elif defined(_WIN32)
inline constexpr const char* kJpegPluginName = "ifjpeg.sph";
#else
inline constexpr const char* kJpegPluginName = "ifjpeg.so";
#endif

// Key colour written where the mask is transparent.
inline constexpr std::uint8_t kKeyBlue = 0, kKeyGreen = 255, kKeyRed = 0;

enum class MaskClass { Opaque, Edge, Transparent };

constexpr MaskClass classifyMask(std::uint8_t m) {
    return m <= 48 ? MaskClass::Opaque : m <= 149 ? MaskClass::Edge : MaskClass::Transparent;
}

// The measures of a decoded bitmap that passed the checks above.
struct Geometry {
    std::size_t width = 0;     // W
    std::size_t height = 0;    // H
    std::size_t sourceRow = 0; // Rs = biSizeImage / H, at least 3W
    std::size_t halfWidth = 0; // w = W / 2
    std::size_t resultRow = 0; // Rd = 3w rounded up to a multiple of 4
    std::size_t resultSize() const { return resultRow * height; }
};

// The geometry of a bitmap whose header and bits block sizes are given; nothing when it cannot be
// split safely (see the file comment).
std::optional<Geometry> splittableGeometry(std::span<const std::uint8_t> header, std::size_t bitsSize);

// Which code classifies and writes the pixels: the same result either way. Best takes SSE2 when
// the processor has it (always on 64-bit x86; checked at run time, as a 32-bit build must run on
// any x86 processor); Sse2 falls back to Scalar on a processor without it.
enum class SplitPath { Best, Scalar, Sse2 };

// True when this processor runs the SSE2 path.
bool hasSse2();

// One pass over the rows: the keyed picture half of `source` into `result` (resultSize() bytes).
// The edge flag starts clear and carries over from one row to the next.
void splitRows(const Geometry& g, Layout layout, std::span<const std::uint8_t> source, std::span<std::uint8_t> result,
               SplitPath path = SplitPath::Best);

// The pair test, step by step; the first step that fails is reported.
enum class PairCheck {
    Pair,
    OddWidth,            // W is odd
    TopLeftNotWhite,     // the top-left pixel has a byte of 250 or less
    MiddleRowNoMask,     // the middle row's mask half is not grey, or misses the picture's white
    QuarterColumnNoMask, // the same along the column W / 4
    GreyPicture,         // the picture half holds no coloured pixel
};
PairCheck checkPicturePair(const Geometry& g, std::span<const std::uint8_t> bits);

// ---- the same on the outside plug-in's local-memory handles ----

// Whether a decoded bitmap is a side-by-side pair; both blocks are locked for the test only.
bool IsPicturePair(spi::Handle info, spi::Handle bits);

// Replaces the bits block by the keyed picture half (one allocation) and rewrites biWidth and
// biSizeImage. A bitmap that cannot be split safely is left as it is and gives Success; a result
// block that cannot be had gives NoMemory with both handles untouched.
spi::Result SplitPicture(spi::Handle info, spi::Handle& bits, Layout layout);

// What GetPicture does with a picture the outside plug-in decoded into the caller's handles: the
// pair test where the variant has it, then the split. On failure both handles are freed and set
// to null, so the host is handed nothing.
spi::Result finishPicture(const Variant& variant, spi::Handle& info, spi::Handle& bits);

// The width GetPictureInfo reports for a decoded picture of `width` pixels: halved (rounded toward
// zero) by the pair-testing variants when the picture is a pair, otherwise unchanged.
std::int32_t reportedWidth(const Variant& variant, std::int32_t width, spi::Handle info, spi::Handle bits);

} // namespace jpegwrap
