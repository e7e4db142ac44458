// Member extraction against the bare decode. For each picture:
//   Decode/Plain      DecodePlain into a target allocated once (the floor)
//   Decode/Composed   DecodeComposed in key mode into a target allocated once
//   Extract/F.BMP     what GetFile does for the full member: allocate the local block (not cleared)
//                     of the bitmap file, write the headers, decode straight into its rows, free
//   Extract/P.BMP, Extract/A.BMP  the same for the composed and the mask member
// The goal: Extract/F.BMP costs at most 1.1 x Decode/Plain of the same picture.
#include "host/platform/platform.h"
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "pictures.h"
#include "plexar.h"

#include "bench_support.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

namespace pf = spi::platform;

// Keeps the encoded block with its size, which the decoders' targets need before any decoding; the
// pixels are not kept.
struct Sample {
    std::vector<std::uint8_t> block;
    int width = 0, height = 0;
};

// The first call encodes all three pictures and later calls only look them up. The benchmarks call
// it ahead of their timed loops, so no measurement includes the encoding. The map is not changed
// afterwards, so the references stay valid; an unknown name makes at throw.
const Sample& sample(const std::string& name) {
    static std::map<std::string, Sample> samples = [] {
        std::map<std::string, Sample> m;
        auto add = [&m](const std::string& n, const pdt10bench::Rgba& p) {
            pdt10enc::Picture pic;
            // Only borrowed: p must live until encodePdt10 returns, which the temporaries passed
            // to add do.
            pic.pixels = p.pixels.data();
            pic.width = p.width;
            pic.height = p.height;
            pic.format = p.channels == 4 ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb;
            m[n] = Sample{pdt10enc::encodePdt10(pic), p.width, p.height};
        };
        add("sprite", pdt10bench::makeSprite(640, 480));
        add("photo", pdt10bench::makePhoto(800, 600));
        add("photo_1080p", pdt10bench::makePhoto(1920, 1080));
        return m;
    }();
    return samples.at(name);
}

// The floor that main divides Extract/F.BMP by; sample and the buffer come before the loop, so
// only the decode is timed.
void decodePlain(benchmark::State& state, const std::string& name) {
    const Sample& s = sample(name);
    std::vector<std::uint8_t> bits(*pdt10::pictureBytes(s.width, s.height));
    pdt10::DecodeTarget t;
    t.width = s.width;
    t.height = s.height;
    t.bits = bits.data();
    t.bits_size = bits.size();
    for (auto _ : state) {
        if (pdt10::DecodePlain(t, s.block) != pdt10::Result::Success)
            state.SkipWithError("decode failed");
        // Counts as a use of the buffer, so the compiler cannot treat the decode's result as
        // unwanted.
        benchmark::DoNotOptimize(bits.data());
    }
    // The rate is in bytes of decoded picture, not of compressed block.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bits.size()));
}

// Takes the key colour and threshold from plexar's own constants, since main compares it with
// Extract/P.BMP; other values would make that ratio meaningless.
void decodeComposed(benchmark::State& state, const std::string& name) {
    const Sample& s = sample(name);
    std::vector<std::uint8_t> bits(*pdt10::pictureBytes(s.width, s.height));
    pdt10::DecodeTarget t;
    t.width = s.width;
    t.height = s.height;
    t.bits = bits.data();
    t.bits_size = bits.size();
    t.key_colour = plexar::kComposedKeyColour;
    t.threshold = plexar::kComposedThreshold;
    for (auto _ : state) {
        if (pdt10::DecodeComposed(t, s.block) != pdt10::Result::Success)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bits.size()));
}

// Allocation and release both happen inside the loop and are part of the measured time, unlike in
// the two decode benchmarks.
void extract(benchmark::State& state, const std::string& name, plexar::Member member) {
    const Sample& s = sample(name);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        spi::Handle h = nullptr;
        if (plexar::extractMember(member, s.block, &h) != plexar::Result::Success) {
            state.SkipWithError("extraction failed");
            // Leaves before the handle is measured or freed; bytes then keeps its earlier value, 0
            // if the first pass failed.
            break;
        }
        // Has to be read before localFree, after which the handle is no longer valid.
        bytes = std::int64_t(pf::localSize(h));
        benchmark::DoNotOptimize(h);
        pf::localFree(h);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * bytes);
}

// Its initialiser runs before main, so the benchmarks are registered by the time main runs them.
// The names must match the strings main looks up. The lambdas take n by copy because they run long
// after this loop has ended.
const bool registered = [] {
    for (const char* name : {"sprite", "photo", "photo_1080p"}) {
        const std::string n = name;
        benchmark::RegisterBenchmark(("Decode/Plain/" + n).c_str(), [n](benchmark::State& s) { decodePlain(s, n); });
        benchmark::RegisterBenchmark(("Extract/F.BMP/" + n).c_str(),
                                     [n](benchmark::State& s) { extract(s, n, plexar::Member::Full); });
        benchmark::RegisterBenchmark(("Decode/Composed/" + n).c_str(),
                                     [n](benchmark::State& s) { decodeComposed(s, n); });
        benchmark::RegisterBenchmark(("Extract/P.BMP/" + n).c_str(),
                                     [n](benchmark::State& s) { extract(s, n, plexar::Member::Composed); });
        // Only the sprite has an alpha channel; the photos are encoded as Rgb.
        if (n == "sprite")
            benchmark::RegisterBenchmark(("Extract/A.BMP/" + n).c_str(),
                                         [n](benchmark::State& s) { extract(s, n, plexar::Member::Mask); });
    }
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    const int status = benchsupport::runWithDefaults(argc, argv, reporter);
    // After a failed run there is no summary, and the status becomes the exit code.
    if (status != 0)
        return status;
    std::printf("\nMedian time per extraction against the bare decode into a ready target\n");
    for (const char* name : {"sprite", "photo", "photo_1080p"}) {
        const std::string n = name;
        const double plain = reporter.microseconds("Decode/Plain/" + n);
        const double full = reporter.microseconds("Extract/F.BMP/" + n);
        const double composed = reporter.microseconds("Decode/Composed/" + n);
        const double p = reporter.microseconds("Extract/P.BMP/" + n);
        // Both medians must be positive, which also keeps the division from a zero divisor. 1050
        // us over 1000 us prints 1.050 and meets the goal, as does exactly 1.1. A missed goal is
        // only printed; the exit code stays 0.
        if (plain > 0 && full > 0)
            std::printf("%-12s F.BMP %9.1f us / plain decode %9.1f us = %5.3f  goal <= 1.1: %s\n", name, full, plain,
                        full / plain, full / plain <= 1.1 ? "met" : "NOT MET");
        if (composed > 0 && p > 0)
            std::printf("%-12s P.BMP %9.1f us / composed decode %6.1f us = %5.3f\n", name, p, composed, p / composed);
    }
    return 0;
}
