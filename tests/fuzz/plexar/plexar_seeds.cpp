// Plexar's seed corpus: encoded pictures with and without mask (odd, wide and tiny ones), cut for
// the 16-rounded length rule and read from behind filler, and the broken blocks of the unit tests.
#include "fuzz_seeds.h"

#include "fixtures.h"

const char* const fuzzseeds::kReplayName = "plexar_replay";

std::vector<fuzzseeds::Seed> fuzzseeds::makeSeeds() {
    using namespace plexartest;
    std::vector<Seed> seeds;
    const int sizes[][2] = {{1, 1}, {4, 4}, {13, 9}, {40, 3}, {2, 30}};
    std::uint32_t n = 0;
    for (const auto& s : sizes)
        for (bool mask : {false, true}) {
            const std::string name = "pic_" + std::to_string(s[0]) + "x" + std::to_string(s[1]) + (mask ? "_mask" : "");
            std::vector<std::uint8_t> b = makeFixture(s[0], s[1], mask, ++n).block;
            seeds.push_back({name, b});
            b[20] = std::uint8_t(n * 5 % 16); // the 16-rounded rule's cut
            b[22] = std::uint8_t(n % 4);      // filler in front of the block in the file
            seeds.push_back({name + "_cut", b});
            b[21] = 1; // file_size kept as stored
            seeds.push_back({name + "_own_size", b});
        }
    auto edited = [&](const char* name, std::size_t field, std::uint32_t value) {
        std::vector<std::uint8_t> b = makeFixture(8, 8, true).block;
        setLe32(b, field, value);
        b[21] = 1;
        seeds.push_back({name, b});
    };
    edited("width_0", kWidthField, 0);
    edited("negative_height", kHeightField, std::uint32_t(-8));
    edited("far_larger_than_its_streams", kHeightField, 100000);
    edited("no_magic", 1, 0x41414141);
    edited("mask_offset_beyond_data", kMaskOffsetField, 0xFFFFFFFF);
    edited("mask_offset_0", kMaskOffsetField, 0);
    edited("file_size_far_off", kFileSizeField, 0x00FFFFFF);
    return seeds;
}
