// Tests of the PDT10 decoder: validation, the token semantics on hand-written streams, rows of
// any width against a plain model of the streams, composition (key, blend, placement), and
// untrusted input (truncated and corrupted blocks, every read checked by a guard page).
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

using namespace pdt10test;
using pdt10::LengthRule;
using pdt10::Result;

namespace {

// Joins the colour tokens and, when given, the mask tokens into one complete block of the stated
// size. A null mask goes to the encoder helper as an empty stream. The width and height are not
// checked against what the tokens yield, so a caller has to supply enough values for w x h pixels.
std::vector<std::uint8_t> block(int w, int h, const Tokens& colour, const Tokens* mask = nullptr) {
    static const std::vector<std::uint8_t> none;
    return pdt10enc::assembleBlock(w, h, colour.bytes(), mask ? mask->bytes() : none);
}

// Makes a block that is header and zero filler only, with file_size independent of the real length
// so that a case can let the two disagree. The fields lie little-endian at offsets 8, 12, 16 and
// 28.
std::vector<std::uint8_t> header(std::uint32_t file_size, std::int32_t w, std::int32_t h, std::uint32_t mask_offset,
                                 std::size_t length) {
    std::vector<std::uint8_t> b(length, 0);
    // The copy is limited to the buffer, so a length under eight yields a cut magic instead of a
    // write past the vector.
    std::memcpy(b.data(), "PDT10\0\0\0", std::min<std::size_t>(8, length));
    // A block under 32 bytes has no room for the fields: the one at offset 28 ends exactly at byte
    // 32. Such blocks keep just the magic and zeros.
    if (length >= 32) {
        putLe32(b, 8, file_size);
        putLe32(b, 12, static_cast<std::uint32_t>(w));
        putLe32(b, 16, static_cast<std::uint32_t>(h));
        putLe32(b, 28, mask_offset);
    }
    return b;
}

// ---------------------------------------------------------------------------------------------
struct CheckCase {
    const char* name;
    std::vector<std::uint8_t> data;
    LengthRule rule;
    // This is the first check that fails, so the cases below also fix the order of the checks:
    // magic, then header size, then the fields.
    Result expected;
};

class CheckPdtDataTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckPdtDataTest, GivesTheExpectedCode) {
    const auto& c = GetParam();
    GuardedBuffer buf(c.data);
    EXPECT_EQ(pdt10::CheckPdtData(buf.span(), c.rule), c.expected);
}

// Overwrites the eight magic bytes of a copy. The block must hold at least eight bytes and the
// literal must supply eight, zeros included, which is why the callers spell out the trailing \0
// characters.
std::vector<std::uint8_t> withMagic(std::vector<std::uint8_t> b, const char* magic) {
    std::memcpy(b.data(), magic, 8);
    return b;
}

// Under the rounded rule both lengths go up to a multiple of 16 and must then agree: 33 and 47
// both become 48, while 48 stays and 49 becomes 64. The mask offset is still measured against
// file_size, so 47 of 47 passes and 48 does not. Sizes are limited by their three bytes per pixel:
// 65536 x 65536 needs 12 GiB. A bad magic gives UnknownFormat, and everything after that gives
// BrokenData.
INSTANTIATE_TEST_SUITE_P(
    Validation, CheckPdtDataTest,
    ::testing::Values(
        CheckCase{"good", header(40, 2, 2, 0, 40), LengthRule::Exact, Result::Success},
        CheckCase{"empty", {}, LengthRule::Exact, Result::UnknownFormat},
        CheckCase{"sevenBytes", {'P', 'D', 'T', '1', '0', 0, 0}, LengthRule::Exact, Result::UnknownFormat},
        CheckCase{"wrongMagic", withMagic(header(40, 2, 2, 0, 40), "PDT11\0\0\0"), LengthRule::Exact,
                  Result::UnknownFormat},
        CheckCase{"magicNotZeroPadded", withMagic(header(40, 2, 2, 0, 40), "PDT10\0\0X"), LengthRule::Exact,
                  Result::UnknownFormat},
        CheckCase{"magicOnly", header(0, 0, 0, 0, 8), LengthRule::Exact, Result::BrokenData},
        CheckCase{"thirtyOneBytes", header(0, 0, 0, 0, 31), LengthRule::Exact, Result::BrokenData},
        CheckCase{"lengthAboveFileSize", header(39, 2, 2, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"lengthBelowFileSize", header(41, 2, 2, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"maskAtEnd", header(40, 2, 2, 40, 40), LengthRule::Exact, Result::Success},
        CheckCase{"maskBeyondEnd", header(40, 2, 2, 41, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"zeroWidth", header(40, 0, 2, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"negativeWidth", header(40, -5, 2, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"zeroHeight", header(40, 2, 0, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"negativeHeight", header(40, 2, -1, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"picturePastTwoGiB", header(40, 65536, 65536, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"rowPastTwoGiB", header(40, 0x7FFFFFFF, 1, 0, 40), LengthRule::Exact, Result::BrokenData},
        CheckCase{"roundedShorterSameSixteen", header(47, 2, 2, 0, 33), LengthRule::RoundedTo16, Result::Success},
        CheckCase{"roundedLongerSameSixteen", header(33, 2, 2, 0, 47), LengthRule::RoundedTo16, Result::Success},
        CheckCase{"roundedNextSixteen", header(49, 2, 2, 0, 48), LengthRule::RoundedTo16, Result::BrokenData},
        CheckCase{"roundedMaskUpToFileSize", header(47, 2, 2, 47, 40), LengthRule::RoundedTo16, Result::Success},
        CheckCase{"roundedMaskBeyondFileSize", header(47, 2, 2, 48, 47), LengthRule::RoundedTo16, Result::BrokenData},
        CheckCase{"roundedStillNeedsMagic", withMagic(header(40, 2, 2, 0, 40), "PDT1\0\0\0\0"), LengthRule::RoundedTo16,
                  Result::UnknownFormat},
        CheckCase{"roundedStillNeeds32", header(0, 0, 0, 0, 20), LengthRule::RoundedTo16, Result::BrokenData}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Token semantics on hand-written streams.

std::vector<std::uint8_t> decodePlain(const std::vector<std::uint8_t>& b, int w, int h, Result* r = nullptr) {
    // The target has the picture's own size, as a plain decode does no placement and refuses a
    // different size.
    Target t(w, h);
    // Decoding from a guarded copy makes a read beyond the last stream byte fault at once, even
    // when the pixels come out right.
    GuardedBuffer buf(b);
    const Result got = pdt10::DecodePlain(t.t, buf.span());
    // With r the caller judges the result. Without it anything but Success fails the test here, so
    // callers can go straight to the pixels.
    if (r)
        *r = got;
    else
        EXPECT_EQ(got, Result::Success);
    // Checked after failed decodes too, since a write outside the pixel bytes would be wrong
    // whatever the result code.
    EXPECT_TRUE(t.fillerIntact());
    // Returns the pixels in reading order, three bytes each, so index 3 * (y * w + x) finds pixel
    // (x, y) despite the bottom-up storage.
    return t.topDown();
}

// The source overlaps the output: each copied pixel is the source of the next one. Copying a block
// of 16 taken before the token would bring in pixels that do not exist yet.
TEST(ColourTokens, CopyAtDistanceOneRepeatsThePreviousPixelSixteenTimes) {
    Tokens t;
    t.lit(1, 2, 3).copy(16, 1);
    const auto px = decodePlain(block(17, 1, t), 17, 1);
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(px[3 * i], 1);
        EXPECT_EQ(px[3 * i + 1], 2);
        EXPECT_EQ(px[3 * i + 2], 3);
    }
}

// 4096 is the longest distance, and after 4096 literals it points at the very first. The copy must
// read each old entry before its own output replaces it: pixel 4096 + i equals literal i, whose
// second byte is 0 because i is below 256.
TEST(ColourTokens, CopyAtDistance4096ReadsTheOldestEntry) {
    Tokens t;
    for (int i = 0; i < 4096; ++i)
        t.lit(std::uint8_t(i), std::uint8_t(i >> 8), 7);
    t.copy(16, 4096);
    const auto px = decodePlain(block(4112, 1, t), 4112, 1);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(px[3 * (4096 + i)], std::uint8_t(i));
        EXPECT_EQ(px[3 * (4096 + i) + 1], 0);
        EXPECT_EQ(px[3 * (4096 + i) + 2], 7);
    }
}

// At position 1 a distance of 3 gives the sources -2, -1, 0 and 1. The first two precede the
// picture and read as black, the third is the literal 9, and the fourth is the black pixel this
// same copy has just written.
TEST(ColourTokens, CopyBeforeTheFirstValueReadsBlack) {
    Tokens t;
    t.lit(9, 9, 9).copy(4, 3).lit(8, 8, 8);
    const auto px = decodePlain(block(6, 1, t), 6, 1);
    const std::vector<std::uint8_t> expected = {9, 9, 9, 0, 0, 0, 0, 0, 0, 9, 9, 9, 0, 0, 0, 8, 8, 8};
    EXPECT_EQ(px, expected);
}

// With a distance shorter than the count, the source runs into the copy's own output. Positions 3
// to 9 read positions 0 to 6, so 1, 2, 3 goes on repeating to the end.
TEST(ColourTokens, OverlappingCopyRepeatsThePattern) {
    Tokens t;
    t.lit(1, 0, 0).lit(2, 0, 0).lit(3, 0, 0).copy(7, 3);
    const auto px = decodePlain(block(10, 1, t), 10, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(px[3 * i], 1 + i % 3) << i;
}

// The unfinished part of a copy has to survive in the decoder's state between two rows. Dropping
// it would shift every later pixel, and restarting it would write too many.
TEST(ColourTokens, TokenStraddlingRowsLeavesSixPendingForTheNextRow) {
    // Width 10: nine literals, then a copy of 7 at distance 1 yields 16 values, 6 of them open
    // row 2; four more literals complete it.
    Tokens t;
    for (int i = 0; i < 9; ++i)
        t.lit(std::uint8_t(i + 1), 0, 0);
    t.copy(7, 1);
    for (int i = 0; i < 4; ++i)
        t.lit(std::uint8_t(100 + i), 0, 0);
    const auto px = decodePlain(block(10, 2, t), 10, 2);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(px[3 * i], i + 1);
    // Index 9 is the last pixel of the first row and 10 to 15 open the second, so this loop
    // crosses the boundary.
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(px[3 * i], 9) << i;
    for (int i = 16; i < 20; ++i)
        EXPECT_EQ(px[3 * i], 100 + i - 16) << i;
}

// Rows arrive top down but are stored bottom up: picture row y starts at (height - 1 - y) *
// stride. With three rows the first literal therefore lands at 2 * stride and the last at 0.
TEST(ColourTokens, FirstPictureRowIsTheLastStoredRow) {
    Tokens t;
    t.lit(1, 1, 1).lit(2, 2, 2).lit(3, 3, 3);
    Target tg(1, 3);
    const auto b = block(1, 3, t);
    ASSERT_EQ(pdt10::DecodePlain(tg.t, b), Result::Success);
    EXPECT_EQ(tg.bits[2 * tg.stride], 1);
    EXPECT_EQ(tg.bits[1 * tg.stride], 2);
    EXPECT_EQ(tg.bits[0], 3);
}

TEST(MaskTokens, LongCopiesDistancesAndZerosBeforeTheStart) {
    Tokens m;
    // The first copy reaches before the start and gives zeros at 0 to 2. The 7 stands at 3 and is
    // repeated at 4 to 260, then 9 and 10 follow at 261 and 262. The last copy starts at 263, so a
    // distance of 256 makes it read from 7 on, which is 7 again.
    m.maskCopy(3, 200).lit(7).maskCopy(257, 1).lit(9).lit(10).maskCopy(4, 256);
    const std::size_t total = 3 + 1 + 257 + 2 + 4;
    // The plain model supplies the expected values, and the three spot checks after it tie the
    // model itself to values worked out by hand.
    const auto expected = modelDecode(m.bytes(), total, 1);
    ASSERT_EQ(expected.size(), total);
    EXPECT_EQ(expected[0], 0);
    EXPECT_EQ(expected[3], 7);
    EXPECT_EQ(expected[260], 7);

    pdt10::MaskHistory history;
    // The decoder works on the history passed in, so the history has to live as long as the
    // decoder. A row of 5 makes the copy of 257 span many rows.
    auto dec = pdt10::startMaskDecoder(m.bytes(), history, 5);
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> row(5);
    // 267 / 5 rounds down to 53 full rows, or 265 values, which leaves two in the stream for the
    // failure checks below.
    for (std::size_t i = 0; i < total / 5; ++i) {
        ASSERT_EQ(pdt10::DecodeMaskRow(dec, row), Result::Success);
        got.insert(got.end(), row.begin(), row.end());
    }
    EXPECT_EQ(got, std::vector<std::uint8_t>(expected.begin(), expected.begin() + 265));
    // Two values are left, a row needs five: the next row fails, and so does the one after.
    EXPECT_EQ(pdt10::DecodeMaskRow(dec, row), Result::BrokenData);
    // A failure has to last: a second call must not take the leftover values for the start of a
    // new row.
    EXPECT_EQ(pdt10::DecodeMaskRow(dec, row), Result::BrokenData);
}

// Streams that open with copies, as pictures with black or transparent top rows do: whatever the
// (uncleared) histories held, those copies give zeros, and so do the copies of them after.
struct OpeningCopyCase {
    const char* name;
    int cell; // 3: colour, 1: mask
    Tokens tokens;
    // The number of values the case's own tokens yield, without the literals the test appends: 16
    // + 1 + 16 = 33 in the first case.
    std::size_t values;
};

class OpeningCopyTest : public ::testing::TestWithParam<OpeningCopyCase> {};

TEST_P(OpeningCopyTest, ReadsZerosWhateverTheHistoryHeld) {
    const auto& c = GetParam();
    // Literals after the case's tokens make the stream long enough for the decoder's fast paths
    // to take its first tokens.
    Tokens tokens = c.tokens;
    // The 24 literals add one value each for either kind of stream, which is why the same number
    // is added to the count below.
    for (int i = 0; i < 24; ++i)
        c.cell == 3 ? tokens.lit(std::uint8_t(i), 1, 2) : tokens.lit(std::uint8_t(i));
    const std::size_t values = c.values + 24;
    const auto expected = modelDecode(tokens.bytes(), values, c.cell);
    // Guards the cases' hand-counted values: a model that runs out of tokens returns fewer bytes
    // than expected.
    ASSERT_EQ(expected.size(), values * c.cell);
    std::vector<std::uint8_t> got(expected.size());
    if (c.cell == 3) {
        pdt10::ColourHistory history;
        // The fill differs from the zeros the copies must give, so a decoder that trusts stale
        // history entries shows 0xEE in its output.
        std::memset(history.bytes, 0xEE, sizeof history.bytes);
        // The whole stream is decoded as a single row, so no row boundary interrupts the opening
        // tokens.
        auto dec = pdt10::startColourDecoder(tokens.bytes(), history, std::uint32_t(values));
        ASSERT_EQ(pdt10::DecodeColourRow(dec, got), Result::Success);
    } else {
        pdt10::MaskHistory history;
        std::memset(history.bytes, 0xEE, sizeof history.bytes);
        auto dec = pdt10::startMaskDecoder(tokens.bytes(), history, std::uint32_t(values));
        ASSERT_EQ(pdt10::DecodeMaskRow(dec, got), Result::Success);
    }
    // Covers the later copies as well: those that reach back into the opening zeros must repeat
    // zeros, not the fill.
    EXPECT_EQ(got, expected);
}

// The second copy in a case mostly reads what the opening copy produced. In the first case it
// starts at 17 with distance 17 and so repeats zeros 0 to 15. In the last, a copy at 3 with
// distance 2 reads a zero and the 9, then alternates them.
INSTANTIATE_TEST_SUITE_P(
    Streams, OpeningCopyTest,
    ::testing::Values(
        OpeningCopyCase{"ColourSixteenAtDistanceOne", 3, Tokens().copy(16, 1).lit(5, 6, 7).copy(16, 17), 33},
        OpeningCopyCase{"ColourOneFromFarBack", 3, Tokens().copy(1, 4096).lit(5, 6, 7).copy(3, 2), 5},
        OpeningCopyCase{"ColourRunsOfCopies", 3, Tokens().copy(16, 1).copy(16, 1).copy(5, 40).lit(1, 2, 3).copy(4, 1),
                        42},
        OpeningCopyCase{"MaskLongestAtDistanceOne", 1, Tokens().maskCopy(257, 1).lit(9).maskCopy(20, 256), 278},
        OpeningCopyCase{"MaskFromFarBack", 1, Tokens().maskCopy(2, 256).lit(9).maskCopy(40, 2), 43}),
    [](const auto& info) { return std::string(info.param.name); });

// The size of the row buffer is checked before any token is taken. The stream holds fewer than
// four pixels too, yet the answer is NotImplemented and not BrokenData.
TEST(RowDecoders, RefuseARowBufferShorterThanTheRow) {
    Tokens t;
    t.lit(1, 2, 3);
    pdt10::ColourHistory ch;
    auto dec = pdt10::startColourDecoder(t.bytes(), ch, 4);
    // Four pixels need 12 bytes, so 11 is the largest size that must be refused.
    std::vector<std::uint8_t> row(11, 0xEE);
    EXPECT_EQ(pdt10::DecodeColourRow(dec, row), Result::NotImplemented);
    // The refusal must come before the first write, so even the part that would have fitted keeps
    // its fill.
    EXPECT_EQ(row, std::vector<std::uint8_t>(11, 0xEE));
    pdt10::MaskHistory mh;
    auto mdec = pdt10::startMaskDecoder(t.bytes(), mh, 4);
    // A mask value takes one byte, so a row of four is one byte short here.
    std::vector<std::uint8_t> mrow(3);
    EXPECT_EQ(pdt10::DecodeMaskRow(mdec, mrow), Result::NotImplemented);
}

// ---------------------------------------------------------------------------------------------
// Random token streams of many widths, wide ones included, against the model.

Tokens randomColourTokens(std::mt19937& rng, std::size_t values) {
    Tokens t;
    std::size_t produced = 0;
    // The last copy may run past the requested count, by up to 15 values. That does no harm, as
    // the model and the decoder both stop at the count they are given.
    while (produced < values) {
        // Kinds 0 to 2 give a literal, 3 and 4 a copy at distance 1 to 8, 5 and 6 one at 1 to
        // 4096, and 7 one at 4033 to 4096. Distances are not limited by what has been produced, so
        // early copies also test the zeros before the start.
        const unsigned kind = rng() % 8;
        if (kind < 3) {
            t.lit(std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()));
            ++produced;
        } else {
            const unsigned count = 1 + rng() % 16;
            // Mostly short distances, some at the far end of the window.
            const unsigned dist = kind == 7 ? 4096 - rng() % 64 : 1 + rng() % (kind < 5 ? 8 : 4096);
            t.copy(count, dist);
            produced += count;
        }
    }
    return t;
}

// The mask counterpart, with its own ranges: copies give 2 to 41 values, or 200 to 257 for kind 7,
// at distances of 1 to 256. The total may exceed the request by up to 256 values.
Tokens randomMaskTokens(std::mt19937& rng, std::size_t values) {
    Tokens t;
    std::size_t produced = 0;
    while (produced < values) {
        const unsigned kind = rng() % 8;
        if (kind < 3) {
            t.lit(std::uint8_t(rng()));
            ++produced;
        } else {
            const unsigned count = kind == 7 ? 200 + rng() % 58 : 2 + rng() % 40;
            t.maskCopy(count, 1 + rng() % 256);
            produced += count;
        }
    }
    return t;
}

class WidthTest : public ::testing::TestWithParam<int> {};

TEST_P(WidthTest, ColourAndMaskRowsMatchTheModel) {
    const int w = GetParam();
    const int h = w > 4000 ? 3 : 5;
    // Seeding with the width makes a failing width reproducible on its own, whatever other cases
    // run.
    std::mt19937 rng(static_cast<unsigned>(w));
    const std::size_t n = std::size_t(w) * h;
    // The colour and mask streams are independent, so their tokens cross row ends at different
    // places.
    const Tokens c = randomColourTokens(rng, n);
    const Tokens m = randomMaskTokens(rng, n);
    const auto want_colour = modelDecode(c.bytes(), n, 3);
    const auto want_mask = modelDecode(m.bytes(), n, 1);

    const auto b = block(w, h, c, &m);
    // A plain decode ignores the mask, so the mask stream is checked separately below through its
    // row decoder.
    EXPECT_EQ(decodePlain(b, w, h), want_colour);

    const auto hdr = *pdt10::readPdtHeader(b);
    auto history = std::make_unique<pdt10::MaskHistory>();
    GuardedBuffer buf(b);
    // The mask stream runs from its offset to the end of the block, so here its end is also the
    // guard page.
    auto dec = pdt10::startMaskDecoder(buf.span().subspan(hdr.mask_offset), *history, w);
    // One row buffer is reused throughout: copies that reach into earlier rows must come from the
    // history, not from the caller's row.
    std::vector<std::uint8_t> got, row(w);
    for (int y = 0; y < h; ++y) {
        ASSERT_EQ(pdt10::DecodeMaskRow(dec, row), Result::Success);
        got.insert(got.end(), row.begin(), row.end());
    }
    EXPECT_EQ(got, want_mask);
}

// Around the window's edges (4081 colour, 3840 mask) and far beyond.
INSTANTIATE_TEST_SUITE_P(Widths, WidthTest,
                         ::testing::Values(1, 2, 3, 5, 10, 17, 255, 256, 257, 639, 3839, 3840, 3841, 4080, 4081, 4082,
                                           4096, 4097, 4128, 5000, 8191, 12345));

// ---------------------------------------------------------------------------------------------
// Composition.

// A w x h picture whose pixels and mask values are given by functions of (x, y).
template <typename Colour, typename Mask>
std::vector<std::uint8_t> picture(int w, int h, Colour colour, Mask mask, bool with_mask = true) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            // Colours are given as 0xRRGGBB and taken apart low byte first, the order in which the
            // decoded pixels are checked as well.
            const std::uint32_t c = colour(x, y);
            p[0] = std::uint8_t(c);       // blue
            p[1] = std::uint8_t(c >> 8);  // green
            p[2] = std::uint8_t(c >> 16); // red
            p[3] = mask(x, y);
        }
    pdt10enc::Picture pic{px.data(), w, h, pdt10enc::PixelFormat::Bgra, 0};
    pdt10enc::EncodeOptions o;
    // Without a mask the alpha bytes written above are left out of the block, whatever the mask
    // function returned.
    o.no_mask = !with_mask;
    return pdt10enc::encodePdt10(pic, o);
}

struct KeyCase {
    std::uint32_t threshold;
    std::uint8_t mask;
    bool shows_picture;
};

class KeyModeTest : public ::testing::TestWithParam<KeyCase> {};

// The test is mask >= threshold, so a mask equal to the threshold shows the picture, and a
// threshold of 0 shows it everywhere, even where the mask is 0.
TEST_P(KeyModeTest, DrawsWhereTheMaskReachesTheThreshold) {
    const auto& c = GetParam();
    const auto b = picture(
        4, 2, [](int, int) { return 0x102030u; }, [&](int, int) { return c.mask; });
    // The initial 0x77 matches neither the picture nor the key, so a pixel that is simply skipped
    // fails both branches.
    Target t(4, 2, 0x77);
    // Stored blue first, so 0x00AABBCC must appear in memory as CC, BB, AA.
    t.t.key_colour = 0x00AABBCC;
    t.t.threshold = c.threshold;
    ASSERT_EQ(pdt10::DecodeComposed(t.t, b), Result::Success);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = t.at(x, y);
            if (c.shows_picture)
                EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0x30, 0x20, 0x10}));
            else
                EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0xCC, 0xBB, 0xAA}));
        }
    EXPECT_TRUE(t.fillerIntact());
}

// Mask values just below, at and above a threshold separate >= from >, and 255 is the highest
// threshold that still means key mode.
INSTANTIATE_TEST_SUITE_P(Thresholds, KeyModeTest,
                         ::testing::Values(KeyCase{0, 0, true}, KeyCase{0, 255, true}, KeyCase{64, 63, false},
                                           KeyCase{64, 64, true}, KeyCase{64, 200, true}, KeyCase{255, 254, false},
                                           KeyCase{255, 255, true}, KeyCase{24, 23, false}, KeyCase{24, 24, true}));

// In order: mask value, target byte before the decode, source byte, and target byte after it.
struct BlendCase {
    std::uint8_t m, t, s, expected;
};

class BlendTest : public ::testing::TestWithParam<BlendCase> {};

// The expected values follow source + target * (255 - mask) / 256, rounded down and capped at 255.
// For mask 1, target 255 and source 0 this is 255 * 254 / 256 = 253, where dividing by 255 would
// give 254. Mask 0 is an exception: the target is kept and the source is not added, so 200 stays
// 200.
TEST_P(BlendTest, AddsTheSourceToTheScaledTarget) {
    const auto& c = GetParam();
    // Multiplying by 0x010101 puts the same byte in all three channels, so a single expected value
    // serves for each.
    const std::uint32_t s = c.s * 0x010101u;
    const auto b = picture(
        3, 1, [&](int, int) { return s; }, [&](int, int) { return c.m; });
    Target t(3, 1, c.t);
    // Any threshold above 255 selects blending, since no mask value could reach it.
    t.t.threshold = 0xFFFFFFFF;
    ASSERT_EQ(pdt10::DecodeComposed(t.t, b), Result::Success);
    for (int x = 0; x < 3; ++x)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(t.at(x, 0)[k], c.expected);
}

// For mask 200, target 100 and source 55 the scaled target is 100 * 55 / 256 = 21, and 21 + 55 =
// 76.
INSTANTIATE_TEST_SUITE_P(Values, BlendTest,
                         ::testing::Values(BlendCase{128, 200, 100, 199}, // 100 + 99
                                           BlendCase{128, 200, 200, 255}, // 299 saturates
                                           BlendCase{0, 200, 100, 200},   // kept
                                           BlendCase{255, 200, 100, 100}, // replaced
                                           BlendCase{1, 255, 0, 253}, BlendCase{254, 0, 7, 7},
                                           BlendCase{254, 255, 254, 254}, BlendCase{100, 250, 200, 255},
                                           BlendCase{200, 100, 55, 76}));

TEST(Composed, ThresholdAbove255IsBlendModeAndLeavesTheTargetWhereTheMaskIsZero) {
    const auto b = picture(
        2, 1, [](int, int) { return 0x010203u; }, [](int x, int) { return std::uint8_t(x == 0 ? 0 : 255); });
    Target t(2, 1, 0x40);
    // 256 is the lowest threshold that selects blending.
    t.t.threshold = 256;
    // A white key would show in the first pixel if the target were filled as in key mode.
    t.t.key_colour = 0xFFFFFF;
    ASSERT_EQ(pdt10::DecodeComposed(t.t, b), Result::Success);
    EXPECT_EQ(t.at(0, 0)[0], 0x40);
    EXPECT_EQ(t.at(1, 0)[0], 0x03);
}

// A block without a mask counts as fully opaque. The mask function's zeros must have no effect:
// treated as real mask values they would give the key colour at threshold 64 and an untouched
// target when blending.
TEST(Composed, WithoutMaskEqualsPlainInBothModes) {
    const int w = 37, h = 23;
    const auto b = picture(
        w, h, [](int x, int y) { return std::uint32_t(x * 7 + y * 1000 + (x ^ y) * 65536); },
        [](int, int) { return std::uint8_t(0); }, false);
    // Makes sure the encoder really left the mask out, as otherwise the comparison below would
    // test something else.
    ASSERT_EQ(pdt10::readPdtHeader(b)->mask_offset, 0u);
    Target plain(w, h);
    ASSERT_EQ(pdt10::DecodePlain(plain.t, b), Result::Success);
    for (std::uint32_t threshold : {64u, 0xFFFFFFFFu}) {
        // Starts from a fill of its own, so agreement with the plain decode means that each pixel
        // was written.
        Target composed(w, h, 0x33);
        composed.t.threshold = threshold;
        composed.t.key_colour = 0x00FF00;
        ASSERT_EQ(pdt10::DecodeComposed(composed.t, b), Result::Success);
        EXPECT_EQ(composed.bits, plain.bits) << threshold;
    }
}

// Pixels carry their own coordinates: blue = x, green = y (both below 256 in these cases),
// red = 1, mask opaque.
struct PlacementCase {
    // Lower case is the picture, upper case the target.
    int w, h, W, H;
    // At most one of the two first columns is nonzero: the target's when the picture is narrower,
    // the picture's when it is wider and loses columns on both sides.
    int first_target_col, first_picture_col, cols;
    // No row count is needed, because the picture stands on the target's bottom edge and its rows
    // run down to there.
    int first_target_row, first_picture_row;
};

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

// Decodes a picture whose pixels name their own column and row, then reads back from each target
// pixel which picture pixel landed there.
TEST_P(PlacementTest, BottomCentre) {
    const auto& c = GetParam();
    std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 4);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * c.w + x) * 4];
            // The column needs two bytes, as widths reach 640. The row gets just its low byte, so
            // the comparison further down also reduces the row to eight bits.
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(x >> 8);
            p[2] = std::uint8_t(y);
            p[3] = 255;
        }
    const auto b = pdt10enc::encodePdt10({px.data(), c.w, c.h, pdt10enc::PixelFormat::Bgra, 0});
    Target t(c.W, c.H, 0);
    // Blending leaves everything outside the picture alone, which lets the marks show where
    // nothing was drawn, and the mask of 255 makes the picture replace the target exactly.
    t.t.threshold = 0xFFFFFFFF;
    // Mark the target so that untouched pixels are known: red = 0xEE.
    for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x)
            t.at(x, y)[2] = 0xEE, t.at(x, y)[0] = 0xEE, t.at(x, y)[1] = 0xEE;
    ASSERT_EQ(pdt10::DecodeComposed(t.t, b), Result::Success);
    int drawn = 0;
    for (int y = 0; y < c.H; ++y)
        for (int x = 0; x < c.W; ++x) {
            const std::uint8_t* p = t.at(x, y);
            // No right or bottom limit beyond the columns is needed: rows from first_target_row
            // down belong to the picture.
            const bool inside = x >= c.first_target_col && x < c.first_target_col + c.cols && y >= c.first_target_row;
            if (!inside) {
                ASSERT_EQ(p[0], 0xEE) << x << "," << y;
                continue;
            }
            ++drawn;
            const int px_col = c.first_picture_col + (x - c.first_target_col);
            const int px_row = c.first_picture_row + (y - c.first_target_row);
            // The shift binds tighter than the or, so this puts the column together from its low
            // and high bytes.
            ASSERT_EQ(p[0] | p[1] << 8, px_col) << x << "," << y;
            ASSERT_EQ(p[2], std::uint8_t(px_row)) << x << "," << y;
        }
    // Also catches a case whose expected rectangle reaches beyond the target, where fewer pixels
    // would be visited than the product says.
    EXPECT_EQ(drawn, c.cols * (c.H - c.first_target_row));
    EXPECT_TRUE(t.fillerIntact());
}

// The column offset is (W - w) / 2 and the row offset H - h. A positive result is the first target
// column or row, a negative one the number of picture columns or rows skipped. For 9 on 4 columns,
// -5 / 2 is -2 and not -3, so picture column 2 comes first; for 7 on 3 rows, four are skipped at
// the top.
INSTANTIATE_TEST_SUITE_P(Examples, PlacementTest,
                         ::testing::Values(
                             // 300 x 400 on 640 x 480: columns 170..469, rows 80..479.
                             PlacementCase{300, 400, 640, 480, 170, 0, 300, 80, 0},
                             // 640 x 480 on 200 x 300: picture columns 220..419, picture rows 180..479.
                             PlacementCase{640, 480, 200, 300, 0, 220, 200, 0, 180},
                             // One pixel narrower: picture columns 0..W-1.
                             PlacementCase{31, 5, 30, 5, 0, 0, 30, 0, 0},
                             // Odd difference rounds toward zero; taller target.
                             PlacementCase{10, 4, 15, 9, 2, 0, 10, 5, 0}, PlacementCase{9, 7, 4, 3, 0, 2, 4, 0, 4}));

TEST(Composed, KeyModeFillsTheWholeTargetAndDrawsAtTheBottomCentre) {
    // 6 x 4 picture, left half transparent, on a 10 x 7 target: columns 2..7, rows 3..6.
    const auto b = picture(
        6, 4, [](int, int) { return 0x112233u; }, [](int x, int) { return std::uint8_t(x < 3 ? 0 : 255); });
    // The fill of 0x99 must vanish everywhere, as key mode also paints the area the picture does
    // not cover.
    Target t(10, 7, 0x99);
    t.t.key_colour = 0x00445566;
    t.t.threshold = 64;
    ASSERT_EQ(pdt10::DecodeComposed(t.t, b), Result::Success);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            // The picture starts at column (10 - 6) / 2 = 2 and row 7 - 4 = 3. Its three left
            // columns are transparent, so it shows in columns 5 to 7.
            const bool shown = y >= 3 && x >= 2 + 3 && x < 2 + 6;
            const std::uint8_t* p = t.at(x, y);
            EXPECT_EQ(p[0], shown ? 0x33 : 0x66) << x << "," << y;
            EXPECT_EQ(p[1], shown ? 0x22 : 0x55) << x << "," << y;
            EXPECT_EQ(p[2], shown ? 0x11 : 0x44) << x << "," << y;
        }
    EXPECT_TRUE(t.fillerIntact());
}

// Targets neither decoder can draw into, each decoder's code for them (nothing where that decoder
// is not asked: a plain decode's null pointer is its caller's fault).
struct UnusableTargetCase {
    const char* name;
    // Makes one property of an otherwise usable target bad, so the code returned can have no other
    // cause.
    std::function<void(pdt10::DecodeTarget&)> spoil;
    std::optional<Result> plain;
    Result composed;
};

class UnusableTarget : public ::testing::TestWithParam<UnusableTargetCase> {};

TEST_P(UnusableTarget, IsRefused) {
    const UnusableTargetCase& c = GetParam();
    const auto b = picture(
        2, 2, [](int, int) { return 0u; }, [](int, int) { return std::uint8_t(255); });
    // This object owns the pixel memory. Only the copy of its description is spoiled, so the check
    // at the end still works on true sizes.
    Target good(2, 2);
    auto t = good.t;
    c.spoil(t);
    // Without an expected code the plain decoder is not called at all.
    if (c.plain) {
        EXPECT_EQ(pdt10::DecodePlain(t, b), *c.plain);
    }
    EXPECT_EQ(pdt10::DecodeComposed(t, b), c.composed);
    EXPECT_TRUE(good.fillerIntact());
}

// The codes differ for bad sizes: a plain decode compares the target with the picture and reports
// BrokenData, while a composed one takes any positive size and reports NotImplemented for the
// rest. A height of -2 has the picture's magnitude but is not accepted as a row order. The buffer
// size is exact: a single missing byte is enough for a refusal.
INSTANTIATE_TEST_SUITE_P(
    Targets, UnusableTarget,
    ::testing::Values(
        UnusableTargetCase{"depth32", [](auto& t) { t.depth = 32; }, Result::NotImplemented, Result::NotImplemented},
        UnusableTargetCase{"zeroWidth", [](auto& t) { t.width = 0; }, Result::BrokenData, Result::NotImplemented},
        UnusableTargetCase{"negativeHeight", [](auto& t) { t.height = -1; }, Result::BrokenData,
                           Result::NotImplemented},
        UnusableTargetCase{"negativeHeightTwo", [](auto& t) { t.height = -2; }, Result::BrokenData,
                           Result::NotImplemented},
        UnusableTargetCase{"oneByteShort", [](auto& t) { t.bits_size -= 1; }, Result::NotImplemented,
                           Result::NotImplemented},
        UnusableTargetCase{"noBytes", [](auto& t) { t.bits_size = 0; }, Result::NotImplemented, Result::NotImplemented},
        UnusableTargetCase{"noBits", [](auto& t) { t.bits = nullptr; }, std::nullopt, Result::NotImplemented}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Composed, ChecksTheBlockBeforeTheTarget) {
    auto bad = picture(
        2, 2, [](int, int) { return 0u; }, [](int, int) { return std::uint8_t(255); });
    bad[0] = 'X';
    Target good(2, 2);
    EXPECT_EQ(pdt10::DecodeComposed(good.t, bad), Result::UnknownFormat);
}

// ---------------------------------------------------------------------------------------------
// Untrusted input. Every buffer ends on an unreadable page, so a read past the bytes given faults.

std::vector<std::uint8_t> sample(bool with_mask) {
    // The mask is 0 on every fifth diagonal and, as x * 29 is 0 there, in the whole left column.
    // The top left pixel is thus transparent, which the test of stopped key decodes relies on. The
    // other mask values lie on both sides of its threshold of 64.
    return picture(
        23, 9, [](int x, int y) { return std::uint32_t((x * 37 + y * 11) % 256) * 0x010203u; },
        [](int x, int y) { return std::uint8_t((x + y) % 5 == 0 ? 0 : (x * 29) % 256); }, with_mask);
}

TEST(Untrusted, EveryTruncationStopsWithBrokenData) {
    for (bool with_mask : {false, true}) {
        const auto full = sample(with_mask);
        const auto hdr = *pdt10::readPdtHeader(full);
        // Without a mask the colour stream runs to the end of the block, otherwise it ends where
        // the mask begins.
        const std::size_t colour_end = with_mask ? hdr.mask_offset : full.size();
        // Starts at 32 because a shorter block is already refused for its header, before any
        // stream is read.
        for (std::size_t len = 32; len < full.size(); ++len) {
            SCOPED_TRACE(len);
            auto cut = std::vector<std::uint8_t>(full.begin(), full.begin() + len);
            // The exact rule would reject the cut block for its length alone. With file_size
            // adjusted the decode gets as far as the streams.
            putLe32(cut, 8, static_cast<std::uint32_t>(len));
            // A mask offset beyond the end would fail the header check. An offset equal to the
            // length is valid and means an empty mask stream.
            if (with_mask && hdr.mask_offset > len)
                putLe32(cut, 28, static_cast<std::uint32_t>(len));
            GuardedBuffer buf(cut);
            Target plain(23, 9);
            const Result rp = pdt10::DecodePlain(plain.t, buf.span());
            // The colour stream is complete only when all its bytes are there.
            if (len < colour_end) {
                EXPECT_EQ(rp, Result::BrokenData);
            }
            Target composed(23, 9);
            composed.t.threshold = 64;
            // A composed decode needs both streams, so it fails at every cut, also when only mask
            // bytes are gone and the plain decode has all it needs.
            EXPECT_EQ(pdt10::DecodeComposed(composed.t, buf.span()), Result::BrokenData);
            EXPECT_TRUE(plain.fillerIntact());
            EXPECT_TRUE(composed.fillerIntact());
        }
    }
}

// A key-mode decode that stops early: the rows the streams hold in full are drawn as a complete
// decode draws them (the row decoders, one row at a time, say how many), and every other pixel of
// the target is the key colour, on targets the picture covers and on targets it does not.
struct StoppedKeyCase {
    const char* name;
    // Sizes above and below the picture's move the rows, so the same stop falls on different
    // target rows.
    int width, height; // of the target; the picture is 23 x 9
};

class StoppedKeyTest : public ::testing::TestWithParam<StoppedKeyCase> {};

TEST_P(StoppedKeyTest, DrawsTheRowsTheStreamsHoldAndLeavesTheKeyElsewhere) {
    const auto& c = GetParam();
    const auto full = sample(true);
    const auto hdr = *pdt10::readPdtHeader(full);
    // Both the complete and the stopped decode must use the same key and threshold, or their
    // pixels could not be compared.
    const auto keyed = [&](Target& t) {
        t.t.key_colour = 0x00445566;
        t.t.threshold = 64;
    };
    Target complete(c.width, c.height);
    keyed(complete);
    ASSERT_EQ(pdt10::DecodeComposed(complete.t, full), Result::Success);
    // Cuts from the mask offset on leave the colour stream whole, so it is always the mask that
    // runs out. The first cut leaves no mask at all.
    for (std::size_t len = hdr.mask_offset; len < full.size(); ++len) {
        SCOPED_TRACE(len);
        auto cut = std::vector<std::uint8_t>(full.begin(), full.begin() + len);
        putLe32(cut, 8, static_cast<std::uint32_t>(len));
        GuardedBuffer buf(cut);
        const auto bytes = buf.span();

        pdt10::ColourHistory colour_history;
        pdt10::MaskHistory mask_history;
        auto colours = pdt10::startColourDecoder(bytes.subspan(32), colour_history, 23);
        auto masks = pdt10::startMaskDecoder(bytes.subspan(hdr.mask_offset), mask_history, 23);
        std::vector<std::uint8_t> colour_row(3 * 23), mask_row(23);
        int rows = 0;
        // A row counts only when both streams yield it in full. The decoders advance together, and
        // the loop ends at the first failure of either.
        while (rows < 9 && pdt10::DecodeColourRow(colours, colour_row) == Result::Success &&
               pdt10::DecodeMaskRow(masks, mask_row) == Result::Success)
            ++rows;
        // If all nine rows came out, the cut would have removed nothing needed and the expected
        // failure below would be meaningless.
        ASSERT_LT(rows, 9);

        Target t(c.width, c.height, 0x11);
        keyed(t);
        EXPECT_EQ(pdt10::DecodeComposed(t.t, bytes), Result::BrokenData);
        // Some cuts are so short that the decoder can tell beforehand that the streams cannot fill
        // the picture. Then not even the key colour is painted.
        if (!pdt10::streamsCanHold(bytes, true)) {
            // Refused before anything is drawn.
            EXPECT_EQ(t.bits, Target(c.width, c.height, 0x11).bits);
            continue;
        }
        for (int y = 0; y < c.height; ++y) {
            // With a target height of 12 and two rows held, y - 3 < 2 makes rows 0 to 4 count as
            // drawn: three above the picture, where the complete decode has the key, and two of
            // the picture. With height 5, target row 0 is picture row 4, so at least five rows are
            // needed before anything shows.
            const bool drawn = y - c.height + 9 < rows; // picture row y - H + h, above the picture when < 0
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t* p = t.at(x, y);
                // Pixel (0, 0) of the complete decode supplies the key colour as the decoder
                // writes it.
                const std::uint8_t* want = drawn ? complete.at(x, y) : complete.at(0, 0);
                ASSERT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{want[0], want[1], want[2]}))
                    << "x " << x << " y " << y << " rows " << rows;
            }
        }
        EXPECT_TRUE(t.fillerIntact());
    }
    // The top left pixel of the complete decode, the key colour of every row not drawn, is
    // outside the picture or transparent there.
    EXPECT_EQ((std::vector<int>{complete.at(0, 0)[0], complete.at(0, 0)[1], complete.at(0, 0)[2]}),
              (std::vector<int>{0x66, 0x55, 0x44}));
}

// The top left target pixel is the key in each case: picture pixel (0, 0) or (0, 4) with mask 0,
// pixel (1, 0) with mask 29, below 64, or a spot outside the picture.
INSTANTIATE_TEST_SUITE_P(Targets, StoppedKeyTest,
                         ::testing::Values(StoppedKeyCase{"pictureSize", 23, 9}, StoppedKeyCase{"shorter", 23, 5},
                                           StoppedKeyCase{"narrower", 20, 9}, StoppedKeyCase{"larger", 30, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Untrusted, RoundedLengthNeverReadsPastTheBytesGiven) {
    // file_size says 15 bytes more than are given; the rounded check lets the block through,
    // and the decoders must stop at the end of what is there.
    const auto full = sample(true);
    const auto hdr = *pdt10::readPdtHeader(full);
    // Fifteen is the most that two lengths can differ by and still round up to the same multiple
    // of 16.
    for (std::size_t missing = 1; missing <= 15; ++missing) {
        SCOPED_TRACE(missing);
        std::vector<std::uint8_t> cut(full.begin(), full.end() - missing);
        // file_size keeps the full length, so a cut that crosses a multiple of 16 is refused by
        // the check and skipped here. With a full length of 100, 97 still rounds to 112 and goes
        // on, while 96 does not.
        if (pdt10::CheckPdtData(cut, LengthRule::RoundedTo16) != Result::Success)
            continue;
        GuardedBuffer buf(cut);
        Target t(23, 9);
        t.t.threshold = 64;
        // Even one missing byte breaks the mask stream, which ends the block.
        EXPECT_EQ(pdt10::DecodeComposed(t.t, buf.span(), LengthRule::RoundedTo16), Result::BrokenData);
        Target p(23, 9);
        // The plain decode fails only if the cut reaches into the colour stream, that is, if the
        // mask is shorter than the missing bytes.
        EXPECT_EQ(pdt10::DecodePlain(p.t, buf.span(), LengthRule::RoundedTo16),
                  cut.size() >= hdr.mask_offset ? Result::Success : Result::BrokenData);
    }
}

TEST(Untrusted, CorruptedBlocksDecodeOrStopCleanly) {
    // The fixed seed repeats the same damage on every run, so a failing round can be found again.
    std::mt19937 rng(12345);
    for (bool with_mask : {false, true}) {
        const auto full = sample(with_mask);
        for (int round = 0; round < 400; ++round) {
            auto bad = full;
            // One to six single-bit flips, all at offset 32 or later, so they change token kinds,
            // counts and distances but leave the header whole.
            const int flips = 1 + rng() % 6;
            for (int i = 0; i < flips; ++i)
                bad[32 + rng() % (bad.size() - 32)] ^= std::uint8_t(1u << (rng() % 8));
            // Offsets 12 to 31 cover the sizes and the mask offset. The magic and file_size stay
            // intact, so the block still passes those checks and damage further on is reached.
            if (round % 7 == 0) // now and then a damaged header too
                bad[12 + rng() % 20] ^= std::uint8_t(1u << (rng() % 8));
            GuardedBuffer buf(bad);
            const auto hdr = *pdt10::readPdtHeader(bad);
            Target t(23, 9);
            const Result r1 = pdt10::DecodePlain(t.t, buf.span());
            // Damaged tokens may still decode to some picture, so either code is right. A
            // NotImplemented or UnknownFormat would mean that a check blamed the target or the
            // magic.
            EXPECT_TRUE(r1 == Result::Success || r1 == Result::BrokenData) << int(r1);
            // A target larger than the picture adds the placement arithmetic, and the modes take
            // turns from round to round.
            Target c(40, 12);
            c.t.threshold = round % 2 ? 64 : 0xFFFFFFFF;
            const Result r2 = pdt10::DecodeComposed(c.t, buf.span());
            EXPECT_TRUE(r2 == Result::Success || r2 == Result::BrokenData) << int(r2);
            EXPECT_TRUE(t.fillerIntact());
            EXPECT_TRUE(c.fillerIntact());
            (void)hdr;
        }
    }
}

TEST(Untrusted, HugeSizesInATinyBlockAreRefusedBeforeDecoding) {
    // 40000 x 40000 fits the 2 GiB limit's arithmetic but no 64-byte stream can produce it.
    auto b = header(64, 20000, 20000, 0, 64);
    GuardedBuffer buf(b);
    Target t(4, 4);
    t.t.threshold = 0xFFFFFFFF;
    // 20000 x 20000 x 3 is 1,200,000,000 bytes, which passes the size check, so the refusal has to
    // come from comparing the 400 million pixels with the 32 bytes of stream.
    EXPECT_EQ(pdt10::DecodeComposed(t.t, buf.span()), Result::BrokenData);
    // A plain decode into a (small) target of that claimed size is refused the same way.
    pdt10::DecodeTarget big;
    big.width = 20000;
    big.height = 20000;
    // A single byte backs the claimed size, so the refusal must come before anything is written to
    // the target.
    static std::uint8_t dummy;
    big.bits = &dummy;
    // A row takes 20000 * 3 = 60000 bytes, already a multiple of four. The size is exact, so the
    // target itself gives no reason for a refusal.
    big.bits_size = std::size_t(60000) * 20000;
    EXPECT_EQ(pdt10::DecodePlain(big, buf.span()), Result::BrokenData);
}

} // namespace

// ---- blocks read through a BlockReader ----

namespace {

// A block's bytes read at offsets, as from a file; counts the reads, and fails from a given
// read on when asked to.
class VectorReader : public pdt10::BlockReader {
public:
    // Keeps a view and no copy, so the bytes must outlive the reader. A negative fail_from means
    // that no read fails.
    explicit VectorReader(std::span<const std::uint8_t> bytes, int fail_from = -1)
        : m_bytes(bytes), m_failFrom(fail_from) {}
    // The three outcomes differ: no value is a read error, 0 is the end of the data, and a count
    // below the request is a short read near that end.
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // A refused read is not counted, so the count stays at the limit and all later reads fail
        // as well.
        if (m_failFrom >= 0 && m_reads >= m_failFrom)
            return std::nullopt;
        ++m_reads;
        // Also keeps the subtraction below from wrapping when the offset lies past the end.
        if (offset >= m_bytes.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(out.size(), m_bytes.size() - offset);
        std::memcpy(out.data(), m_bytes.data() + offset, n);
        m_bytesRead += n;
        return n;
    }
    int reads() const { return m_reads; }
    std::size_t bytesRead() const { return m_bytesRead; }

private:
    std::span<const std::uint8_t> m_bytes;
    int m_failFrom;
    int m_reads = 0;
    std::size_t m_bytesRead = 0;
};

struct ReaderCase {
    const char* name;
    int width, height;
    int kind; // 0 noise (all literals), 1 smooth with a mask, 2 flat runs with a mask
};

// Gives the same picture for the same case on each run, so that the block in memory and the one
// behind the reader are identical by construction.
std::vector<std::uint8_t> readerPicture(const ReaderCase& c) {
    std::mt19937 rng(9);
    std::vector<std::uint8_t> px(std::size_t(c.width) * c.height * 4);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * c.width + x) * 4];
            if (c.kind == 0) {
                for (int k = 0; k < 4; ++k)
                    p[k] = std::uint8_t(rng());
            } else {
                // For kind 2 the byte steps by 40 every 50 columns: 0 for columns 0 to 49, 40 for
                // 50 to 99. With the second byte constant and the third depending on the row
                // alone, whole runs of equal pixels arise.
                p[0] = std::uint8_t(c.kind == 1 ? x + y : (x / 50) * 40);
                // The random low bit breaks up the smooth gradient, so literals and copies mix.
                p[1] = std::uint8_t(c.kind == 1 ? x * 3 + rng() % 2 : 90);
                p[2] = std::uint8_t(y);
                // Patches of 7 x 5 pixels with mask 0 alternate with patches of varying mask, so
                // each composed mode meets kept, mixed and replaced pixels.
                p[3] = std::uint8_t((x / 7 + y / 5) % 3 == 0 ? 0 : (x * 13) % 256);
            }
        }
    return pdt10enc::encodePdt10({px.data(), c.width, c.height, pdt10enc::PixelFormat::Rgba, 0});
}

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, DecodesAsTheBlockInMemoryAndReadsEachByteOnce) {
    const auto block = readerPicture(GetParam());
    const auto h = *pdt10::readPdtHeader(block);
    const int w = GetParam().width, hh = GetParam().height;
    // One way of decoding: tw and th are the target's size, and threshold picks key or blend mode
    // when plain is false.
    struct Mode {
        std::uint32_t threshold;
        bool plain;
        int tw, th;
    };
    // A plain decode must have the picture's size. The composed ones also take a larger and a
    // smaller target, with at least one pixel each way, as 3 - 5 and 2 - 2 would leave nothing of
    // the tiny picture.
    for (const Mode m : {Mode{0, true, w, hh}, Mode{64, false, w, hh}, Mode{0xFFFFFFFF, false, w + 7, hh + 3},
                         Mode{64, false, std::max(1, w - 5), std::max(1, hh - 2)}}) {
        // Equal fills matter because the full buffers are compared, including pixels that blending
        // leaves alone.
        Target fromMemory(m.tw, m.th, 9), fromReader(m.tw, m.th, 9);
        fromMemory.t.threshold = fromReader.t.threshold = m.threshold;
        fromMemory.t.key_colour = fromReader.t.key_colour = 0x00FF00;
        // A new reader per mode, so the byte count covers one decode only.
        VectorReader reader(block);
        Result a, b;
        if (m.plain) {
            a = pdt10::DecodePlain(fromMemory.t, block);
            // The reader overload takes a header parsed beforehand and the total length, as it has
            // no span to take them from.
            b = pdt10::DecodePlain(fromReader.t, h, block.size(), reader);
        } else {
            a = pdt10::DecodeComposed(fromMemory.t, block);
            b = pdt10::DecodeComposed(fromReader.t, h, block.size(), reader);
        }
        EXPECT_EQ(a, Result::Success);
        EXPECT_EQ(b, a);
        EXPECT_EQ(fromReader.bits, fromMemory.bits) << "threshold " << m.threshold;
        // Each stream is read once: no byte twice beyond the two streams' own ranges.
        const std::size_t streams =
            (block.size() - 32) + (m.plain || !h.mask_offset ? 0 : block.size() - h.mask_offset);
        // An upper bound, as the colour stream may be read up to the block's end even when a mask
        // follows. With 1000 bytes and the mask at 700, a composed decode may read 968 + 300 bytes
        // and a plain one 968.
        EXPECT_LE(reader.bytesRead(), streams);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ReaderTest,
                         ::testing::Values(ReaderCase{"Literals300x200", 300, 200, 0},
                                           ReaderCase{"Smooth640x120", 640, 120, 1},
                                           ReaderCase{"Runs1000x90", 1000, 90, 2}, ReaderCase{"Wide5000x6", 5000, 6, 1},
                                           ReaderCase{"Tiny3x2", 3, 2, 0},
                                           // Larger than the caches: a plain decode from memory
                                           // writes its rows past them; rows off 16-byte bounds.
                                           ReaderCase{"Uncached2001x1400", 2001, 1400, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reader, ReadErrorsAndShortBlocksStopTheDecode) {
    // Noise hardly shrinks, so this block is long enough to need at least four reads. With fewer,
    // the failure at the fourth would not occur and the decode would succeed.
    const auto block = readerPicture({"", 400, 300, 0});
    const auto h = *pdt10::readPdtHeader(block);
    // Fails the first, the second and the fourth read, so the error comes before any pixel and
    // also in the middle of the work.
    for (int fail_from : {0, 1, 3}) {
        VectorReader reader(block, fail_from);
        Target t(400, 300);
        EXPECT_EQ(pdt10::DecodePlain(t.t, h, block.size(), reader), Result::ReadError) << fail_from;
        // The first reader has used up its count, so the composed decode needs a fresh one to fail
        // at the same read.
        VectorReader again(block, fail_from);
        Target c(400, 300);
        c.t.threshold = 64;
        EXPECT_EQ(pdt10::DecodeComposed(c.t, h, block.size(), again), Result::ReadError) << fail_from;
    }
    // The reader holds fewer bytes than the length says (a file that shrank): the streams end
    // there, as a block in memory cut short would.
    const std::span<const std::uint8_t> cut(block.data(), block.size() / 2);
    VectorReader shortReader(cut);
    Target t(400, 300);
    // A short read is not an error of the reader: the code is BrokenData here, against ReadError
    // above.
    EXPECT_EQ(pdt10::DecodePlain(t.t, h, block.size(), shortReader), Result::BrokenData);
    EXPECT_TRUE(t.fillerIntact());
    // And the checks come first: a length that is not file_size reads nothing.
    VectorReader unread(block);
    // The exact rule compares the length passed in with file_size, and one byte too many is enough
    // to stop before the first read.
    EXPECT_EQ(pdt10::DecodePlain(t.t, h, block.size() + 1, unread), Result::BrokenData);
    EXPECT_EQ(unread.reads(), 0);
}

} // namespace
