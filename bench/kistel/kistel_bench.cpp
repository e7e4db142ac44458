// GetArchiveInfo of an archive with the most members a SAR directory can hold (65,535), through
// the built plug-in as a host calls it, against reading the same directory bytes from the same
// file sequentially in large blocks. A third case reads one record per seek, the way a listing
// must not work, to show what the block reads save. The archive is written once to the temporary
// folder, so every case reads from the page cache.
#include "host/platform/platform.h"
#include "host/plugin_loader.h"
#include "host/susie.h"
#include "sar_writer.h"

#include "bench_support.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

namespace pf = spi::platform;
namespace fs = std::filesystem;

// One less than 65,536, so the largest count an unsigned 16-bit number can hold.
constexpr std::size_t kMembers = 65535;

// Everything the cases share: the archive on disk, the size of its directory and the loaded
// plug-in. The constructor leaves getArchiveInfo null when the plug-in does not load, and the
// cases that only need the file still run then.
struct Fixture {
    std::string path;
    std::uint64_t directoryBytes = 0;
    std::optional<spi::LoadedPlugin> plugin;
    spi::GetArchiveInfoFn getArchiveInfo = nullptr;

    Fixture() {
        std::vector<sarpack::Member> members;
        members.reserve(kMembers);
        char name[64];
        for (std::size_t i = 0; i < kMembers; ++i) {
            // Member 41 becomes CG01\EV_00041_A.PNG. The zero padding makes each name 19
            // characters long, since i stays below 65,535 and i % 40 below 40, so the directory
            // records are equally long.
            std::snprintf(name, sizeof name, "CG%02zu\\EV_%05zu_A.PNG", i % 40, i);
            members.push_back(sarpack::memoryMember(name, "0123456789abcdef"));
        }
        std::vector<std::uint8_t> bytes = sarpack::buildArchive(members);
        // A big-endian 32-bit value from bytes 2 to 5: 00 1C 00 2A gives 0x1C002A. The two high
        // bytes are widened before the shift, because a top byte of 0x80 or more shifted by 24 as
        // an int would reach the sign bit.
        directoryBytes = std::uint64_t(bytes[2]) << 24 | std::uint64_t(bytes[3]) << 16 | bytes[4] << 8 | bytes[5];
        // The process id keeps two runs at the same time from overwriting or deleting each other's
        // archive.
        path = (fs::temp_directory_path() / ("kistel-bench-" + std::to_string(::getpid()) + ".sar")).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a case opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (auto loaded = spi::LoadedPlugin::load(KISTEL_PLUGIN))
            plugin.emplace(std::move(*loaded));
        // The pointer leads into the plug-in's code, so it is valid only while the plugin member
        // keeps the library loaded.
        if (plugin)
            getArchiveInfo = (*plugin)->GetArchiveInfo;
    }
    ~Fixture() { std::remove(path.c_str()); }
};

// Built on the first call, which each case makes before its timed loop, so writing the archive is
// not measured. A run filtered to the list block alone does not create the file; otherwise normal
// program exit destroys the fixture and removes it.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_GetArchiveInfo(benchmark::State& state) {
    Fixture& f = fixture();
    if (!f.getArchiveInfo) {
        state.SkipWithError("Kistel.so not built");
        return;
    }
    for (auto _ : state) {
        spi::Handle h = nullptr;
        // Zero is success. On anything else the case ends here, before the handle is used or a
        // throughput is set.
        if (f.getArchiveInfo(f.path.c_str(), 0, 0, &h) != 0) {
            state.SkipWithError("GetArchiveInfo failed");
            return;
        }
        benchmark::DoNotOptimize(h);
        // The caller owns the returned block. Freeing it inside the timed loop counts as part of
        // the call's cost and keeps memory from growing by one list per iteration.
        pf::localFree(h);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.directoryBytes));
    state.counters["members"] = kMembers;
}
BENCHMARK(BM_GetArchiveInfo)->Unit(benchmark::kMillisecond);

void BM_SequentialDirectoryRead(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Opening is timed too, as the plug-in also starts from a path in each iteration.
        std::optional<pf::File> file = pf::File::openRead(f.path.c_str());
        std::uint64_t left = f.directoryBytes;
        while (file && left > 0) {
            // The last request is cut to what remains, so reading stops at the end of the
            // directory and does not run into the members' data.
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            std::optional<std::size_t> got = file->read(std::span<std::uint8_t>(block.data(), want));
            // A failed read or an early end of file has to leave the loop, as left would no longer
            // shrink.
            if (!got || *got == 0)
                break;
            left -= *got;
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.directoryBytes));
}
BENCHMARK(BM_SequentialDirectoryRead)->Arg(256 * 1024)->Unit(benchmark::kMillisecond);

// The floor under any listing: obtaining the zero-filled list block of 3 x 65,535 + 1 entries,
// touching each entry once, and freeing it, with no file read at all.
void BM_ListBlockOnly(benchmark::State& state) {
    // 196,606 entries. The loop below stops one short, so the last entry stays zero.
    std::size_t entries = 3 * kMembers + 1;
    for (auto _ : state) {
        void* h = pf::localAlloc(pf::kLocalFixed | pf::kLocalZeroInit, entries * sizeof(spi::fileInfo));
        auto* list = static_cast<spi::fileInfo*>(h);
        for (std::size_t i = 0; i + 1 < entries; ++i)
            list[i].method[0] = 's';
        benchmark::DoNotOptimize(h);
        pf::localFree(h);
    }
}
BENCHMARK(BM_ListBlockOnly)->Unit(benchmark::kMillisecond);

void BM_OneReadPerRecord(benchmark::State& state) {
    Fixture& f = fixture();
    std::uint8_t record[209];
    for (auto _ : state) {
        std::optional<pf::File> file = pf::File::openRead(f.path.c_str());
        // The first record follows six bytes, the last four of which are the size read in the
        // fixture.
        std::uint64_t position = 6;
        for (std::size_t i = 0; file && i < kMembers; ++i) {
            if (!file->seek(position))
                break;
            std::optional<std::size_t> got = file->read(record);
            if (!got || *got < 10)
                break;
            // The name, its terminating zero and eight more bytes. With the fixture's 19-character
            // names a step is 28 bytes, so the second record starts at 34.
            position += std::strlen(reinterpret_cast<const char*>(record)) + 9;
        }
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_OneReadPerRecord)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    const int status = benchsupport::runWithDefaults(argc, argv, reporter);
    // A failed run has no medians worth printing, so its status is passed on.
    if (status != 0)
        return status;
    const double listing = reporter.microseconds("BM_GetArchiveInfo") / 1000;
    const double read = reporter.microseconds("BM_SequentialDirectoryRead") / 1000;
    const double block = reporter.microseconds("BM_ListBlockOnly") / 1000;
    const double perRecord = reporter.microseconds("BM_OneReadPerRecord") / 1000;
    std::printf("\nMedian times for a 65,535-member archive\n");
    std::printf("GetArchiveInfo            %9.3f ms\n", listing);
    std::printf("sequential directory read %9.3f ms\n", read);
    std::printf("list block alone          %9.3f ms (allocating and filling the records handed over)\n", block);
    std::printf("one read per record       %9.3f ms\n", perRecord);
    // Both times must be positive, which also keeps the division from a zero divisor. A missed
    // goal is only printed; the exit status stays 0.
    if (listing > 0 && read > 0)
        std::printf("GetArchiveInfo / directory read = %.1f  goal <= 3: %s\n", listing / read,
                    listing / read <= 3 ? "met" : "NOT MET");
    return 0;
}
