// Real side-by-side JPEG files, made by ImageMagick from pictures these tests build, split through
// the wrappers and the TurboJPEG stand-in. The expected result is worked out from the JPEG's own
// decoded pixels, as ImageMagick decodes them, so the loss of the JPEG coding does not matter.
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace jwtest;

int run(const std::string& command) {
    return std::system(command.c_str());
}

// A pair in 8 x 8 blocks (so the two halves share no block): a white picture with a red disc, a
// mask black under the disc, grey in a ring around it and white elsewhere.
Image discPair(std::size_t w, std::size_t h) {
    Image img(2 * w, h, kWhite);
    const double cx = w / 2.0, cy = h / 2.0, r = h / 3.0;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d < r)
                img.set(x, y, {30, 40, 255});
            if (d < r - 2)
                img.set(w + x, y, kBlack);
            else if (d < r + 2)
                img.set(w + x, y, grey(100));
        }
    return img;
}

struct JpegCase {
    const char* name;
    const char* options; // ImageMagick's JPEG options
};

class JpegFiles : public ::testing::TestWithParam<JpegCase> {
protected:
    TempDir m_dir;
};

TEST_P(JpegFiles, SplitLikeTheirDecodedPixels) {
    const std::string convert = JPEGWRAP_CONVERT;
    fs::path bmp = m_dir.path() / "source.bmp", jpg = m_dir.path() / "pair.jpg", ppm = m_dir.path() / "decoded.ppm";
    writeBmp(bmp, discPair(64, 48));
    ASSERT_EQ(run("'" + convert + "' '" + bmp.string() + "' " + GetParam().options + " '" + jpg.string() + "'"), 0);
    ASSERT_EQ(run("'" + convert + "' '" + jpg.string() + "' -depth 8 'ppm:" + ppm.string() + "'"), 0);
    std::optional<Image> decoded = readPpm(ppm);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 128u);

    for (const char* name : {"Ondelvam", "Ondelva", "Tessik", "Tessikm"}) {
        Plugin p = Plugin::inDist(name);
        std::vector<std::uint8_t> head = readFile(jpg);
        head.resize(2048, 0);
        // As a SAR member's alias reaches them: Ondelvam and Ondelva take only their own extension.
        std::string named = jpg.string() + (name == std::string("Ondelvam")  ? "m"
                                            : name == std::string("Ondelva") ? "c"
                                                                             : "");
        EXPECT_EQ(p.isSupported(named.c_str(), reinterpret_cast<std::uintptr_t>(head.data())), 1) << name;
        spi::PictureInfo info{};
        ASSERT_EQ(p.getPictureInfo(jpg.c_str(), 0, 0, &info), 0) << name;
        EXPECT_EQ(info.width, std::string(name).rfind("Tessik", 0) == 0 ? 64 : 128) << name;
        EXPECT_EQ(info.height, 48) << name;
        Decoded d = decode(p, jpg.string());
        ASSERT_EQ(d.code, 0) << name;
        EXPECT_EQ(d.header.width, 64) << name;
        EXPECT_EQ(d.header.sizeImage, 192u * 48) << name;
        EXPECT_EQ(d.picture(), expectedKeyed(*decoded, std::string(name).back() == 'm')) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JpegFiles,
                         ::testing::Values(JpegCase{"full444", "-quality 95 -sampling-factor 1x1"},
                                           JpegCase{"progressive", "-quality 90 -sampling-factor 1x1 -interlace JPEG"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegStandIn, DeliversTheBitmapHostsExpect) {
    TempDir dir;
    const std::string convert = JPEGWRAP_CONVERT;
    fs::path jpg = dir.path() / "odd.jpg", ppm = dir.path() / "odd.ppm";
    // 13 x 7: rows of 39 bytes padded to 40; 4:2:0 chroma.
    ASSERT_EQ(run("'" + convert + "' -size 13x7 gradient:red-blue -quality 80 '" + jpg.string() + "'"), 0);
    ASSERT_EQ(run("'" + convert + "' '" + jpg.string() + "' -depth 8 'ppm:" + ppm.string() + "'"), 0);
    std::optional<Image> decoded = readPpm(ppm);
    ASSERT_TRUE(decoded);
    Plugin p = Plugin::inDist("ifjpeg");
    Decoded d = decode(p, jpg.string());
    ASSERT_EQ(d.code, 0);
    EXPECT_EQ(d.header.width, 13);
    EXPECT_EQ(d.header.height, 7);
    EXPECT_EQ(d.header.bitCount, 24);
    EXPECT_EQ(d.header.sizeImage, 40u * 7);
    EXPECT_EQ(d.bits.size(), 40u * 7);
    EXPECT_EQ(d.picture(), *decoded);
    for (std::size_t y = 0; y < 7; ++y)
        EXPECT_EQ(d.bits[y * 40 + 39], 0);
}

} // namespace
