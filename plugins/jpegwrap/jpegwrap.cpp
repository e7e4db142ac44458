// Splitting and pair testing of decoded side-by-side pictures (see jpegwrap.h).
#include "jpegwrap.h"

#include "host/platform/platform.h"
#include "host/plugin_support.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace jpegwrap {

namespace pf = spi::platform;

namespace {

std::int32_t readInt32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(spi::readLe32(p));
}

void writeLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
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

} // namespace

std::optional<Geometry> splittableGeometry(std::span<const std::uint8_t> header, std::size_t bitsSize) {
    if (header.size() < kInfoHeaderSize)
        return std::nullopt;
    const std::uint8_t* h = header.data();
    std::uint32_t headerSize = spi::readLe32(h);
    std::int32_t width = readInt32(h + 4);
    std::int32_t height = readInt32(h + 8);
    std::uint16_t bitCount = spi::readLe16(h + 14);
    std::uint32_t sizeImage = spi::readLe32(h + 20);
    // Smaller headers (the 12-byte core header) place the fields elsewhere.
    if (headerSize < kInfoHeaderSize || headerSize > header.size())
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

void splitRows(const Geometry& g, Layout layout, std::span<const std::uint8_t> source, std::span<std::uint8_t> result) {
    const std::size_t w = g.halfWidth;
    const std::size_t pictureBytes = 3 * w;
    unsigned edge = 0; // cleared once, here: it carries over from row to row
    for (std::size_t y = 0; y < g.height; ++y) {
        const std::uint8_t* picture = source.data() + y * g.sourceRow;
        const std::uint8_t* mask = picture + pictureBytes;
        std::uint8_t* row = result.data() + y * g.resultRow;
        std::uint8_t* out = layout == Layout::Plain ? row : row + pictureBytes - 3;
        const std::ptrdiff_t step = layout == Layout::Plain ? 3 : -3;
        for (std::size_t x = 0; x < w; ++x, picture += 3, mask += 3, out += step) {
            const unsigned transparent = transparentBit(mask[0]);
            const unsigned edgeClass = edgeBit(mask[0]);
            const unsigned key = transparent | (edgeClass & (edge ^ 1));
            edge = (edge | edgeClass) & (transparent ^ 1);
            const auto keep = static_cast<std::uint8_t>(key - 1); // 0xFF keeps the picture pixel
            out[0] = static_cast<std::uint8_t>((picture[0] & keep) | (kKeyBlue & ~keep));
            out[1] = static_cast<std::uint8_t>((picture[1] & keep) | (kKeyGreen & ~keep));
            out[2] = static_cast<std::uint8_t>((picture[2] & keep) | (kKeyRed & ~keep));
        }
        std::memset(row + pictureBytes, 0, g.resultRow - pictureBytes);
    }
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
        writeLe32(header + 4, static_cast<std::uint32_t>(g->halfWidth));
        writeLe32(header + 20, static_cast<std::uint32_t>(g->resultSize()));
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
