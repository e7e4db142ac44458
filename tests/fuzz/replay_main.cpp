// A fuzz target as a plain program, for builds without libFuzzer (shared by the targets that
// supply fuzz_seeds.h):
//   <name>_replay FILE|DIR...        runs every file (a folder's files) through the target once
//   <name>_replay --write-seeds DIR  writes the seed corpus the fuzz run starts from
//   <name>_replay --self-test        runs the seeds, every truncation of them and, at every
//                                    offset, the bytes 0x00, 0x5C, 0x80 and 0xFF in place of the
//                                    seed's byte
#include "fuzz_seeds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using fuzzseeds::kReplayName;

namespace {

void run(const std::vector<std::uint8_t>& data) {
    LLVMFuzzerTestOneInput(data.data(), data.size());
}

bool replayFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open %s\n", kReplayName, p.c_str());
        return false;
    }
    run(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return true;
}

int writeSeeds(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    int n = 0;
    for (const auto& seed : fuzzseeds::makeSeeds()) {
        const fs::path p = dir / seed.name;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) {
            std::fprintf(stderr, "%s: cannot write %s\n", kReplayName, p.c_str());
            return 1;
        }
        ++n;
    }
    std::printf("%s: %d seeds written to %s\n", kReplayName, n, dir.c_str());
    return 0;
}

int selfTest() {
    std::size_t runs = 0;
    for (const auto& [name, bytes] : fuzzseeds::makeSeeds()) {
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut, ++runs)
            run(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        for (std::size_t at = 0; at < bytes.size(); ++at)
            for (std::uint8_t value : {0x00, 0x5C, 0x80, 0xFF}) {
                if (bytes[at] == value)
                    continue;
                std::vector<std::uint8_t> changed = bytes;
                changed[at] = value;
                run(changed);
                ++runs;
            }
    }
    std::printf("%s: %zu inputs ran cleanly\n", kReplayName, runs);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds")
        return writeSeeds(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "--self-test")
        return selfTest();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE|DIR... | --write-seeds DIR | --self-test\n", kReplayName);
        return 2;
    }
    bool ok = true;
    int n = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path p = argv[i];
        if (fs::is_directory(p)) {
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file())
                    ok = replayFile(e.path()) && ok, ++n;
        } else {
            ok = replayFile(p) && ok, ++n;
        }
    }
    std::printf("%s: %d inputs replayed\n", kReplayName, n);
    return ok ? 0 : 1;
}
