// The PDT10 desktop pieces against the bare decoder (see README.md):
//   load       gdk_pixbuf_new_from_file of a 640 x 480 file, against the bare decode of the same
//              block in memory into the same layout (RGBA with a mask, RGB without); goal 1.2x
//   thumbnail  gdk_pixbuf_new_from_file_at_size(128, 128) of a 1920 x 1080 file, as the
//              thumbnailer loads it, against the bare decode plus gdk-pixbuf's own scaling
//              (gdk_pixbuf_scale_simple, bilinear) to the same size; goal 1.3x
#include "bench_support.h"
#include "desktop_setup.h"
#include "pdt10_pixels.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <memory>

namespace {

// Filled by main before any benchmark runs. The benchmarks hold references to its elements while
// they loop, so it must not grow or shrink during a run.
std::vector<desktopbench::PictureFile> g_files;

// Looks the picture up by its exact name. A name that main never stored ends the program, so a
// mistyped registration cannot pass as a measurement.
const desktopbench::PictureFile& file(const std::string& name) {
    for (const auto& f : g_files)
        if (f.name == name)
            return f;
    std::abort();
}

pdt10desktop::Layout layoutOf(const desktopbench::PictureFile& f) {
    return f.mask ? pdt10desktop::Layout::Rgba : pdt10desktop::Layout::Rgb;
}

// Bytes per row, rounded up to a multiple of 4: a mask-less row of 5 pixels takes 15 bytes and
// gets 16, while one of 640 takes 1920 and stays so. Rows with a mask are multiples of 4 already.
std::size_t strideOf(const desktopbench::PictureFile& f) {
    return (std::size_t(f.width) * (f.mask ? 4 : 3) + 3) & ~std::size_t(3);
}

// Decodes from the block in memory into one buffer allocated before the loop, so neither file
// input nor allocation enters the time.
void bareDecode(benchmark::State& state, std::string name) {
    const auto& f = file(name);
    std::vector<std::uint8_t> out(strideOf(f) * f.height);
    std::string message;
    for (auto _ : state) {
        if (!pdt10desktop::decodePixels(f.block, layoutOf(f), out.data(), strideOf(f), message))
            state.SkipWithError(message.c_str());
        // Makes the buffer count as used, so the compiler cannot drop the work that fills it.
        benchmark::DoNotOptimize(out.data());
    }
}

// Opening, reading, decoding and releasing the pixbuf all fall inside the timed loop.
void pixbufFromFile(benchmark::State& state, std::string name) {
    const auto& f = file(name);
    for (auto _ : state) {
        GError* error = nullptr;
        GdkPixbuf* pb = gdk_pixbuf_new_from_file(f.path.c_str(), &error);
        if (!pb) {
            state.SkipWithError(error ? error->message : "no pixbuf");
            break;
        }
        g_object_unref(pb);
    }
}

void decodeAndScale(benchmark::State& state, std::string name) {
    const auto& f = file(name);
    const std::size_t stride = strideOf(f);
    std::vector<std::uint8_t> out(stride * f.height);
    // Wraps the buffer without copying it and without a destroy function: each decode into out
    // changes what full shows, and out must outlive it.
    GdkPixbuf* full = gdk_pixbuf_new_from_data(out.data(), GDK_COLORSPACE_RGB, f.mask, 8, f.width, f.height,
                                               int(stride), nullptr, nullptr);
    // The longer side becomes 128 and the other follows in proportion: 1920 x 1080 gives 128 x 72,
    // since 1080 * 128 / 1920 = 72. The lower bound of 1 keeps a very thin picture from a side of
    // 0, as 1000 x 5 would otherwise get.
    const int tw = f.width >= f.height ? 128 : std::max(1, f.width * 128 / f.height);
    const int th = f.width >= f.height ? std::max(1, f.height * 128 / f.width) : 128;
    std::string message;
    for (auto _ : state) {
        if (!pdt10desktop::decodePixels(f.block, layoutOf(f), out.data(), stride, message))
            state.SkipWithError(message.c_str());
        GdkPixbuf* thumb = gdk_pixbuf_scale_simple(full, tw, th, GDK_INTERP_BILINEAR);
        g_object_unref(thumb);
    }
    g_object_unref(full);
}

// gdk-pixbuf keeps the aspect ratio within the 128 x 128 box, so the result has the size
// decodeAndScale scales to.
void thumbnailAtSize(benchmark::State& state, std::string name) {
    const auto& f = file(name);
    for (auto _ : state) {
        GError* error = nullptr;
        GdkPixbuf* pb = gdk_pixbuf_new_from_file_at_size(f.path.c_str(), 128, 128, &error);
        if (!pb) {
            state.SkipWithError(error ? error->message : "no pixbuf");
            break;
        }
        g_object_unref(pb);
    }
}

class Summary : public benchsupport::MedianReporter {
public:
    // Meant for after the run, once ReportRuns has collected the medians.
    void summarise() const {
        std::printf("\nMedian times and ratios\n");
        std::printf("%-44s %10s %10s %8s %6s\n", "comparison", "ours us", "bare us", "ratio", "goal");
        line("load", "sprite640x480", "pixbuf_from_file", "bare_decode", 1.2);
        line("load", "photo640x480", "pixbuf_from_file", "bare_decode", 1.2);
        line("thumbnail", "sprite1920x1080", "thumbnail_at_size", "decode_and_scale", 1.3);
        line("thumbnail", "photo1920x1080", "thumbnail_at_size", "decode_and_scale", 1.3);
    }

private:
    // Joins benchmark and picture as "ours/pic", which must match the names main registers. 550 us
    // against 500 us gives 1.1, which meets a goal of 1.2.
    void line(const char* what, const std::string& pic, const std::string& ours, const std::string& bare,
              double goal) const {
        const double a = microseconds(ours + "/" + pic), b = microseconds(bare + "/" + pic);
        // A benchmark that was filtered out or failed has a median of 0. Either one missing leaves
        // the ratio at 0, which prints as NOT MET.
        const double r = b > 0 ? a / b : 0;
        std::printf("%-44s %10.0f %10.0f %8.3f %6.1f %s\n", (std::string(what) + " " + pic).c_str(), a, b, r, goal,
                    r > 0 && r <= goal ? "met" : "NOT MET");
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string dir = desktopbench::setUpGdkPixbuf();
    if (dir.empty()) {
        std::fprintf(stderr, "desktop_bench: could not make the loaders cache or the MIME database\n");
        return 1;
    }
    g_files.push_back(desktopbench::writePicture(dir, "sprite640x480", pdt10bench::makeSprite(640, 480)));
    g_files.push_back(desktopbench::writePicture(dir, "photo640x480", pdt10bench::makePhoto(640, 480)));
    g_files.push_back(desktopbench::writePicture(dir, "sprite1920x1080", pdt10bench::makeSprite(1920, 1080)));
    g_files.push_back(desktopbench::writePicture(dir, "photo1920x1080", pdt10bench::makePhoto(1920, 1080)));
    // The part before the slash is what Summary looks up, so a renamed benchmark must be renamed
    // there too.
    for (const char* pic : {"sprite640x480", "photo640x480"}) {
        benchmark::RegisterBenchmark((std::string("bare_decode/") + pic).c_str(), bareDecode, pic);
        benchmark::RegisterBenchmark((std::string("pixbuf_from_file/") + pic).c_str(), pixbufFromFile, pic);
    }
    for (const char* pic : {"sprite1920x1080", "photo1920x1080"}) {
        benchmark::RegisterBenchmark((std::string("decode_and_scale/") + pic).c_str(), decodeAndScale, pic);
        benchmark::RegisterBenchmark((std::string("thumbnail_at_size/") + pic).c_str(), thumbnailAtSize, pic);
    }
    for (const auto& f : g_files)
        std::printf("%s: %d x %d, %s, %zu bytes\n", f.name.c_str(), f.width, f.height, f.mask ? "mask" : "no mask",
                    f.block.size());
    Summary reporter;
    const int status = benchsupport::runWithDefaults(argc, argv, reporter);
    // With an unknown flag nothing has run, so there is nothing to summarise. A missed goal is
    // only printed and leaves the exit status at 0.
    if (status == 0)
        reporter.summarise();
    // Only after the run, because the pixbuf benchmarks open their files anew in each iteration.
    desktopbench::removeFolder(dir);
    return status;
}
