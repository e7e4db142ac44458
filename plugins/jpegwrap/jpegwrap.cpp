// Splitting and pair testing of decoded side-by-side pictures (see jpegwrap.h).
#include "jpegwrap.h"

#include "host/binary_format.h"
#include "host/platform/platform.h"
#include "host/plugin_support.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace jpegwrap {

namespace pf = spi::platform;

namespace {

std::int32_t readInt32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(spi::readLe32(p));
}

// Largest minus smallest byte of a pixel: how far it is from grey.
int spread(const std::uint8_t* p) {
    auto [lo, hi] = std::minmax({p[0], p[1], p[2]});
    return hi - lo;
}

bool anyAbove250(const std::uint8_t* p) {
    return p[0] > 250 || p[1] > 250 || p[2] > 250;
}

// One mask line of the pair test: every mask pixel grey within 4, and at most two white mask
// pixels (blue above 250) whose picture pixel is not white somewhere.
class MaskLine {
public:
    // False as soon as a mask pixel is not grey.
    bool add(const std::uint8_t* picture, const std::uint8_t* mask) {
        if (spread(mask) > 4)
            return false;
        if (mask[0] > 250) {
            ++m_white;
            if (anyAbove250(picture))
                ++m_matched;
        }
        return true;
    }
    bool passes() const { return m_white - m_matched <= 2; }

private:
    std::size_t m_white = 0;   // nB
    std::size_t m_matched = 0; // nA
};

// The class of a mask value as two bits computed by carry-out, so that the pass has no
// data-dependent branches (mask values near edges are noisy) and the edge flag's chain is two logic
// operations a pixel.
constexpr unsigned transparentBit(unsigned m) {
    return (m + (256 - 150)) >> 8; // m >= 150
}
constexpr unsigned edgeBit(unsigned m) {
    return ((m + (256 - 49)) >> 8) ^ transparentBit(m); // 49 <= m < 150
}
constexpr bool bitsMatchClasses() {
    for (unsigned m = 0; m < 256; ++m) {
        MaskClass c = classifyMask(static_cast<std::uint8_t>(m));
        if (transparentBit(m) != (c == MaskClass::Transparent) || edgeBit(m) != (c == MaskClass::Edge))
            return false;
    }
    return true;
}
static_assert(bitsMatchClasses());

// ---- the split ----
//
// A row is classified a group of 64 pixels (32 in a 32-bit build) at a time into two bit masks, `transparent` and
// `edge`, and the edge flag is then resolved for the whole group at once by one addition: the flag before a pixel is
// set when an edge pixel came after the last transparent one (or, with none since the row's start of this group, when
// it was set coming in). Adding `edge` to `~transparent` carries a bit from each edge pixel through every pixel that is
// not transparent and stops it at the next transparent one, so the carries into each bit are exactly the flag. The
// result pixels are then chosen by the key bits, eight at a time through a table of select masks, without a branch on
// the mask values. The SSE2 pass (below) runs the same chain on the comparison bits of the mask bytes themselves.

// A group is as many pixels as a machine word has bits, so that a 32-bit build never does 64-bit
// arithmetic.
using Word = std::conditional_t<sizeof(void*) >= 8, std::uint64_t, std::uint32_t>;
constexpr std::size_t kGroup = sizeof(Word) * 8;

struct Classes {
    Word transparent = 0;
    Word edge = 0;
};

// Up to kGroup pixels' classes from their mask pixels (blue byte every 3 bytes).
Classes classifyScalar(const std::uint8_t* mask, std::size_t n) {
    Classes c;
    for (std::size_t x = 0; x < n; ++x) {
        const unsigned m = mask[3 * x];
        c.transparent |= Word(transparentBit(m)) << x;
        c.edge |= Word(edgeBit(m)) << x;
    }
    return c;
}

// The key bits of n <= kGroup pixels; `edge` is the flag coming in and becomes the flag after them.
Word keyBits(const Classes& c, unsigned& edge, std::size_t n) {
    const Word open = ~c.transparent;
    const Word flags = (open + c.edge + edge) ^ open ^ c.edge; // the flag before each pixel
    const std::size_t last = n - 1;
    edge = static_cast<unsigned>(((flags >> last) | (c.edge >> last)) & ~(c.transparent >> last) & 1);
    return c.transparent | (c.edge & ~flags);
}

// For each pattern of eight key bits, the 24-byte mask that selects the key colour's bytes.
struct SelectMasks {
    std::uint8_t bytes[256][24];
};
constexpr SelectMasks makeSelectMasks() {
    SelectMasks s{};
    for (int bits = 0; bits < 256; ++bits)
        for (int j = 0; j < 24; ++j)
            s.bytes[bits][j] = (bits >> (j / 3)) & 1 ? 0xFF : 0;
    return s;
}
constexpr SelectMasks kSelectMasks = makeSelectMasks();

// The key colour eight times over.
constexpr std::array<std::uint8_t, 48> kKeyPattern = [] {
    std::array<std::uint8_t, 48> p{};
    for (std::size_t i = 0; i < 48; i += 3)
        p[i] = kKeyBlue, p[i + 1] = kKeyGreen, p[i + 2] = kKeyRed;
    return p;
}();

// One result pixel: the picture's, or the key colour where `key` is 1.
void putPixel(std::uint8_t* out, const std::uint8_t* picture, unsigned key) {
    const auto keep = static_cast<std::uint8_t>(key - 1); // 0xFF keeps the picture pixel
    out[0] = static_cast<std::uint8_t>((picture[0] & keep) | (kKeyBlue & ~keep));
    out[1] = static_cast<std::uint8_t>((picture[1] & keep) | (kKeyGreen & ~keep));
    out[2] = static_cast<std::uint8_t>((picture[2] & keep) | (kKeyRed & ~keep));
}

// Eight result pixels (24 bytes) at `out` from eight picture pixels and their key bits. Written
// in 32-bit pieces, which a 32-bit build has registers for.
inline void putEight(std::uint8_t* out, const std::uint8_t* picture, unsigned key8) {
    const std::uint8_t* sel = kSelectMasks.bytes[key8];
    for (int k = 0; k < 24; k += 4) {
        std::uint32_t p, m, g;
        std::memcpy(&p, picture + k, 4);
        std::memcpy(&m, sel + k, 4);
        std::memcpy(&g, kKeyPattern.data() + k, 4);
        const std::uint32_t v = (p & ~m) | (g & m);
        std::memcpy(out + k, &v, 4);
    }
}

// n pixels of the plain layout, eight at a time, from x = 0 of `picture` to `out`.
void putPlainScalar(std::uint8_t* out, const std::uint8_t* picture, Word key, std::size_t n) {
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8, key >>= 4, key >>= 4)
        putEight(out + 3 * x, picture + 3 * x, static_cast<unsigned>(key & 0xFF));
    for (; x < n; ++x, key >>= 1)
        putPixel(out + 3 * x, picture + 3 * x, static_cast<unsigned>(key & 1));
}

// n pixels of the mirrored layout: pixel x goes to `last` - 3x. Eight at a time through a
// buffer, then moved to their places in reverse order.
void putMirrored(std::uint8_t* last, const std::uint8_t* picture, Word key, std::size_t n) {
    std::size_t x = 0;
    for (; x + 8 <= n; x += 8, key >>= 4, key >>= 4) {
        std::uint8_t eight[24];
        putEight(eight, picture + 3 * x, static_cast<unsigned>(key & 0xFF));
        for (int j = 0; j < 8; ++j)
            std::memcpy(last - 3 * (x + j), eight + 3 * j, 3);
    }
    for (; x < n; ++x, key >>= 1)
        putPixel(last - 3 * x, picture + 3 * x, static_cast<unsigned>(key & 1));
}

// The mirrored layout without SSE2: pixel by pixel, class and flag in registers, which the
// reversed stores leave no faster way for. Kept out of line, so that a 32-bit build gives the loop
// all its registers whatever surrounds the call.
__attribute__((noinline)) void splitRowMirroredScalar(const std::uint8_t* picture, const std::uint8_t* mask,
                                                      std::uint8_t* last, std::size_t w, unsigned& flag) {
    unsigned edge = flag; // in a register: the byte stores could otherwise alias it
    for (std::size_t x = 0; x < w; ++x, picture += 3, mask += 3, last -= 3) {
        const unsigned transparent = transparentBit(mask[0]);
        const unsigned edgeClass = edgeBit(mask[0]);
        const unsigned key = transparent | (edgeClass & (edge ^ 1));
        edge = (edge | edgeClass) & (transparent ^ 1);
        putPixel(last, picture, key);
    }
    flag = edge;
}

#if defined(__i386__) || defined(__x86_64__)
#define JPEGWRAP_SSE2 1
#ifdef __x86_64__
#define JPEGWRAP_CHAIN48 1 // one 48-bit sum a block where registers are 64 bits wide
#endif

// The SSE2 pass takes sixteen pixels (48 bytes, three vectors) at a time and never gathers the blue
// bytes: a comparison mask of a vector's bytes keeps one bit a byte, so a pixel's class sits at its
// blue byte's bit and the green and red bits in between are zero. The edge flag's carry runs
// through those bits (neither transparent nor edge: they pass it on), and the key bit, copied onto
// the pixel's other two bytes, is then one bit for each byte of the result, which a broadcast and a
// compare turn back into a select mask. A 64-bit build runs the chain over a block's 48 bits in one
// sum; a 32-bit build runs it a vector (16 bits) at a time, with room for the carry out, as 64-bit
// sums in register pairs are slower there. The mirrored layout reverses the 48 result bytes, having
// swapped each pixel's first and last byte in the picture beforehand.

#ifndef JPEGWRAP_CHAIN48 // the 32-bit pass, a vector at a time
// The byte select mask of sixteen key bits: byte j is 0xFF where bit j is set.
__attribute__((target("sse2"))) inline __m128i expandBits(std::uint32_t bits) {
    const __m128i bit = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(bits));
    v = _mm_unpacklo_epi8(v, v);    // b0 b0 b1 b1 ...
    v = _mm_unpacklo_epi16(v, v);   // b0 x4, b1 x4, ...
    v = _mm_shuffle_epi32(v, 0x50); // b0 x8, b1 x8
    return _mm_cmpeq_epi8(_mm_and_si128(v, bit), bit);
}

// The blue bytes' bits in each of the three vectors of sixteen pixels.
constexpr std::uint32_t kBlueBits[3] = {0x9249, 0x4924, 0x2492};

// The select mask of one vector of a 16-pixel block from its sixteen mask bytes. `blue` marks the
// blue bytes among them; `carry` is the edge flag coming in and going out; `spill` carries the key
// bits of a pixel that runs on into the next vector.
__attribute__((target("sse2"))) inline __m128i keyMask(const std::uint8_t* maskBytes, std::uint32_t blue,
                                                       std::uint32_t& carry, std::uint32_t& spill) {
    // Unsigned comparisons as signed ones on values with the top bit flipped.
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i above149 = _mm_set1_epi8(static_cast<char>(149 ^ 0x80));
    const __m128i above48 = _mm_set1_epi8(static_cast<char>(48 ^ 0x80));
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(maskBytes)), flip);
    const auto atLeast150 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, above149)));
    const auto atLeast49 = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(v, above48)));
    const std::uint32_t transparent = atLeast150 & blue;
    const std::uint32_t edge = (atLeast49 ^ atLeast150) & blue;
    // Transparent bits stop the carry, edge bits start it, every other bit passes it on: the carry
    // into each bit is the flag before it. At an edge bit the sum bit is that carry itself.
    const std::uint32_t open = transparent ^ 0xFFFF;
    const std::uint32_t sum = open + edge + carry;
    carry = sum >> 16;
    const std::uint32_t key = transparent | (edge & ~sum);
    const std::uint32_t bytes = key | key << 1 | key << 2 | spill;
    spill = bytes >> 16;
    return expandBits(bytes);
}
#endif

// The three select masks of a 16-pixel block from its 48 mask bytes, the whole block's carry chain
// in one 48-bit sum; `carry` is the edge flag coming in and going out.
__attribute__((target("sse2"))) inline void keyMasks48(const std::uint8_t* maskBytes, std::uint32_t& carry, __m128i& m0,
                                                       __m128i& m1, __m128i& m2) {
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i above149 = _mm_set1_epi8(static_cast<char>(149 ^ 0x80));
    const __m128i above48 = _mm_set1_epi8(static_cast<char>(48 ^ 0x80));
    std::uint64_t atLeast150 = 0, atLeast49 = 0;
    for (int k = 0; k < 3; ++k) {
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(maskBytes + 16 * k)), flip);
        atLeast150 |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, above149)))) << (16 * k);
        atLeast49 |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpgt_epi8(v, above48)))) << (16 * k);
    }
    constexpr std::uint64_t blue = 0x249249249249, all = 0xFFFFFFFFFFFF;
    const std::uint64_t transparent = atLeast150 & blue;
    const std::uint64_t edge = (atLeast49 ^ atLeast150) & blue;
    const std::uint64_t open = transparent ^ all;
    const std::uint64_t sum = open + edge + carry;
    carry = static_cast<std::uint32_t>(sum >> 48);
    const std::uint64_t key = transparent | (edge & ~sum);
    const std::uint64_t bytes = key | key << 1 | key << 2;
    const __m128i bit = _mm_set_epi8(-128, 64, 32, 16, 8, 4, 2, 1, -128, 64, 32, 16, 8, 4, 2, 1);
#ifdef __x86_64__
    __m128i v = _mm_cvtsi64_si128(static_cast<long long>(bytes));
#else
    __m128i v = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(bytes)),
                                   _mm_cvtsi32_si128(static_cast<int>(bytes >> 32)));
#endif
    v = _mm_unpacklo_epi8(v, v);
    const __m128i lo = _mm_unpacklo_epi16(v, v), hi = _mm_unpackhi_epi16(v, v);
    m0 = _mm_cmpeq_epi8(_mm_and_si128(_mm_shuffle_epi32(lo, 0x50), bit), bit);
    m1 = _mm_cmpeq_epi8(_mm_and_si128(_mm_shuffle_epi32(lo, 0xFA), bit), bit);
    m2 = _mm_cmpeq_epi8(_mm_and_si128(_mm_shuffle_epi32(hi, 0x50), bit), bit);
}

// The result bytes: the picture's, or the key colour's where the mask is set.
__attribute__((target("sse2"))) inline __m128i blend(__m128i p, __m128i mask, const std::uint8_t* key) {
    const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
    return _mm_or_si128(_mm_andnot_si128(mask, p), _mm_and_si128(mask, k));
}

// The sixteen bytes in reverse order.
__attribute__((target("sse2"))) inline __m128i reverseBytes(__m128i v) {
    v = _mm_shuffle_epi32(v, 0x1B);
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

// The byte masks of the first, second and third byte of each pixel in the three vectors.
constexpr std::array<std::uint8_t, 48> bytesAt(std::size_t which) {
    std::array<std::uint8_t, 48> m{};
    for (std::size_t i = 0; i < 48; ++i)
        m[i] = i % 3 == which ? 0xFF : 0;
    return m;
}
constexpr std::array<std::uint8_t, 48> kFirstBytes = bytesAt(0), kMiddleBytes = bytesAt(1), kLastBytes = bytesAt(2);

__attribute__((target("sse2"))) inline __m128i load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Vector k of a 16-pixel block: the first byte of each pixel from `on`, the middle byte from
// `same`, the last byte from `back`.
__attribute__((target("sse2"))) inline __m128i pickBytes(__m128i on, __m128i same, __m128i back, std::size_t k) {
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(on, load16(kFirstBytes.data() + 16 * k)),
                                     _mm_and_si128(same, load16(kMiddleBytes.data() + 16 * k))),
                        _mm_and_si128(back, load16(kLastBytes.data() + 16 * k)));
}

// One row with SSE2: sixteen pixels at a time, the rest through the scalar code. `out` is the row's
// first result byte; `edge` is the flag coming in and going out.
template <Layout L>
__attribute__((target("sse2"))) void splitRowSse2(const std::uint8_t* picture, const std::uint8_t* mask,
                                                  std::uint8_t* out, std::size_t w, unsigned& edge) {
    std::uint32_t carry = edge;
    std::size_t x = 0;
    for (; x + 16 <= w; x += 16) {
        const std::uint8_t* m = mask + 3 * x;
        const std::uint8_t* p = picture + 3 * x;
        // The picture bytes; for the mirrored layout with the first and last byte of each pixel
        // swapped (each from its neighbour two places on or back), so that reversing the 48 result
        // bytes puts the pixels in reverse order with their bytes in the right one. The key colour
        // is the same either way round.
        __m128i pa, pb, pc;
        if constexpr (L == Layout::Mirrored) {
            const __m128i p0 = load16(p), p2 = load16(p + 32);
            pa = pickBytes(load16(p + 2), p0, _mm_slli_si128(p0, 2), 0);
            pb = pickBytes(load16(p + 18), load16(p + 16), load16(p + 14), 1);
            pc = pickBytes(_mm_srli_si128(p2, 2), p2, load16(p + 30), 2);
        } else {
            pa = load16(p), pb = load16(p + 16), pc = load16(p + 32);
        }
#ifdef JPEGWRAP_CHAIN48
        __m128i ma, mb, mc;
        keyMasks48(m, carry, ma, mb, mc);
        const __m128i a = blend(pa, ma, kKeyPattern.data());
        const __m128i b = blend(pb, mb, kKeyPattern.data() + 16);
        const __m128i c = blend(pc, mc, kKeyPattern.data() + 32);
#else
        std::uint32_t spill = 0;
        const __m128i a = blend(pa, keyMask(m, kBlueBits[0], carry, spill), kKeyPattern.data());
        const __m128i b = blend(pb, keyMask(m + 16, kBlueBits[1], carry, spill), kKeyPattern.data() + 16);
        const __m128i c = blend(pc, keyMask(m + 32, kBlueBits[2], carry, spill), kKeyPattern.data() + 32);
#endif
        auto* o = reinterpret_cast<__m128i*>(out + 3 * x);
        if constexpr (L == Layout::Mirrored) {
            o = reinterpret_cast<__m128i*>(out + 3 * (w - 16 - x));
            _mm_storeu_si128(o, reverseBytes(c));
            _mm_storeu_si128(o + 1, reverseBytes(b));
            _mm_storeu_si128(o + 2, reverseBytes(a));
        } else {
            _mm_storeu_si128(o, a);
            _mm_storeu_si128(o + 1, b);
            _mm_storeu_si128(o + 2, c);
        }
    }
    edge = carry;
    if (x == w)
        return;
    const std::size_t n = w - x;
    const Word key = keyBits(classifyScalar(mask + 3 * x, n), edge, n);
    if constexpr (L == Layout::Mirrored)
        putMirrored(out + 3 * (w - 1 - x), picture + 3 * x, key, n);
    else
        putPlainScalar(out + 3 * x, picture + 3 * x, key, n);
}
#endif

template <bool Sse2>
void splitRowsWith(const Geometry& g, Layout layout, std::span<const std::uint8_t> source,
                   std::span<std::uint8_t> result) {
    const std::size_t w = g.halfWidth;
    const std::size_t pictureBytes = 3 * w;
    unsigned edge = 0; // cleared once, here: it carries over from row to row
    for (std::size_t y = 0; y < g.height; ++y) {
        const std::uint8_t* picture = source.data() + y * g.sourceRow;
        const std::uint8_t* mask = picture + pictureBytes;
        std::uint8_t* row = result.data() + y * g.resultRow;
#ifdef JPEGWRAP_SSE2
        if constexpr (Sse2) {
            if (layout == Layout::Mirrored)
                splitRowSse2<Layout::Mirrored>(picture, mask, row, w, edge);
            else
                splitRowSse2<Layout::Plain>(picture, mask, row, w, edge);
            std::memset(row + pictureBytes, 0, g.resultRow - pictureBytes);
            continue;
        }
#endif
        if (layout == Layout::Mirrored) {
            splitRowMirroredScalar(picture, mask, row + pictureBytes - 3, w, edge);
            std::memset(row + pictureBytes, 0, g.resultRow - pictureBytes);
            continue;
        }
        for (std::size_t x = 0; x < w; x += kGroup) {
            const std::size_t n = std::min(kGroup, w - x);
            const Word key = keyBits(classifyScalar(mask + 3 * x, n), edge, n);
            putPlainScalar(row + 3 * x, picture + 3 * x, key, n);
        }
        std::memset(row + pictureBytes, 0, g.resultRow - pictureBytes);
    }
}

} // namespace

std::optional<Geometry> splittableGeometry(std::span<const std::uint8_t> header, std::size_t bitsSize) {
    if (header.size() < spi::kBitmapInfoHeaderSize)
        return std::nullopt;
    const std::uint8_t* h = header.data();
    std::uint32_t headerSize = spi::readLe32(h);
    std::int32_t width = readInt32(h + 4);
    std::int32_t height = readInt32(h + 8);
    std::uint16_t bitCount = spi::readLe16(h + 14);
    std::uint32_t sizeImage = spi::readLe32(h + 20);
    // Smaller headers (the 12-byte core header) place the fields elsewhere.
    if (headerSize < spi::kBitmapInfoHeaderSize || headerSize > header.size())
        return std::nullopt;
    // Negative heights are top-down bitmaps, whose rows the storage-order rules do not describe.
    if (bitCount != 24 || width < 2 || height < 1)
        return std::nullopt;
    Geometry g;
    g.width = static_cast<std::size_t>(width);
    g.height = static_cast<std::size_t>(height);
    // 3W x H fits in 64 bits: both factors are below 2^33.
    std::uint64_t needed = 3 * std::uint64_t(g.width) * g.height;
    if (sizeImage < needed || sizeImage > bitsSize)
        return std::nullopt;
    g.sourceRow = sizeImage / g.height;
    g.halfWidth = g.width / 2;
    g.resultRow = (3 * g.halfWidth + 3) / 4 * 4;
    // The result is at most about half the source, which fits in 32 bits; checked all the same,
    // as biSizeImage must hold it.
    std::uint64_t resultBytes = std::uint64_t(g.resultRow) * g.height;
    if (resultBytes > std::numeric_limits<std::uint32_t>::max() || resultBytes > SIZE_MAX)
        return std::nullopt;
    return g;
}

bool hasSse2() {
#ifdef JPEGWRAP_SSE2
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

void splitRows(const Geometry& g, Layout layout, std::span<const std::uint8_t> source, std::span<std::uint8_t> result,
               SplitPath path) {
    if (path == SplitPath::Best)
        path = hasSse2() ? SplitPath::Sse2 : SplitPath::Scalar;
#ifdef JPEGWRAP_SSE2
    if (path == SplitPath::Sse2 && hasSse2())
        return splitRowsWith<true>(g, layout, source, result);
#endif
    splitRowsWith<false>(g, layout, source, result);
}

PairCheck checkPicturePair(const Geometry& g, std::span<const std::uint8_t> bits) {
    const std::size_t w = g.halfWidth;
    auto pixel = [&](std::size_t y, std::size_t x) { return bits.data() + y * g.sourceRow + 3 * x; };

    if (g.width % 2 != 0)
        return PairCheck::OddWidth;
    // The last row in storage is the top of the picture.
    const std::uint8_t* topLeft = pixel(g.height - 1, 0);
    if (topLeft[0] <= 250 || topLeft[1] <= 250 || topLeft[2] <= 250)
        return PairCheck::TopLeftNotWhite;

    MaskLine lineA;
    const std::size_t middle = g.height / 2;
    for (std::size_t x = 1; x < w; ++x)
        if (!lineA.add(pixel(middle, x), pixel(middle, w + x)))
            return PairCheck::MiddleRowNoMask;
    if (!lineA.passes())
        return PairCheck::MiddleRowNoMask;

    MaskLine lineB;
    const std::size_t quarter = g.width / 4;
    for (std::size_t y = 0; y < g.height; ++y)
        if (!lineB.add(pixel(y, quarter), pixel(y, w + quarter)))
            return PairCheck::QuarterColumnNoMask;
    if (!lineB.passes())
        return PairCheck::QuarterColumnNoMask;

    for (std::size_t y = 0; y < g.height; ++y)
        for (std::size_t x = 0; x < w; ++x)
            if (spread(pixel(y, x)) > 8)
                return PairCheck::Pair;
    return PairCheck::GreyPicture;
}

bool IsPicturePair(spi::Handle info, spi::Handle bits) {
    if (!info || !bits)
        return false;
    pf::LocalLockGuard infoLock(info);
    pf::LocalLockGuard bitsLock(bits);
    if (!infoLock || !bitsLock)
        return false;
    std::size_t bitsSize = pf::localSize(bits);
    std::optional<Geometry> g = splittableGeometry({infoLock.as<const std::uint8_t>(), pf::localSize(info)}, bitsSize);
    if (!g)
        return false;
    return checkPicturePair(*g, {bitsLock.as<const std::uint8_t>(), bitsSize}) == PairCheck::Pair;
}

spi::Result SplitPicture(spi::Handle info, spi::Handle& bits, Layout layout) {
    if (!info || !bits)
        return spi::Result::Success;
    pf::LocalBlock result;
    {
        pf::LocalLockGuard infoLock(info);
        pf::LocalLockGuard bitsLock(bits);
        if (!infoLock || !bitsLock)
            return spi::Result::Success;
        std::size_t bitsSize = pf::localSize(bits);
        auto* header = infoLock.as<std::uint8_t>();
        std::optional<Geometry> g = splittableGeometry({header, pf::localSize(info)}, bitsSize);
        if (!g)
            return spi::Result::Success;

        result = pf::LocalBlock::allocate(pf::kLocalMoveable, g->resultSize());
        if (!result)
            return spi::Result::NoMemory;
        pf::LocalLockGuard resultLock(result.get());
        if (!resultLock)
            return spi::Result::NoMemory;
        splitRows(*g, layout, {bitsLock.as<const std::uint8_t>(), bitsSize},
                  {resultLock.as<std::uint8_t>(), g->resultSize()});
        // Only now that nothing can fail: the other header fields stay as they were.
        spi::writeLe32(header + 4, static_cast<std::uint32_t>(g->halfWidth));
        spi::writeLe32(header + 20, static_cast<std::uint32_t>(g->resultSize()));
    }
    pf::localFree(bits);
    bits = result.release();
    return spi::Result::Success;
}

spi::Result finishPicture(const Variant& variant, spi::Handle& info, spi::Handle& bits) {
    if (variant.pairTest && !IsPicturePair(info, bits))
        return spi::Result::Success;
    spi::Result r = SplitPicture(info, bits, variant.layout);
    if (r != spi::Result::Success) {
        pf::localFree(info);
        pf::localFree(bits);
        info = nullptr;
        bits = nullptr;
    }
    return r;
}

std::int32_t reportedWidth(const Variant& variant, std::int32_t width, spi::Handle info, spi::Handle bits) {
    if (variant.pairTest && IsPicturePair(info, bits))
        return width / 2;
    return width;
}

} // namespace jpegwrap
