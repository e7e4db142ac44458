// Round trips through the encoder and the decoder on random and structured pictures of many
// sizes, odd and very wide ones included, with and without mask; and the compactness that the
// match finder is for.
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>

using namespace pdt10test;
using pdt10::Result;

namespace {

// Seeded generated pictures go through the encoder, and the block it returns is checked from the
// header down to single pixels. The round-trip tests decode colour and mask separately and compare
// both with the input. The size tests hold the encoded length against bounds worked out from the
// token costs, plus a small slack. For match finding, one helper counts the literals the encoder
// wrote and another works out from the pixels alone how many it needed. The two counts must agree
// exactly.
enum class Kind { Noise, Flat, Gradient, Stripes, Sprite };

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Noise:
        return "Noise";
    case Kind::Flat:
        return "Flat";
    case Kind::Gradient:
        return "Gradient";
    case Kind::Stripes:
        return "Stripes";
    case Kind::Sprite:
        return "Sprite";
    }
    return "?";
}

// RGBA pixels, rows top to bottom.
std::vector<std::uint8_t> makePicture(Kind kind, int w, int h, unsigned seed) {
    // The engine is seeded by the caller and its sequence is fixed by the standard, so the same
    // arguments give the same picture on each run and a failure can be repeated.
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            switch (kind) {
            case Kind::Noise:
                for (int c = 0; c < 4; ++c)
                    p[c] = std::uint8_t(rng());
                break;
            case Kind::Flat:
                p[0] = 10, p[1] = 200, p[2] = 30, p[3] = 255;
                break;
            case Kind::Gradient:
                // Red and green wrap at 256, so on wide pictures the ramp starts again: x = 256
                // gives red 0.
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t((x + y) / 2);
                // Alpha runs from 0 at the left edge to 255 at the right; at width 33, x = 16
                // gives 16 * 255 / 32 = 127. The max keeps a picture one pixel wide from dividing
                // by zero.
                p[3] = std::uint8_t(x * 255 / std::max(1, w - 1));
                break;
            case Kind::Stripes:
                // The colour cells are 3 pixels wide and 2 high while alpha repeats every 7
                // columns, so the colour and mask streams see different periods.
                p[0] = p[1] = p[2] = ((x / 3 + y / 2) % 2) ? 250 : 5;
                p[3] = (x % 7 < 3) ? 0 : 255;
                break;
            case Kind::Sprite: {
                // Coordinates are scaled to -1..1 about the centre. Halving as a double keeps the
                // divisor at 0.5 for a size of 1, where integer division would give zero.
                const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
                const double r = dx * dx + dy * dy;
                const bool inside = r < 0.8;
                p[0] = std::uint8_t(inside ? 40 + (y * 3) % 50 : 0);
                p[1] = std::uint8_t(inside ? 90 : 0);
                p[2] = std::uint8_t(inside ? 200 - x % 16 : 0);
                // Between r = 0.7 and 0.8 alpha falls from 255 to 0, which gives the mask a soft
                // edge; r = 0.75 gives 127.
                p[3] = std::uint8_t(r < 0.7 ? 255 : r < 0.8 ? (0.8 - r) * 2550 : 0);
                // The draw happens for each sprite pixel, inside the shape or not, so about one
                // pixel in 50 breaks an otherwise exact repeat by the lowest bit of red.
                if (rng() % 50 == 0)
                    p[0] ^= 1; // a little texture
                break;
            }
            }
        }
    return px;
}

using RoundTripParam = std::tuple<Kind, std::pair<int, int>, bool>;

std::string roundTripName(const ::testing::TestParamInfo<RoundTripParam>& info) {
    const auto& [kind, size, mask] = info.param;
    // GoogleTest accepts only letters, digits and underscores here and needs unique names, hence
    // the "x" between the sizes and the suffix for both mask settings.
    return std::string(kindName(kind)) + "_" + std::to_string(size.first) + "x" + std::to_string(size.second) +
           (mask ? "_mask" : "_nomask");
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripParam> {};

TEST_P(RoundTripTest, DecodesToTheInput) {
    const auto [kind, size, with_mask] = GetParam();
    const auto [w, h] = size;
    const auto px = makePicture(kind, w, h, unsigned(w * 31 + h));
    // The last member is the row stride; 0 goes with rows that follow each other without padding.
    pdt10enc::Picture pic{px.data(), w, h, pdt10enc::PixelFormat::Rgba, 0};
    pdt10enc::EncodeOptions o;
    o.no_mask = !with_mask;
    const auto b = pdt10enc::encodePdt10(pic, o);
    // This has to be fatal, because the next line dereferences the parsed header without testing
    // it.
    ASSERT_EQ(pdt10::CheckPdtData(b), Result::Success);
    const auto hdr = *pdt10::readPdtHeader(b);
    EXPECT_EQ(hdr.width, w);
    EXPECT_EQ(hdr.height, h);
    EXPECT_EQ(hdr.file_size, b.size());
    // A mask offset of zero marks a block without a mask.
    EXPECT_EQ(hdr.mask_offset != 0, with_mask);

    // The copy ends at an unreadable page, so a decoder that reads past the block crashes here
    // instead of passing unnoticed.
    GuardedBuffer buf(b);
    Target t(w, h);
    ASSERT_EQ(pdt10::DecodePlain(t.t, buf.span()), Result::Success);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* in = &px[(std::size_t(y) * w + x) * 4];
            const std::uint8_t* out = t.at(x, y);
            // The decoded pixel is blue, green, red and the input is red, green, blue, so the
            // outer channels are compared crosswise. Target::at already turns the bottom-up rows
            // round.
            ASSERT_EQ(out[0], in[2]) << x << "," << y;
            ASSERT_EQ(out[1], in[1]) << x << "," << y;
            ASSERT_EQ(out[2], in[0]) << x << "," << y;
        }
    if (!with_mask)
        return;
    auto history = std::make_unique<pdt10::MaskHistory>();
    // The mask offset counts from the start of the block, and the subspan runs to the block's end.
    // The same decoder is kept across the loop below because each call continues with the next row
    // from the top.
    auto dec = pdt10::startMaskDecoder(buf.span().subspan(hdr.mask_offset), *history, w);
    std::vector<std::uint8_t> row(w);
    for (int y = 0; y < h; ++y) {
        ASSERT_EQ(pdt10::DecodeMaskRow(dec, row), Result::Success);
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(row[x], px[(std::size_t(y) * w + x) * 4 + 3]) << x << "," << y;
    }
}

// Five kinds, eight sizes and both mask settings give 80 cases. Widths 4081 and 4097 lie on either
// side of the longest colour copy distance, 4096: the pixel directly above is in reach at 4081 and
// one step too far at 4097.
INSTANTIATE_TEST_SUITE_P(
    Pictures, RoundTripTest,
    ::testing::Combine(::testing::Values(Kind::Noise, Kind::Flat, Kind::Gradient, Kind::Stripes, Kind::Sprite),
                       ::testing::Values(std::pair{1, 1}, std::pair{2, 3}, std::pair{7, 5}, std::pair{33, 17},
                                         std::pair{640, 4}, std::pair{4081, 2}, std::pair{4097, 2}, std::pair{6001, 3}),
                       ::testing::Bool()),
    roundTripName);

TEST(Encoder, AcceptsEveryPixelOrderAndStride) {
    const int w = 5, h = 3;
    const auto rgba = makePicture(Kind::Noise, w, h, 7);
    // The same picture as RGB, BGR and BGRA with padded rows.
    const std::size_t stride3 = 17, stride4 = 24;
    // The padding is 0xFF and the reference picture has none, so an encoder that took padding for
    // pixels would give different bytes. A three-byte row uses 15 of 17 bytes, a four-byte row 20
    // of 24.
    std::vector<std::uint8_t> rgb(stride3 * h, 0xFF), bgr(stride3 * h, 0xFF), bgra(stride4 * h, 0xFF);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgba[(y * w + x) * 4];
            std::uint8_t* a = &rgb[y * stride3 + 3 * x];
            std::uint8_t* b = &bgr[y * stride3 + 3 * x];
            std::uint8_t* c = &bgra[y * stride4 + 4 * x];
            a[0] = p[0], a[1] = p[1], a[2] = p[2];
            b[0] = p[2], b[1] = p[1], b[2] = p[0];
            c[0] = p[2], c[1] = p[1], c[2] = p[0], c[3] = p[3];
        }
    using F = pdt10enc::PixelFormat;
    const auto ref = pdt10enc::encodePdt10({rgba.data(), w, h, F::Rgba, 0});
    EXPECT_EQ(pdt10enc::encodePdt10({bgra.data(), w, h, F::Bgra, stride4}), ref);
    pdt10enc::EncodeOptions no_mask;
    no_mask.no_mask = true;
    // RGB and BGR carry no alpha, so their reference is the RGBA picture with its mask switched
    // off. The two calls below need no such option to give the same block.
    const auto ref3 = pdt10enc::encodePdt10({rgba.data(), w, h, F::Rgba, 0}, no_mask);
    EXPECT_EQ(pdt10enc::encodePdt10({rgb.data(), w, h, F::Rgb, stride3}), ref3);
    EXPECT_EQ(pdt10enc::encodePdt10({bgr.data(), w, h, F::Bgr, stride3}), ref3);
    EXPECT_EQ(pdt10::readPdtHeader(ref3)->mask_offset, 0u);
}

TEST(Encoder, RefusesEmptyPictures) {
    std::uint8_t px[4] = {};
    // The three calls break one condition at a time: zero width, negative height, and a null
    // pointer with a valid size.
    EXPECT_THROW(pdt10enc::encodePdt10({px, 0, 1, pdt10enc::PixelFormat::Rgb, 0}), std::invalid_argument);
    EXPECT_THROW(pdt10enc::encodePdt10({px, 1, -1, pdt10enc::PixelFormat::Rgb, 0}), std::invalid_argument);
    EXPECT_THROW(pdt10enc::encodePdt10({nullptr, 1, 1, pdt10enc::PixelFormat::Rgb, 0}), std::invalid_argument);
}

TEST(Encoder, FlatPicturesReachTheFormatsBound) {
    // A copy yields at most 16 pixels (2 bytes and a control bit) or 257 mask values, so a flat
    // picture cannot be smaller than about 2.125 bytes per 16 pixels; the encoder gets there.
    const int w = 640, h = 480;
    const auto px = makePicture(Kind::Flat, w, h, 1);
    const auto b = pdt10enc::encodePdt10({px.data(), w, h, pdt10enc::PixelFormat::Rgba, 0});
    const double pixels = double(w) * h;
    // 2.125 is two bytes for the copy plus an eighth of a byte for its control bit. For 307200
    // pixels this gives 40800 bytes of colour, and the mask adds about 2540.
    const double colour_bound = pixels / 16 * 2.125;
    const double mask_bound = pixels / 257 * 2.125;
    // The 64 bytes leave room for the 32-byte header and the first tokens, the 1% for tokens that
    // fall short of full length. The limit comes to about 43837 bytes.
    EXPECT_LT(double(b.size()), (colour_bound + mask_bound) * 1.01 + 64);
}

TEST(streamsCanHold, TheDensestPicturesPassAndShorterStreamsDoNot) {
    // Flat pictures are as dense as the format goes, so the bound must let every one of them
    // through, and decoding must agree.
    for (auto [w, h] : {std::pair{1, 1}, std::pair{16, 1}, std::pair{640, 480}, std::pair{4097, 3}}) {
        const auto px = makePicture(Kind::Flat, w, h, 1);
        const auto b = pdt10enc::encodePdt10({px.data(), w, h, pdt10enc::PixelFormat::Rgba, 0});
        EXPECT_TRUE(pdt10::streamsCanHold(b, false)) << w << "x" << h;
        EXPECT_TRUE(pdt10::streamsCanHold(b, true)) << w << "x" << h;
    }
    // Hand-made streams at the bound: n colour bytes hold at most 8n pixels, m mask bytes 129m.
    const std::vector<std::uint8_t> colour(10, 0), mask(3, 0);
    // The colour bound is 16 pixels per two-byte copy with control bits left out, so 10 bytes
    // allow 80 pixels and 81 must fail.
    EXPECT_TRUE(pdt10::streamsCanHold(pdt10enc::assembleBlock(80, 1, colour, {}), false));
    EXPECT_FALSE(pdt10::streamsCanHold(pdt10enc::assembleBlock(81, 1, colour, {}), false));
    EXPECT_FALSE(pdt10::streamsCanHold(pdt10enc::assembleBlock(80, 1, colour, {}), true)) << "no mask stream";
    const std::vector<std::uint8_t> longColour(100, 0);
    // A mask copy gives 257 values for 2 bytes, rounded up to 129 per byte, so 3 bytes allow 387.
    // The 100 colour bytes would allow 800 pixels, which leaves the mask as the limit being
    // tested.
    EXPECT_TRUE(pdt10::streamsCanHold(pdt10enc::assembleBlock(387, 1, longColour, mask), true));
    EXPECT_FALSE(pdt10::streamsCanHold(pdt10enc::assembleBlock(388, 1, longColour, mask), true));
    // A header that claims a huge picture over a few bytes.
    EXPECT_FALSE(pdt10::streamsCanHold(pdt10enc::assembleBlock(30000, 20000, colour, mask), false));
    // 31 bytes is one short of the header.
    EXPECT_FALSE(pdt10::streamsCanHold(std::vector<std::uint8_t>(31, 0), false)) << "no header";
}

TEST(Encoder, FindsRepeatsAcrossTheWindowAndCostBasedParsingIsNoLarger) {
    // A row of 1000 random pixels repeated: every later row is one long run of copies at
    // distance 1000.
    const int w = 1000, h = 20;
    std::mt19937 rng(3);
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    for (int x = 0; x < w * 3; ++x)
        px[x] = std::uint8_t(rng());
    for (int y = 1; y < h; ++y)
        std::memcpy(&px[std::size_t(y) * w * 3], px.data(), std::size_t(w) * 3);
    const auto best = pdt10enc::encodePdt10({px.data(), w, h, pdt10enc::PixelFormat::Rgb, 0});
    pdt10enc::EncodeOptions greedy;
    greedy.optimal_parse = false;
    const auto fast = pdt10enc::encodePdt10({px.data(), w, h, pdt10enc::PixelFormat::Rgb, 0}, greedy);
    // A literal pixel costs three bytes and one control bit, so the random first row takes 3125
    // bytes. The 19 repeated rows add about 2523 in copies of 16 pixels.
    const double first_row = w * 3.125;
    const double later_rows = double(w) * (h - 1) / 16 * 2.125;
    EXPECT_LT(double(best.size()), (first_row + later_rows) * 1.02 + 64);
    EXPECT_LE(best.size(), fast.size());
    pdt10enc::EncodeOptions lit;
    lit.literals_only = true;
    const auto raw = pdt10enc::encodePdt10({px.data(), w, h, pdt10enc::PixelFormat::Rgb, 0}, lit);
    // With literals alone the size is exact: a 32-byte header, 60000 colour bytes and 20000
    // control bits in 2500 bytes, 62532 in total. The + 7 rounds the control bits up to whole
    // bytes.
    EXPECT_EQ(raw.size(), 32 + std::size_t(w) * h * 3 + (std::size_t(w) * h + 7) / 8);
}

// Literal tokens of a colour stream holding `pixels` pixels.
std::size_t colourLiterals(std::span<const std::uint8_t> stream, std::size_t pixels) {
    std::size_t pos = 0, produced = 0, literals = 0;
    unsigned control = 0, left = 0;
    // The pixel count ends the walk, not the stream length, so the stream must be complete. The
    // last copy may run past the count without changing the result.
    while (produced < pixels) {
        if (left == 0) {
            control = stream[pos++];
            left = 8;
        }
        // Control bits are used from the highest down, and a set bit means a literal. Bits shifted
        // above the eighth do no harm because only 0x80 is tested.
        const bool literal = control & 0x80;
        control <<= 1;
        --left;
        if (literal) {
            pos += 3, ++produced, ++literals;
        } else {
            // The low four bits of the first byte hold the length less one, so 0 means 1 pixel and
            // 15 means 16. The distance does not matter for counting and is skipped.
            produced += (stream[pos] & 0x0F) + 1u;
            pos += 2;
        }
    }
    return literals;
}

// Pixels whose exact colour occurs nowhere among the 4096 before them (zeros before the start).
std::size_t pixelsWithoutEarlierColour(std::span<const std::uint8_t> bgr) {
    const std::size_t n = bgr.size() / 3;
    // One entry per 24-bit colour holds the index where it was last seen. The start value is so
    // far back that an unseen colour lies outside the window for any index here.
    std::vector<long long> last(std::size_t(1) << 24, -(1LL << 40));
    // Black counts as seen just before the first pixel, since copies may reach into the zeros
    // there. A black pixel at index 4095 is still covered at distance 4096; at index 4096 it no
    // longer is.
    last[0] = -1;
    std::size_t without = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = bgr[3 * i] | bgr[3 * i + 1] << 8 | std::uint32_t(bgr[3 * i + 2]) << 16;
        // The test must come before the entry is updated, or each pixel would find itself at
        // distance 0. Distance 4096 itself is still inside the window.
        without += (long long)i - last[v] > 4096;
        last[v] = (long long)i;
    }
    return without;
}

struct SingleMatchCase {
    const char* name;
    int colours_per_channel; // distinct values each channel takes, spread over 0..255
    bool greedy;
    int max_chain;
};

class SingleMatchTest : public ::testing::TestWithParam<SingleMatchCase> {};

TEST_P(SingleMatchTest, EveryPixelWhoseColourIsInTheWindowIsACopy) {
    // A copy of one pixel takes 2 bytes and a literal 3, so a pixel whose colour occurs in the
    // window is never a literal, however crowded the hash chains are.
    const auto& c = GetParam();
    // 66887 pixels are about 16 windows, so colours also drop out of reach and do not merely
    // accumulate.
    const int w = 317, h = 211;
    std::mt19937 rng(5);
    std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3);
    // Values are spaced evenly from 0: three per channel step by 127 and give 0, 127 and 254, so
    // 27 colours. With 64 per channel there are 262144 colours and a repeat within the window is
    // rare.
    for (auto& b : bgr)
        b = std::uint8_t((rng() % c.colours_per_channel) * (255 / std::max(1, c.colours_per_channel - 1)));
    pdt10enc::EncodeOptions options;
    options.optimal_parse = !c.greedy;
    options.max_chain = c.max_chain;
    const auto stream = pdt10enc::encodeColourStream(bgr, options);
    // Equality checks both directions: more literals mean a missed match, fewer mean a copy from a
    // place that does not hold the colour.
    EXPECT_EQ(colourLiterals(stream, std::size_t(w) * h), pixelsWithoutEarlierColour(bgr));
    // The count ignores distances, so the contents are checked as well, with the plain model
    // rather than the decoder under test.
    EXPECT_EQ(modelDecode(stream, std::size_t(w) * h, 3), bgr);
}

INSTANTIATE_TEST_SUITE_P(Encoder, SingleMatchTest,
                         ::testing::Values(SingleMatchCase{"FewColours", 3, false, 64},
                                           SingleMatchCase{"Camera", 9, false, 64},
                                           SingleMatchCase{"CameraGreedy", 9, true, 8},
                                           // Chains of one candidate: a colliding colour there
                                           // must not hide the match.
                                           SingleMatchCase{"SparseOneCandidate", 24, false, 1},
                                           SingleMatchCase{"ManyColoursOneCandidate", 64, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
