// What a fuzz target's replay program needs from the target besides LLVMFuzzerTestOneInput: its
// name (for messages) and its seed corpus, made in code. The replay driver (replay_main.cpp)
// writes the seeds for a fuzz run and, as a test, runs them with every truncation and single-byte
// changes; a target checks its own results and aborts on anything unclean.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzseeds {

struct Seed {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The program's name in messages ("plexar_replay").
extern const char* const kReplayName;

std::vector<Seed> makeSeeds();

} // namespace fuzzseeds

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
