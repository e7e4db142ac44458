// Decodes the same pictures four ways in one run and compares them: PDT10 (plain; composed in
// key mode and in blend mode over a background), PNG with libpng, the raw 24-bit rows
// compressed with LZ4 (LZ4_decompress_safe), and a memcpy of the output size. Every figure is
// MB/s of 24-bit output (width x height x 3 bytes per decode, whatever the method produces).
//
// Without arguments the run uses 10 repetitions in random interleaving and reports medians;
// at the end it prints the ratios PDT10/libpng, PDT10/LZ4 and PDT10/memcpy with the goals.
// Google Benchmark's own flags (--benchmark_filter=..., --benchmark_repetitions=...) replace
// those defaults.
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "pictures.h"

#include "bench_support.h"
#include <lz4.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using pdt10bench::Rgba;

// ---- libpng in memory ----------------------------------------------------------------------

void pngWriteToVector(png_structp png, png_bytep data, png_size_t n) {
    // The I/O pointer is the vector that encodePng handed to png_set_write_fn. libpng delivers the
    // file in pieces, which are appended in order.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Nothing is buffered here, but the function has to exist: given a null flush callback, libpng
// falls back to its own, which treats the I/O pointer as a FILE.
void pngFlush(png_structp) {}

// Default libpng settings: zlib level 6, adaptive filters.
std::vector<std::uint8_t> encodePng(const Rgba& img, bool alpha) {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where setjmp then returns nonzero. Both
    // structures are released before the error goes on as an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed");
    }
    png_set_write_fn(png, &out, pngWriteToVector, pngFlush);
    png_set_IHDR(png, info, img.width, img.height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Four bytes per pixel is enough for either format; an RGB row fills just the first three
    // quarters.
    std::vector<std::uint8_t> row(std::size_t(img.width) * 4);
    // The source advances by the picture's own channel count while ch bytes are copied, so a
    // four-channel picture written without alpha drops its fourth byte. Asking for alpha requires
    // a four-channel picture.
    const int ch = alpha ? 4 : 3;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x)
            std::memcpy(&row[std::size_t(x) * ch], &img.pixels[(std::size_t(y) * img.width + x) * img.channels], ch);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A read cursor over a PNG held in memory. It does not own the bytes, so the file vector has to
// outlive the decode. pos never passes size, because it moves on only after the length check.
struct PngSource {
    const std::uint8_t* data;
    std::size_t size, pos;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* s = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return: it jumps to the setjmp in decodePng, which then returns false.
    // The subtraction cannot wrap, as pos is at most size.
    if (s->size - s->pos < n)
        png_error(png, "short PNG");
    std::memcpy(out, s->data + s->pos, n);
    s->pos += n;
}

// A whole decode as an application does it: create the reader, read, destroy.
bool decodePng(const std::vector<std::uint8_t>& file, std::uint8_t* out, std::size_t stride,
               std::vector<png_bytep>& rows) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Errors from the calls below, including a short read, land here and end the decode with
    // false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    PngSource src{file.data(), file.size(), 0};
    png_set_read_fn(png, &src, pngReadFromMemory);
    png_read_info(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    // The height comes from the PNG, so the caller's buffer must hold that many rows of stride
    // bytes. The vector belongs to the caller, so repeated decodes reuse its storage.
    rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = out + y * stride;
    // No conversions are requested, so libpng writes the format stored in the file: three bytes
    // per pixel for png_rgb and four for png_rgba. The caller's stride has to match that.
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- the pictures --------------------------------------------------------------------------

struct Case {
    std::string name;
    // Rows run from the top down in R, G, B order, with a fourth alpha byte when channels is 4.
    Rgba img;
    std::vector<std::uint8_t> pdt; // with a mask when the picture has alpha
    // png_rgba stays empty for a picture without alpha, and no RGBA case is registered for it.
    std::vector<std::uint8_t> png_rgb, png_rgba;
    std::vector<std::uint8_t> raw; // the 24-bit bottom-up rows DecodePlain produces
    // The bytes of raw as one LZ4 block, so that LZ4 reproduces exactly what DecodePlain writes.
    std::vector<std::uint8_t> lz4;
    std::vector<std::uint8_t> background; // blend mode's target before drawing
    // The amount each decode of the picture is credited with, whatever it really writes: 800 x 600
    // counts as 1,440,000 bytes even for an RGBA PNG, which fills 1,920,000.
    std::size_t out_bytes = 0;            // width x height x 3
};

// The benchmarks hold pointers to these elements, so the vector must not grow once registration
// has begun.
std::vector<Case>& cases() {
    static std::vector<Case> all;
    return all;
}

// The share of literals and of one-pixel copies among the colour stream's tokens.
struct TokenMix {
    double literals = 0, single_copies = 0;
};

// Walks the tokens without producing pixels, counting how many are literals and how many copy a
// single pixel. It expects a block that has already decoded, because the header is dereferenced
// without a test and the shares are divided by the token count.
TokenMix colourTokenMix(const std::vector<std::uint8_t>& pdt) {
    const auto h = *pdt10::readPdtHeader(pdt);
    const std::uint64_t values = std::uint64_t(h.width) * std::uint64_t(h.height);
    std::uint64_t produced = 0, literals = 0, singles = 0, tokens = 0;
    // The colour stream begins right after the 32-byte header.
    std::size_t pos = 32;
    unsigned control = 0, left = 0;
    // Stops as soon as the tokens cover the whole picture, so data stored after the colour stream
    // is not taken for tokens.
    while (produced < values && pos < pdt.size()) {
        // One control byte describes the next eight tokens, highest bit first: 0x80 means one
        // literal followed by seven copies.
        if (left == 0) {
            control = pdt[pos++];
            left = 8;
        }
        const bool literal = control & 0x80;
        control <<= 1;
        --left;
        ++tokens;
        if (literal) {
            // A literal carries one pixel of three bytes.
            pos += 3, ++produced, ++literals;
        } else {
            // A copy takes two bytes, and the low four bits of the first hold the count less one.
            // A first byte of 0x23 therefore copies 4 pixels, and the range is 1 to 16.
            const unsigned count = (pdt[pos] & 0x0F) + 1u;
            pos += 2, produced += count, singles += count == 1;
        }
    }
    return {double(literals) / double(tokens), double(singles) / double(tokens)};
}

// A case from a picture, encoded with the encoder's default settings (as `pdt10enc IN OUT`
// uses them), or from a block made elsewhere, whose decoded pixels stand in for the picture.
Case makeCase(std::string name, Rgba img, std::vector<std::uint8_t> block = {}) {
    Case c;
    c.name = std::move(name);
    // An empty block means the picture is the source and has to be encoded. Otherwise img is
    // ignored and rebuilt from the block's own pixels, so that PNG and LZ4 are measured on the
    // same content.
    if (block.empty()) {
        c.img = std::move(img);
        const auto fmt = c.img.channels == 4 ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb;
        c.pdt = pdt10enc::encodePdt10({c.img.pixels.data(), c.img.width, c.img.height, fmt, 0});
    } else {
        c.pdt = std::move(block);
        const auto h = *pdt10::readPdtHeader(c.pdt);
        std::vector<std::uint8_t> bits(*pdt10::pictureBytes(h.width, h.height));
        pdt10::DecodeTarget t;
        t.width = h.width, t.height = h.height, t.bits = bits.data(), t.bits_size = bits.size();
        if (pdt10::DecodePlain(t, c.pdt) != pdt10::Result::Success)
            throw std::runtime_error("the benchmark block does not decode");
        // A rebuilt picture has three channels, so main registers no key, blend or RGBA cases for
        // it.
        c.img = Rgba{h.width, h.height, 3, std::vector<std::uint8_t>(std::size_t(h.width) * h.height * 3)};
        const std::size_t stride = *pdt10::rowStride(h.width);
        for (int y = 0; y < h.height; ++y)
            for (int x = 0; x < h.width; ++x) {
                // Decoded rows run from the bottom up, so for a height of 600 the top row, y = 0,
                // is read from row 599.
                const std::uint8_t* bgr = &bits[std::size_t(h.height - 1 - y) * stride + 3 * std::size_t(x)];
                std::uint8_t* rgb = &c.img.pixels[(std::size_t(y) * h.width + x) * 3];
                // The target holds B, G, R while Rgba and libpng use R, G, B, so the outer two
                // bytes change places.
                rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
            }
    }
    c.png_rgb = encodePng(c.img, false);
    if (c.img.channels == 4)
        c.png_rgba = encodePng(c.img, true);
    c.out_bytes = std::size_t(c.img.width) * c.img.height * 3;
    c.raw.resize(*pdt10::pictureBytes(c.img.width, c.img.height));
    pdt10::DecodeTarget t;
    t.width = c.img.width, t.height = c.img.height, t.bits = c.raw.data(), t.bits_size = c.raw.size();
    // Decoding fills raw, the input for LZ4 and memcpy, and also proves before any timing that the
    // block decodes.
    if (pdt10::DecodePlain(t, c.pdt) != pdt10::Result::Success)
        throw std::runtime_error("the benchmark picture does not decode");
    // LZ4_compressBound gives the worst-case size, so compression has room even for data that does
    // not shrink. The second resize cuts the vector to the length really written, which lz4Decode
    // passes on as the input size.
    c.lz4.resize(LZ4_compressBound(int(c.raw.size())));
    c.lz4.resize(LZ4_compress_default(reinterpret_cast<const char*>(c.raw.data()),
                                      reinterpret_cast<char*>(c.lz4.data()), int(c.raw.size()), int(c.lz4.size())));
    // A background to blend over: a smooth pattern.
    c.background.resize(c.raw.size());
    // The value rises by 7 every 64 bytes and wraps at 256: byte 64 holds 7, byte 2340 holds 255
    // and byte 2341 is back at 0.
    for (std::size_t i = 0; i < c.background.size(); ++i)
        c.background[i] = std::uint8_t((i * 7) / 64);
    return c;
}

// ---- the benchmarks ------------------------------------------------------------------------

void pdtPlain(benchmark::State& state, const Case* c) {
    // The target is allocated once, outside the loop, so the figure holds the decoder's work and
    // no allocation of the output.
    std::vector<std::uint8_t> bits(c->raw.size());
    pdt10::DecodeTarget t;
    t.width = c->img.width, t.height = c->img.height, t.bits = bits.data(), t.bits_size = bits.size();
    for (auto _ : state) {
        if (pdt10::DecodePlain(t, c->pdt) != pdt10::Result::Success)
            state.SkipWithError("decode failed");
        // These two calls make the compiler assume that the output is read, so it cannot drop the
        // work as unused.
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c->out_bytes));
}

void pdtComposed(benchmark::State& state, const Case* c, bool blend) {
    // Works on a copy, as the case is const and its background also serves the other composed run.
    std::vector<std::uint8_t> bits = c->background;
    pdt10::DecodeTarget t;
    t.width = c->img.width, t.height = c->img.height, t.bits = bits.data(), t.bits_size = bits.size();
    t.key_colour = 0x00FF00;
    // The threshold selects the mode: 0xFFFFFFFF asks for blending, and 64 is the mask threshold
    // used in key mode.
    t.threshold = blend ? 0xFFFFFFFF : 64;
    for (auto _ : state) {
        // Blend mode draws over what the target holds; each pass blends over the last one,
        // which costs the same as over a fresh background.
        if (pdt10::DecodeComposed(t, c->pdt) != pdt10::Result::Success)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c->out_bytes));
}

void pngDecode(benchmark::State& state, const Case* c, bool alpha) {
    // Rows are packed with no padding, at the pixel size of the PNG being decoded.
    const std::size_t stride = std::size_t(c->img.width) * (alpha ? 4 : 3);
    std::vector<std::uint8_t> out(stride * c->img.height);
    // Kept across iterations, so the row pointers are allocated on the first decode and reused
    // after it.
    std::vector<png_bytep> rows;
    for (auto _ : state) {
        if (!decodePng(alpha ? c->png_rgba : c->png_rgb, out.data(), stride, rows))
            state.SkipWithError("PNG decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c->out_bytes));
}

void lz4Decode(benchmark::State& state, const Case* c) {
    std::vector<std::uint8_t> out(c->raw.size());
    for (auto _ : state) {
        const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(c->lz4.data()),
                                          reinterpret_cast<char*>(out.data()), int(c->lz4.size()), int(out.size()));
        // LZ4_decompress_safe returns the number of bytes written, or a negative value for
        // malformed input, so one comparison catches both a failed and a short decode.
        if (n != int(out.size()))
            state.SkipWithError("LZ4 decode failed");
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c->out_bytes));
}

void copyOutput(benchmark::State& state, const Case* c) {
    std::vector<std::uint8_t> out(c->raw.size());
    for (auto _ : state) {
        // Copies as many bytes as DecodePlain produces, the yardstick for the /memcpy column.
        std::memcpy(out.data(), c->raw.data(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c->out_bytes));
}

// ---- the target-size sweep -----------------------------------------------------------------

// One picture's colour stream repeated to taller targets at 640 wide, so the token mix stays the
// same while the target grows, beside a memcpy of the same size (a read and a write of every
// byte) and a plain write of it (memset): what the memory system alone makes of the size.
struct SweepCase {
    // The part of the benchmark name before the slash. summariseSweep also recognises the target
    // that has a goal by it.
    std::string name;
    int rows = 0;
    std::vector<std::uint8_t> pdt;
    std::size_t bytes = 0; // of the 24-bit target
    // Divides the measured time, so that targets of different heights can be compared per pixel.
    std::uint64_t pixels = 0;
};

// As with cases(), registered benchmarks point into this vector, so it has to be complete before
// the first registration.
std::vector<SweepCase>& sweep() {
    static std::vector<SweepCase> all;
    return all;
}

void sweepDecode(benchmark::State& state, const SweepCase* c) {
    std::vector<std::uint8_t> bits(c->bytes);
    pdt10::DecodeTarget t;
    // The width is fixed at 640 and must agree with the blocks that main builds.
    t.width = 640, t.height = c->rows, t.bits = bits.data(), t.bits_size = bits.size();
    for (auto _ : state) {
        if (pdt10::DecodePlain(t, c->pdt) != pdt10::Result::Success)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c->bytes));
}

void sweepCopy(benchmark::State& state, const SweepCase* c, bool read) {
    // The source stays empty for the plain write, which leaves the output as the one buffer in
    // play.
    std::vector<std::uint8_t> out(c->bytes), in(read ? c->bytes : 0, 7);
    for (auto _ : state) {
        if (read)
            std::memcpy(out.data(), in.data(), out.size());
        else
            std::memset(out.data(), 7, out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c->bytes));
}

// ---- the summary ---------------------------------------------------------------------------

// The medians of the run with the ratios and goals this decoder is held to.
class SummaryReporter : public benchsupport::MedianReporter {
public:
    void summarise() const {
        std::printf("\nMedian MB/s of 24-bit output, and ratios\n");
        std::printf("%-26s %10s %10s %10s %10s\n", "benchmark", "MB/s", "/libpng", "/LZ4", "/memcpy");
        for (const auto& c : cases()) {
            for (const char* kind : {"pdt10_plain", "pdt10_key", "pdt10_blend"}) {
                const double v = get(c.name + "/" + kind);
                // Skips combinations without a result, such as key mode for a picture that has no
                // mask or cases removed by a filter.
                if (v <= 0)
                    continue;
                // Composed modes also use the mask, so they are set against the PNG with alpha;
                // plain decoding is set against the RGB one.
                const bool composed = std::strcmp(kind, "pdt10_plain") != 0;
                const double png = get(c.name + (composed ? "/libpng_rgba" : "/libpng_rgb"));
                const double lz4 = get(c.name + "/lz4"), mem = get(c.name + "/memcpy");
                std::printf("%-26s %10.0f %10.2f %10.3f %10.3f", (c.name + "/" + kind).c_str(), v, ratio(v, png),
                            ratio(v, lz4), ratio(v, mem));
                goal(c.name, kind, ratio(v, png), ratio(v, lz4));
                std::printf("\n");
            }
            for (const char* other : {"libpng_rgb", "libpng_rgba", "lz4", "memcpy"})
                if (const double v = get(c.name + "/" + other); v > 0)
                    std::printf("%-26s %10.0f\n", (c.name + "/" + other).c_str(), v);
        }
        std::printf("\ncolour tokens: ");
        for (const auto& c : cases()) {
            // Worked out from the blocks themselves, so the token mix is printed even for pictures
            // whose benchmarks did not run.
            const TokenMix mix = colourTokenMix(c.pdt);
            std::printf("%s %.0f%% literals, %.0f%% one-pixel copies;  ", c.name.c_str(), 100 * mix.literals,
                        100 * mix.single_copies);
        }
        summariseSweep();
        std::printf("\nsizes (bytes): ");
        for (const auto& c : cases())
            std::printf("%s pdt10 %zu, png rgb %zu%s%s, lz4 %zu, raw %zu;  ", c.name.c_str(), c.pdt.size(),
                        c.png_rgb.size(), c.png_rgba.empty() ? "" : ", png rgba ",
                        c.png_rgba.empty() ? "" : std::to_string(c.png_rgba.size()).c_str(), c.lz4.size(), c.out_bytes);
        std::printf("\n");
    }

private:
    double get(const std::string& name) const { return megabytesPerSecond(name); }
    // Nanoseconds per pixel at each target size, and each one's growth over the smallest.
    void summariseSweep() const {
        if (sweep().empty())
            return;
        // Turns a median in microseconds into nanoseconds per pixel: 307.2 us for 640 x 480, or
        // 307,200 pixels, is 1 ns. Without a time it gives 0, which ratio() then carries through
        // as no growth figure.
        auto perPixel = [&](const SweepCase& c, const char* kind) {
            const double us = microseconds(c.name + "/" + kind);
            return us > 0 ? us * 1e3 / double(c.pixels) : 0;
        };
        // Main adds the targets in rising size, so the first is the smallest and serves as the
        // base for growth.
        const SweepCase& first = sweep().front();
        std::printf("\ntarget-size sweep (640 wide, the same token mix): ns per pixel, and growth over %s\n",
                    first.name.c_str());
        std::printf("%-16s %12s %8s %12s %8s %12s %8s %10s\n", "target", "pdt10_plain", "growth", "memcpy", "growth",
                    "write", "growth", "vs memcpy");
        for (const SweepCase& c : sweep()) {
            double v[3], g[3];
            const char* kinds[3] = {"pdt10_plain", "memcpy", "write"};
            for (int k = 0; k < 3; ++k) {
                v[k] = perPixel(c, kinds[k]);
                g[k] = ratio(v[k], perPixel(first, kinds[k]));
            }
            // The last column divides the decoder's growth by memcpy's, which separates the
            // decoder's own slowdown from that of the memory system.
            std::printf("%-16s %12.3f %8.2f %12.3f %8.2f %12.3f %8.2f %10.2f", c.name.c_str(), v[0], g[0], v[1], g[1],
                        v[2], g[2], ratio(g[0], g[1]));
            // Either limit is enough: a growth of 1.5 misses 1.3, but beside a memcpy growth of
            // 1.4 it is 1.07 times as much and meets the goal. The test for a positive growth
            // keeps a missing result from passing as a small one.
            if (c.name.rfind("sweep14.7MB", 0) == 0)
                std::printf("  goal growth <= 1.3 or <= 1.1 x memcpy's: %s",
                            g[0] > 0 && (g[0] <= 1.3 || ratio(g[0], g[1]) <= 1.1) ? "met" : "NOT MET");
            std::printf("\n");
        }
    }
    // A missing yardstick gives 0 instead of a division by zero.
    static double ratio(double a, double b) { return b > 0 ? a / b : 0; }
    // The goals this decoder is held to.
    static void goal(const std::string& pic, const std::string& kind, double vs_png, double vs_lz4) {
        const bool plain = kind == "pdt10_plain";
        // Zero means no goal. Pictures not named below, such as sprite160x120, keep both at zero
        // and get no verdict.
        double need_png = 0, need_lz4 = 0;
        if (pic == "sprite640x480") {
            // Key and blend mode share one goal, and the LZ4 goal applies to plain decoding alone.
            need_png = plain ? 12 : 11;
            if (plain)
                need_lz4 = 0.15;
        } else if (pic == "photo800x600") {
            need_png = 7;
        } else if (pic == "camera800x600") {
            // The goal depends on the build: 4 with 32-bit pointers and 4.5 otherwise.
            need_png = sizeof(void*) == 4 ? 4 : 4.5;
        } else if (pic == "icon32x32") {
            need_png = plain ? 13 : 7.5;
        } else if (pic == "mixed32x32") {
            need_png = plain ? 14 : 9;
        }
        if (need_png > 0)
            std::printf("  goal >= %.1fx libpng: %s", need_png, vs_png >= need_png ? "met" : "NOT MET");
        if (need_lz4 > 0)
            std::printf(", >= %.2fx LZ4: %s", need_lz4, vs_lz4 >= need_lz4 ? "met" : "NOT MET");
    }
};

} // namespace

int main(int argc, char** argv) {
    std::printf("%d-bit build\n", int(sizeof(void*) * 8));
    // The names matter beyond display: goal() matches them exactly, so renaming a picture here
    // silently drops its goal.
    cases().push_back(makeCase("sprite640x480", pdt10bench::makeSprite(640, 480)));
    cases().push_back(makeCase("photo800x600", pdt10bench::makePhoto(800, 600)));
    cases().push_back(makeCase("icon32x32", pdt10bench::makeIcon(32)));
    cases().push_back(makeCase("mixed32x32", pdt10bench::makeMixedIcon(32)));
    cases().push_back(makeCase("sprite160x120", pdt10bench::makeSprite(160, 120)));
    cases().push_back(makeCase("sprite1920x1080", pdt10bench::makeSprite(1920, 1080)));
    cases().push_back(makeCase("camera800x600", pdt10bench::makeCameraPhoto(800, 600)));
    // The ready-made block is the source here, so the picture argument is left empty.
    cases().push_back(makeCase("literals800x600", {}, pdt10bench::makeAllLiteralsBlock(800, 600)));
    cases().push_back(makeCase("runs800x600", {}, pdt10bench::makeDistanceOneRunsBlock(800, 600)));

    for (const auto& c : cases()) {
        // Pointers into the vector stay valid because the last case was added above.
        const Case* p = &c;
        const bool masked = c.img.channels == 4;
        // summarise() looks results up by these names, the case and the kind joined by a slash, so
        // both places have to change together.
        benchmark::RegisterBenchmark((c.name + "/pdt10_plain").c_str(), pdtPlain, p);
        if (masked) {
            benchmark::RegisterBenchmark((c.name + "/pdt10_key").c_str(), pdtComposed, p, false);
            benchmark::RegisterBenchmark((c.name + "/pdt10_blend").c_str(), pdtComposed, p, true);
        }
        benchmark::RegisterBenchmark((c.name + "/libpng_rgb").c_str(), pngDecode, p, false);
        if (masked)
            benchmark::RegisterBenchmark((c.name + "/libpng_rgba").c_str(), pngDecode, p, true);
        benchmark::RegisterBenchmark((c.name + "/lz4").c_str(), lz4Decode, p);
        benchmark::RegisterBenchmark((c.name + "/memcpy").c_str(), copyOutput, p);
    }

    // 0.92, 3.7, 14.7 and 50 MB targets: the 480 rows of the sprite's colour stream 1, 4, 16 and
    // 54 times (its mix decodes fast, so what the memory system adds shows most).
    {
        const pdt10bench::Rgba sprite = pdt10bench::makeSprite(640, 480);
        pdt10enc::EncodeOptions colourOnly;
        // The sprite has alpha, but the sweep repeats a colour stream, so the mask is left out of
        // the block.
        colourOnly.no_mask = true;
        const std::vector<std::uint8_t> band =
            pdt10enc::encodePdt10({sprite.pixels.data(), 640, 480, pdt10enc::PixelFormat::Rgba, 0}, colourOnly);
        // 54 repeats give 25,920 rows, and at 1,920 bytes a row that is 49,766,400 bytes, the 50
        // MB target.
        for (auto [times, label] : {std::pair{1, "0.92MB"}, {4, "3.7MB"}, {16, "14.7MB"}, {54, "50MB"}}) {
            SweepCase c;
            c.name = std::string("sweep") + label;
            c.rows = 480 * times;
            c.pdt = pdt10bench::repeatColourStream(band, times);
            c.bytes = *pdt10::pictureBytes(640, c.rows);
            c.pixels = 640ull * std::uint64_t(c.rows);
            sweep().push_back(std::move(c));
        }
        // Registration waits for a second loop, because push_back in the first can move the
        // elements and leave earlier pointers dangling.
        for (const auto& c : sweep()) {
            benchmark::RegisterBenchmark((c.name + "/pdt10_plain").c_str(), sweepDecode, &c);
            benchmark::RegisterBenchmark((c.name + "/memcpy").c_str(), sweepCopy, &c, true);
            benchmark::RegisterBenchmark((c.name + "/write").c_str(), sweepCopy, &c, false);
        }
    }

    SummaryReporter reporter;
    const int status = benchsupport::runWithDefaults(argc, argv, reporter);
    // The summary needs a completed run. Missed goals appear in its text and do not affect the
    // exit status.
    if (status == 0)
        reporter.summarise();
    return status;
}
