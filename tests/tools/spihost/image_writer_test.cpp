// spihost's BMP and PNG writers on bitmaps as plug-ins hand them over: what they refuse, the
// colour masks of BI_BITFIELDS kept in the BMP file, and colour tables looked up for the PNG file.
#include "image_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

void put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    put16(v, static_cast<std::uint16_t>(x));
    put16(v, static_cast<std::uint16_t>(x >> 16));
}

std::vector<std::uint8_t> header(std::int32_t width, std::int32_t height, std::uint16_t bitCount,
                                 std::uint32_t compression = 0, std::uint32_t used = 0, std::uint32_t size = 40) {
    std::vector<std::uint8_t> h;
    put32(h, size);
    put32(h, static_cast<std::uint32_t>(width));
    put32(h, static_cast<std::uint32_t>(height));
    put16(h, 1);
    put16(h, bitCount);
    put32(h, compression);
    put32(h, 0);
    put32(h, 0);
    put32(h, 0);
    put32(h, used);
    put32(h, 0);
    return h;
}

std::vector<std::uint8_t> plus(std::vector<std::uint8_t> v, std::size_t extra) {
    v.resize(v.size() + extra, 0);
    return v;
}

struct Refused {
    const char* name;
    std::vector<std::uint8_t> info;
    std::size_t bitsSize;
};

class RefusedBitmap : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedBitmap, GivesNoFileAndAReason) {
    const Refused& c = GetParam();
    std::vector<std::uint8_t> bits(c.bitsSize, 0x11);
    spihost::BitmapView view{c.info, bits};
    std::string error;
    EXPECT_TRUE(spihost::makeBmpFile(view, error).empty());
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_TRUE(spihost::makePngFile(view, error).empty());
    EXPECT_FALSE(error.empty());
}

std::vector<Refused> refusedCases() {
    std::vector<std::uint8_t> short39 = header(2, 2, 24);
    short39.pop_back();
    return {
        {"infoShorterThanAHeader", short39, 16},
        {"coreHeader", header(2, 2, 24, 0, 0, 12), 16},
        {"headerSizeBeyondTheBlock", header(2, 2, 24, 0, 0, 44), 16},
        {"depth16", header(2, 2, 16), 16},
        {"width0", header(0, 2, 24), 16},
        {"height0", header(2, 0, 24), 16},
        {"bitsOneByteShort", header(2, 2, 24), 15},
        {"paletteOneEntryShort", plus(header(2, 2, 8), 4 * 255), 8},
        {"usedEntriesBeyondTheBlock", plus(header(2, 2, 8, 0, 5), 16), 8},
        // 4 x biClrUsed is 4 modulo 2^32: a 32-bit size would take the table as one entry long.
        {"usedEntriesWrappingA32BitSize", plus(header(2, 2, 8, 0, 0x40000001), 16), 8},
        {"bitfieldsWithoutMasks", plus(header(2, 2, 32, 3), 8), 16},
    };
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBitmap, ::testing::ValuesIn(refusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::uint32_t le32(const std::vector<std::uint8_t>& v, std::size_t at) {
    return std::uint32_t(v[at]) | std::uint32_t(v[at + 1]) << 8 | std::uint32_t(v[at + 2]) << 16 |
           std::uint32_t(v[at + 3]) << 24;
}

TEST(BmpFile, KeepsTheColourMasksOfBitfields) {
    std::vector<std::uint8_t> info = header(1, 1, 32, 3);
    for (std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu})
        put32(info, mask);
    std::vector<std::uint8_t> bits = {1, 2, 3, 4};
    std::string error;
    std::vector<std::uint8_t> file = spihost::makeBmpFile({info, bits}, error);
    ASSERT_EQ(file.size(), 14u + 52 + 4) << error;
    EXPECT_EQ(le32(file, 2), file.size());
    EXPECT_EQ(le32(file, 10), 14u + 52) << "the rows start after the masks";
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 14, file.begin() + 66), info);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 66, file.end()), bits);
}

// The samples of a small PNG file written with one stored deflate block: after the signature,
// IHDR (25 bytes), IDAT's length and type, the zlib header and the block header.
std::vector<std::uint8_t> pngSamples(const std::vector<std::uint8_t>& file, std::size_t count) {
    const std::size_t at = 8 + 25 + 8 + 2 + 5;
    if (file.size() < at + count)
        return {};
    return std::vector<std::uint8_t>(file.begin() + at, file.begin() + at + count);
}

TEST(PngFile, LooksColoursUpInTheTableAndPutsTheTopRowFirst) {
    // 2 x 2, 8 bits, three table entries (blue, green, red, reserved).
    for (bool topDown : {false, true}) {
        std::vector<std::uint8_t> info = header(2, topDown ? -2 : 2, 8, 0, 3);
        for (std::uint8_t entry : {10, 20, 30})
            info.insert(info.end(),
                        {entry, static_cast<std::uint8_t>(entry + 1), static_cast<std::uint8_t>(entry + 2), 0});
        // Stored rows of 4 bytes; index 7 lies outside the table and reads as entry 0.
        std::vector<std::uint8_t> first = {1, 2, 0, 0}, second = {0, 7, 0, 0};
        std::vector<std::uint8_t> bits = first;
        bits.insert(bits.end(), second.begin(), second.end());
        std::string error;
        std::vector<std::uint8_t> file = spihost::makePngFile({info, bits}, error);
        ASSERT_FALSE(file.empty()) << error;
        // Top row: the second stored row of a bottom-up bitmap, the first of a top-down one.
        std::vector<std::uint8_t> top = {0, 22, 21, 20, 32, 31, 30}, bottom = {0, 12, 11, 10, 12, 11, 10};
        std::vector<std::uint8_t> want = topDown ? top : bottom;
        std::vector<std::uint8_t> rest = topDown ? bottom : top;
        want.insert(want.end(), rest.begin(), rest.end());
        EXPECT_EQ(pngSamples(file, want.size()), want) << (topDown ? "top-down" : "bottom-up");
    }
}

} // namespace
