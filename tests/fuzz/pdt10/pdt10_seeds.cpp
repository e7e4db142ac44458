// The seed corpus of the PDT10 fuzz target: small encoded pictures with and without mask, odd
// and wide ones, hand-made token streams, and variants whose selector bytes (offset 20) pick
// other targets and modes.
#include "fuzz_seeds.h"

#include "pdt10_encoder.h"

#include <random>

namespace fuzzseeds {

const char* const kReplayName = "pdt10_replay";

namespace {

std::vector<std::uint8_t> encode(int w, int h, bool mask, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            const bool edge = (x + y) % 11 == 0;
            p[0] = std::uint8_t(edge ? rng() : x * 3);
            p[1] = std::uint8_t(y * 7);
            p[2] = std::uint8_t((x / 4) * 16);
            p[3] = std::uint8_t(x < w / 4 ? 0 : edge ? rng() : 255);
        }
    pdt10enc::EncodeOptions o;
    o.no_mask = !mask;
    return pdt10enc::encodePdt10({px.data(), w, h, pdt10enc::PixelFormat::Rgba, 0}, o);
}

} // namespace

std::vector<Seed> makeSeeds() {
    std::vector<Seed> seeds;
    const int sizes[][2] = {{1, 1}, {3, 2}, {10, 10}, {17, 5}, {64, 48}, {4100, 2}, {300, 3}};
    unsigned n = 0;
    for (const auto& s : sizes)
        for (bool mask : {false, true}) {
            const auto b = encode(s[0], s[1], mask, ++n);
            const std::string name = "pic_" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + (mask ? "_mask" : "");
            seeds.push_back({name, b});
            // The same block onto other targets: larger in key mode; smaller in blend mode with
            // a cut for the rounded length rule.
            auto v = b;
            v[20] = std::uint8_t(s[0] + 7), v[22] = std::uint8_t(s[1] + 3), v[24] = 64;
            seeds.push_back({name + "_key_larger", v});
            v[20] = 1, v[22] = 1, v[25] = 1, v[26] = 9;
            seeds.push_back({name + "_blend_small", v});
        }
    // Hand-made streams: a long copy chain at the window's far end, and a mask of long copies.
    std::vector<std::uint8_t> colour, maskstream;
    for (int i = 0; i < 8; ++i) {
        colour.push_back(0x01);
        colour.insert(colour.end(), {1, 2, 3});
        for (int k = 0; k < 7; ++k)
            colour.insert(colour.end(), {0xFF, 0xFF});
    }
    maskstream = {0x40, 0xFF, 0x00, 0x07, 0xFF, 0xFF};
    seeds.push_back({"hand_far_copies", pdt10enc::assembleBlock(30, 29, colour, maskstream)});
    return seeds;
}

} // namespace fuzzseeds
