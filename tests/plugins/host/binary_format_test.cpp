// The shared binary conventions: byte order, the bitmap headers (written, then read back and
// compared with their offsets), row strides, the code page 932 lead byte and ASCII case folding.
#include "host/binary_format.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

TEST(ByteOrder, WritesAndReadsBothOrders) {
    std::array<std::uint8_t, 4> b{};
    spi::writeLe32(b.data(), 0x11223344u);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(spi::readLe32(b.data()), 0x11223344u);
    spi::writeBe32(b.data(), 0x11223344u);
    EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(spi::readBe32(b.data()), 0x11223344u);
    // A 16-bit write changes just the first two bytes of the array. Checking b[0] fixes the byte
    // order, and the read that follows covers the second byte.
    spi::writeLe16(b.data(), 0xA1B2);
    EXPECT_EQ(b[0], 0xB2);
    EXPECT_EQ(spi::readLe16(b.data()), 0xA1B2);
    spi::writeBe16(b.data(), 0xA1B2);
    EXPECT_EQ(b[0], 0xA1);
    EXPECT_EQ(spi::readBe16(b.data()), 0xA1B2);
    // As a static_assert, this also needs the reader to work in a constant expression. The 0x80 in
    // the last byte must arrive as bit 31: 0x80 << 24 | 1 is 0x80000001.
    static_assert(spi::readLe32(std::array<std::uint8_t, 4>{1, 0, 0, 0x80}.data()) == 0x80000001u);
}

TEST(BitmapHeaders, InfoHeaderRoundTripsAtItsOffsets) {
    std::array<std::uint8_t, 54> b;
    // With every byte preset to 0xEE, a field that the writers skip cannot pass as zero, which
    // matters for the zero checks at offsets 6, 24 and 28.
    b.fill(0xEE);
    spi::writeBitmapFileHeader(b.data(), 1234, 54);
    spi::BitmapInfoHeader h;
    h.width = 640;
    h.height = -480;
    h.bitCount = 8;
    h.sizeImage = 307200;
    h.clrUsed = 256;
    spi::writeBitmapInfoHeader(b.data() + spi::kBitmapFileHeaderSize, h);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(spi::readLe32(&b[2]), 1234u);
    EXPECT_EQ(spi::readLe32(&b[6]), 0u);
    EXPECT_EQ(spi::readLe32(&b[10]), 54u);
    const std::uint8_t* i = b.data() + 14;
    EXPECT_EQ(spi::readLe32(i + 0), 40u);
    EXPECT_EQ(spi::readLe32(i + 4), 640u);
    EXPECT_EQ(std::int32_t(spi::readLe32(i + 8)), -480);
    // The test never sets this field in h, so the 1 has to come from the header's default or from
    // the writer.
    EXPECT_EQ(spi::readLe16(i + 12), 1);
    EXPECT_EQ(spi::readLe16(i + 14), 8);
    EXPECT_EQ(spi::readLe32(i + 20), 307200u);
    EXPECT_EQ(spi::readLe32(i + 24) | spi::readLe32(i + 28), 0u) << "densities 0";
    EXPECT_EQ(spi::readLe32(i + 32), 256u);
    const auto back = spi::readBitmapInfoHeader({i, 40});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, 640);
    EXPECT_EQ(back->height, -480);
    EXPECT_EQ(back->bitCount, 8);
    EXPECT_EQ(back->sizeImage, 307200u);
    EXPECT_EQ(back->clrUsed, 256u);
}

TEST(BitmapHeaders, ReaderRefusesShortAndOldHeaders) {
    std::array<std::uint8_t, 40> b{};
    spi::writeBitmapInfoHeader(b.data(), {});
    EXPECT_TRUE(spi::readBitmapInfoHeader(b));
    EXPECT_FALSE(spi::readBitmapInfoHeader(std::span(b).first(39)));
    // Just the size field changes. The span still holds 40 bytes, so the refusal comes from the
    // declared size and not from a lack of data.
    spi::writeLe32(b.data(), 12); // the old 12-byte core header
    EXPECT_FALSE(spi::readBitmapInfoHeader(b));
    // The header declares 124 bytes but 40 are supplied, so the reader must not insist on having
    // the whole declared header.
    spi::writeLe32(b.data(), 124); // a later header starts with the same fields
    EXPECT_TRUE(spi::readBitmapInfoHeader(b));
}

struct StrideCase {
    std::int64_t width, bits;
    // Bytes per row, or nullopt where the inputs must be refused: a width or depth that is not
    // positive, or a row too long.
    std::optional<std::uint32_t> stride;
};
class rowStride : public ::testing::TestWithParam<StrideCase> {};
TEST_P(rowStride, RoundsUpToFourBytes) {
    EXPECT_EQ(spi::bitmapRowStride(GetParam().width, GetParam().bits), GetParam().stride);
}
// Five 24-bit pixels take 15 bytes and round up to 16; 33 one-bit pixels need a second 4-byte
// unit, giving 8. At width 0x7FFFFFFF and 24 bits the row would exceed 32 bits, while 0x3FFFFFFF
// bytes still round up to 0x40000000.
INSTANTIATE_TEST_SUITE_P(Cases, rowStride,
                         ::testing::Values(StrideCase{1, 24, 4}, StrideCase{2, 24, 8}, StrideCase{4, 24, 12},
                                           StrideCase{5, 24, 16}, StrideCase{1, 8, 4}, StrideCase{5, 8, 8},
                                           StrideCase{33, 1, 8}, StrideCase{0, 24, std::nullopt},
                                           StrideCase{-3, 24, std::nullopt}, StrideCase{3, 0, std::nullopt},
                                           StrideCase{0x7FFFFFFF, 24, std::nullopt},
                                           StrideCase{0x3FFFFFFF, 8, 0x40000000u}));

TEST(Text, Cp932LeadBytes) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(spi::isCp932LeadByte(std::uint8_t(b)), (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) << b;
}

TEST(Text, AsciiCaseFoldingLeavesOtherBytes) {
    EXPECT_TRUE(spi::equalsIgnoreAsciiCase("Use_BG", "use_bg"));
    EXPECT_FALSE(spi::equalsIgnoreAsciiCase("use_bg", "use_bgx"));
    // These bytes differ by 0x20, just as 'A' and 'a' do, so folding that merely flips that bit
    // would wrongly match them.
    EXPECT_FALSE(spi::equalsIgnoreAsciiCase("\xC1", "\xE1")) << "no locale folds bytes above ASCII";
    EXPECT_EQ(spi::asciiLower('Z'), 'z');
    // '[' directly follows 'Z' in ASCII, which catches a range check that reaches one too far.
    EXPECT_EQ(spi::asciiLower('['), '[');
    EXPECT_EQ(spi::asciiLower('\xC0'), '\xC0');
}

} // namespace
