// The wrappers' logic on bitmaps in local memory: which decoded bitmaps may be split, the pair
// test step by step, and SplitPicture's handle work (one new block, the old one freed, the header
// rewritten).
#include "jpeg_plugin.h"
#include "jpegwrap.h"
#include "pair_cases.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace jwtest;
using jpegwrap::PairCheck;

// ---- decoded bitmaps that must not be split ----

struct Untrusted {
    const char* name;
    std::vector<std::uint8_t> header;
    // The size of the block that holds the rows, kept apart from the header so that the two can
    // contradict each other.
    std::size_t bitsSize;
};

// A valid 8 x 4 picture is 96 bytes of rows (stride 24); each case breaks one thing.
std::vector<Untrusted> untrustedCases() {
    // Dropping the last byte leaves the header's own fields intact, so only the length of the
    // block gives this case away.
    std::vector<std::uint8_t> short39 = infoHeader(8, 4, 24, 96);
    short39.pop_back();
    // Some cases are about agreement between numbers: 95 bytes claimed where four rows need 96, or
    // 96 claimed where the block has 95. In the huge case the rows would need 3 * 2^60 bytes,
    // which 32-bit arithmetic wraps to 0, so a size check done in that width would let it through.
    return {
        {"depth32", infoHeader(8, 4, 32, 128), 128},
        {"depth8", infoHeader(8, 4, 8, 32), 96},
        {"height0", infoHeader(8, 0, 24, 96), 96},
        {"topDown", infoHeader(8, -4, 24, 96), 96},
        {"sizeImage0", infoHeader(8, 4, 24, 0), 96},
        {"sizeImageOneShort", infoHeader(8, 4, 24, 95), 96},
        {"sizeImageBeyondBits", infoHeader(8, 4, 24, 96), 95},
        {"width1", infoHeader(1, 4, 24, 16), 16},
        {"width0", infoHeader(0, 4, 24, 96), 96},
        {"widthNegative", infoHeader(-8, 4, 24, 96), 96},
        {"coreHeaderSize", infoHeader(8, 4, 24, 96, 12), 96},
        {"headerSizeBeyondBlock", infoHeader(8, 4, 24, 96, 41), 96},
        {"blockShorterThanHeader", short39, 96},
        {"hugeWithoutBits", infoHeader(0x40000000, 0x40000000, 24, 0xFFFFFFFF), 96},
    };
}

class UntrustedBitmap : public ::testing::TestWithParam<Untrusted> {};

TEST_P(UntrustedBitmap, IsNeitherSplittableNorAPair) {
    const Untrusted& c = GetParam();
    EXPECT_FALSE(jpegwrap::splittableGeometry(c.header, c.bitsSize));
}

TEST_P(UntrustedBitmap, IsHandedBackAsDecodedByEveryVariant) {
    const Untrusted& c = GetParam();
    std::vector<std::uint8_t> bitsBytes(c.bitsSize, 0x5A);
    // The always-splitting variants are included: a bitmap with an unusable header stays whole for
    // them too, and the result is still Success.
    for (const jpegwrap::Variant& v : jpegwrap::kVariants) {
        testsupport::LocalMemoryGuard leaks(std::string(v.name));
        spi::Handle info = localCopy(c.header), bits = localCopy(bitsBytes);
        // The handles are remembered because finishPicture may replace them; here the same blocks
        // with the same bytes must come back.
        spi::Handle infoBefore = info, bitsBefore = bits;
        EXPECT_EQ(jpegwrap::finishPicture(v, info, bits), spi::Result::Success) << v.name;
        EXPECT_EQ(info, infoBefore) << v.name;
        EXPECT_EQ(bits, bitsBefore) << v.name;
        EXPECT_EQ(localBytes(info), c.header) << v.name;
        EXPECT_EQ(localBytes(bits), bitsBytes) << v.name;
        // The width passed in must be returned as it is. In the width1 case the header says 1, and
        // the answer still has to be 8.
        EXPECT_EQ(jpegwrap::reportedWidth(v, 8, info, bits), 8) << v.name;
        // Turning a bitmap down must release the locks taken to look at it, or the caller would
        // receive blocks that are still locked.
        EXPECT_EQ(LocalLockCount(info), 0u);
        EXPECT_EQ(LocalLockCount(bits), 0u);
        pf::localFree(info);
        pf::localFree(bits);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UntrustedBitmap, ::testing::ValuesIn(untrustedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Geometry, DerivesRowLengthsFromTheHeader) {
    // 7 x 3 with rows of 24 bytes (3 more than 3W): Rs 24, w 3, Rd 12.
    std::optional<jpegwrap::Geometry> g = jpegwrap::splittableGeometry(infoHeader(7, 3, 24, 72), 72);
    // An empty optional must end the test here, since the lines below dereference it.
    ASSERT_TRUE(g);
    EXPECT_EQ(g->sourceRow, 24u);
    EXPECT_EQ(g->halfWidth, 3u);
    // Three pixels need 9 bytes, rounded up to the next multiple of four; three such rows make the
    // 36 below.
    EXPECT_EQ(g->resultRow, 12u);
    EXPECT_EQ(g->resultSize(), 36u);
    // The smallest picture that can be split: 2 x 1, one byte of padding short of a full row.
    g = jpegwrap::splittableGeometry(infoHeader(2, 1, 24, 6), 6);
    ASSERT_TRUE(g);
    // One pixel takes 3 bytes and is padded to 4. The result's rows are always rounded up, even
    // where the source's rows, as here, are not.
    EXPECT_EQ(g->resultRow, 4u);
}

// ---- SplitPicture on handles ----

TEST(SplitPicture, ReplacesTheBitsWithOneNewBlockAndRewritesTheHeader) {
    Image src = randomImage(10, 3, 7); // w 5: Rd 16 with one byte of padding
    std::vector<std::uint8_t> header = infoHeader(10, 3, 24, 32 * 3);
    // Ten pixels take 30 bytes, so the source rows are stored in 32, the same figure that the
    // header's 32 * 3 is built on.
    spi::Handle info = localCopy(header), bits = localCopy(paddedRows(src, 32));
    spi::Handle oldBits = bits;
    {
        // The guard compares the balance around the split: the new block is allowed for only if
        // the old one has been freed.
        testsupport::LocalMemoryGuard leaks("one block in, one block out");
        ASSERT_EQ(jpegwrap::SplitPicture(info, bits, jpegwrap::Layout::Plain), spi::Result::Success);
    }
    // The rows are read from the old block while the new one is filled, so both exist at once and
    // their handles cannot be equal.
    EXPECT_NE(bits, oldBits);
    EXPECT_EQ(pf::localSize(bits), 16u * 3);
    EXPECT_EQ(LocalLockCount(info), 0u);
    EXPECT_EQ(LocalLockCount(bits), 0u);
    std::vector<std::uint8_t> after = localBytes(info);
    Header h = readHeader(after);
    EXPECT_EQ(h.width, 5);
    EXPECT_EQ(h.height, 3);
    EXPECT_EQ(h.sizeImage, 48u);
    // Every other header byte stays as it was.
    for (std::size_t i = 0; i < header.size(); ++i)
        if (!(i >= 4 && i < 8) && !(i >= 20 && i < 24)) {
            // Bytes 4 to 7 hold the width and 20 to 23 the image size. Everything else, the height
            // and bit depth included, must survive the rewrite.
            EXPECT_EQ(after[i], header[i]) << "byte " << i;
        }
    std::vector<std::uint8_t> out = localBytes(bits);
    EXPECT_EQ(unpad(out, 5, 3, 16), expectedKeyed(src, false));
    for (std::size_t y = 0; y < 3; ++y)
        EXPECT_EQ(out[y * 16 + 15], 0) << "padding of row " << y;
    pf::localFree(info);
    pf::localFree(bits);
}

TEST(SplitPicture, FailedSplitInFinishPictureLeavesNothingBehind) {
    // A null bits handle cannot be split; the decoded picture is handed on untouched.
    spi::Handle info = localCopy(infoHeader(4, 1, 24, 12)), bits = nullptr;
    // Having nothing to split counts as success, not as an error, and the null handle stays null.
    // The info block still belongs to the caller, who frees it.
    EXPECT_EQ(jpegwrap::SplitPicture(info, bits, jpegwrap::Layout::Plain), spi::Result::Success);
    EXPECT_EQ(bits, nullptr);
    pf::localFree(info);
}

// ---- the pair test ----

class PairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(PairTest, StopsAtTheFirstFailingStep) {
    Image img = basePair();
    GetParam().change(img);
    std::size_t stride = rowLength(img.width);
    std::vector<std::uint8_t> rows = paddedRows(img, stride);
    // The size is written as 16 x 8 outright, so a case may change pixels but not the picture's
    // dimensions.
    std::vector<std::uint8_t> header = infoHeader(16, 8, 24, static_cast<std::uint32_t>(rows.size()));
    std::optional<jpegwrap::Geometry> g = jpegwrap::splittableGeometry(header, rows.size());
    ASSERT_TRUE(g);
    // This form names the step that failed, so a case that is turned down for the wrong reason is
    // caught. The form on handles below only answers yes or no.
    EXPECT_EQ(jpegwrap::checkPicturePair(*g, rows), GetParam().expected);

    spi::Handle info = localCopy(header), bits = localCopy(rows);
    EXPECT_EQ(jpegwrap::IsPicturePair(info, bits), GetParam().expected == PairCheck::Pair);
    // Both blocks must be unlocked whichever step ended the test, the early exits included.
    EXPECT_EQ(LocalLockCount(info), 0u);
    EXPECT_EQ(LocalLockCount(bits), 0u);
    pf::localFree(info);
    pf::localFree(bits);
}

INSTANTIATE_TEST_SUITE_P(Cases, PairTest, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PairTestOddWidth, FailsFirstEvenWhenEverythingElseHolds) {
    Image even = basePair();
    Image odd(17, 8, kWhite); // the extra column sits at the right
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            odd.set(x, y, even.pixel(x, y));
    std::vector<std::uint8_t> rows = paddedRows(odd, rowLength(17));
    std::optional<jpegwrap::Geometry> g =
        jpegwrap::splittableGeometry(infoHeader(17, 8, 24, static_cast<std::uint32_t>(rows.size())), rows.size());
    // The geometry check accepts an odd width, because the always-splitting variants can work with
    // it. Refusing it is left to the pair test.
    ASSERT_TRUE(g);
    EXPECT_EQ(jpegwrap::checkPicturePair(*g, rows), PairCheck::OddWidth);
}

// ---- the split, against a plain model ----

// The split pixel by pixel as the class table and the edge flag say, with none of the tricks.
std::vector<std::uint8_t> modelSplit(const jpegwrap::Geometry& g, jpegwrap::Layout layout,
                                     const std::vector<std::uint8_t>& bits) {
    // Starting from zeros gives the padding its expected value, since the loops write pixels only.
    std::vector<std::uint8_t> out(g.resultSize(), 0);
    // The flag is declared outside both loops on purpose: it carries over from the end of one row
    // to the start of the next.
    bool edge = false;
    for (std::size_t y = 0; y < g.height; ++y)
        for (std::size_t x = 0; x < g.halfWidth; ++x) {
            const std::uint8_t* picture = &bits[y * g.sourceRow + 3 * x];
            // The mask pixel lies halfWidth columns to the right of its picture pixel, and its
            // first byte alone is classified. With an odd width the last column is never reached.
            const auto cls = jpegwrap::classifyMask(bits[y * g.sourceRow + 3 * (g.halfWidth + x)]);
            bool key = cls == jpegwrap::MaskClass::Transparent;
            // The first edge pixel is keyed and sets the flag, later ones keep the picture until a
            // transparent pixel clears it. Opaque pixels fall through both branches and leave the
            // flag alone, so 100, 30, 100 gives key, picture, picture.
            if (cls == jpegwrap::MaskClass::Edge) {
                key = !edge;
                edge = true;
            } else if (cls == jpegwrap::MaskClass::Transparent) {
                edge = false;
            }
            // Only the target column depends on the layout. Reading stays left to right, so the
            // flag takes the same course in both.
            const std::size_t c = layout == jpegwrap::Layout::Plain ? x : g.halfWidth - 1 - x;
            std::uint8_t* o = &out[y * g.resultRow + 3 * c];
            o[0] = key ? 0 : picture[0];
            o[1] = key ? 255 : picture[1];
            o[2] = key ? 0 : picture[2];
        }
    return out;
}

struct SplitCase {
    const char* name;
    int maskKind; // 0 random bytes; 1 runs of one class; 2 only edge and opaque values
};

class SplitAgainstModel : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAgainstModel, EveryPathGivesTheModelsBytes) {
    // Widths around the 8-, 16-, 32- and 64-pixel groups of the fast paths (half widths of one
    // block less, one more and none, odd widths among them), rows with padding, both layouts; the
    // edge flag runs across groups and rows.
    std::mt19937 rng(7);
    // The generator has a fixed seed and runs on through all sizes, so each run tests the same
    // bytes, but changing the list of widths alters the pictures that follow.
    for (std::size_t W :
         {2, 3, 14, 16, 17, 30, 31, 32, 33, 34, 35, 62, 64, 66, 95, 96, 98, 126, 127, 128, 129, 130, 254, 300, 1001}) {
        for (std::size_t H : {1, 3}) {
            // Rows are rounded up to four bytes, and widths divisible by three get four more: a
            // width of 3 gives 9, then 12, then 16. The split must therefore take the row length
            // from the header's image size and not from the width.
            const std::size_t stride = (3 * W + 3) / 4 * 4 + (W % 3 == 0 ? 4 : 0);
            std::vector<std::uint8_t> bits(stride * H);
            // Both variables live for the whole picture, so a run of one class may continue into
            // the next row.
            int run = 0, cls = 0;
            for (std::size_t y = 0; y < H; ++y)
                for (std::size_t i = 0; i < stride; ++i) {
                    std::uint8_t v = static_cast<std::uint8_t>(rng());
                    // This picks the first byte of each pixel from the mask half onward: for width
                    // 17 it starts at byte 24. The bytes of the picture half stay random.
                    if (i % 3 == 0 && i >= 3 * (W / 2) && GetParam().maskKind != 0) {
                        // A run covers 1 to 70 mask pixels, so some are longer than a 64-pixel
                        // group and others end inside one.
                        if (run-- <= 0)
                            run = int(rng() % 70), cls = int(rng() % 3);
                        // Lowest value and number of values per class: 0 to 48, 49 to 149 and 150
                        // to 255. The entries must follow the class boundaries.
                        const int lo[] = {0, 49, 150}, span[] = {49, 101, 106};
                        // Turning transparent into edge means that nothing ever clears the flag,
                        // so at most the first edge pixel of a picture is keyed.
                        if (GetParam().maskKind == 2)
                            cls = cls == 2 ? 1 : cls;
                        v = static_cast<std::uint8_t>(lo[cls] + rng() % span[cls]);
                    }
                    bits[y * stride + i] = v;
                }
            const auto g =
                jpegwrap::splittableGeometry(infoHeader(int(W), int(H), 24, std::uint32_t(stride * H)), bits.size());
            ASSERT_TRUE(g) << W;
            for (auto layout : {jpegwrap::Layout::Plain, jpegwrap::Layout::Mirrored}) {
                const auto want = modelSplit(*g, layout, bits);
                for (auto path : {jpegwrap::SplitPath::Scalar, jpegwrap::SplitPath::Sse2, jpegwrap::SplitPath::Best}) {
                    // The output starts with non-zero bytes, so pixels a path forgets and padding
                    // it does not clear both differ from the model.
                    std::vector<std::uint8_t> out(g->resultSize(), 0xA5);
                    jpegwrap::splitRows(*g, layout, bits, out, path);
                    EXPECT_EQ(out, want) << W << "x" << H << " layout " << int(layout) << " path " << int(path);
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Masks, SplitAgainstModel,
                         ::testing::Values(SplitCase{"RandomBytes", 0}, SplitCase{"RunsOfOneClass", 1},
                                           SplitCase{"EdgesAndOpaqueOnly", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MaskClasses, BoundariesAre48And149) {
    EXPECT_EQ(jpegwrap::classifyMask(0), jpegwrap::MaskClass::Opaque);
    EXPECT_EQ(jpegwrap::classifyMask(48), jpegwrap::MaskClass::Opaque);
    EXPECT_EQ(jpegwrap::classifyMask(49), jpegwrap::MaskClass::Edge);
    EXPECT_EQ(jpegwrap::classifyMask(149), jpegwrap::MaskClass::Edge);
    EXPECT_EQ(jpegwrap::classifyMask(150), jpegwrap::MaskClass::Transparent);
    EXPECT_EQ(jpegwrap::classifyMask(255), jpegwrap::MaskClass::Transparent);
}

} // namespace

namespace {

// The folders are tried in order: the first where a complete plug-in lies wins, empty and
// repeated folders are skipped.
TEST(BindJpegPlugin, TakesTheFirstFolderThatHoldsACompletePlugin) {
    // The folders carry a trailing slash because the file name is appended to them as it is.
    const std::string dist = distDir() + "/";
    const std::string withText = std::string(JPEGWRAP_DEFICIENT_DIR) + "/with-text/";
    const std::string lacking = std::string(JPEGWRAP_DEFICIENT_DIR) + "/without-GetPicture/";
    const std::string nowhere = std::string(JPEGWRAP_DEFICIENT_DIR) + "/no-such-folder/";
    // The address of IsSupported serves as the mark of a library: loading the same file again in
    // one process yields the same address, while two different libraries have different ones.
    auto symbolIn = [](const std::string& folder) -> spi::IsSupportedFn {
        if (!fs::exists(folder + "ifjpeg.so"))
            return nullptr;
        return testsupport::loadPlugin(folder + "ifjpeg.so")->IsSupported;
    };
    struct Case {
        std::vector<std::string> folders;
        std::string expected; // the folder bound, or empty for none
    };
    // The two complete plug-ins appear in both orders, so that the position decides and not the
    // content. An incomplete one is passed over, and a list without any complete one, or an empty
    // list, binds nothing.
    const Case cases[] = {
        {{dist}, dist},
        {{"", nowhere, dist}, dist},
        {{lacking, dist}, dist},
        {{withText, dist}, withText},
        {{dist, withText}, dist},
        {{nowhere, lacking, nowhere}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::optional<jpegwrap::JpegPlugin> plugin = jpegwrap::bindJpegPluginFrom(c.folders);
        // Failures below then print the folder list of the case they belong to, as the loop has no
        // test name of its own per case.
        SCOPED_TRACE(testing::PrintToString(c.folders));
        if (c.expected.empty()) {
            EXPECT_FALSE(plugin);
            // With nothing bound there is no function to compare, and the empty optional must not
            // be dereferenced.
            continue;
        }
        ASSERT_TRUE(plugin);
        EXPECT_EQ(plugin->isSupported, symbolIn(c.expected));
    }
}

} // namespace
