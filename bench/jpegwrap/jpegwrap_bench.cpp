// SplitPicture's throughput on a 1280 x 480 side-by-side pair: 640 x 480 result pixels, rows of
// 1920 bytes, 921,600 bytes of output. Three figures, each in bytes of output per second:
//   SplitRows     the one pass over the rows on their own (no handles, no allocation), by each
//                 path: scalar, and SSE2 where the processor has it
//   SplitPicture  the whole handle work: lock, one allocation, the pass, the old block freed
//                 (the path the plug-ins take: SSE2 where the processor has it)
//   Memcpy        copying the same number of output bytes, as the yardstick
#include "jpegwrap.h"

#include "host/platform/platform.h"

#include "bench_support.h"

#include <cstdio>

#include <cstring>
#include <random>
#include <vector>

namespace {

namespace pf = spi::platform;

constexpr std::size_t kWidth = 1280, kHeight = 480;
constexpr std::size_t kSourceRow = kWidth * 3;                   // 3840, already a multiple of 4
constexpr std::size_t kResultBytes = (kWidth / 2) * 3 * kHeight; // 921,600

std::vector<std::uint8_t> pairRows() {
    // Random pixels: the mask values fall into every class, so the branches are not predictable.
    std::vector<std::uint8_t> rows(kSourceRow * kHeight);
    std::mt19937 rng(1);
    for (auto& b : rows)
        b = static_cast<std::uint8_t>(rng());
    return rows;
}

std::vector<std::uint8_t> header() {
    std::vector<std::uint8_t> h(40, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) { std::memcpy(&h[at], &v, 4); };
    put32(0, 40);
    put32(4, kWidth);
    put32(8, kHeight);
    h[12] = 1;
    h[14] = 24;
    put32(20, kSourceRow * kHeight);
    return h;
}

void* localCopy(const std::vector<std::uint8_t>& bytes) {
    void* h = pf::localAlloc(pf::kLocalMoveable, bytes.size());
    pf::LocalLockGuard lock(h);
    std::memcpy(lock.data(), bytes.data(), bytes.size());
    return h;
}

void SplitRows(benchmark::State& state, jpegwrap::Layout layout, jpegwrap::SplitPath path) {
    if (path == jpegwrap::SplitPath::Sse2 && !jpegwrap::hasSse2()) {
        state.SkipWithError("no SSE2");
        return;
    }
    std::vector<std::uint8_t> rows = pairRows(), h = header();
    jpegwrap::Geometry g = *jpegwrap::splittableGeometry(h, rows.size());
    std::vector<std::uint8_t> out(g.resultSize());
    for (auto _ : state) {
        jpegwrap::splitRows(g, layout, rows, out, path);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kResultBytes));
}
BENCHMARK_CAPTURE(SplitRows, plain_scalar, jpegwrap::Layout::Plain, jpegwrap::SplitPath::Scalar);
BENCHMARK_CAPTURE(SplitRows, plain_sse2, jpegwrap::Layout::Plain, jpegwrap::SplitPath::Sse2);
BENCHMARK_CAPTURE(SplitRows, mirrored_scalar, jpegwrap::Layout::Mirrored, jpegwrap::SplitPath::Scalar);
BENCHMARK_CAPTURE(SplitRows, mirrored_sse2, jpegwrap::Layout::Mirrored, jpegwrap::SplitPath::Sse2);

void SplitPicture(benchmark::State& state) {
    std::vector<std::uint8_t> rows = pairRows(), h = header();
    for (auto _ : state) {
        // A fresh decoded picture each time: SplitPicture frees the block it is given.
        state.PauseTiming();
        void* info = localCopy(h);
        void* bits = localCopy(rows);
        state.ResumeTiming();
        if (jpegwrap::SplitPicture(info, bits, jpegwrap::Layout::Plain) != spi::Result::Success)
            state.SkipWithError("split failed");
        state.PauseTiming();
        pf::localFree(info);
        pf::localFree(bits);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kResultBytes));
}
BENCHMARK(SplitPicture);

void Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> src = pairRows(), out(kResultBytes);
    for (auto _ : state) {
        std::memcpy(out.data(), src.data(), kResultBytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kResultBytes));
}
BENCHMARK(Memcpy);

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    const int status = benchsupport::runWithDefaults(argc, argv, reporter);
    if (status != 0)
        return status;
    const double memcpyRate = reporter.megabytesPerSecond("Memcpy");
    std::printf("\n%d-bit build, SSE2 %s\n", int(sizeof(void*) * 8), jpegwrap::hasSse2() ? "present" : "absent");
    std::printf("Median MB/s of output for a 1280 x 480 pair, and the share of memcpy's speed\n");
    for (const char* name : {"SplitRows/plain_scalar", "SplitRows/plain_sse2", "SplitRows/mirrored_scalar",
                             "SplitRows/mirrored_sse2", "SplitPicture", "Memcpy"}) {
        const double rate = reporter.megabytesPerSecond(name);
        if (rate > 0)
            std::printf("%-26s %10.0f MB/s  %6.3f x memcpy\n", name, rate, memcpyRate > 0 ? rate / memcpyRate : 0.0);
    }
    const double split = reporter.megabytesPerSecond("SplitPicture");
    if (split > 0 && memcpyRate > 0)
        std::printf("goal SplitPicture >= 0.08 x memcpy: %s\n", split / memcpyRate >= 0.08 ? "met" : "NOT MET");
    return 0;
}
