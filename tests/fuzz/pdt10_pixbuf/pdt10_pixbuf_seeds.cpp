// The seed corpus of the gdk-pixbuf loader's fuzz target: small encoded pictures with and
// without mask, odd and wide ones, a block padded far beyond what its picture uses, and headers
// with sizes that cannot be.
#include "fuzz_seeds.h"

#include "pdt10_encoder.h"

#include <random>

namespace fuzzseeds {

const char* const kReplayName = "pdt10_pixbuf_replay";

namespace {

std::vector<std::uint8_t> encode(int w, int h, bool mask, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
        const std::size_t x = (i / 4) % w;
        px[i] = std::uint8_t(x * 5);
        px[i + 1] = std::uint8_t(x % 7 == 0 ? rng() : 40);
        px[i + 2] = std::uint8_t((i / 4) / w * 9);
        px[i + 3] = std::uint8_t(x < std::size_t(w) / 3 ? 0 : x % 5 == 0 ? rng() : 255);
    }
    pdt10enc::EncodeOptions o;
    o.no_mask = !mask;
    return pdt10enc::encodePdt10({px.data(), w, h, pdt10enc::PixelFormat::Rgba, 0}, o);
}

void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (8 * i));
}

} // namespace

std::vector<Seed> makeSeeds() {
    std::vector<Seed> seeds;
    const int sizes[][2] = {{1, 1}, {3, 2}, {17, 5}, {16, 12}, {2, 100}};
    unsigned n = 0;
    for (const auto& s : sizes)
        for (bool mask : {false, true})
            seeds.push_back({"pic_" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + (mask ? "_mask" : ""),
                             encode(s[0], s[1], mask, ++n)});
    // A masked picture padded between its streams: only the parts the decoder reads are kept.
    auto padded = encode(6, 4, true, 99);
    const std::uint32_t maskAt = padded[28] | padded[29] << 8 | padded[30] << 16 | std::uint32_t(padded[31]) << 24;
    std::vector<std::uint8_t> mask(padded.begin() + maskAt, padded.end());
    padded.resize(maskAt + 200, 0);
    padded.insert(padded.end(), mask.begin(), mask.end());
    put32(padded, 8, std::uint32_t(padded.size()));
    put32(padded, 28, maskAt + 200);
    seeds.push_back({"padded_mask", padded});
    // Sizes that cannot be, behind a good signature.
    auto huge = encode(3, 2, false, 7);
    put32(huge, 12, 20000);
    put32(huge, 16, 20000);
    seeds.push_back({"huge_size", huge});
    auto negative = encode(3, 2, true, 8);
    put32(negative, 16, 0xFFFFFFF0u);
    seeds.push_back({"negative_height", negative});
    return seeds;
}

} // namespace fuzzseeds
