// The background reader's seed corpus: 8- and 24-bit bitmaps of odd and even widths, bottom-up
// and top-down, the broken files of the unit tests, and PDT10 backgrounds with and without mask.
#include "fuzz_seeds.h"

#include "pictorn_fixtures.h"

const char* const fuzzseeds::kReplayName = "pictorn_bmp_replay";

std::vector<fuzzseeds::Seed> fuzzseeds::makeSeeds() {
    using namespace pictorn_test;
    std::vector<Seed> seeds;
    for (int bits : {8, 24})
        for (bool topDown : {false, true})
            for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {5, 4}, {8, 3}}) {
                const Image img = bits == 8 ? makePaletteBackground(w, h) : makeBackground(w, h);
                seeds.push_back({"bmp" + std::to_string(bits) + "_" + std::to_string(w) + "x" + std::to_string(h) +
                                     (topDown ? "_topdown" : ""),
                                 makeBmp(img, {.bits = bits, .topDown = topDown})});
            }
    auto edited = [&](const char* name, std::vector<std::uint8_t> f, std::size_t at, std::uint32_t v) {
        putLe(f, at, v, 4);
        seeds.push_back({name, std::move(f)});
    };
    const std::vector<std::uint8_t> bmp24 = makeBmp(makeBackground(4, 4));
    edited("pixel_offset_beyond_file", bmp24, 10, std::uint32_t(bmp24.size() + 100));
    edited("pixel_offset_huge", bmp24, 10, 0xFFFFFFF0u);
    edited("rows_far_beyond_file", bmp24, 18, 30000);
    edited("too_large_to_allocate", bmp24, 22, 0x7FFFFFFF);
    edited("zero_width", bmp24, 18, 0);
    edited("file_size_field_too_large", bmp24, 2, std::uint32_t(bmp24.size() + 1));
    edited("sixteen_bits", makeBmp(makeBackground(4, 2), {.bits = 16}), 2, 0);
    // Pixel rows right after the header: the colour table the indices name lies past the end.
    std::vector<std::uint8_t> index(bmp24.begin(), bmp24.begin() + 54);
    index.insert(index.end(), {0, 1, 2, 200});
    putLe(index, 28, 8, 2);
    putLe(index, 2, std::uint32_t(index.size()), 4);
    putLe(index, 10, 54, 4);
    putLe(index, 18, 4, 4);
    putLe(index, 22, 1, 4);
    seeds.push_back({"index_beyond_the_file", index});
    seeds.push_back({"pdt_background", encodePdt(makePicture(6, 5, false))});
    seeds.push_back({"pdt_background_mask", encodePdt(makePicture(7, 3, true))});
    return seeds;
}
