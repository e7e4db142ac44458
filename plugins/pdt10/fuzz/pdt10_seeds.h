// The seed corpus of the PDT10 fuzz target: small encoded pictures with and without mask, odd
// and wide ones, hand-made token streams, and variants whose selector bytes (offset 20) pick
// other targets and modes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pdt10seeds {

struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<Seed> makeSeeds();

} // namespace pdt10seeds
