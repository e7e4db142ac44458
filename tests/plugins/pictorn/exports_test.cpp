// Pictorn's exports, called through the built shared object as a host calls them: every
// outcome of GetPicture, file and memory input, progress calls and stops, failing calls that
// free everything, GetPluginInfo's copying rule and IsSupported.
#include "local_memory_guard.h"
#include "pdt10.h"
#include "pictorn_fixtures.h"
#include "plugin_host.h"
#include "registry_env.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace pictorn_test;
using Calls = std::vector<std::pair<int, int>>;

// Checks a handed-over bitmap against the expected picture.
void expectBitmap(const Output& out, const Image& want) {
    // An ASSERT here leaves only this helper, so the calling test goes on after a failure. The
    // return code comes first, because header and rows mean nothing for a failed call.
    ASSERT_EQ(out.code, 0);
    ASSERT_EQ(out.header.size(), 40u);
    // The 40 bytes are compared as a whole. Besides size, width, height, one plane and 24 bits,
    // every other field must be zero, the compression and image size fields included. The height
    // is positive, which in a Windows bitmap means that the bottom row is stored first.
    std::vector<std::uint8_t> header(40, 0);
    putLe(header, 0, 40, 4);
    putLe(header, 4, std::uint32_t(want.width), 4);
    putLe(header, 8, std::uint32_t(want.height), 4);
    putLe(header, 12, 1, 2);
    putLe(header, 14, 24, 2);
    EXPECT_EQ(out.header, header);
    // bottomUpRows also gives the zero padding of each row, so stray bytes after the last pixel
    // count as a difference.
    std::vector<std::uint8_t> rows = bottomUpRows(want);
    ASSERT_EQ(out.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (out.rows[i] != rows[i]) {
            // Turns a byte position into picture coordinates. For a picture 13 wide and 9 high the
            // stride is 40, so byte 45 lies in the second stored row, which is row 9 - 1 - 1 = 7
            // from the top, at column 5 / 3 = 1. A column equal to the width means a padding byte.
            const std::size_t stride = rows.size() / want.height;
            ADD_FAILURE() << "first difference at byte " << i << " (row " << want.height - 1 - int(i / stride)
                          << " from the top, column " << (i % stride) / 3 << "): " << int(out.rows[i]) << " not "
                          << int(rows[i]);
            // One report is enough: a single shifted row would otherwise produce thousands of
            // failures.
            return;
        }
}

// Base of the tests that need settings and files. It gives each test its own registry environment
// and a count of blocks around the test body. The helpers call the exports with offset 0 and file
// input; tests of other inputs call callPicture themselves.
class Exports : public ::testing::Test {
protected:
    void SetUp() override {
        plugin(); // loaded once, before blocks are counted
        m_leaks.emplace();
    }
    // googletest runs this after the test body has returned, so the body's local Output objects
    // are already gone when the guard is destroyed, while m_env still exists.
    void TearDown() override { m_leaks.reset(); }
    // Writes into the test's own folder and returns the full path. Writing the same name twice
    // replaces the first file, so a picture and its background need different names within one
    // test.
    std::string file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        fs::path p = m_env.dir() / name;
        writeFile(p, bytes);
        return p.string();
    }
    static Output picture(const std::string& path, ProgressLog* log = nullptr) {
        return callPicture(plugin().GetPicture, path.c_str(), 0, 0, log);
    }
    static Output preview(const std::string& path, ProgressLog* log = nullptr) {
        return callPicture(plugin().GetPreview, path.c_str(), 0, 0, log);
    }
    RegistryEnv m_env;
    std::optional<testsupport::LocalMemoryGuard> m_leaks; // from SetUp to TearDown
};

// ---- no mask ----
TEST_F(Exports, PictureWithoutMaskIsThePreviewAndReadsNoSettings) {
    const Image img = makePicture(13, 9, false);
    const std::string path = file("plain.pdt", encodePdt(img));
    // The background set here is a usable one, so a picture without a mask that was drawn over it
    // would come out 40 x 30 instead of 13 x 9.
    RegistryEnv::dword("use_bg", 1);
    RegistryEnv::sz("bg_file", file("bg.bmp", makeBmp(makeBackground(40, 30))));
    ProgressLog pl, vl;
    Output p = picture(path, &pl), v = preview(path, &vl);
    expectBitmap(p, img);
    expectBitmap(v, img);
    EXPECT_EQ(p.rows, v.rows);
    // GetPicture makes one call of its own, 0 of 2, and then the same two calls that the preview
    // makes. The change of total from 2 to 1 is therefore expected.
    EXPECT_EQ(pl.calls, (Calls{{0, 2}, {0, 1}, {1, 1}}));
    EXPECT_EQ(vl.calls, (Calls{{0, 1}, {1, 1}}));
}

TEST_F(Exports, PreviewIgnoresTheMask) {
    const Image img = makePicture(11, 7, true);
    // At 255 nearly any mask value would select the key colour, so a preview that looked at mask
    // or threshold would differ clearly from the plain colours.
    RegistryEnv::dword("threshold", 255);
    Image plain = img;
    plain.mask.clear();
    expectBitmap(preview(file("m.pdt", encodePdt(img))), plain);
}

// ---- mask without background: key mode ----
struct KeyCase {
    const char* name;
    // Runs after the masked picture is written and before the call. It receives the fixture as
    // Exports because KeyMode is declared further down; cases that need a file cast it back, which
    // is valid because the object is a KeyMode.
    std::function<void(Exports*, RegistryEnv&)> settings;
    // What the picture must show, not what was set: a setting that is not accepted leaves the
    // defaults here, 64 and 0xFF00.
    std::uint32_t threshold, rgb;
};

// The using declaration makes the protected helper public, so that the lambdas in the table, which
// are not members, can call it.
class KeyMode : public Exports, public ::testing::WithParamInterface<KeyCase> {
public:
    using Exports::file;
};

TEST_P(KeyMode, ShowsTheKeyColourBelowTheThreshold) {
    const Image img = makePicture(11, 7, true);
    const std::string path = file("masked.pdt", encodePdt(img));
    GetParam().settings(this, m_env);
    ProgressLog log;
    // A pixel takes the key colour when its mask value is strictly below the threshold. With 64,
    // mask values 0, 1, 32 and 63 are replaced, while 64 and 65 keep the picture's colour. There
    // is no blending in this mode.
    expectBitmap(picture(path, &log), keyed(img, GetParam().threshold, GetParam().rgb));
    // The same three calls are expected whether no background was asked for or one was asked for
    // and could not be used.
    EXPECT_EQ(log.calls, (Calls{{0, 2}, {1, 2}, {2, 2}}));
}

namespace pf = spi::platform;

// Two groups of cases: settings that are taken or fall back to their defaults, and backgrounds
// that cannot be used, where the call still succeeds in key mode. For the threshold, 300 falls
// back to 64, but 0 and 255 are valid ends: 0 replaces nothing, as no mask value is below it, and
// 255 replaces all but mask 255.
INSTANTIATE_TEST_SUITE_P(
    Settings, KeyMode,
    ::testing::Values(
        KeyCase{"NoKey", [](Exports*, RegistryEnv&) {}, 64, 0xFF00},
        KeyCase{"UseBgOff",
                [](Exports*, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 0);
                    RegistryEnv::dword("threshold", 128);
                    // The low byte is blue, so 0x123456 must appear in the rows as 0x56, 0x34,
                    // 0x12. Three different bytes reveal a swapped order, which the default 0xFF00
                    // could not.
                    RegistryEnv::dword("rgb", 0x123456);
                },
                128, 0x123456},
        // What the dialog leaves when its box is unticked: the background's path stays, usable,
        // and must not be drawn.
        KeyCase{"UseBgOffWithAUsableBackground",
                [](Exports* t, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 0);
                    RegistryEnv::sz("bg_file",
                                    static_cast<KeyMode*>(t)->file("bg.bmp", makeBmp(makeBackground(30, 20))));
                },
                64, 0xFF00},
        KeyCase{"UseBgOffWithAUsablePdtBackground",
                [](Exports* t, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 0);
                    // A threshold other than the default shows that it still applies while the
                    // background is switched off.
                    RegistryEnv::dword("threshold", 100);
                    RegistryEnv::sz("bg_file",
                                    static_cast<KeyMode*>(t)->file("bg.pdt", encodePdt(makePicture(30, 20, false))));
                },
                100, 0xFF00},
        KeyCase{"Threshold300", [](Exports*, RegistryEnv&) { RegistryEnv::dword("threshold", 300); }, 64, 0xFF00},
        KeyCase{"Threshold0", [](Exports*, RegistryEnv&) { RegistryEnv::dword("threshold", 0); }, 0, 0xFF00},
        KeyCase{"Threshold255", [](Exports*, RegistryEnv&) { RegistryEnv::dword("threshold", 255); }, 255, 0xFF00},
        KeyCase{"ThresholdTwoBytes",
                [](Exports*, RegistryEnv&) {
                    // Read as a little-endian number these two bytes would be 200. The expected 64
                    // shows that such a value is ignored rather than widened.
                    RegistryEnv::set("threshold", pf::RegType::Binary, {200, 0});
                },
                64, 0xFF00},
        KeyCase{"RgbRed", [](Exports*, RegistryEnv&) { RegistryEnv::dword("rgb", 0xFF0000); }, 64, 0xFF0000},
        KeyCase{"RgbThreeBytes",
                [](Exports*, RegistryEnv&) {
                    // Widened with a zero byte this would be 0xFF0000, red; the default green must
                    // stay instead.
                    RegistryEnv::set("rgb", pf::RegType::Binary, {0, 0, 0xFF});
                },
                64, 0xFF00},
        KeyCase{"BackgroundEmpty",
                [](Exports*, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 1);
                    RegistryEnv::sz("bg_file", "");
                },
                64, 0xFF00},
        KeyCase{"BackgroundUnset", [](Exports*, RegistryEnv&) { RegistryEnv::dword("use_bg", 1); }, 64, 0xFF00},
        KeyCase{"BackgroundMissing",
                [](Exports*, RegistryEnv& env) {
                    // The path lies in the test's folder but nothing is written there, so opening
                    // the background fails and the call must not fail with it.
                    RegistryEnv::dword("use_bg", 1);
                    RegistryEnv::sz("bg_file", (env.dir() / "nowhere.bmp").string());
                },
                64, 0xFF00},
        KeyCase{"Background16Bit",
                [](Exports* t, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 1);
                    // Shows that falling back from an unusable background keeps the threshold that
                    // was set, not the default of 64.
                    RegistryEnv::dword("threshold", 100);
                    RegistryEnv::sz("bg_file", static_cast<KeyMode*>(t)->file(
                                                   "bg16.bmp", makeBmp(makeBackground(30, 20), {.bits = 16})));
                },
                100, 0xFF00},
        KeyCase{"BackgroundCompressed",
                [](Exports* t, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 1);
                    // Only the compression field tells this file from a usable 8-bit bitmap:
                    // makeBmp stores plain rows whatever that field says. The refusal must
                    // therefore come from the header.
                    RegistryEnv::sz("bg_file",
                                    static_cast<KeyMode*>(t)->file("rle.bmp", makeBmp(makePaletteBackground(30, 20),
                                                                                      {.bits = 8, .compression = 1})));
                },
                64, 0xFF00},
        KeyCase{"BackgroundPdtLongerThanItsSize",
                [](Exports* t, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 1);
                    auto bytes = encodePdt(makePicture(30, 20, false));
                    // One byte beyond the declared size is enough to refuse a PDT10 background,
                    // the same rule as for a PDT10 file given as the picture.
                    bytes.push_back(0);
                    RegistryEnv::sz("bg_file", static_cast<KeyMode*>(t)->file("long.pdt", bytes));
                },
                64, 0xFF00},
        KeyCase{"BackgroundNeitherFormat",
                [](Exports* t, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 1);
                    // 100 bytes are more than either format's header needs, so the content decides
                    // here and not the length.
                    RegistryEnv::sz("bg_file",
                                    static_cast<KeyMode*>(t)->file("x.txt", std::vector<std::uint8_t>(100, 'x')));
                },
                64, 0xFF00},
        KeyCase{"BackgroundBmpRowsCut",
                [](Exports* t, RegistryEnv&) {
                    RegistryEnv::dword("use_bg", 1);
                    auto bytes = makeBmp(makeBackground(30, 20));
                    // The uncut file has 54 header bytes and 20 rows of 92, 1894 in all. Cutting
                    // 10 leaves the last stored row incomplete.
                    bytes.resize(bytes.size() - 10);
                    // The size field is brought down to 1884 to match the file, so that only the
                    // missing row bytes can cause the refusal.
                    putLe(bytes, 2, std::uint32_t(bytes.size()), 4);
                    RegistryEnv::sz("bg_file", static_cast<KeyMode*>(t)->file("cut.bmp", bytes));
                },
                64, 0xFF00}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- mask over a background ----
struct BackgroundCase {
    const char* name;
    int width, height;
    // Receives the same image that the expected result is blended from, so the file must hold its
    // colours exactly.
    std::function<std::vector<std::uint8_t>(const Image&)> encode;
    const char* file;
    bool palette = false; // a background of few enough colours for an 8-bit file
};

// Runs one masked picture of 11 x 7 over backgrounds that differ in format, row order and size,
// and compares with the model in blended.
class OverBackground : public Exports, public ::testing::WithParamInterface<BackgroundCase> {};

TEST_P(OverBackground, TakesTheBackgroundsSizeWithThePictureBottomCentred) {
    const BackgroundCase& c = GetParam();
    const Image pic = makePicture(11, 7, true);
    // An 8-bit case needs the palette flag: makeBmp throws when it meets more than 256 different
    // colours.
    const Image bg = c.palette ? makePaletteBackground(c.width, c.height) : makeBackground(c.width, c.height);
    const std::string path = file("masked.pdt", encodePdt(pic));
    RegistryEnv::dword("use_bg", 1);
    RegistryEnv::dword("threshold", 0); // ignored with a background
    RegistryEnv::sz("bg_file", file(c.file, c.encode(bg)));
    ProgressLog log;
    // The result has the background's size. Over 37 x 23 the picture starts at column (37 - 11) /
    // 2 = 13 and row 23 - 7 = 16. Over 8 x 5 its columns 1 to 8 and rows 2 to 6 remain.
    expectBitmap(picture(path, &log), blended(pic, bg));
    EXPECT_EQ(log.calls, (Calls{{0, 2}, {1, 2}, {2, 2}}));
}

// Several widths force row padding in the file: 37 pixels of 24 bits take 111 bytes stored as 112,
// and 14 pixels of 8 bits take 14 bytes stored as 16. A reader that ignored the padding would
// shift one row after another.
INSTANTIATE_TEST_SUITE_P(
    Files, OverBackground,
    ::testing::Values(
        BackgroundCase{"Bmp24", 37, 23, [](const Image& bg) { return makeBmp(bg); }, "bg.bmp"},
        BackgroundCase{"Bmp8", 30, 12, [](const Image& bg) { return makeBmp(bg, {.bits = 8}); }, "bg8.bmp", true},
        BackgroundCase{"Bmp24TopDown", 33, 10, [](const Image& bg) { return makeBmp(bg, {.topDown = true}); },
                       "td.bmp"},
        BackgroundCase{"Bmp8TopDown", 14, 9, [](const Image& bg) { return makeBmp(bg, {.bits = 8, .topDown = true}); },
                       "td8.bmp", true},
        // Narrower and lower than the picture: its middle columns and bottom rows show.
        BackgroundCase{"Bmp24Smaller", 8, 5, [](const Image& bg) { return makeBmp(bg); }, "small.bmp"},
        BackgroundCase{"Pdt", 25, 16, [](const Image& bg) { return encodePdt(bg); }, "bg.pdt"},
        // Larger than a file that is read whole (about 94 KB): decoded from the file piece by piece.
        BackgroundCase{"PdtLarge", 200, 150, [](const Image& bg) { return encodePdt(bg); }, "big.pdt"},
        // A PDT10 background's own mask is not used: its colours are drawn as they are.
        BackgroundCase{"PdtWithMask", 25, 16,
                       [](const Image& bg) {
                           Image withMask = bg;
                           // Zeros mark the whole background as hidden, so if this mask were
                           // applied the loss of its colours would show at once.
                           withMask.mask.assign(std::size_t(bg.width) * bg.height, 0);
                           return encodePdt(withMask);
                       },
                       "bgm.pdt"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the position once more by fixed numbers, apart from blended, so that an error shared by
// the model and the plug-in would still be seen.
TEST_F(Exports, ALargeBackgroundAndAPictureOf300By400) {
    const Image pic = makePicture(300, 400, true);
    const Image bg = makeBackground(640, 480);
    RegistryEnv::dword("use_bg", 1);
    RegistryEnv::sz("bg_file", file("bg.bmp", makeBmp(bg)));
    Output out = picture(file("p.pdt", encodePdt(pic)));
    expectBitmap(out, blended(pic, bg));
    // The picture's left edge at column 170, its bottom on the bottom row; above and beside it
    // the background stays as it was.
    const std::size_t stride = 640 * 3;
    // The first stored row is the bottom one, so byte 3 * (170 + i) belongs to picture row 399.
    // The loop looks for a pixel with mask 255, which is copied without blending; the fixture's
    // mask has the first one at i = 9, output column 179.
    for (int i = 0; i < 300; ++i)
        if (pic.m(i, 399) == 255) {
            EXPECT_EQ(0, std::memcmp(&out.rows[3 * std::size_t(170 + i)], pic.px(i, 399), 3)) << i;
            break;
        }
    // Column 169 is the last one left of the picture, so it shows whether the picture starts one
    // column too early.
    EXPECT_EQ(0, std::memcmp(&out.rows[3 * 169], bg.px(169, 479), 3));
    // The last stored row is the top of the image. The picture begins at row 480 - 400 = 80, so
    // row 0 is pure background. At 1920 bytes a row has no padding.
    EXPECT_EQ(0, std::memcmp(&out.rows[479 * stride], bg.px(0, 0), stride));
}

// Covers the whole way from the settings to a PNG read by another library. spihost runs in a
// process of its own, so the settings must also be found from outside the test program.
TEST_F(Exports, SpihostWritesAPngThatPillowReadsAsExpected) {
    const Image pic = makePicture(23, 17, true);
    const Image bg = makePaletteBackground(41, 29);
    RegistryEnv::dword("use_bg", 1);
    RegistryEnv::sz("bg_file", file("bg8.bmp", makeBmp(bg, {.bits = 8, .topDown = true})));
    const std::string in = file("p.pdt", encodePdt(pic));
    const fs::path png = m_env.dir() / "out.png", raw = m_env.dir() / "out.rgb";
    // TOOLKIT_DIST must be set to the folder that holds spihost and Pictorn.so before this test
    // runs.
    const std::string dist = std::getenv("TOOLKIT_DIST");
    // The single quotes keep paths with spaces together in the shell.
    const std::string host =
        "'" + dist + "/spihost' '" + dist + "/Pictorn.so' picture '" + in + "' -o '" + png.string() + "'";
    ASSERT_EQ(std::system(host.c_str()), 0) << host;
    // Pillow hands out the pixels top row first, as red, green, blue and without padding. The
    // assertion on the mode makes the command fail, and with it the test, if the PNG is of another
    // kind.
    const std::string reader = "/usr/bin/python3 -c 'import sys; from PIL import Image; "
                               "im = Image.open(sys.argv[1]); assert im.mode == \"RGB\", im.mode; "
                               "sys.stdout.buffer.write(im.tobytes())' '" +
                               png.string() + "' > '" + raw.string() + "'";
    ASSERT_EQ(std::system(reader.c_str()), 0) << reader;
    FILE* f = std::fopen(raw.c_str(), "rb");
    ASSERT_TRUE(f);
    // One byte more than the 3567 expected, so that an output that is too long gives 3568 and
    // fails the size check instead of being cut to the right length.
    std::vector<std::uint8_t> got(41 * 29 * 3 + 1);
    got.resize(std::fread(got.data(), 1, got.size(), f));
    std::fclose(f);
    const Image want = blended(pic, bg);
    ASSERT_EQ(got.size(), std::size_t(41 * 29 * 3));
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 41; ++x) {
            const std::uint8_t* w = want.px(x, y);
            const std::uint8_t* g = &got[(std::size_t(y) * 41 + x) * 3];
            // The fixtures keep blue first and Pillow gives red first, hence the crossed indices.
            ASSERT_TRUE(g[0] == w[2] && g[1] == w[1] && g[2] == w[0]) << "pixel " << x << "," << y;
        }
}

// ---- input ----
TEST_F(Exports, FileInputFromAnOffset) {
    const Image img = makePicture(9, 5, true);
    std::vector<std::uint8_t> bytes(100, 0xEE);
    auto pdt = encodePdt(img);
    bytes.insert(bytes.end(), pdt.begin(), pdt.end());
    const std::string path = file("offset.bin", bytes);
    spi::PictureInfo info{};
    // With file input the second argument is where the picture starts in the file, so the 100
    // filler bytes must be skipped.
    ASSERT_EQ(plugin().GetPictureInfo(path.c_str(), 100, 0, &info), 0);
    EXPECT_EQ(info.width, 9);
    EXPECT_EQ(info.height, 5);
    EXPECT_EQ(info.colorDepth, 24);
    // The OR is zero only when all four fields are zero, so one check covers them.
    EXPECT_EQ(info.left | info.top | info.x_density | info.y_density, 0);
    EXPECT_EQ(info.hInfo, nullptr);
    expectBitmap(callPicture(plugin().GetPicture, path.c_str(), 100, 0), keyed(img, 64, 0xFF00));
    Image plain = img;
    plain.mask.clear();
    expectBitmap(callPicture(plugin().GetPreview, path.c_str(), 100, 0), plain);
    // One byte too early the data begins with a filler byte, which is answered as an unknown
    // format, 2, and not as damaged data, 3.
    EXPECT_EQ(plugin().GetPictureInfo(path.c_str(), 99, 0, &info), 2);
}

// A sparse file from an offset whose block declares nearly 4 GiB, the mask stream moved to just
// below the declared end: the picture, the preview and the keyed picture are those of the block
// as encoded, and are had without reading (or allocating) gigabytes.
TEST_F(Exports, BlockDeclaringGigabytesDecodesAsItsPicture) {
    const Image img = makePicture(13, 7, true);
    const std::vector<std::uint8_t> pdt = encodePdt(img);
    // The header holds the mask stream's position, low byte first, counted from the start of the
    // picture and not of the file.
    const std::uint32_t mask_at = std::uint32_t(pdt[28] | pdt[29] << 8 | pdt[30] << 16 | pdt[31] << 24);
    ASSERT_NE(mask_at, 0u);
    // This still fits the header's 32-bit field but is negative when read as a signed number.
    // Adding the offset of 100 gives 0x100000054, beyond 32 bits, so positions in the file need
    // 64-bit sums.
    constexpr std::uint32_t kFileSize = 0xFFFFFFF0u;
    constexpr std::uint64_t kOffset = 100;
    // Places the mask stream so that it ends 64 bytes before the declared end.
    const std::uint32_t moved = kFileSize - std::uint32_t(pdt.size() - mask_at) - 64;
    std::vector<std::uint8_t> front(pdt.begin(), pdt.begin() + mask_at);
    putLe(front, 8, kFileSize, 4);
    putLe(front, 28, moved, 4);
    const fs::path path = m_env.dir() / "sparse.pdt";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The two writes leave a hole between the streams, which reads as zeros and takes almost no
    // disk space on file systems with sparse files.
    ASSERT_EQ(::pwrite(fd, front.data(), front.size(), off_t(kOffset)), ssize_t(front.size()));
    ASSERT_EQ(::pwrite(fd, pdt.data() + mask_at, pdt.size() - mask_at, off_t(kOffset + moved)),
              ssize_t(pdt.size() - mask_at));
    // Extends the file to exactly the declared end. One byte less or more would be refused with 3,
    // as the Refused cases show.
    ASSERT_EQ(::ftruncate(fd, off_t(kOffset + kFileSize)), 0);
    ::close(fd);
    expectBitmap(callPicture(plugin().GetPicture, path.c_str(), kOffset, 0), keyed(img, 64, 0xFF00));
    Image plain = img;
    plain.mask.clear();
    expectBitmap(callPicture(plugin().GetPreview, path.c_str(), kOffset, 0), plain);
}

TEST_F(Exports, MemoryInputTakesFileSizeBytesOfALongerBuffer) {
    const Image img = makePicture(9, 5, true);
    std::vector<std::uint8_t> bytes = encodePdt(img);
    const auto size = static_cast<spi::Length>(bytes.size());
    bytes.resize(bytes.size() + 500, 0x77);
    // Taken after the resize, which may move the vector's storage.
    const char* buf = reinterpret_cast<const char*>(bytes.data());
    spi::PictureInfo info{};
    // Unlike a file, a buffer may be longer than the declared size: the 500 extra bytes are
    // ignored here, while bytes after a picture in a file make GetPicture fail.
    EXPECT_EQ(plugin().GetPictureInfo(buf, size + 500, 1, &info), 0);
    expectBitmap(callPicture(plugin().GetPicture, buf, size + 500, 1), keyed(img, 64, 0xFF00));
    expectBitmap(callPicture(plugin().GetPicture, buf, size, 1), keyed(img, 64, 0xFF00));
    // Any nonzero value of the low three bits means memory input.
    expectBitmap(callPicture(plugin().GetPicture, buf, size, 7), keyed(img, 64, 0xFF00));
    // Shorter than file_size: refused before anything is read past the length.
    EXPECT_EQ(plugin().GetPictureInfo(buf, size - 1, 1, &info), 3);
    Output shorter = callPicture(plugin().GetPicture, buf, size - 1, 1);
    EXPECT_EQ(shorter.code, 3);
    EXPECT_TRUE(shorter.nothingHandedOut());
    // With 31 bytes the header itself is incomplete, so the answer is 2 (unknown format) instead
    // of 3.
    EXPECT_EQ(plugin().GetPictureInfo(buf, 31, 1, &info), 2);
}

struct RefusedInput {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    spi::Length offset;
    // Separate results, because GetPictureInfo can accept a header whose picture cannot be
    // decoded. A picture of 100000 x 100000 gives 0 for the information but 3 for the other two.
    int info, picture, preview;
};

class Refused : public Exports, public ::testing::WithParamInterface<RefusedInput> {};

TEST_P(Refused, FailsWithoutHandingOutMemory) {
    const RefusedInput& c = GetParam();
    const std::string path = file("in.pdt", c.bytes());
    spi::PictureInfo info{};
    EXPECT_EQ(plugin().GetPictureInfo(path.c_str(), c.offset, 0, &info), c.info);
    Output p = callPicture(plugin().GetPicture, path.c_str(), c.offset, 0);
    Output v = callPicture(plugin().GetPreview, path.c_str(), c.offset, 0);
    EXPECT_EQ(p.code, c.picture);
    EXPECT_EQ(v.code, c.preview);
    EXPECT_TRUE(p.nothingHandedOut());
    EXPECT_TRUE(v.nothingHandedOut());
}

// The fixtures are deterministic, so repeated calls give the same bytes and a table entry may use
// masked().size() as the size of the file it builds.
std::vector<std::uint8_t> masked() {
    return encodePdt(makePicture(9, 5, true));
}
std::vector<std::uint8_t> plainPdt() {
    return encodePdt(makePicture(9, 5, false));
}
// Works on its own copy and can be nested to change two fields. The cases use position 8 for the
// declared size, 12 for the width, 16 for the height and 28 for the mask offset.
std::vector<std::uint8_t> edited(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    putLe(b, at, v, 4);
    return b;
}

// The codes tell three stages apart: 6 when nothing can be read at the offset, 2 when the header
// is short or of another format, 3 when header or data contradict each other. The limits are
// tested one step beyond: a declared size one byte above the file, and a mask offset equal to the
// size where it must be below.
INSTANTIATE_TEST_SUITE_P(
    Inputs, Refused,
    ::testing::Values(RefusedInput{"EmptyFile", [] { return std::vector<std::uint8_t>{}; }, 0, 6, 6, 6},
                      RefusedInput{"OffsetAtEnd", [] { return masked(); }, spi::Length(masked().size()), 6, 6, 6},
                      RefusedInput{"OffsetPastEnd", [] { return masked(); }, 100000, 6, 6, 6},
                      RefusedInput{"NegativeOffset", [] { return masked(); }, -1, 6, 6, 6},
                      RefusedInput{"ShortHeader",
                                   [] {
                                       // One byte less than the 32-byte header.
                                       auto b = masked();
                                       b.resize(31);
                                       return b;
                                   },
                                   0, 2, 2, 2},
                      RefusedInput{"NotPdt", [] { return std::vector<std::uint8_t>(200, 'P'); }, 0, 2, 2, 2},
                      RefusedInput{"FileSizeBeyondFile",
                                   [] { return edited(masked(), 8, std::uint32_t(masked().size() + 1)); }, 0, 3, 3, 3},
                      RefusedInput{"MaskOffsetAtFileSize",
                                   [] { return edited(masked(), 28, std::uint32_t(masked().size())); }, 0, 3, 3, 3},
                      RefusedInput{"MaskedWithBytesAfter",
                                   [] {
                                       auto b = masked();
                                       b.push_back(0);
                                       return b;
                                   },
                                   0, 0, 3, 3},
                      RefusedInput{"PlainWithBytesAfter",
                                   [] {
                                       auto b = plainPdt();
                                       b.insert(b.end(), 5000, 1);
                                       return b;
                                   },
                                   0, 0, 3, 3},
                      RefusedInput{"SizeOverflows", [] { return edited(edited(masked(), 12, 100000), 16, 100000); }, 0,
                                   0, 3, 3},
                      RefusedInput{"NegativeWidth", [] { return edited(masked(), 12, std::uint32_t(-9)); }, 0, 0, 3, 3},
                      RefusedInput{"ZeroHeight", [] { return edited(plainPdt(), 16, 0); }, 0, 0, 3, 3},
                      RefusedInput{"HugeOverAFewBytes",
                                   [] {
                                       // 30000 x 20000 fits the size limit; the streams could not
                                       // describe it, so nothing is allocated for it.
                                       return edited(edited(masked(), 12, 30000), 16, 20000);
                                   },
                                   0, 0, 3, 3},
                      RefusedInput{"StreamEndsEarly",
                                   [] {
                                       // Taller than its streams: decoding runs out of bytes.
                                       return edited(plainPdt(), 16, 500);
                                   },
                                   0, 0, 3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Exports, MissingFileIsAReadError) {
    spi::PictureInfo info{};
    EXPECT_EQ(plugin().GetPictureInfo("/nonexistent/pictorn.pdt", 0, 0, &info), 6);
    EXPECT_EQ(callPicture(plugin().GetPicture, "/nonexistent/pictorn.pdt", 0, 0).code, 6);
}

// ---- progress calls that stop ----
struct StopCase {
    bool mask;
    bool background;
    // Counted from 1: the progress call that asks for the stop.
    int stopAt;
    bool preview;
};

class Stops : public Exports, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stops, EachCallCanStopTheCall) {
    const StopCase& c = GetParam();
    const std::string path = file("p.pdt", encodePdt(makePicture(9, 5, c.mask)));
    if (c.background) {
        RegistryEnv::dword("use_bg", 1);
        RegistryEnv::sz("bg_file", file("bg.bmp", makeBmp(makeBackground(20, 10))));
    }
    ProgressLog log;
    log.stopAt = c.stopAt;
    Output out = callPicture(c.preview ? plugin().GetPreview : plugin().GetPicture, path.c_str(), 0, 0, &log);
    EXPECT_EQ(out.code, 1);
    EXPECT_EQ(int(log.calls.size()), c.stopAt) << "no call after the one that stopped";
    EXPECT_TRUE(out.nothingHandedOut());
    // GetPicture makes its first call before it touches the caller's two handles. By its later
    // calls, and already by the preview's first, they have been set to null, and a stop must leave
    // them so.
    if (c.stopAt == 1 && !c.preview) {
        EXPECT_TRUE(out.infoUntouched && out.bitsUntouched);
    } else {
        EXPECT_TRUE(out.infoNull && out.bitsNull);
    }
}

// Covers each call of the sequences tested above: three for GetPicture in three setups and two for
// GetPreview, 11 cases. A stop at the last call still discards the finished picture.
INSTANTIATE_TEST_SUITE_P(Calls, Stops,
                         ::testing::Values(StopCase{false, false, 1, false}, StopCase{false, false, 2, false},
                                           StopCase{false, false, 3, false}, StopCase{true, false, 1, false},
                                           StopCase{true, false, 2, false}, StopCase{true, false, 3, false},
                                           StopCase{true, true, 1, false}, StopCase{true, true, 2, false},
                                           StopCase{true, true, 3, false}, StopCase{true, false, 1, true},
                                           StopCase{true, false, 2, true}),
                         [](const auto& info) {
                             const StopCase& c = info.param;
                             // googletest needs a distinct name of letters, digits or underscores
                             // for each case, so the name is put together from all four fields.
                             return std::string(c.preview ? "Preview" : "Picture") + (c.mask ? "Masked" : "Plain") +
                                    (c.background ? "OverBackground" : "") + "StopAt" + std::to_string(c.stopAt);
                         });

TEST_F(Exports, NoCallbackIsFine) {
    const Image img = makePicture(9, 5, true);
    const std::string path = file("p.pdt", encodePdt(img));
    expectBitmap(picture(path), keyed(img, 64, 0xFF00));
}

TEST_F(Exports, SettingsAreReadAtEveryCall) {
    const Image img = makePicture(9, 5, true);
    const std::string path = file("p.pdt", encodePdt(img));
    expectBitmap(picture(path), keyed(img, 64, 0xFF00));
    RegistryEnv::dword("threshold", 200);
    expectBitmap(picture(path), keyed(img, 200, 0xFF00));
    // Repeated with nothing changed, to show that a second reading of the same settings gives the
    // same picture.
    expectBitmap(picture(path), keyed(img, 200, 0xFF00));
    // A value's file rewritten in place, as a person editing it by hand may do.
    const fs::path value =
        m_env.dir() / "spi-registry/HKEY_CURRENT_USER/Software/Hanowa/Susie/Plug-in/Pictorn/threshold";
    const int fd = ::open(value.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Replaces one byte at position 4, the low byte of the stored number, so 200 becomes 32. The
    // file keeps its length, so a change that could be noticed only by size would be missed.
    ASSERT_EQ(::pwrite(fd, "\x20", 1, 4), 1);
    ::close(fd);
    expectBitmap(picture(path), keyed(img, 0x20, 0xFF00));
    RegistryEnv::dword("rgb", 0x0000FF);
    // The threshold written by hand still holds after another value has been set.
    expectBitmap(picture(path), keyed(img, 0x20, 0x0000FF));
}

// ---- GetPluginInfo, IsSupported, ConfigurationDlg ----
struct InfoCase {
    int number, size;
    int result;
    std::string copied; // the bytes written, terminator included when there is one
};

class PluginInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(PluginInfo, CopiesExactlyAsMuchAsFits) {
    const InfoCase& c = GetParam();
    // The filler makes both sides of the copy visible: what was written, and that nothing behind
    // it was touched.
    std::string buffer(64, '#');
    EXPECT_EQ(plugin().GetPluginInfo(c.number, buffer.data(), c.size), c.result);
    EXPECT_EQ(buffer.substr(0, c.copied.size()), c.copied);
    EXPECT_EQ(buffer.substr(c.copied.size()), std::string(64 - c.copied.size(), '#')) << "wrote past the copy";
}

using namespace std::string_literals;
// The result counts the characters copied without the terminator, which is written only when there
// is room. "00IN" into 5 bytes gives 4 and a terminator, into 4 bytes gives 4 without one, into 2
// bytes gives 2. The s suffix keeps the final zero in the expected text, which a plain literal
// would lose. Unknown numbers and sizes of zero or less copy nothing.
INSTANTIATE_TEST_SUITE_P(Numbers, PluginInfo,
                         ::testing::Values(InfoCase{0, 64, 4, "00IN\0"s}, InfoCase{0, 5, 4, "00IN\0"s},
                                           InfoCase{0, 4, 4, "00IN"}, InfoCase{0, 2, 2, "00"},
                                           InfoCase{1, 64, 35, "PDT10 to BMP filter v0.01 by Ostrel\0"s},
                                           InfoCase{1, 10, 10, "PDT10 to B"}, InfoCase{2, 64, 5, "*.pdt\0"s},
                                           InfoCase{3, 64, 16, "VisualArts PDT10\0"s},
                                           InfoCase{3, 16, 16, "VisualArts PDT10"}, InfoCase{4, 64, 0, ""},
                                           InfoCase{-1, 64, 0, ""}, InfoCase{0, 0, 0, ""}, InfoCase{1, -5, 0, ""}));

struct SupportCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> bytes;
    int expected;
};

class Supported : public ::testing::TestWithParam<SupportCase> {};

// The second argument is either the address of a buffer or an open file descriptor, and both forms
// must give the same answer for the same bytes.
TEST_P(Supported, ByBufferAndByOpenHandle) {
    std::vector<std::uint8_t> head = GetParam().bytes();
    std::vector<std::uint8_t> buffer = head;
    // The buffer is filled with zeros to 2048 bytes, so in this form even the Short case is
    // decided by its content and not by its length.
    buffer.resize(2048, 0);
    EXPECT_EQ(plugin().IsSupported("ignored.pdt", reinterpret_cast<std::uintptr_t>(buffer.data())),
              GetParam().expected);

    TempDir dir;
    // The prefix puts the picture at position 37, so a check that read from the start of the file
    // would see only filler and fail.
    std::vector<std::uint8_t> withPrefix(37, 'z');
    withPrefix.insert(withPrefix.end(), head.begin(), head.end());
    writeFile(dir / "f.bin", withPrefix);
    int fd = ::open((dir / "f.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 37, SEEK_SET), 37);
    EXPECT_EQ(plugin().IsSupported(nullptr, static_cast<std::uintptr_t>(fd)), GetParam().expected);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 37) << "the position was not restored";
    ::close(fd);
}

// Only the head counts here, not whether the declared size matches the data. A declared size of
// 0xFFFFFFFF with mask offset 5 is accepted, which holds only when the two are compared as
// unsigned numbers; as a signed number the size would be -1.
INSTANTIATE_TEST_SUITE_P(
    Heads, Supported,
    ::testing::Values(
        SupportCase{"Masked", [] { return masked(); }, 1}, SupportCase{"Plain", [] { return plainPdt(); }, 1},
        SupportCase{"MaskOffsetAtFileSize", [] { return edited(masked(), 28, std::uint32_t(masked().size())); }, 0},
        SupportCase{"MaskOffsetBelowFileSizeUnsigned", [] { return edited(edited(masked(), 8, 0xFFFFFFFF), 28, 5); },
                    1},
        SupportCase{"WrongMagic",
                    [] {
                        auto b = masked();
                        // The five letters still match, so the comparison has to include the byte
                        // after them.
                        b[5] = 1;
                        return b;
                    },
                    0},
        SupportCase{"Short", [] { return std::vector<std::uint8_t>{'P', 'D', 'T', '1', '0', 0, 0, 0}; }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigurationDlg, HasNoDialogOnLinux) {
    for (int fnc : {0, 1, 2})
        EXPECT_EQ(plugin().ConfigurationDlg(nullptr, fnc), -1) << fnc;
}

} // namespace
