// The fuzz target as a plain program, for builds without libFuzzer:
//   pdt10_replay FILE|DIR...      runs every file (a folder's files) through the target once
//   pdt10_replay --write-seeds DIR  writes the seed corpus the fuzz run starts from
//   pdt10_replay --self-test      builds the seed corpus in memory and runs it
#include "pdt10_seeds.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

bool replayFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "pdt10_replay: cannot open %s\n", p.c_str());
        return false;
    }
    const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        std::error_code ec;
        fs::create_directories(argv[2], ec);
        int n = 0;
        for (const auto& seed : pdt10seeds::makeSeeds()) {
            const fs::path p = fs::path(argv[2]) / seed.name;
            std::ofstream out(p, std::ios::binary);
            out.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "pdt10_replay: cannot write %s\n", p.c_str());
                return 1;
            }
            ++n;
        }
        std::printf("%d seeds written to %s\n", n, argv[2]);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--self-test") {
        int n = 0;
        for (const auto& seed : pdt10seeds::makeSeeds()) {
            LLVMFuzzerTestOneInput(seed.bytes.data(), seed.bytes.size());
            ++n;
        }
        std::printf("%d seeds replayed\n", n);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: pdt10_replay FILE|DIR... | --write-seeds DIR | --self-test\n");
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
    std::printf("%d inputs replayed\n", n);
    return ok ? 0 : 1;
}
