// The fuzz target as a plain program, for builds without libFuzzer:
//   kistel_replay FILE|DIR...        runs every file (a folder's files) through the target once
//   kistel_replay --write-seeds DIR  writes the seed corpus the fuzz run starts from
//   kistel_replay --self-test        runs the seeds and their truncations and single-byte changes
#include "sar_writer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Feeds inputs held in memory to the libFuzzer entry point declared here, which has to be linked
// in from elsewhere. Built-in seeds, their altered copies and files read whole from disk all reach
// it through run(). The process exit code reports files that could not be opened, not what the
// target returned.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// The names probe the look-up rules. In "prefix.sar", "am" is both a stored name and the alias of
// "a", so the exact match has to win. In "sjis.sar", 0x5C is the second byte of a double-byte
// character as well as a separator: the first name splits at offset 3, the second nowhere.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> seeds() {
    using sarpack::memoryMember;
    return {
        {"two.sar", sarpack::buildArchive({memoryMember("a.jpg", "JPEG"), memoryMember("img\\b.png", "PNG")})},
        {"prefix.sar", sarpack::buildArchive({memoryMember("a.jp", "1"), memoryMember("a.jpg", "22"),
                                              memoryMember("a", ""), memoryMember("am", "x")})},
        {"sjis.sar",
         sarpack::buildArchive({memoryMember("\x95\x5c\\\x83\x5c.png", "S"), memoryMember("\x83\x5c\x95\x5c", "T")})},
    };
}

void run(const std::vector<std::uint8_t>& data) {
    // The return value is dropped, so a bad input shows only by stopping the process.
    LLVMFuzzerTestOneInput(data.data(), data.size());
}

bool replayFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kistel_replay: cannot open %s\n", p.c_str());
        return false;
    }
    // istreambuf_iterator keeps whitespace bytes; an empty file becomes a zero-length input.
    run(std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        std::error_code ec;
        fs::create_directories(argv[2], ec);
        for (const auto& [name, bytes] : seeds()) {
            std::ofstream out(fs::path(argv[2]) / name, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--self-test") {
        std::size_t runs = 0;
        for (const auto& [name, bytes] : seeds()) {
            // Cuts run from 0 to the full size inclusive, so the unaltered seed runs too. A seed
            // of n bytes gives n + 1 cuts and 3n changes, 4n + 1 runs.
            for (std::size_t cut = 0; cut <= bytes.size(); ++cut, ++runs)
                run(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
            for (std::size_t at = 0; at < bytes.size(); ++at)
                for (std::uint8_t value : {std::uint8_t(0), std::uint8_t(0x5C), std::uint8_t(0xFF)}) {
                    // A fresh copy each time keeps every input one byte away from the seed at
                    // most.
                    std::vector<std::uint8_t> changed = bytes;
                    changed[at] = value;
                    run(changed);
                    ++runs;
                }
        }
        std::printf("kistel_replay: %zu inputs ran cleanly\n", runs);
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: kistel_replay FILE|DIR... | --write-seeds DIR | --self-test\n");
        return 2;
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        fs::path p = argv[i];
        if (fs::is_directory(p)) {
            for (const auto& e : fs::directory_iterator(p))
                ok = replayFile(e.path()) && ok;
        } else {
            // The call stands before "&& ok" so that later files still run after one fails to
            // open.
            ok = replayFile(p) && ok;
        }
    }
    return ok ? 0 : 1;
}
