// BMP backgrounds: the header check, the file-level checks, and the conversion of 8- and
// 24-bit rows of any width, bottom-up and top-down, into 24-bit bottom-up output rows.
#include "bmp_background.h"
#include "host/plugin_support.h"
#include "local_memory_guard.h"
#include "pictorn.h"
#include "pictorn_fixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace pictorn;
using namespace pictorn_test;
namespace pf = spi::platform;
using spi::Result;

// The block is copied out while the lock is held, and the guard is released when the function
// returns, after the vector has been built. The length comes from the handle itself rather than
// from the caller, so a block of the wrong size shows up as unequal vectors in the tests that
// compare it.
std::vector<std::uint8_t> handleBytes(void* handle) {
    pf::LocalLockGuard lock(handle);
    const auto* p = lock.as<std::uint8_t>();
    return std::vector<std::uint8_t>(p, p + pf::localSize(handle));
}

// One header variation. `edit` changes a valid 5 x 3, 8-bit file in place and may also resize it
// or replace it altogether, as "Short" and "Valid24" do.
struct HeaderCase {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> edit;
    Result expected;
};

class HeaderCases : public ::testing::TestWithParam<HeaderCase> {};

// The checker receives the header bytes and the file's full size as separate arguments, so a size
// field can be judged without the pixel data at hand. 54 is the 14-byte file header plus the
// 40-byte info header. The `min` is needed for the 53-byte case: `first(54)` on a shorter span
// would be undefined behaviour.
TEST_P(HeaderCases, ChecksEachField) {
    std::vector<std::uint8_t> f = makeBmp(makeBackground(5, 3), {.bits = 8});
    GetParam().edit(f);
    BmpLayout layout;
    EXPECT_EQ(checkBmpHeader(std::span(f).first(std::min<std::size_t>(f.size(), 54)), f.size(), layout),
              GetParam().expected);
}

// Each edit puts one little-endian field out of line: file size at 2, info header size at 14,
// height at 22, planes at 26, bits per pixel at 28, compression at 30. A file size field above the
// real size is broken data, while one below it (10) passes. Height 0x80000000 is the smallest
// 32-bit signed number; its negation does not fit in 32 bits, so there is no row count to take
// from it.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderCases,
    ::testing::Values(HeaderCase{"Valid8", [](auto&) {}, Result::Success},
                      HeaderCase{"Valid24", [](auto& f) { f = makeBmp(makeBackground(5, 3)); }, Result::Success},
                      HeaderCase{"Short", [](auto& f) { f.resize(53); }, Result::UnknownFormat},
                      HeaderCase{"NoSignature", [](auto& f) { f[1] = 'A'; }, Result::UnknownFormat},
                      HeaderCase{"FileSizeFieldTooLarge", [](auto& f) { putLe(f, 2, std::uint32_t(f.size() + 1), 4); },
                                 Result::BrokenData},
                      HeaderCase{"FileSizeFieldSmallerIsFine", [](auto& f) { putLe(f, 2, 10, 4); }, Result::Success},
                      HeaderCase{"CoreHeader", [](auto& f) { putLe(f, 14, 12, 4); }, Result::UnknownFormat},
                      HeaderCase{"V5Header", [](auto& f) { putLe(f, 14, 124, 4); }, Result::UnknownFormat},
                      HeaderCase{"TwoPlanes", [](auto& f) { putLe(f, 26, 2, 2); }, Result::UnknownFormat},
                      HeaderCase{"SixteenBits", [](auto& f) { putLe(f, 28, 16, 2); }, Result::UnknownFormat},
                      HeaderCase{"ThirtyTwoBits", [](auto& f) { putLe(f, 28, 32, 2); }, Result::UnknownFormat},
                      HeaderCase{"Rle8", [](auto& f) { putLe(f, 30, 1, 4); }, Result::UnknownFormat},
                      HeaderCase{"Bitfields", [](auto& f) { putLe(f, 30, 3, 4); }, Result::UnknownFormat},
                      HeaderCase{"HeightWithoutPositiveTwin", [](auto& f) { putLe(f, 22, 0x80000000u, 4); },
                                 Result::UnknownFormat}),
    [](const auto& info) { return std::string(info.param.name); });

// The sign of the height ends up in `topDown` and the height itself is reported as 3. A negative
// width has no such meaning and simply loses its sign.
TEST(BmpHeader, SignsAreIgnoredAndNegativeHeightMeansTopDown) {
    std::vector<std::uint8_t> f = makeBmp(makeBackground(5, 3), {.topDown = true});
    // Stored as 0xFFFFFFFB, which has to come back as width 5.
    putLe(f, 18, std::uint32_t(-5), 4);
    BmpLayout layout;
    ASSERT_EQ(checkBmpHeader(std::span(f).first(54), f.size(), layout), Result::Success);
    EXPECT_EQ(layout.width, 5);
    EXPECT_EQ(layout.height, 3);
    EXPECT_TRUE(layout.topDown);
    EXPECT_EQ(layout.bitsPerPixel, 24);
}

// One picture to convert. Width and depth together decide the padding that brings a row to a
// multiple of four bytes: 5 pixels at 24 bits take 15 bytes and one filler byte, 3 pixels at 8
// bits take 3 and one.
struct ConvertCase {
    int width, height, bits;
    bool topDown;
    std::uint8_t filler = 0; // the file's row filler; the output's is always zero
};

class ConvertCases : public ::testing::TestWithParam<ConvertCase> {};

// Writes a generated picture as a file, then compares what the loader returns with rows computed
// from that same picture, so the expected bytes do not depend on the file's depth, row order or
// filler.
TEST_P(ConvertCases, LoadBmpBackgroundGivesTheRowsBottomUp) {
    const ConvertCase& c = GetParam();
    const Image img = c.bits == 8 ? makePaletteBackground(c.width, c.height) : makeBackground(c.width, c.height);
    TempDir dir;
    const fs::path path = dir / "bg.bmp";
    writeFile(path, makeBmp(img, {.bits = c.bits, .topDown = c.topDown, .filler = c.filler}));

    spi::PictureInfo info{};
    ASSERT_EQ(CheckBmpFile(path.c_str(), info), Result::Success);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    // The depth reported is that of the converted rows, so 24 is expected for 8-bit files too.
    EXPECT_EQ(info.colorDepth, 24);

    // Declared outside the inner block so that `handles` is destroyed, and its memory released,
    // before the guard's own destructor runs.
    testsupport::LocalMemoryGuard leaks;
    {
        PictureHandles handles;
        spi::PictureInfo loaded{};
        ASSERT_EQ(LoadBmpBackground(path.c_str(), loaded, handles), Result::Success);
        EXPECT_EQ(loaded.width, c.width);
        EXPECT_EQ(loaded.height, c.height);
        // The whole block is compared, row padding included. A loader that copied file rows
        // together with their filler would fail the cases with a non-zero filler.
        std::vector<std::uint8_t> rows = handleBytes(handles.bits.get());
        std::vector<std::uint8_t> want = bottomUpRows(img);
        EXPECT_EQ(rows, want);
        // 40 bytes is a bare info header with no colour table after it, as 24-bit rows need none.
        std::vector<std::uint8_t> header = handleBytes(handles.info.get());
        ASSERT_EQ(header.size(), 40u);
        EXPECT_EQ(spi::readLe32(&header[4]), std::uint32_t(c.width));
        // The height is positive for top-down files as well, because a positive height is what
        // marks the rows as bottom-up.
        EXPECT_EQ(spi::readLe32(&header[8]), std::uint32_t(c.height));
    }
}

// The 24-bit widths give one, two or three padding bytes in a row (5, 2 and 3 pixels), and the
// 8-bit widths give none to three (8, 7, 2 and 1 pixels). In an 8-bit file the source and output
// padding differ: 3 pixels are 3 + 1 bytes in the file but 9 + 3 in the output.
INSTANTIATE_TEST_SUITE_P(Widths, ConvertCases,
                         ::testing::Values(ConvertCase{1, 1, 24, false}, ConvertCase{2, 3, 24, false},
                                           ConvertCase{3, 2, 24, true}, ConvertCase{5, 4, 24, false},
                                           ConvertCase{1, 2, 8, false}, ConvertCase{2, 2, 8, true},
                                           ConvertCase{3, 5, 8, false}, ConvertCase{7, 3, 8, true},
                                           ConvertCase{8, 2, 8, false}, ConvertCase{13, 6, 24, true},
                                           ConvertCase{5, 3, 24, false, 0xAB}, ConvertCase{2, 2, 24, true, 0xFF},
                                           ConvertCase{3, 2, 8, false, 0xCD}),
                         [](const auto& info) {
                             const ConvertCase& c = info.param;
                             // Gives names such as "5x3_24_filler". GoogleTest requires unique
                             // names within a suite, and the filler's value is not part of the
                             // name, so two cases that differ in nothing but a non-zero filler
                             // would clash.
                             return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" +
                                    std::to_string(c.bits) + (c.topDown ? "_topdown" : "") +
                                    (c.filler ? "_filler" : "");
                         });

// A file to refuse, with the result expected from each entry point. `check` and `load` differ
// where the header is acceptable by itself but the rows or colours it describes cannot be taken
// from the file.
struct RefusedCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> file;
    Result check, load;
};

class RefusedCases : public ::testing::TestWithParam<RefusedCase> {};

// The load is tried whatever the check returned, so the loader has to refuse bad files by itself.
// After a refusal both handles must still be empty.
TEST_P(RefusedCases, NeverReadsOutsideTheFile) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "bad.bmp";
    writeFile(path, c.file());
    spi::PictureInfo info{};
    EXPECT_EQ(CheckBmpFile(path.c_str(), info), c.check);
    testsupport::LocalMemoryGuard leaks(c.name);
    PictureHandles handles;
    EXPECT_EQ(LoadBmpBackground(path.c_str(), info, handles), c.load);
    EXPECT_FALSE(handles.info);
    EXPECT_FALSE(handles.bits);
}

std::vector<std::uint8_t> bmp8(int w, int h) {
    return makeBmp(makeBackground(w, h), {.bits = 8});
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedCases,
                         ::testing::Values(RefusedCase{"Empty", [] { return std::vector<std::uint8_t>{}; },
                                                       Result::FileReadError, Result::FileReadError},
                                           RefusedCase{"HeaderOnly53",
                                                       [] { return std::vector<std::uint8_t>(53, 'B'); },
                                                       Result::UnknownFormat, Result::UnknownFormat},
                                           RefusedCase{"PixelOffsetBeyondFile",
                                                       [] {
                                                           auto f = makeBmp(makeBackground(4, 4));
                                                           // The rows would start 100 bytes past the end of the
                                                           // file.
                                                           putLe(f, 10, std::uint32_t(f.size() + 100), 4);
                                                           return f;
                                                       },
                                                       Result::Success, Result::BrokenData},
                                           RefusedCase{"PixelOffsetHuge",
                                                       [] {
                                                           auto f = makeBmp(makeBackground(4, 4));
                                                           // Four rows of 12 bytes are 48 bytes. In 32-bit
                                                           // arithmetic 0xFFFFFFF0 + 48 wraps to 32, which
                                                           // looks like a position inside the file, so the end
                                                           // of the rows must be worked out without wrapping.
                                                           putLe(f, 10, 0xFFFFFFF0u, 4);
                                                           return f;
                                                       },
                                                       Result::Success, Result::BrokenData},
                                           RefusedCase{"LastRowCut",
                                                       [] {
                                                           auto f = makeBmp(makeBackground(4, 4));
                                                           // A row of 4 pixels is 12 bytes and needs no
                                                           // padding, so the byte removed belongs to a pixel.
                                                           f.pop_back();
                                                           // The size field must follow the cut; left as it
                                                           // was, it would exceed the real size and the header
                                                           // check would already report broken data.
                                                           putLe(f, 2, std::uint32_t(f.size()), 4);
                                                           return f;
                                                       },
                                                       Result::Success, Result::BrokenData},
                                           RefusedCase{"RowsFarBeyondFile",
                                                       [] {
                                                           auto f = makeBmp(makeBackground(4, 4));
                                                           // 30000 rows of 90000 bytes are 2,700,000,000 bytes,
                                                           // more than a signed 32-bit number holds.
                                                           putLe(f, 22, 30000, 4);
                                                           putLe(f, 18, 30000, 4);
                                                           return f;
                                                       },
                                                       Result::Success, Result::BrokenData},
                                           RefusedCase{"TooLargeToAllocate",
                                                       [] {
                                                           auto f = makeBmp(makeBackground(4, 4));
                                                           // A row takes 3 x 2^31 bytes once padded, and that
                                                           // many rows come to about 1.38 x 10^19 bytes, beyond
                                                           // the signed 64-bit range. The answer is still
                                                           // broken data, not an allocation error.
                                                           putLe(f, 18, 0x7FFFFFFF, 4);
                                                           putLe(f, 22, 0x7FFFFFFF, 4);
                                                           return f;
                                                       },
                                                       Result::Success, Result::BrokenData},
                                           RefusedCase{"ZeroWidth",
                                                       [] {
                                                           auto f = makeBmp(makeBackground(4, 4));
                                                           // Rows of no width need no bytes, so comparing their
                                                           // size with the file's cannot catch this case.
                                                           putLe(f, 18, 0, 4);
                                                           return f;
                                                       },
                                                       Result::Success, Result::BrokenData},
                                           RefusedCase{"IndexBeyondTheFile",
                                                       [] {
                                                           // Pixel rows placed right after the header: the colour table
                                                           // the indices name would lie past the end of the file.
                                                           auto f = bmp8(4, 1);
                                                           std::vector<std::uint8_t> g(f.begin(), f.begin() + 54);
                                                           // The file is now 58 bytes long. Index 0 names bytes
                                                           // 54 to 57, which exist, but index 1 would start at
                                                           // 58 and index 200 at 854.
                                                           g.insert(g.end(), {0, 1, 2, 200});
                                                           putLe(g, 2, std::uint32_t(g.size()), 4);
                                                           putLe(g, 10, 54, 4);
                                                           return g;
                                                       },
                                                       Result::Success, Result::BrokenData}),
                         [](const auto& info) { return std::string(info.param.name); });

// Gives the same result as an empty file, from both entry points.
TEST(BmpFile, MissingFileIsAReadError) {
    spi::PictureInfo info{};
    PictureHandles handles;
    EXPECT_EQ(CheckBmpFile("/nonexistent/pictorn/bg.bmp", info), Result::FileReadError);
    EXPECT_EQ(LoadBmpBackground("/nonexistent/pictorn/bg.bmp", info, handles), Result::FileReadError);
}

TEST(BmpFile, IndexInsideTheFileButPastTheTableIsRead) {
    // The colour table is not bounded by the pixel offset: an index names the entry at
    // 54 + 4 x index, wherever that lies in the file (here among the pixel rows themselves).
    std::vector<std::uint8_t> f(54, 0);
    // Fields not set here stay zero, among them the compression at 30, where zero means plain
    // rows.
    f[0] = 'B';
    f[1] = 'M';
    putLe(f, 14, 40, 4);
    putLe(f, 18, 2, 4);
    putLe(f, 22, 1, 4);
    putLe(f, 26, 1, 2);
    putLe(f, 28, 8, 2);
    f.insert(f.end(), {10, 20, 30, 0}); // entry 0
    f.insert(f.end(), {0, 1, 0, 0});    // the row: indices 0 and 1, padded; entry 1 is these bytes
    putLe(f, 2, std::uint32_t(f.size()), 4);
    putLe(f, 10, 58, 4);
    TempDir dir;
    writeFile(dir / "t.bmp", f);
    spi::PictureInfo info{};
    PictureHandles handles;
    ASSERT_EQ(LoadBmpBackground((dir / "t.bmp").c_str(), info, handles), Result::Success);
    // Index 0 reads 10, 20, 30 at offset 54 and index 1 reads 0, 1, 0 at offset 58, the start of
    // the row. Two zero bytes then pad the 6-byte output row to 8.
    EXPECT_EQ(handleBytes(handles.bits.get()), (std::vector<std::uint8_t>{10, 20, 30, 0, 1, 0, 0, 0}));
}

} // namespace
