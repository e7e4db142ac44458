// convert's pictures: plug-ins' bitmaps of every depth turned into rows top first, what is refused,
// the fourth byte of 32-bit bitmaps, BMP files, and a PDT10's full colours and mask against the
// decoder's own plain decode and mask rows.
#include "convert_picture.h"
#include "pdt10.h"
#include "pdt10_encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds hand-built bitmaps, a BMP file and encoded PDT10 blocks to the converter and compares the
// pixels it returns. The helpers write little-endian fields, and bitmapInfo joins them into a
// header with an optional colour table or masks behind it. A table of cases covers depths, row
// order and refusals; the separate tests cover the file's pixel offset and the PDT10 mask.
// Expected pixels are blue, green, red, with alpha as a fourth byte where there is one, and rows
// carry no padding.
void put16(Bytes& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void put32(Bytes& v, std::uint32_t x) {
    put16(v, static_cast<std::uint16_t>(x));
    put16(v, static_cast<std::uint16_t>(x >> 16));
}

// A negative height marks a bitmap whose top row is stored first. `tail` is what follows the 40
// header bytes: a colour table or the three colour masks.
Bytes bitmapInfo(std::int32_t width, std::int32_t height, std::uint16_t bitCount, std::uint32_t compression = 0,
                 const Bytes& tail = {}, std::uint32_t used = 0) {
    Bytes h;
    put32(h, 40);
    put32(h, static_cast<std::uint32_t>(width));
    put32(h, static_cast<std::uint32_t>(height));
    put16(h, 1);
    put16(h, bitCount);
    put32(h, compression);
    // Image size and the two resolutions, left at 0.
    for (int i = 0; i < 3; ++i)
        put32(h, 0);
    // The number of colour table entries; 0 stands for the full table of the depth, so 2 for 1 bit
    // and 256 for 8 bits.
    put32(h, used);
    put32(h, 0);
    h.insert(h.end(), tail.begin(), tail.end());
    return h;
}

struct BitmapCase {
    const char* what;
    Bytes info, bits;
    int channels; // 0: refused
    Bytes pixels; // top row first
};

class ConvertBitmap : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(ConvertBitmap, RowsTopFirst) {
    const BitmapCase& c = GetParam();
    spihost::Picture p;
    std::string error;
    bool ok = spihost::pictureFromBitmap(c.info, c.bits, p, error);
    // A case's channel count doubles as its verdict: 0 means the call must fail, anything else
    // that it must succeed.
    ASSERT_EQ(ok, c.channels != 0) << error;
    if (!ok) {
        // A refusal without a reason counts as a failure too.
        EXPECT_FALSE(error.empty());
        return;
    }
    EXPECT_EQ(p.channels, c.channels);
    EXPECT_EQ(p.pixels, c.pixels);
}

// Two colours: 0 black, 1 red (blue, green, red, 0).
const Bytes kTwoColours = {0, 0, 0, 0, 0, 0, 255, 0};

// Stored rows are padded to 4 bytes: two 24-bit pixels take 6 bytes plus 2, and the padding must
// not reach the result. In palette_1, 0xA0 starts with the bits 1 0 1, giving red, black, red. In
// rgb555, the bytes 1F 7C are 0x7C1F: red 31, green 0, blue 31, and 31 widens to 255. With 32 bits
// the fourth byte counts as alpha once some pixel has it non-zero; if it is 0 throughout, three
// channels come out. bits_cut_short has 8 of the 16 bytes it needs.
INSTANTIATE_TEST_SUITE_P(
    Depths, ConvertBitmap,
    ::testing::Values(
        // 2 x 2, bottom row stored first: the top row comes out first.
        BitmapCase{"bottom_up_24",
                   bitmapInfo(2, 2, 24),
                   {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
                   3,
                   {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}},
        BitmapCase{"top_down_24",
                   bitmapInfo(2, -2, 24),
                   {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0},
                   3,
                   {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        BitmapCase{
            "palette_1", bitmapInfo(3, 1, 1, 0, kTwoColours), {0xA0, 0, 0, 0}, 3, {0, 0, 255, 0, 0, 0, 0, 0, 255}},
        BitmapCase{"palette_8_index_past_the_table_is_black",
                   bitmapInfo(2, 1, 8, 0, kTwoColours, 2),
                   {1, 9, 0, 0},
                   3,
                   {0, 0, 255, 0, 0, 0}},
        BitmapCase{"rgb555", bitmapInfo(1, 1, 16), {0x1F, 0x7C, 0, 0}, 3, {255, 0, 255}},
        BitmapCase{"fourth_byte_0_is_opaque", bitmapInfo(1, 1, 32), {1, 2, 3, 0}, 3, {1, 2, 3}},
        BitmapCase{
            "fourth_byte_is_alpha", bitmapInfo(2, 1, 32), {1, 2, 3, 0, 4, 5, 6, 128}, 4, {1, 2, 3, 0, 4, 5, 6, 128}},
        BitmapCase{"bitfields_32",
                   bitmapInfo(1, 1, 32, 3, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}),
                   {1, 2, 3, 4},
                   3,
                   {1, 2, 3}},
        BitmapCase{"bits_cut_short", bitmapInfo(2, 2, 24), Bytes(8, 0), 0, {}},
        BitmapCase{"compressed", bitmapInfo(1, 1, 8, 1, kTwoColours), Bytes(4, 0), 0, {}},
        BitmapCase{"no_width", bitmapInfo(0, 1, 24), Bytes(4, 0), 0, {}},
        BitmapCase{"palette_missing", bitmapInfo(1, 1, 8), Bytes(4, 0), 0, {}},
        BitmapCase{"depth_2", bitmapInfo(1, 1, 2), Bytes(4, 0), 0, {}},
        BitmapCase{"header_too_short", Bytes(20, 0), Bytes(4, 0), 0, {}}),
    [](const auto& i) { return std::string(i.param.what); });

TEST(ConvertBmpFile, ReadsWhatThePixelOffsetSays) {
    Bytes file = {'B', 'M'};
    // The file's length, 58: a 14-byte file header, the 40-byte bitmap header and one padded row.
    put32(file, 14 + 40 + 4);
    put32(file, 0);
    // The pixel offset, 54, at byte 10 of the file.
    put32(file, 14 + 40);
    Bytes h = bitmapInfo(1, 1, 24);
    file.insert(file.end(), h.begin(), h.end());
    file.insert(file.end(), {9, 8, 7, 0});
    ASSERT_TRUE(spihost::looksLikeBmpFile(file));
    spihost::Picture p;
    std::string error;
    ASSERT_TRUE(spihost::pictureFromBmpFile(file, p, error)) << error;
    EXPECT_EQ(p.pixels, (Bytes{9, 8, 7}));
    // Changes the offset's low byte from 54 to 240, while the file has 58 bytes.
    file[10] = 0xF0; // the pixels past the file's end
    EXPECT_FALSE(spihost::pictureFromBmpFile(file, p, error));
}

// A masked PDT10: the colours are the decoder's plain decode, the alpha its mask rows.
TEST(ConvertPdt10, FullColoursAndTheMaskAsAlpha) {
    // An odd width makes the row padding count: 37 x 3 = 111 bytes, stored as 112. Mixing up the
    // two row lengths would shift the rows after the first.
    const int w = 37, h = 11;
    Bytes rgba(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
    // The picture points into rgba and does not own it, so rgba has to outlive both encodings.
    pdt10enc::Picture in{rgba.data(), w, h, pdt10enc::PixelFormat::Rgba, 0};
    Bytes block = pdt10enc::encodePdt10(in);
    spihost::Picture p;
    std::string error;
    ASSERT_TRUE(spihost::pictureFromPdt10(block, p, error)) << error;
    ASSERT_EQ(p.channels, 4);
    ASSERT_EQ(p.pixels.size(), std::size_t(w) * h * 4);
    // The decoder's row length, rounded up to a multiple of 4; the converted picture's rows are
    // packed without padding.
    const std::size_t stride = (std::size_t(w) * 3 + 3) / 4 * 4;
    Bytes plain(stride * h);
    pdt10::DecodeTarget t;
    t.width = w;
    t.height = h;
    t.bits = plain.data();
    // The decoder writes into the caller's buffer and is told its size.
    t.bits_size = plain.size();
    ASSERT_EQ(pdt10::DecodePlain(t, block), pdt10::Result::Success);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* got = p.pixels.data() + (std::size_t(y) * w + x) * 4;
            // The plain decode has its bottom row first. Row y = 0 of the picture is therefore row
            // 10 there, at byte 10 x 112 = 1120.
            const std::uint8_t* want = plain.data() + std::size_t(h - 1 - y) * stride + std::size_t(x) * 3;
            // Compared with the decoder's output and not with the source, so the check does not
            // depend on how closely the encoder kept the colours.
            ASSERT_EQ(Bytes(got, got + 3), Bytes(want, want + 3)) << x << "," << y;
            // The encoder kept the alpha exactly: the mask as alpha is the source's alpha.
            ASSERT_EQ(got[3], rgba[(std::size_t(y) * w + x) * 4 + 3]) << x << "," << y;
        }
    // Without a mask: three channels, the plain decode.
    pdt10enc::EncodeOptions options;
    // The source still has varying alpha; the option alone leaves the mask out.
    options.no_mask = true;
    Bytes plainBlock = pdt10enc::encodePdt10(in, options);
    ASSERT_TRUE(spihost::pictureFromPdt10(plainBlock, p, error)) << error;
    // p held four channels from the first conversion, so a reused picture must have its count
    // replaced.
    EXPECT_EQ(p.channels, 3);
    // Cut short: refused in words.
    Bytes cut(block.begin(), block.begin() + 40);
    // The first 40 bytes of a block that was accepted whole.
    EXPECT_FALSE(spihost::pictureFromPdt10(cut, p, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
