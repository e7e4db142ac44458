// The seed corpus of the archive reader's fuzz target: small archives made by sarpack's library,
// with a folder, with names that begin other names, and with Shift-JIS names whose second bytes
// are 0x5C.
#include "fuzz_seeds.h"

#include "sar_writer.h"

namespace fuzzseeds {

const char* const kReplayName = "kistel_replay";

std::vector<Seed> makeSeeds() {
    using sarpack::memoryMember;
    return {
        {"two.sar", sarpack::buildArchive({memoryMember("a.jpg", "JPEG"), memoryMember("img\\b.png", "PNG")})},
        {"prefix.sar", sarpack::buildArchive({memoryMember("a.jp", "1"), memoryMember("a.jpg", "22"),
                                              memoryMember("a", ""), memoryMember("am", "x")})},
        {"sjis.sar",
         sarpack::buildArchive({memoryMember("\x95\x5c\\\x83\x5c.png", "S"), memoryMember("\x83\x5c\x95\x5c", "T")})},
    };
}

} // namespace fuzzseeds
