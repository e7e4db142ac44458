// spihost convert's throughput, on pictures drawn in code (bench/pdt10/pictures.h):
//   folder  500 files: PDT10 of 32 x 32 to 1920 x 1080, with and without masks, and 24-bit BMPs
//   archive one SAR of 2,000 members: PDT10 of 160 x 120 to 800 x 600, with and without masks
//   small   2,000 files of 32 x 32 and 160 x 120, with and without masks (icons, thumbnails): what
//           convert spends on each file beside its decode and encode
// Each is converted by the real program (spihost convert, a fresh output folder each time, the
// plug-in folder holding Pictorn, Plexar and Kistel) with 1 worker and with 8, and the same
// pictures go through the bare work in one loop on one thread: the bytes read (from the files,
// or for the archive from memory), decoded (PDT10 with its mask as alpha, BMP) and encoded to PNG
// as convert encodes them, nothing written. Each figure is the median of 3 runs. Goals: 8 workers
// at least 6 x the throughput of 1 (on 8 free cores), 1 worker within 1.2 x the bare work.
//
// Last, convert's PNG settings (the "sub" filter, zlib's run-length strategy) against libpng's defaults (level 6,
// every filter tried on every row) on the distinct pictures: speed and size.
//
// Inputs and outputs live under /dev/shm when it exists, so the disk does not enter the figures.
// The machine's load average is printed with the figures: on a shared machine the scaling figure
// is only as good as the cores that were free.
#include "convert_picture.h"
#include "pdt10_encoder.h"
#include "pictures.h"
#include "png_encoder.h"
#include "sar_writer.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Source {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool bmp = false;
};

std::vector<std::uint8_t> pdt(const pdt10bench::Rgba& p, bool mask) {
    pdt10enc::Picture in{p.pixels.data(), p.width, p.height,
                         p.channels == 4 ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb, 0};
    pdt10enc::EncodeOptions options;
    options.no_mask = !mask;
    options.max_chain = 16;
    return pdt10enc::encodePdt10(in, options);
}

// A 24-bit bottom-up BMP file of the picture.
std::vector<std::uint8_t> bmp(const pdt10bench::Rgba& p) {
    const std::size_t stride = (std::size_t(p.width) * 3 + 3) / 4 * 4;
    std::vector<std::uint8_t> out(54 + stride * p.height, 0);
    auto le32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = std::uint8_t(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    le32(2, std::uint32_t(out.size()));
    le32(10, 54);
    le32(14, 40);
    le32(18, std::uint32_t(p.width));
    le32(22, std::uint32_t(p.height));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* s = p.pixels.data() + (std::size_t(y) * p.width + x) * p.channels;
            std::uint8_t* d = out.data() + 54 + std::size_t(p.height - 1 - y) * stride + std::size_t(x) * 3;
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
        }
    return out;
}

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f)
        throw std::runtime_error("cannot write " + p.string());
}

std::vector<std::uint8_t> readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The bare work of one picture: decode, encode (into buffers kept from picture to picture, as
// convert's workers keep theirs).
std::size_t bareWork(const std::vector<std::uint8_t>& bytes, bool isBmp) {
    static spihost::Picture picture;
    static std::vector<std::uint8_t> png;
    std::string error;
    bool ok =
        isBmp ? spihost::pictureFromBmpFile(bytes, picture, error) : spihost::pictureFromPdt10(bytes, picture, error);
    if (!ok || !spihost::encodePng(picture, png, error))
        throw std::runtime_error("bare work failed: " + error);
    return png.size();
}

double median3(const std::function<double()>& run) {
    std::vector<double> t;
    for (int i = 0; i < 3; ++i)
        t.push_back(run());
    std::sort(t.begin(), t.end());
    return t[1];
}

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double convertRun(const fs::path& input, const fs::path& out, const fs::path& plugins, int workers) {
    std::error_code ec;
    fs::remove_all(out, ec);
    const std::string command = std::string("'") + TOOLKIT_DIST + "/spihost' convert '" + input.string() + "' -o '" +
                                out.string() + "' --plugins '" + plugins.string() + "' -j " + std::to_string(workers) +
                                " >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("spihost convert failed: " + command);
    return seconds(start);
}

// libpng at its defaults (zlib level 6, every filter tried on each row), for the comparison.
std::vector<std::uint8_t> defaultPng(const spihost::Picture& p) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        throw std::runtime_error("libpng failed");
    png_set_write_fn(
        png, &out,
        [](png_structp s, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(s));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 8,
                 p.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    for (int y = 0; y < p.height; ++y)
        png_write_row(png, const_cast<png_bytep>(p.pixels.data() + std::size_t(y) * p.width * p.channels));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::string loadAverage() {
    std::ifstream f("/proc/loadavg");
    std::string a, b, c;
    f >> a >> b >> c;
    return a + " " + b + " " + c;
}

} // namespace

int main() {
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const fs::path dir = base / ("convert-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "plugins");
    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{dir};
    for (const char* name : {"Pictorn.so", "Plexar.so", "Kistel.so", "libspilocal.so"})
        fs::create_symlink(fs::path(TOOLKIT_DIST) / name, dir / "plugins" / name);

    std::printf("drawing and encoding the pictures...\n");
    std::vector<Source> distinct = {
        {"sprite640", pdt(pdt10bench::makeSprite(640, 480), true)},
        {"sprite320", pdt(pdt10bench::makeSprite(320, 240), true)},
        {"sprite1024", pdt(pdt10bench::makeSprite(1024, 768), true)},
        {"icon", pdt(pdt10bench::makeIcon(32), true)},
        {"photo800", pdt(pdt10bench::makePhoto(800, 600), false)},
        {"photo1920", pdt(pdt10bench::makePhoto(1920, 1080), false)},
        {"camera800", pdt(pdt10bench::makeCameraPhoto(800, 600), false)},
        {"photo640bmp", bmp(pdt10bench::makePhoto(640, 480)), true},
    };
    std::vector<Source> small = {
        {"s160", pdt(pdt10bench::makeSprite(160, 120), true)}, {"s400", pdt(pdt10bench::makeSprite(400, 300), true)},
        {"p320", pdt(pdt10bench::makePhoto(320, 240), false)}, {"p800", pdt(pdt10bench::makePhoto(800, 600), false)},
        {"s640", pdt(pdt10bench::makeSprite(640, 480), true)},
    };
    // The folder: 500 files, the distinct pictures in turn.
    std::vector<std::pair<fs::path, bool>> folderFiles;
    for (int i = 0; i < 500; ++i) {
        const Source& s = distinct[std::size_t(i) % distinct.size()];
        char name[64];
        std::snprintf(name, sizeof name, "%03d_%s.%s", i, s.name.c_str(), s.bmp ? "bmp" : "pdt");
        writeFile(dir / "folder" / name, s.bytes);
        folderFiles.emplace_back(dir / "folder" / name, s.bmp);
    }
    // The small files: 2,000 of them.
    fs::create_directories(dir / "small");
    std::vector<Source> tiny = {
        {"icon", pdt(pdt10bench::makeIcon(32), true)},
        {"iconplain", pdt(pdt10bench::makePhoto(32, 32), false)},
        {"thumb", pdt(pdt10bench::makeSprite(160, 120), true)},
        {"thumbplain", pdt(pdt10bench::makePhoto(160, 120), false)},
    };
    std::vector<fs::path> smallFiles;
    for (int i = 0; i < 2000; ++i) {
        const Source& s = tiny[std::size_t(i) % tiny.size()];
        char name[64];
        std::snprintf(name, sizeof name, "%04d_%s.pdt", i, s.name.c_str());
        writeFile(dir / "small" / name, s.bytes);
        smallFiles.push_back(dir / "small" / name);
    }
    // The archive: 2,000 members.
    std::vector<sarpack::Member> members;
    std::vector<const Source*> memberSources;
    for (int i = 0; i < 2000; ++i) {
        const Source& s = small[std::size_t(i) % small.size()];
        char name[64];
        std::snprintf(name, sizeof name, "cg\\%02d\\%04d.pdt", i / 100, i);
        members.push_back(sarpack::memoryMember(name, s.bytes));
        memberSources.push_back(&s);
    }
    if (std::optional<std::string> error = sarpack::writeArchive(members, dir / "members.sar"))
        throw std::runtime_error(*error);

    std::printf("load average before: %s (%u cores)\n", loadAverage().c_str(), std::thread::hardware_concurrency());
    struct Row {
        const char* what;
        double bare, one, eight;
        int pictures;
    };
    std::vector<Row> rows;
    {
        double bare = median3([&] {
            const auto start = Clock::now();
            for (const auto& [path, isBmp] : folderFiles)
                bareWork(readFile(path), isBmp);
            return seconds(start);
        });
        double one = median3([&] { return convertRun(dir / "folder", dir / "out", dir / "plugins", 1); });
        double eight = median3([&] { return convertRun(dir / "folder", dir / "out", dir / "plugins", 8); });
        rows.push_back({"folder of 500 pictures", bare, one, eight, 500});
    }
    {
        double bare = median3([&] {
            const auto start = Clock::now();
            for (const Source* s : memberSources)
                bareWork(s->bytes, false);
            return seconds(start);
        });
        double one = median3([&] { return convertRun(dir / "members.sar", dir / "out", dir / "plugins", 1); });
        double eight = median3([&] { return convertRun(dir / "members.sar", dir / "out", dir / "plugins", 8); });
        rows.push_back({"SAR of 2,000 members", bare, one, eight, 2000});
    }
    {
        double bare = median3([&] {
            const auto start = Clock::now();
            for (const fs::path& path : smallFiles)
                bareWork(readFile(path), false);
            return seconds(start);
        });
        double one = median3([&] { return convertRun(dir / "small", dir / "out", dir / "plugins", 1); });
        double eight = median3([&] { return convertRun(dir / "small", dir / "out", dir / "plugins", 8); });
        rows.push_back({"folder of 2,000 small", bare, one, eight, 2000});
    }
    std::printf("load average after: %s\n\n", loadAverage().c_str());
    std::printf("%-24s %12s %12s %12s %10s %10s\n", "input", "bare (pic/s)", "1 worker", "8 workers", "8 vs 1",
                "1 vs bare");
    bool ok = true;
    for (const Row& r : rows) {
        std::printf("%-24s %12.1f %12.1f %12.1f %9.2fx %9.2fx\n", r.what, r.pictures / r.bare, r.pictures / r.one,
                    r.pictures / r.eight, r.one / r.eight, r.one / r.bare);
        // The small files measure convert's cost per file; the goals are the two large inputs'.
        if (&r != &rows.back())
            ok = ok && r.one / r.eight >= 6 && r.one / r.bare <= 1.2;
    }
    const Row& tinyRow = rows.back();
    std::printf("goals (folder and archive): 8 workers >= 6x 1 worker (on 8 free cores), 1 worker <= 1.2x the bare "
                "work: %s\n",
                ok ? "met" : "NOT met");
    std::printf("small files: %.1f us a file with 1 worker, %.1f us of it the bare work\n\n",
                tinyRow.one / tinyRow.pictures * 1e6, tinyRow.bare / tinyRow.pictures * 1e6);

    // PNG settings: convert's against libpng's defaults, on the distinct pictures.
    double oursTime = 0, defaultTime = 0, rawBytes = 0;
    std::size_t oursBytes = 0, defaultBytes = 0;
    for (const Source& s : distinct) {
        spihost::Picture p;
        std::string error;
        if (!(s.bmp ? spihost::pictureFromBmpFile(s.bytes, p, error) : spihost::pictureFromPdt10(s.bytes, p, error)))
            throw std::runtime_error(error);
        rawBytes += double(p.pixels.size());
        std::vector<std::uint8_t> png;
        oursTime += median3([&] {
            const auto start = Clock::now();
            spihost::encodePng(p, png, error);
            return seconds(start);
        });
        oursBytes += png.size();
        defaultTime += median3([&] {
            const auto start = Clock::now();
            png = defaultPng(p);
            return seconds(start);
        });
        defaultBytes += png.size();
    }
    std::printf("PNG of the %zu distinct pictures (%.1f MB of pixels):\n", distinct.size(), rawBytes / 1e6);
    std::printf("  convert (sub filter, Z_RLE)    %7.1f MB/s  %9zu bytes\n", rawBytes / 1e6 / oursTime, oursBytes);
    std::printf("  libpng defaults (level 6, all) %7.1f MB/s  %9zu bytes\n", rawBytes / 1e6 / defaultTime,
                defaultBytes);
    std::printf("  convert is %.1fx as fast, its files %.1f %% larger\n", defaultTime / oursTime,
                100.0 * (double(oursBytes) / double(defaultBytes) - 1));
    return 0;
}
