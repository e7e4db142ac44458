// GetPicture of a masked 640 x 480 picture through Pictorn's exports, as a host calls it (file
// input, handles allocated by the plug-in and freed with LocalFree, settings read from the
// registry), beside the bare decode of the same block into a buffer that is already there:
//   key/decode          the picture's file read into a ready buffer (its header, then the rest,
//                       one read each), then DecodeComposed in key mode from there
//   key/GetPicture      the export, no background (key mode)
//   blend/decode        the same read, the background file's rows read straight into the
//                       target, then DecodeComposed in blend mode
//   blend/GetPicture    the export over a 640 x 480 24-bit BMP background (read from its file)
// Both inputs are files, so the bare work reads them too; it reads no settings.
// At the end it prints each export's overhead over its decode; the goal for key mode is under
// 15 %. The registry is pointed at a private temporary folder for the run.
#include "host/platform/platform.h"
#include "host/plugin_loader.h"
#include "host/susie.h"
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "pictures.h"

#include "bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace pf = spi::platform;
constexpr int kWidth = 640, kHeight = 480;
const std::string_view kKey = "Software\\Hanowa\\Susie\\Plug-in\\Pictorn";

struct Fixture {
    std::vector<std::uint8_t> block;
    std::vector<std::uint8_t> backgroundRows; // bottom-up, as the BMP holds them
    std::string picturePath, backgroundPath;
    spi::GetPictureFn getPicture = nullptr;
    std::optional<spi::LoadedPlugin> plugin;
};
Fixture g;

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot write " + p.string());
    std::fclose(f);
}

void setUp(const fs::path& dir) {
    const pdt10bench::Rgba sprite = pdt10bench::makeSprite(kWidth, kHeight);
    pdt10enc::Picture p{sprite.pixels.data(), sprite.width, sprite.height, pdt10enc::PixelFormat::Rgba, 0};
    g.block = pdt10enc::encodePdt10(p);
    g.picturePath = (dir / "sprite.pdt").string();
    writeFile(g.picturePath, g.block);

    const pdt10bench::Rgba photo = pdt10bench::makePhoto(kWidth, kHeight);
    const std::size_t stride = kWidth * 3;
    g.backgroundRows.resize(stride * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint8_t* s = &photo.pixels[(std::size_t(y) * kWidth + x) * photo.channels];
            std::uint8_t* t = &g.backgroundRows[std::size_t(kHeight - 1 - y) * stride + 3 * x];
            t[0] = s[2], t[1] = s[1], t[2] = s[0];
        }
    std::vector<std::uint8_t> bmp(54, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp[at + i] = std::uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put(2, std::uint32_t(54 + g.backgroundRows.size()), 4);
    put(10, 54, 4), put(14, 40, 4), put(18, kWidth, 4), put(22, kHeight, 4), put(26, 1, 2), put(28, 24, 2);
    bmp.insert(bmp.end(), g.backgroundRows.begin(), g.backgroundRows.end());
    g.backgroundPath = (dir / "photo.bmp").string();
    writeFile(g.backgroundPath, bmp);

    if (auto loaded = spi::LoadedPlugin::load(std::string(PICTORN_DIST) + "/Pictorn.so"))
        g.plugin.emplace(std::move(*loaded));
    if (!g.plugin)
        throw std::runtime_error("cannot load " PICTORN_DIST "/Pictorn.so");
    g.getPicture = (*g.plugin)->GetPicture;
}

void useBackground(bool on) {
    const std::uint8_t flag[4] = {std::uint8_t(on), 0, 0, 0};
    std::vector<std::uint8_t> path(g.backgroundPath.begin(), g.backgroundPath.end());
    path.push_back(0);
    pf::regSet(kKey, "use_bg", pf::RegType::Dword, flag);
    pf::regSet(kKey, "bg_file", pf::RegType::Sz, path);
}

void decode(benchmark::State& state, bool blend) {
    std::vector<std::uint8_t> bits(g.backgroundRows.size());
    pdt10::DecodeTarget t;
    t.width = kWidth;
    t.height = kHeight;
    t.key_colour = 0xFF00;
    t.threshold = blend ? 0xFFFFFFFF : 64;
    t.bits = bits.data();
    t.bits_size = bits.size();
    std::vector<std::uint8_t> block(g.block.size()); // ready for the file's bytes
    std::uint8_t bmpHeader[54];
    for (auto _ : state) {
        bool ok = benchsupport::readFileParts(g.picturePath, block.data(), pdt10::kHeaderSize,
                                              block.data() + pdt10::kHeaderSize, pdt10::kHeaderSize,
                                              block.size() - pdt10::kHeaderSize);
        if (blend)
            ok = ok && benchsupport::readFileParts(g.backgroundPath, bmpHeader, sizeof bmpHeader, bits.data(),
                                                   sizeof bmpHeader, bits.size());
        if (!ok || pdt10::DecodeComposed(t, block) != pdt10::Result::Success)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bits.size()));
}

void exportCall(benchmark::State& state, bool blend) {
    useBackground(blend);
    for (auto _ : state) {
        spi::Handle info = nullptr, bits = nullptr;
        if (g.getPicture(g.picturePath.c_str(), 0, 0, &info, &bits, nullptr, 0) != 0)
            state.SkipWithError("GetPicture failed");
        pf::localFree(info);
        pf::localFree(bits);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(g.backgroundRows.size()));
}

void summarise(const benchsupport::MedianReporter& medians) {
    std::printf("\nMedian time per 640 x 480 picture, and GetPicture's overhead over the decode\n");
    for (const char* mode : {"key", "blend"}) {
        const double d = medians.microseconds(std::string(mode) + "/decode");
        const double e = medians.microseconds(std::string(mode) + "/GetPicture");
        if (d <= 0 || e <= 0)
            continue;
        const double overhead = (e - d) / d * 100;
        std::printf("%-6s decode %8.1f us  GetPicture %8.1f us  overhead %6.1f %%", mode, d, e, overhead);
        if (std::string(mode) == "key")
            std::printf("  goal < 15 %%: %s", overhead < 15 ? "met" : "NOT MET");
        std::printf("\n");
    }
    std::printf("PDT10 block %zu bytes\n", g.block.size());
}

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/pictorn-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path dir = pattern;
    setenv("XDG_CONFIG_HOME", pattern, 1);
    try {
        setUp(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pictorn_bench: %s\n", e.what());
        return 1;
    }
    benchmark::RegisterBenchmark("key/decode", decode, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("key/GetPicture", exportCall, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("blend/decode", decode, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("blend/GetPicture", exportCall, true)->Unit(benchmark::kMicrosecond);

    // Thirty short repetitions rather than ten, as in the exports benchmark: spread over the run,
    // they let each median see the same load as the others on a shared machine. Flags given
    // still replace these.
    static char reps[] = "--benchmark_repetitions=30";
    static char minTime[] = "--benchmark_min_time=0.05";
    std::vector<char*> args{argv[0], reps, minTime};
    args.insert(args.end(), argv + 1, argv + argc);
    benchsupport::MedianReporter reporter;
    const int status = benchsupport::runWithDefaults(int(args.size()), args.data(), reporter);
    if (status == 0)
        summarise(reporter);
    g.plugin.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
