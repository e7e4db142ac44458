// The four wrappers through their exports, loaded as a host loads them, with the ifjpeg stand-in
// lying next to them in the dist folder (it reads the 24-bit BMP files these tests write, so that
// every pixel and mask value is exact, and JPEG files). Cases that need another neighbour (none,
// or a stand-in lacking an entry point) copy a wrapper into a folder of their own.
#include "pair_cases.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace {

using namespace jwtest;

// These names double as file stems: the fixture that copies wrappers appends ".so" to them, and
// both predicates below read a variant's behaviour off its spelling. A new name must therefore fit
// the two naming rules.
const char* const kNames[] = {"Ondelvam", "Ondelva", "Tessik", "Tessikm"};

// The trailing letter alone selects the expected layout, so Ondelvam and Tessikm count as mirrored
// and the other two as plain.
bool mirrored(const std::string& name) {
    return name.back() == 'm';
}
// Searching backwards from position 0 can match only at the start, which makes this a prefix test
// that takes in both Tessik and Tessikm.
bool pairTesting(const std::string& name) {
    return name.rfind("Tessik", 0) == 0;
}
// A file name of the test picture that the variant's IsSupported takes.
std::string claimedName(const std::string& name) {
    // Only the extension varies. The tests put the same BMP bytes behind each of these names, so a
    // refusal of a good picture can come only from the name.
    return name == "Ondelvam" ? "pair.jpgm" : name == "Ondelva" ? "pair.jpgc" : "pair.bmp";
}

// googletest builds a new fixture object for each test, so the pictures of one test never meet
// those of another, even where the file names are the same.
class Files : public ::testing::Test {
protected:
    std::string write(const std::string& name, const Image& img) {
        fs::path p = m_dir.path() / name;
        writeBmp(p, img);
        return p.string();
    }
    TempDir m_dir;
};

// ---- GetPluginInfo, GetPreview ----

TEST(PluginInfo, EveryVariantHasItsStrings) {
    // The names are compared byte by byte. A hex escape swallows every hex digit that follows it,
    // so a letter from a to f or a digit directly after an escape would change the byte; split the
    // literal there when editing.
    const char* harne = "TEST - \x83n\x83\x8B\x83lZEKO \x97p jpeg to jpeg";
    const char* kazemori = "TEST - \x83J\x83[\x83\x82\x83\x8A ZEKO \x97p jpeg to jpeg";
    struct Row {
        const char* name;
        // The index is the number passed to GetPluginInfo, 0 to 3, so the order of the four
        // strings is part of the test.
        const char* info[4];
    } rows[] = {
        {"Ondelvam", {"00IN", harne, "*.jpgm", "JPEGm file(*.jpgm)"}},
        {"Ondelva", {"00IN", harne, "*.jpgc", "JPEGc file(*.jpgc)"}},
        {"Tessik", {"00IN", kazemori, "*.jpg", "JPEG file(*.jpg)"}},
        {"Tessikm", {"00IN", kazemori, "*.jpg", "JPEG file(*.jpg)"}},
    };
    for (const Row& r : rows) {
        Plugin p = Plugin::inDist(r.name);
        for (int n = 0; n < 4; ++n) {
            char buf[256];
            // Filling the buffer beforehand means that the string comparison below can succeed
            // only if the call wrote the terminating zero itself.
            std::memset(buf, 'x', sizeof buf);
            // The return value counts characters without the terminator: "00IN" must give 4.
            EXPECT_EQ(p.getPluginInfo(n, buf, sizeof buf), static_cast<int>(std::strlen(r.info[n]))) << r.name << n;
            EXPECT_STREQ(buf, r.info[n]) << r.name << " " << n;
        }
        // The buffer goes through three refused calls, a number too high, one too low and a size
        // of zero. Each must return 0 and write nothing, which the one comparison at the end
        // settles for all three.
        char buf[8] = "unset";
        EXPECT_EQ(p.getPluginInfo(4, buf, sizeof buf), 0) << r.name;
        EXPECT_EQ(p.getPluginInfo(-1, buf, sizeof buf), 0) << r.name;
        EXPECT_EQ(p.getPluginInfo(0, buf, 0), 0) << r.name;
        EXPECT_STREQ(buf, "unset") << r.name;
    }
}

TEST(PluginInfo, ShortBufferKeepsTheTerminator) {
    Plugin p = Plugin::inDist("Ondelvam");
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    // "*.jpgm" has six characters. A size of 5 leaves room for four and the terminator, and the
    // result is the count actually copied, not the full length.
    EXPECT_EQ(p.getPluginInfo(2, buf, 5), 4);
    EXPECT_STREQ(buf, "*.jp");
    EXPECT_EQ(buf[5], 'x'); // nothing written beyond the size given
    // With a size of 1 only the terminator fits, so the previous text is replaced by an empty
    // string and the count is 0.
    EXPECT_EQ(p.getPluginInfo(2, buf, 1), 0);
    EXPECT_STREQ(buf, "");
}

TEST(Preview, IsNotOffered) {
    for (const char* name : kNames) {
        Plugin p = Plugin::inDist(name);
        spi::Handle info = nullptr, bits = nullptr;
        // The answer must be -1 whatever the arguments are. The second call passes null for every
        // pointer, so the wrapper has to refuse before it touches one.
        EXPECT_EQ(p.getPreview("whatever", 0, 0, &info, &bits, nullptr, 0), -1) << name;
        EXPECT_EQ(p.getPreview(nullptr, 0, 0, nullptr, nullptr, nullptr, 0), -1) << name;
    }
}

// ---- splitting ----

TEST_F(Files, Ondelva640x480BecomesAKeyed320x480Picture) {
    Image src = randomImage(640, 480, 1);
    Decoded d = decode(Plugin::inDist("Ondelva"), write("big.bmp", src));
    ASSERT_EQ(d.code, 0);
    // Half of 640 is 320, and 320 pixels take 960 bytes, already a multiple of four. This case
    // therefore has no row padding; the next test covers that.
    EXPECT_EQ(d.header.width, 320);
    EXPECT_EQ(d.header.height, 480);
    EXPECT_EQ(d.header.bitCount, 24);
    EXPECT_EQ(d.header.sizeImage, 960u * 480);
    EXPECT_EQ(d.bits.size(), 960u * 480);
    EXPECT_EQ(d.picture(), expectedKeyed(src, false));
}

TEST_F(Files, RowPaddingIsZeroed) {
    Image src = randomImage(10, 6, 2); // w 5: 15 bytes of pixels in rows of 16
    Decoded d = decode(Plugin::inDist("Ondelvam"), write("pad.bmp", src));
    ASSERT_EQ(d.code, 0);
    // A failed size check has to end the test here, because the loop below indexes the vector up
    // to byte 95.
    ASSERT_EQ(d.bits.size(), 16u * 6);
    for (std::size_t y = 0; y < 6; ++y)
        EXPECT_EQ(d.bits[y * 16 + 15], 0) << y;
    EXPECT_EQ(d.picture(), expectedKeyed(src, true));
}

// Rows of mask values (storage order, bottom row first) and the result each pixel must be:
// 'P' the picture pixel, 'K' the key colour.
struct MaskRows {
    // This also becomes the suffix of the generated test's name, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    // The outer index is the row and the inner one the column. All rows of a case need the same
    // length, since the test takes the width from the first.
    std::vector<std::vector<int>> masks;
    std::vector<std::string> expected;
};

// One edge flag runs through the whole picture. In edgeRowsCarryTheFlag, 200 is transparent and
// keyed, the first 100 is keyed and sets the flag, the second 100 finds it set and keeps its
// picture pixel, and 30 is opaque. The flag survives into the next row, so both values of 100
// there keep the picture, giving "KKPP" and "PPPP".
const MaskRows kMaskRows[] = {
    {"opaque48", {{48}}, {"P"}},
    {"opaque0", {{0}}, {"P"}},
    {"edge49", {{49}}, {"K"}},
    {"edge149", {{149}}, {"K"}},
    {"transparent150", {{150}}, {"K"}},
    {"transparent255", {{255}}, {"K"}},
    {"secondEdgePixelKeepsThePicture", {{49, 149, 100}}, {"KPP"}},
    {"opaqueDoesNotClearTheFlag", {{100, 30, 100}}, {"KPP"}},
    {"transparentClearsTheFlag", {{100, 150, 100, 100}}, {"KKKP"}},
    {"edgeRowsCarryTheFlag", {{200, 100, 100, 30}, {100, 100, 30, 30}}, {"KKPP", "PPPP"}},
    {"flagClearedAtTheEndOfARow", {{100, 200}, {100, 100}}, {"KK", "KP"}},
    {"opaqueRowBetween", {{100}, {0}, {100}}, {"K", "P", "P"}},
};

class MaskRowTest : public Files, public ::testing::WithParamInterface<MaskRows> {};

TEST_P(MaskRowTest, KeysPixelsByClassAndEdgeFlag) {
    const MaskRows& c = GetParam();
    const std::size_t w = c.masks[0].size(), h = c.masks.size();
    // The source is twice as wide as the mask row: columns 0 to w-1 are the picture and columns w
    // to 2w-1 the mask.
    Image src(2 * w, h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // Each position gets its own colour, so a pixel fetched from the wrong place is
            // noticed. Column 1 of row 2 gives 10 * 2 + 2, hence the bytes 22, 23 and 24.
            auto v = static_cast<std::uint8_t>(10 * (x + 1) + y);
            src.set(x, y, {v, static_cast<std::uint8_t>(v + 1), static_cast<std::uint8_t>(v + 2)});
            // Only the blue byte is the mask value: the others differ to prove it.
            src.set(w + x, y, {static_cast<std::uint8_t>(c.masks[y][x]), 77, 177});
        }
    // Only the always-splitting variants are used here, because the others would first judge
    // whether these tiny pictures are pairs at all.
    for (const char* name : {"Ondelva", "Ondelvam"}) {
        Decoded d = decode(Plugin::inDist(name), write("rows.bmp", src));
        ASSERT_EQ(d.code, 0) << name;
        Image out = d.picture();
        // The width must hold before out.pixel is called with columns derived from w.
        ASSERT_EQ(out.width, w);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                // Mirroring moves the result but not the order in which the mask is read. With
                // three columns, source column 0 lands in column 2, so "KPP" appears as P, P, K
                // from left to right, and the flag still starts at source column 0.
                std::size_t column = mirrored(name) ? w - 1 - x : x;
                Pixel want = c.expected[y][x] == 'K' ? kKey : src.pixel(x, y);
                EXPECT_EQ(out.pixel(column, y), want) << name << " row " << y << " pixel " << x;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MaskRowTest, ::testing::ValuesIn(kMaskRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, MirroredLayoutPutsColumnZeroLast) {
    // The picture half is white apart from two marked columns, 0 and 3, the outermost of the four
    // that remain after the split.
    Image src(8, 2, kWhite);
    for (std::size_t y = 0; y < 2; ++y) {
        src.set(0, y, {1, 2, 3});
        src.set(3, y, {4, 5, 6});
        // A black mask has value 0 and is opaque, so nothing is keyed and the marked pixels come
        // through with their own colours.
        for (std::size_t x = 4; x < 8; ++x)
            src.set(x, y, kBlack);
    }
    std::string path = write("mirror.bmp", src);
    Image plain = decode(Plugin::inDist("Ondelva"), path).picture();
    Image mirror = decode(Plugin::inDist("Ondelvam"), path).picture();
    for (std::size_t y = 0; y < 2; ++y) {
        EXPECT_EQ(plain.pixel(0, y), (Pixel{1, 2, 3}));
        EXPECT_EQ(mirror.pixel(3, y), (Pixel{1, 2, 3}));
        // Source column 3 is the last of the half and must arrive first in the mirrored result,
        // which shows a full reversal rather than a shift.
        EXPECT_EQ(mirror.pixel(0, y), (Pixel{4, 5, 6}));
    }
}

TEST_F(Files, OddWidthLosesTheLastColumnOrStaysWhole) {
    // Always-split variants ignore column 2w; the pair-testing ones hand back the picture whole.
    Image src = randomImage(9, 5, 3);
    std::string path = write("odd.bmp", src);
    for (const char* name : {"Ondelvam", "Ondelva"}) {
        Decoded d = decode(Plugin::inDist(name), path);
        ASSERT_EQ(d.code, 0) << name;
        // Nine columns halve to 4: columns 0 to 3 are picture, 4 to 7 mask, and column 8 is read
        // by neither half.
        EXPECT_EQ(d.header.width, 4) << name;
        EXPECT_EQ(d.picture(), expectedKeyed(src, mirrored(name))) << name;
    }
    // The odd picture is a genuine pair with one white column added at the right, so the odd width
    // is the only thing that can keep it whole.
    Image pair = basePair();
    Image odd(17, 8, kWhite);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 16; ++x)
            odd.set(x, y, pair.pixel(x, y));
    std::string oddPair = write("oddpair.bmp", odd);
    for (const char* name : {"Tessik", "Tessikm"}) {
        Decoded d = decode(Plugin::inDist(name), oddPair);
        ASSERT_EQ(d.code, 0) << name;
        EXPECT_EQ(d.header.width, 17) << name;
        // Comparing the raw bytes includes the row padding. A row of 17 pixels has 51 bytes and is
        // stored in 52, and a picture handed back whole must keep that too.
        EXPECT_EQ(d.bits, paddedRows(odd, rowLength(17))) << name;
    }
}

// Half of width 1 is 0, so there is no result to build. Even the variants that otherwise always
// split must then return the decoded picture.
TEST_F(Files, WidthOneIsHandedBackWhole) {
    Image src = randomImage(1, 3, 4);
    for (const char* name : kNames) {
        Decoded d = decode(Plugin::inDist(name), write("narrow.bmp", src));
        ASSERT_EQ(d.code, 0) << name;
        EXPECT_EQ(d.header.width, 1) << name;
        EXPECT_EQ(d.picture(), src) << name;
    }
}

// ---- the pair test through GetPicture and GetPictureInfo ----

class PairThroughExports : public Files, public ::testing::WithParamInterface<PairCase> {};

TEST_P(PairThroughExports, DecidesSplitAndReportedWidth) {
    Image src = basePair();
    // Each case alters a picture that passes the pair test, in place, and states which verdict the
    // alteration must lead to.
    GetParam().change(src);
    const bool pair = GetParam().expected == PairCheck::Pair;
    std::string path = write("pair.bmp", src);
    for (const char* name : kNames) {
        Plugin p = Plugin::inDist(name);
        // The always-splitting variants split no matter what the case does to the picture; for the
        // pair-testing ones the case's verdict decides.
        const bool split = !pairTesting(name) || pair;
        spi::PictureInfo info{};
        {
            // The block confines the guard to this one call. A pair-testing wrapper has to decode
            // the picture to know its width, and those handles must be gone when the call returns.
            testsupport::LocalMemoryGuard leaks(std::string(name) + ": GetPictureInfo frees its decode");
            ASSERT_EQ(p.getPictureInfo(path.c_str(), 0, 0, &info), 0) << name;
        }
        // The two kinds differ here. A pair-testing variant reports 8 for a pair, matching what
        // GetPicture delivers, while an always-splitting one reports the outside plug-in's 16
        // although its picture comes out 8 wide.
        EXPECT_EQ(info.width, pairTesting(name) && pair ? 8 : 16) << name;
        EXPECT_EQ(info.height, 8) << name;
        EXPECT_EQ(info.colorDepth, 24) << name;

        Decoded d = decode(p, path);
        ASSERT_EQ(d.code, 0) << name;
        if (split) {
            EXPECT_EQ(d.header.width, 8) << name;
            EXPECT_EQ(d.picture(), expectedKeyed(src, mirrored(name))) << name;
        } else {
            EXPECT_EQ(d.header.width, 16) << name;
            // An unsplit picture must equal the source byte for byte, without a single pixel keyed
            // or mirrored.
            EXPECT_EQ(d.bits, paddedRows(src, rowLength(16))) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PairThroughExports, ::testing::ValuesIn(kPairCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- input kinds, outside failures, progress ----

TEST_F(Files, MemoryInputAndSupportHeadAreHandedThrough) {
    Image src = basePair();
    std::vector<std::uint8_t> file = bmpFile(src);
    std::vector<std::uint8_t> head(2048, 0);
    // The picture file is much shorter than 2048 bytes, so the copy is bounded by the smaller size
    // and the rest of the head stays zero.
    std::memcpy(head.data(), file.data(), std::min(head.size(), file.size()));
    // The junk is as long as the good head, so that the differing answers below are due to the
    // content.
    std::vector<std::uint8_t> junk(2048, 'j');
    for (const char* name : kNames) {
        Plugin p = Plugin::inDist(name);
        // A name each variant takes, so that the answer is the outside plug-in's, judged by the head.
        const std::string named = claimedName(name);
        // The second argument is an integer that carries the address of the head, hence the cast.
        // The vectors must outlive the call.
        EXPECT_EQ(p.isSupported(named.c_str(), reinterpret_cast<std::uintptr_t>(head.data())), 1) << name;
        EXPECT_EQ(p.isSupported(named.c_str(), reinterpret_cast<std::uintptr_t>(junk.data())), 0) << name;
        spi::Handle info = nullptr, bits = nullptr;
        // The 1 in the third argument marks memory input: the first argument is then the file's
        // bytes instead of a path, and the second their number.
        ASSERT_EQ(p.getPicture(reinterpret_cast<const char*>(file.data()), static_cast<spi::Length>(file.size()), 1,
                               &info, &bits, nullptr, 0),
                  0)
            << name;
        Image out = unpad(localBytes(bits), 8, 8, rowLength(8));
        EXPECT_EQ(out, expectedKeyed(src, mirrored(name))) << name;
        // After a successful call both handles belong to the caller, who frees them with the local
        // memory functions.
        pf::localFree(info);
        pf::localFree(bits);
    }
}

// A host that takes the first plug-in saying yes must not reach the always-splitting wrappers with
// an ordinary JPEG: they say yes only to the extension they claim, in any letter case, and only
// when the outside plug-in reads the bytes too. The pair-testing ones go by the bytes alone.
struct NameCase {
    // Nothing is written to disk for these cases: the name is only a string to be judged, and the
    // bytes come from the head.
    const char* variant;
    const char* file;
    int expected;
};
// The claimed extension has to be the last one and needs its dot, so "a.jpgm.bak" and a bare
// "jpgm" are refused. The pair-testing variants accept names with a foreign extension or none.
const NameCase kNameCases[] = {
    {"Ondelvam", "a.jpgm", 1},   {"Ondelvam", "DIR\\A.JPGM", 1}, {"Ondelvam", "a.JpGm", 1}, {"Ondelvam", "a.jpg", 0},
    {"Ondelvam", "a.jpgc", 0},   {"Ondelvam", "a.jpgm.bak", 0},  {"Ondelvam", "jpgm", 0},   {"Ondelvam", "", 0},
    {"Ondelva", "a.jpgc", 1},    {"Ondelva", "A.JPGC", 1},       {"Ondelva", "a.jpgm", 0},  {"Ondelva", "photo.jpg", 0},
    {"Ondelva", "a.bmp", 0},     {"Tessik", "photo.jpg", 1},     {"Tessik", "a.bmp", 1},    {"Tessik", "a.jpgc", 1},
    {"Tessikm", "photo.JPG", 1}, {"Tessikm", "noextension", 1},
};

class SupportedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SupportedName, FollowsTheClaimedExtension) {
    const NameCase& c = GetParam();
    std::vector<std::uint8_t> file = bmpFile(basePair());
    std::vector<std::uint8_t> head(2048, 0), junk(2048, 'j');
    std::memcpy(head.data(), file.data(), std::min(head.size(), file.size()));
    Plugin p = Plugin::inDist(c.variant);
    EXPECT_EQ(p.isSupported(c.file, reinterpret_cast<std::uintptr_t>(head.data())), c.expected);
    // Junk must be refused under every name, including the claimed ones: a fitting extension does
    // not replace the look at the bytes.
    EXPECT_EQ(p.isSupported(c.file, reinterpret_cast<std::uintptr_t>(junk.data())), 0);
}
INSTANTIATE_TEST_SUITE_P(Cases, SupportedName, ::testing::ValuesIn(kNameCases),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             // File names contain dots and backslashes, which googletest does not
                             // allow in test names, and variants repeat. The running index makes
                             // each name valid and unique, as in Ondelvam_0.
                             return std::string(info.param.variant) + "_" + std::to_string(info.index);
                         });

TEST_F(Files, OutsideFailuresGiveTheirCodesAndNoHandles) {
    fs::path junk = m_dir.path() / "junk.jpg";
    writeFile(junk, std::vector<std::uint8_t>(300, 'j'));
    std::string missing = (m_dir.path() / "missing.bmp").string();
    for (const char* name : kNames) {
        // The plug-in is loaded before the guard is created, so that the guard measures the calls
        // and not the loading.
        Plugin p = Plugin::inDist(name);
        testsupport::LocalMemoryGuard leaks(name);
        spi::PictureInfo info{};
        // GetPictureInfo answers 1 for both the unreadable content and the missing file.
        // GetPicture, below, passes on codes that tell the two apart.
        EXPECT_EQ(p.getPictureInfo(junk.c_str(), 0, 0, &info), 1) << name;
        EXPECT_EQ(p.getPictureInfo(missing.c_str(), 0, 0, &info), 1) << name;
        Decoded d = decode(p, junk.string());
        EXPECT_EQ(d.code, 2) << name; // the stand-in's "not this format"
        EXPECT_TRUE(d.handlesNull) << name;
        d = decode(p, missing);
        EXPECT_EQ(d.code, 6) << name; // the stand-in's "file not read"
    }
}

// The user data carries the address of the caller's counter, and the non-zero return value asks
// the decoder to stop.
int SPI_CALL stopAtOnce(int, int, spi::UserData lData) {
    ++*reinterpret_cast<int*>(lData);
    return 1;
}

TEST_F(Files, ProgressCallbackReachesTheOutsidePlugin) {
    std::string path = write("p.bmp", basePair());
    for (const char* name : kNames) {
        Plugin p = Plugin::inDist(name);
        int calls = 0;
        spi::Handle info = nullptr, bits = nullptr;
        testsupport::LocalMemoryGuard leaks(name);
        // The stop request must come back as code 1. One call in the counter shows both that the
        // callback and its data got through and that nobody asked again after the stop.
        EXPECT_EQ(p.getPicture(path.c_str(), 0, 0, &info, &bits, stopAtOnce, reinterpret_cast<spi::UserData>(&calls)),
                  1)
            << name;
        EXPECT_EQ(calls, 1) << name;
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(bits, nullptr);
    }
}

// ---- which outside plug-in is bound ----

// A wrapper copied into a folder of its own, with or without a stand-in next to it.
class Alone : public ::testing::Test {
protected:
    // Each wrapper gets a folder named after itself, so the loops over all four never share a
    // neighbour. An empty standin leaves the wrapper alone there. The returned path is the copy to
    // load, not the one in the dist folder.
    fs::path place(const char* name, const fs::path& standin = {}) {
        fs::path folder = m_dir.path() / name;
        fs::create_directories(folder);
        fs::copy_file(fs::path(distDir()) / (std::string(name) + ".so"), folder / (std::string(name) + ".so"),
                      fs::copy_options::overwrite_existing);
        if (!standin.empty())
            fs::copy_file(standin, folder / "ifjpeg.so", fs::copy_options::overwrite_existing);
        return folder / (std::string(name) + ".so");
    }
    // The test picture under a name `variant` takes (the always-splitting ones claim an extension).
    std::string picture(const std::string& variant = "Tessik") {
        fs::path p = m_dir.path() / claimedName(variant);
        // Tessik and Tessikm share the name pair.bmp, and a test may ask for the path more than
        // once, so the file is written only the first time.
        if (!fs::exists(p))
            writeBmp(p, basePair());
        return p.string();
    }
    // IsSupported (by handle-less head), GetPictureInfo, GetPicture codes.
    std::array<int, 3> codes(const Plugin& p, const std::string& variant) {
        std::string path = picture(variant);
        std::vector<std::uint8_t> head = readFile(path);
        // The head is brought to exactly 2048 bytes: a short file is filled up with zeros, a long
        // one is cut.
        head.resize(2048, 0);
        // The guard stays in force until the function returns, so the three calls together must
        // leave no block behind, whether they succeed or fail.
        testsupport::LocalMemoryGuard leaks;
        spi::PictureInfo info{};
        std::array<int, 3> r{};
        r[0] = p.isSupported(path.c_str(), reinterpret_cast<std::uintptr_t>(head.data()));
        r[1] = p.getPictureInfo(path.c_str(), 0, 0, &info);
        Decoded d = decode(p, path);
        r[2] = d.code;
        // A failed decode must not leave a handle with the caller. Successful ones are covered by
        // the code alone.
        if (d.code != 0) {
            EXPECT_TRUE(d.handlesNull);
        }
        return r;
    }
    TempDir m_dir;
};

TEST_F(Alone, WithoutTheStandInNothingIsDecoded) {
    for (const char* name : kNames) {
        Plugin p(place(name).string());
        // Without a decoder the wrapper still loads and answers: IsSupported says 0 and the other
        // two calls return 1.
        EXPECT_EQ(codes(p, name), (std::array<int, 3>{0, 1, 1})) << name;
    }
}

TEST_F(Alone, StandInInTheCurrentFolderIsNeverLoaded) {
    fs::path planted = m_dir.path() / "cwd";
    fs::create_directories(planted);
    fs::copy_file(fs::path(distDir()) / "ifjpeg.so", planted / "ifjpeg.so");
    fs::path back = fs::current_path();
    // The folder is changed before the wrapper is loaded and stays so through all three calls, so
    // neither binding at load time nor a later one may search it.
    fs::current_path(planted);
    Plugin p(place("Tessik").string());
    std::array<int, 3> r = codes(p, "Tessik");
    // The current folder belongs to the whole process, so it is put back before the result is
    // judged and later tests run.
    fs::current_path(back);
    EXPECT_EQ(r, (std::array<int, 3>{0, 1, 1}));
}

// This is the counterpart of the two tests above: the same copying with a neighbour present gives
// success, so their failures come from the missing neighbour and not from the copied wrapper.
TEST_F(Alone, WithTheStandInNextToItEverythingWorks) {
    for (const char* name : kNames) {
        Plugin p(place(name, fs::path(distDir()) / "ifjpeg.so").string());
        EXPECT_EQ(codes(p, name), (std::array<int, 3>{1, 0, 0})) << name;
    }
}

struct Deficient {
    // The entry point's name completes the folder name: "GetPicture" leads to without-GetPicture.
    const char* omitted;
    std::array<int, 3> expected;
};

class DeficientStandIn : public Alone, public ::testing::WithParamInterface<Deficient> {};

TEST_P(DeficientStandIn, LackingAnEntryPointIsLikeMissing) {
    fs::path standin = fs::path(JPEGWRAP_DEFICIENT_DIR) / (std::string("without-") + GetParam().omitted) / "ifjpeg.so";
    ASSERT_TRUE(fs::exists(standin)) << standin;
    for (const char* name : kNames) {
        Plugin p(place(name, standin).string());
        EXPECT_EQ(codes(p, name), GetParam().expected) << name;
    }
}

// Lacking one needed entry point discards the plug-in as a whole: without GetPicture even
// IsSupported answers 0, although that function is present.
INSTANTIATE_TEST_SUITE_P(Cases, DeficientStandIn,
                         ::testing::Values(Deficient{"IsSupported", {0, 1, 1}}, Deficient{"GetPictureInfo", {0, 1, 1}},
                                           Deficient{"GetPicture", {0, 1, 1}},
                                           // Looked up but never called: its absence does no harm.
                                           Deficient{"GetPluginInfo", {1, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.omitted); });

// An outside plug-in that fails but hands out its text and handles all the same: the wrapper frees
// them and hands out none, so a host that frees nothing of a failed call loses nothing.
TEST_F(Alone, WhatAFailingStandInHandsOutIsFreed) {
    fs::path standin = fs::path(JPEGWRAP_DEFICIENT_DIR) / "failing-with-handles" / "ifjpeg.so";
    ASSERT_TRUE(fs::exists(standin)) << standin;
    for (const char* name : kNames) {
        Plugin p(place(name, standin).string());
        std::string path = picture(name);
        testsupport::LocalMemoryGuard leaks(name);
        spi::PictureInfo info{};
        // An arbitrary width marks the record, so any write to it by the failing call shows.
        info.width = 12345;
        EXPECT_EQ(p.getPictureInfo(path.c_str(), 0, 0, &info), 1) << name;
        EXPECT_EQ(info.hInfo, nullptr) << name;
        EXPECT_EQ(info.width, 12345) << name << ": the caller's record is left as it was";
        // The handles start as non-null dummies that are never used as memory. Finding null
        // afterwards proves that the wrapper cleared them itself.
        spi::Handle hInfo = reinterpret_cast<spi::Handle>(1), hBits = reinterpret_cast<spi::Handle>(1);
        EXPECT_EQ(p.getPicture(path.c_str(), 0, 0, &hInfo, &hBits, nullptr, 0), 3) << name;
        EXPECT_EQ(hInfo, nullptr) << name;
        EXPECT_EQ(hBits, nullptr) << name;
    }
}

// The text an outside GetPictureInfo hands out in hInfo reaches the caller with a successful call,
// and is freed, not left to a caller who frees nothing, when the decode that follows fails.
struct InfoText {
    const char* standin;
    // The code expected from GetPictureInfo; text says whether hInfo must then be set.
    int code;
    bool text;
};

class InfoTextStandIn : public Alone, public ::testing::WithParamInterface<InfoText> {};

TEST_P(InfoTextStandIn, IsPassedOnOrFreed) {
    const InfoText& c = GetParam();
    fs::path standin = fs::path(JPEGWRAP_DEFICIENT_DIR) / c.standin / "ifjpeg.so";
    ASSERT_TRUE(fs::exists(standin)) << standin;
    for (const char* name : kNames) {
        Plugin p(place(name, standin).string());
        std::string path = picture(name);
        // In the successful case the balance closes only because the test frees the text below. In
        // the failing case the wrapper has to have freed it already.
        testsupport::LocalMemoryGuard leaks(name);
        spi::PictureInfo info{};
        EXPECT_EQ(p.getPictureInfo(path.c_str(), 0, 0, &info), c.code) << name;
        EXPECT_EQ(info.hInfo != nullptr, c.text) << name;
        if (info.hInfo) {
            std::vector<std::uint8_t> text = localBytes(info.hInfo);
            // The literal has 13 characters. Giving the length as 14 takes in its terminating
            // zero, so the block must hold that byte as well.
            EXPECT_EQ(std::string(text.begin(), text.end()), std::string("stand-in text", 14)) << name;
            pf::localFree(info.hInfo);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InfoTextStandIn,
                         ::testing::Values(InfoText{"with-text", 0, true},
                                           InfoText{"with-text-failing-picture", 5, false}),
                         [](const auto& info) {
                             // Folder names contain hyphens, which test names may not, so
                             // with-text becomes with_text.
                             std::string n = info.param.standin;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
