// Every export path of Pictorn and Plexar as a host takes it, against the bare work of the same
// call, for masked pictures of 32 x 32, 160 x 120, 640 x 480, 800 x 600 and 1920 x 1080 (drawn like the PDT10
// benchmark's sprite) and photo-like backgrounds of the same sizes:
//
//   export                                    bare work
//   GetPicture key       (no background)      DecodeComposed, key mode, into a ready buffer
//   GetPicture bmp       (24-bit BMP bg)      the background file's rows read straight into a
//                                             ready buffer, then DecodeComposed in blend mode
//   GetPicture pdt       (PDT10 background)   the background file read into a ready buffer,
//                                             DecodePlain of it, then DecodeComposed in blend
//                                             mode, into a ready buffer
//   GetPreview                                DecodePlain into a ready buffer
//   GetFile P.BMP / F.BMP / A.BMP (Plexar)    DecodeComposed (key, green, 24) / DecodePlain / the
//                                             mask rows, into a ready buffer as large as the
//                                             member's bitmap file, at the place its rows have
//                                             there (after the headers, and for A.BMP the grey
//                                             table), as the export must write them
//
// each with file input (a file in a temporary folder) and memory input (the bytes in memory).
// A background is a file whatever the input, so its bare work reads it: opened, its header and
// then the bytes the job uses read in one call each, closed. The bare work of file input
// ("bare-file") reads the picture's file the same way first (the header, then the bytes the
// decode uses: the colour stream for a plain decode, the mask stream for the mask rows,
// everything else for the rest) into a ready buffer and decodes from there; memory input is
// held to the plain "bare". Settings are not read by any bare work.
// The handles the exports hand out are freed with LocalFree inside the timing, as a host does.
// The summary prints each export's median over its bare work's median; the goal is at most
// 1.15 from 640 x 480 up, 1.25 at 160 x 120 and 2 at 32 x 32, where the fixed cost of a call
// (the settings read, the file opened, the output handles) weighs most.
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
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace pf = spi::platform;
const std::string_view kKey = "Software\\Hanowa\\Susie\\Plug-in\\Pictorn";

struct Size {
    int width, height;
    std::string name() const { return std::to_string(width) + "x" + std::to_string(height); }
};
constexpr Size kSizes[] = {{32, 32}, {160, 120}, {640, 480}, {800, 600}, {1920, 1080}};

struct Picture {
    Size size;
    std::vector<std::uint8_t> sprite;     // masked PDT10
    std::vector<std::uint8_t> background; // PDT10 without mask
    std::vector<std::uint8_t> bmp;        // the same background as a 24-bit BMP
    std::string spritePath, backgroundPath, bmpPath;
};
std::vector<std::unique_ptr<Picture>> g_pictures;

struct Plugins {
    std::optional<spi::LoadedPlugin> pictorn, plexar;
    spi::GetPictureFn getPicture = nullptr, getPreview = nullptr;
    spi::GetFileFn getFile = nullptr;
} g;

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw std::runtime_error("cannot write " + p.string());
    std::fclose(f);
}

std::vector<std::uint8_t> encode(const pdt10bench::Rgba& img) {
    const auto fmt = img.channels == 4 ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb;
    return pdt10enc::encodePdt10({img.pixels.data(), img.width, img.height, fmt, 0});
}

std::vector<std::uint8_t> bmpOf(const pdt10bench::Rgba& img) {
    const std::size_t stride = *pdt10::rowStride(img.width);
    std::vector<std::uint8_t> bmp(54 + stride * img.height, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bmp[at + i] = std::uint8_t(v >> (8 * i));
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put(2, std::uint32_t(bmp.size()), 4);
    put(10, 54, 4), put(14, 40, 4), put(18, img.width, 4), put(22, img.height, 4), put(26, 1, 2), put(28, 24, 2);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* s = &img.pixels[(std::size_t(y) * img.width + x) * img.channels];
            std::uint8_t* t = &bmp[54 + std::size_t(img.height - 1 - y) * stride + 3 * x];
            t[0] = s[2], t[1] = s[1], t[2] = s[0];
        }
    return bmp;
}

void setUp(const fs::path& dir) {
    for (const Size& s : kSizes) {
        auto p = std::make_unique<Picture>();
        p->size = s;
        p->sprite = encode(pdt10bench::makeSprite(s.width, s.height));
        const pdt10bench::Rgba photo = pdt10bench::makePhoto(s.width, s.height);
        p->background = encode(photo);
        p->bmp = bmpOf(photo);
        p->spritePath = (dir / (s.name() + "-sprite.pdt")).string();
        p->backgroundPath = (dir / (s.name() + "-background.pdt")).string();
        p->bmpPath = (dir / (s.name() + "-background.bmp")).string();
        writeFile(p->spritePath, p->sprite);
        writeFile(p->backgroundPath, p->background);
        writeFile(p->bmpPath, p->bmp);
        g_pictures.push_back(std::move(p));
    }
    if (auto plugin = spi::LoadedPlugin::load(std::string(PLUGIN_DIST) + "/Pictorn.so"))
        g.pictorn.emplace(std::move(*plugin));
    if (auto plugin = spi::LoadedPlugin::load(std::string(PLUGIN_DIST) + "/Plexar.so"))
        g.plexar.emplace(std::move(*plugin));
    if (!g.pictorn || !g.plexar)
        throw std::runtime_error("cannot load Pictorn.so or Plexar.so from " PLUGIN_DIST);
    g.getPicture = (*g.pictorn)->GetPicture;
    g.getPreview = (*g.pictorn)->GetPreview;
    g.getFile = (*g.plexar)->GetFile;
}

void setBackground(const std::string& path) {
    const std::uint8_t flag[4] = {std::uint8_t(!path.empty()), 0, 0, 0};
    std::vector<std::uint8_t> bytes(path.begin(), path.end());
    bytes.push_back(0);
    pf::regSet(kKey, "use_bg", pf::RegType::Dword, flag);
    pf::regSet(kKey, "bg_file", pf::RegType::Sz, bytes);
}

enum class Kind { Key, Bmp, Pdt, Preview, MemberP, MemberF, MemberA };

std::size_t outputBytes(const Picture& p) {
    return *pdt10::pictureBytes(p.size.width, p.size.height);
}

void target(pdt10::DecodeTarget& t, const Picture& p, std::span<std::uint8_t> bits, std::uint32_t threshold,
            std::uint32_t key) {
    t.width = p.size.width, t.height = p.size.height;
    t.bits = bits.data(), t.bits_size = bits.size();
    t.threshold = threshold, t.key_colour = key;
}

// The bytes [from, to) of the file at `path` read into `into` at the same offsets, after its
// header (one read each, the file opened and closed around them), as the least a decode from a
// file must do.
void readParts(const std::string& path, std::vector<std::uint8_t>& into, std::size_t header, std::size_t from,
               std::size_t to) {
    if (!benchsupport::readFileParts(path, into.data(), header, into.data() + from, from, to > from ? to - from : 0))
        throw std::runtime_error("cannot read " + path);
}

void bare(benchmark::State& state, const Picture* p, Kind kind, bool file) {
    std::vector<std::uint8_t> bits(outputBytes(*p));
    // A Plexar member is a bitmap file, its rows after the headers (and the mask's grey table):
    // they are decoded where that file has them, which moves them off the alignment a buffer of
    // their own starts at, as it does for the export.
    const auto h = *pdt10::readPdtHeader(p->sprite);
    const bool member = kind == Kind::MemberP || kind == Kind::MemberF || kind == Kind::MemberA;
    const std::size_t maskStride = (std::size_t(h.width) + 3) / 4 * 4;
    const std::size_t rowsAt = kind == Kind::MemberA ? 54 + 256 * 4 : 54;
    std::vector<std::uint8_t> memberFile(
        member ? rowsAt + (kind == Kind::MemberA ? maskStride * std::size_t(h.height) : bits.size()) : 0);
    const std::span<std::uint8_t> out = member ? std::span(memberFile).subspan(rowsAt) : std::span(bits);
    // Ready buffers for what is read from files (faulted in, as `bits` is).
    std::vector<std::uint8_t> sprite(p->sprite), background(p->background);
    pdt10::DecodeTarget t;
    auto history = std::make_unique<pdt10::MaskHistory>();
    for (auto _ : state) {
        if (file) {
            // Plain decodes use the colour stream, the mask rows the mask stream, the rest both.
            const bool plain = kind == Kind::Preview || kind == Kind::MemberF;
            const std::size_t from = kind == Kind::MemberA ? h.mask_offset : pdt10::kHeaderSize;
            const std::size_t to = plain ? h.mask_offset : sprite.size();
            readParts(p->spritePath, sprite, pdt10::kHeaderSize, from, to);
        }
        pdt10::Result r = pdt10::Result::Success;
        switch (kind) {
        case Kind::Key:
            target(t, *p, bits, 64, 0x00FF00);
            r = pdt10::DecodeComposed(t, sprite);
            break;
        case Kind::Bmp: {
            // The rows go from the file straight into the target: they are laid out as it is.
            std::uint8_t head[54];
            if (!benchsupport::readFileParts(p->bmpPath, head, sizeof head, bits.data(), sizeof head, bits.size()))
                state.SkipWithError("background not read");
            target(t, *p, bits, 0xFFFFFFFF, 0);
            r = pdt10::DecodeComposed(t, sprite);
            break;
        }
        case Kind::Pdt:
            readParts(p->backgroundPath, background, pdt10::kHeaderSize, pdt10::kHeaderSize, background.size());
            target(t, *p, bits, 0xFFFFFFFF, 0);
            r = pdt10::DecodePlain(t, background);
            if (r == pdt10::Result::Success)
                r = pdt10::DecodeComposed(t, sprite);
            break;
        case Kind::Preview:
        case Kind::MemberF:
            target(t, *p, out, 0, 0);
            // A file read leaves the mask stream's bytes as they were: the plain decode never
            // looks at them.
            r = pdt10::DecodePlain(t, sprite);
            break;
        case Kind::MemberP:
            target(t, *p, out, 24, 0x00FF00);
            r = pdt10::DecodeComposed(t, sprite);
            break;
        case Kind::MemberA: {
            auto dec =
                pdt10::startMaskDecoder(std::span(sprite).subspan(h.mask_offset), *history, std::uint32_t(h.width));
            for (int y = 0; y < h.height && r == pdt10::Result::Success; ++y)
                r = pdt10::DecodeMaskRow(dec, out.subspan(std::size_t(h.height - 1 - y) * maskStride, maskStride));
            break;
        }
        }
        if (r != pdt10::Result::Success)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void exportCall(benchmark::State& state, const Picture* p, Kind kind, bool memory) {
    setBackground(kind == Kind::Bmp ? p->bmpPath : kind == Kind::Pdt ? p->backgroundPath : "");
    const char* path = p->spritePath.c_str();
    const auto* bytes = reinterpret_cast<const char*>(p->sprite.data());
    const auto size = static_cast<spi::Length>(p->sprite.size());
    for (auto _ : state) {
        spi::Handle info = nullptr, bits = nullptr;
        int r = 0;
        if (kind == Kind::MemberP || kind == Kind::MemberF || kind == Kind::MemberA) {
            const int member = kind == Kind::MemberP ? 0 : kind == Kind::MemberF ? 1 : 2;
            if (memory)
                r = g.getFile(bytes + member, size - member, reinterpret_cast<char*>(&bits), 0x0101, nullptr, 0);
            else
                r = g.getFile(path, member, reinterpret_cast<char*>(&bits), 0x0100, nullptr, 0);
        } else {
            const spi::GetPictureFn fn = kind == Kind::Preview ? g.getPreview : g.getPicture;
            r = memory ? fn(bytes, size, 1, &info, &bits, nullptr, 0) : fn(path, 0, 0, &info, &bits, nullptr, 0);
        }
        if (r != 0)
            state.SkipWithError("export failed");
        pf::localFree(info);
        pf::localFree(bits);
    }
}

// The settings read alone, as GetPicture of a masked picture reads them without a background
// after they have changed: the key opened, use_bg, threshold and rgb looked up. While nothing
// under the key changes, a GetPicture only asks the key's watch (settingsKept). Neither is part
// of any bare work.
void settingsRead(benchmark::State& state) {
    setBackground("");
    for (auto _ : state) {
        std::optional<pf::RegKeyValues> key = pf::RegKeyValues::open(kKey);
        if (!key) {
            state.SkipWithError("no settings key");
            break;
        }
        for (const char* name : {"use_bg", "threshold", "rgb"})
            benchmark::DoNotOptimize(key->readNamed(name, 261));
    }
}

void settingsKept(benchmark::State& state) {
    setBackground("");
    std::optional<pf::KeyWatch> watch = pf::KeyWatch::arm(kKey);
    if (!watch) {
        state.SkipWithError("the settings key cannot be watched here");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(watch->unchanged(kKey));
}

struct Row {
    const char* name;
    Kind kind;
};
constexpr Row kRows[] = {
    {"GetPicture/key", Kind::Key},    {"GetPicture/bmp", Kind::Bmp},    {"GetPicture/pdt", Kind::Pdt},
    {"GetPreview", Kind::Preview},    {"GetFile/P.BMP", Kind::MemberP}, {"GetFile/F.BMP", Kind::MemberF},
    {"GetFile/A.BMP", Kind::MemberA},
};

// The most an export may take over its bare work at a picture's size.
double goalFor(const Size& s) {
    const long pixels = long(s.width) * s.height;
    return pixels <= 32 * 32 ? 2.0 : pixels <= 160 * 120 ? 1.25 : 1.15;
}

void summarise(const benchsupport::MedianReporter& m) {
    std::printf("\n%d-bit build. Median time of each export and of its bare work, and their ratio (goal <= 2 at "
                "32 x 32, 1.25 at 160 x 120, 1.15 from 640 x 480 up)\n",
                int(sizeof(void*) * 8));
    int failed = 0;
    for (const auto& p : g_pictures)
        for (const Row& row : kRows) {
            const double goal = goalFor(p->size);
            const std::string base = p->size.name() + "/" + row.name;
            for (const char* input : {"file", "memory"}) {
                const double b = m.microseconds(base + (input == std::string("file") ? "/bare-file" : "/bare"));
                const double e = m.microseconds(base + "/" + input);
                if (b <= 0 || e <= 0)
                    continue;
                const bool met = e / b <= goal;
                failed += !met;
                std::printf("%-32s %-6s %9.1f us  bare %9.1f us  %6.3f  %s\n", base.c_str(), input, e, b, e / b,
                            met ? "met" : "NOT MET");
            }
        }
    std::printf("%s\n", failed ? "goal NOT MET for some exports" : "goal met for every export");
    if (const double us = m.microseconds("settings/read"); us > 0)
        std::printf("the settings read alone (key opened, three values looked up), made by GetPicture of a masked "
                    "picture after the settings changed: %.1f us\n",
                    us);
    if (const double us = m.microseconds("settings/kept"); us > 0)
        std::printf("asking the key's watch whether they changed, all the settings cost of every other such call: "
                    "%.2f us\n",
                    us);
}

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/exports-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path dir = pattern;
    setenv("XDG_CONFIG_HOME", pattern, 1);
    try {
        setUp(dir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "exports_bench: %s\n", e.what());
        return 1;
    }
    for (const auto& p : g_pictures)
        for (const Row& row : kRows) {
            const std::string base = p->size.name() + "/" + row.name;
            benchmark::RegisterBenchmark((base + "/bare").c_str(), bare, p.get(), row.kind, false)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "/bare-file").c_str(), bare, p.get(), row.kind, true)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "/file").c_str(), exportCall, p.get(), row.kind, false)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((base + "/memory").c_str(), exportCall, p.get(), row.kind, true)
                ->Unit(benchmark::kMicrosecond);
        }
    benchmark::RegisterBenchmark("settings/read", settingsRead)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("settings/kept", settingsKept)->Unit(benchmark::kMicrosecond);
    // Thirty short repetitions rather than ten: spread over the run, they let each median see the
    // same load as the others on a shared machine. Flags given still replace these.
    static char reps[] = "--benchmark_repetitions=30";
    static char minTime[] = "--benchmark_min_time=0.05";
    std::vector<char*> args{argv[0], reps, minTime};
    args.insert(args.end(), argv + 1, argv + argc);
    benchsupport::MedianReporter reporter;
    const int status = benchsupport::runWithDefaults(int(args.size()), args.data(), reporter);
    if (status == 0)
        summarise(reporter);
    g.pictorn.reset();
    g.plexar.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
