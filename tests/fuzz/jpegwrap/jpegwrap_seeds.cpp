// The JPEG wrappers' seed corpus: the pair test's table of pictures (a pair and its one-step
// changes), odd and padded pictures, and the decoded bitmaps the logic must refuse, each for a
// variant of its own.
#include "fuzz_seeds.h"

#include "pair_cases.h"
#include "test_support.h"

// Builds the corpus as whole fuzz inputs: pictures are laid out as padded rows, given a matching
// info block, and packed behind the two selector bytes that the fuzz target decodes. Valid
// pictures come first, then info blocks that disagree with their bits or describe an unsupported
// bitmap.
const char* const fuzzseeds::kReplayName = "jpegwrap_replay";

namespace {

using jwtest::Image;

// [variant][info length selector][info block][bits block]
fuzzseeds::Seed seed(std::string name, unsigned variant, const std::vector<std::uint8_t>& header,
                     const std::vector<std::uint8_t>& bits) {
    // The second byte must invert the target's length rule: 40 to 55 bytes are stored as 0 to 15,
    // other lengths as 0xC0 plus the length. A 39-byte block gives 0xE7. Lengths above 63 would
    // wrap in the cast and move the start of the bits.
    std::vector<std::uint8_t> b{static_cast<std::uint8_t>(variant & 3),
                                static_cast<std::uint8_t>(header.size() >= 40 && header.size() < 56
                                                              ? header.size() - 40
                                                              : 0xC0 + header.size())};
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), bits.begin(), bits.end());
    return {std::move(name), std::move(b)};
}

fuzzseeds::Seed picture(std::string name, unsigned variant, const Image& img, std::size_t stride) {
    std::vector<std::uint8_t> rows = jwtest::paddedRows(img, stride);
    // The image size comes from the padded rows, so header and bits agree for any stride.
    return seed(std::move(name), variant,
                jwtest::infoHeader(static_cast<std::int32_t>(img.width), static_cast<std::int32_t>(img.height), 24,
                                   static_cast<std::uint32_t>(rows.size())),
                rows);
}

} // namespace

std::vector<fuzzseeds::Seed> fuzzseeds::makeSeeds() {
    std::vector<Seed> seeds;
    unsigned variant = 0;
    for (const jwtest::PairCase& c : jwtest::kPairCases) {
        // Each case changes a fresh base picture, so changes never add up; the running variant
        // wraps through the mask in seed().
        Image img = jwtest::basePair();
        c.change(img);
        seeds.push_back(picture(std::string("pair_") + c.name, variant++, img, jwtest::rowLength(img.width)));
    }
    seeds.push_back(picture("random_10x6", 0, jwtest::randomImage(10, 6, 7), jwtest::rowLength(10)));
    seeds.push_back(picture("odd_9x5", 1, jwtest::randomImage(9, 5, 8), jwtest::rowLength(9)));
    // Sixteen 24-bit pixels need 48 bytes, so a stride of 64 exercises row padding.
    seeds.push_back(picture("wide_rows_16x8", 2, jwtest::basePair(), 64));
    seeds.push_back(picture("pair_12x4_mirrored", 3, jwtest::randomImage(12, 4, 9), jwtest::rowLength(12)));
    // Bitmaps that must be handed back as decoded.
    const std::vector<std::uint8_t> rows96(96, 0x5A);
    seeds.push_back(seed("depth32", 0, jwtest::infoHeader(8, 4, 32, 128), std::vector<std::uint8_t>(128, 0x5A)));
    seeds.push_back(seed("top_down", 1, jwtest::infoHeader(8, -4, 24, 96), rows96));
    // Four rows of 24 bytes need 96, one more than declared.
    seeds.push_back(seed("size_image_one_short", 2, jwtest::infoHeader(8, 4, 24, 95), rows96));
    seeds.push_back(
        seed("size_image_beyond_bits", 3, jwtest::infoHeader(8, 4, 24, 96), {rows96.begin(), rows96.end() - 1}));
    seeds.push_back(seed("core_header", 0, jwtest::infoHeader(8, 4, 24, 96, 12), rows96));
    seeds.push_back(seed("header_size_beyond_block", 1, jwtest::infoHeader(8, 4, 24, 96, 41), rows96));
    std::vector<std::uint8_t> short39 = jwtest::infoHeader(8, 4, 24, 96);
    short39.pop_back();
    seeds.push_back(seed("block_shorter_than_header", 2, short39, rows96));
    // The full size, 3 * 2^60 bytes, would wrap to 0 in 32 bits and appear to fit.
    seeds.push_back(seed("huge_without_bits", 3, jwtest::infoHeader(0x40000000, 0x40000000, 24, 0xFFFFFFFF), rows96));
    return seeds;
}
