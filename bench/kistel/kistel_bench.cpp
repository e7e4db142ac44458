// GetArchiveInfo of an archive with the most members a SAR directory can hold (65,535), through
// the built plug-in as a host calls it, against reading the same directory bytes from the same
// file sequentially in large blocks. A third case reads one record per seek, the way a listing
// must not work, to show what the block reads save. Last, GetFile of every member (to memory, as
// an extract-all does) of archives of 100, 10,000 and 65,535 members: the cost per member should
// not grow with the archive. Each archive is written once to the temporary folder, so every case
// reads from the page cache.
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

constexpr std::size_t kMembers = 65535;

// Owns one archive on disk together with the loaded plug-in, so that several cases can share them.
// If the plug-in does not load, both function pointers stay null, which the cases that call them
// test before their timed loops.
struct Fixture {
    std::string path;
    std::uint64_t directoryBytes = 0;
    std::optional<spi::LoadedPlugin> plugin;
    spi::GetArchiveInfoFn getArchiveInfo = nullptr;
    spi::GetFileFn getFile = nullptr;

    explicit Fixture(std::size_t count = kMembers) {
        std::vector<sarpack::Member> members;
        members.reserve(count);
        char name[64];
        for (std::size_t i = 0; i < count; ++i) {
            // The running index keeps the names distinct, since i % 40 alone repeats. Member 41
            // becomes CG01\EV_00041_A.PNG, 19 characters, and the fixed length makes the directory
            // grow in step with the count.
            std::snprintf(name, sizeof name, "CG%02zu\\EV_%05zu_A.PNG", i % 40, i);
            members.push_back(sarpack::memoryMember(name, "0123456789abcdef"));
        }
        std::vector<std::uint8_t> bytes = sarpack::buildArchive(members);
        // The size is a four-byte field at offset 2, most significant byte first: 00 01 00 10
        // gives 65,536 + 16 = 65,552. The two high bytes are widened before the shift, because
        // shifting an int by 24 could reach its sign bit.
        directoryBytes = std::uint64_t(bytes[2]) << 24 | std::uint64_t(bytes[3]) << 16 | bytes[4] << 8 | bytes[5];
        // The process id keeps concurrent runs apart, and the count keeps the three archives of
        // one run apart.
        path = (fs::temp_directory_path() /
                ("kistel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(count) + ".sar"))
                   .string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the plug-in opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (auto loaded = spi::LoadedPlugin::load(KISTEL_PLUGIN))
            plugin.emplace(std::move(*loaded));
        if (plugin) {
            getArchiveInfo = (*plugin)->GetArchiveInfo;
            getFile = (*plugin)->GetFile;
        }
    }
    // The shared fixtures are function statics, so their archives stay on disk until the process
    // exits normally.
    ~Fixture() { std::remove(path.c_str()); }
};

// Built on the first call and then shared by the cases on the largest archive. The cases call it
// ahead of their loops, so building and loading are not timed.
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
        if (f.getArchiveInfo(f.path.c_str(), 0, 0, &h) != 0) {
            state.SkipWithError("GetArchiveInfo failed");
            return;
        }
        // The list is freed within the timed loop, so the figure covers allocation and release, as
        // BM_ListBlockOnly's does.
        benchmark::DoNotOptimize(h);
        pf::localFree(h);
    }
    // Counts directory bytes, not the size of the returned list, so that the rate compares
    // directly with BM_SequentialDirectoryRead.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.directoryBytes));
    state.counters["members"] = kMembers;
}
BENCHMARK(BM_GetArchiveInfo)->Unit(benchmark::kMillisecond);

void BM_SequentialDirectoryRead(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::uint8_t> block(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::optional<pf::File> file = pf::File::openRead(f.path.c_str());
        std::uint64_t left = f.directoryBytes;
        while (file && left > 0) {
            // The last read is cut to what is left, so member data after the directory is not
            // read. With 256 KB blocks a directory of about 1.83 MB takes seven reads.
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            std::optional<std::size_t> got = file->read(std::span<std::uint8_t>(block.data(), want));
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
    // 3 x 65,535 + 1 = 196,606 entries: three per member, the step BM_GetFileEveryMember walks by,
    // and one terminator.
    std::size_t entries = 3 * kMembers + 1;
    for (auto _ : state) {
        void* h = pf::localAlloc(pf::kLocalFixed | pf::kLocalZeroInit, entries * sizeof(spi::fileInfo));
        auto* list = static_cast<spi::fileInfo*>(h);
        // Stops one short of the end, so the last entry keeps its zero method and still terminates
        // the list.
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
        // The first record follows the six header bytes, whose last four hold the directory size.
        std::uint64_t position = 6;
        for (std::size_t i = 0; file && i < kMembers; ++i) {
            if (!file->seek(position))
                break;
            std::optional<std::size_t> got = file->read(record);
            if (!got || *got < 10)
                break;
            // A record is the name, its terminator and eight more bytes, so a 19-character name
            // moves the position on by 28. The read usually runs past the record, hence the seek
            // back to the next one.
            position += std::strlen(reinterpret_cast<const char*>(record)) + 9;
        }
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_OneReadPerRecord)->Unit(benchmark::kMillisecond);

Fixture& fixtureOf(std::size_t count) {
    // Both smaller archives are built on the first call, whichever count is asked for. Counts
    // other than 100 and 10,000 get the largest one.
    static Fixture small(100), middle(10000);
    return count == 100 ? small : count == 10000 ? middle : fixture();
}

// Every member to memory, one GetFile per member at the positions the listing gave, as an
// extract-all does; the time reported is per member.
void BM_GetFileEveryMember(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Fixture& f = fixtureOf(count);
    spi::Handle listHandle = nullptr;
    if (!f.getArchiveInfo || !f.getFile || f.getArchiveInfo(f.path.c_str(), 0, 0, &listHandle) != 0) {
        state.SkipWithError("Kistel.so not built or the archive not listed");
        return;
    }
    std::vector<spi::Length> positions;
    // An empty method marks the end of the list. Stepping by three takes one position per member.
    for (const auto* e = static_cast<const spi::fileInfo*>(listHandle); e->method[0] != 0; e += 3)
        positions.push_back(static_cast<spi::Length>(e->position));
    // The positions have been copied out, so the list can go before the timing starts.
    pf::localFree(listHandle);
    for (auto _ : state) {
        for (spi::Length position : positions) {
            spi::Handle member = nullptr;
            // The 0x100 flag asks for output to memory, so the destination argument carries the
            // address of a handle instead of a path. The caller frees that handle.
            if (f.getFile(f.path.c_str(), position, reinterpret_cast<char*>(&member), 0x100, nullptr, 0) != 0) {
                state.SkipWithError("GetFile failed");
                return;
            }
            benchmark::DoNotOptimize(member);
            pf::localFree(member);
        }
    }
    // One iteration is a pass over the whole archive, so main divides the median by the member
    // count to get the cost of one.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * positions.size()));
    state.counters["members"] = static_cast<double>(positions.size());
}
BENCHMARK(BM_GetFileEveryMember)->Arg(100)->Arg(10000)->Arg(65535)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    const int status = benchsupport::runWithDefaults(argc, argv, reporter);
    if (status != 0)
        return status;
    // The reporter's medians are in microseconds; dividing by 1000 gives the milliseconds printed
    // below.
    const double listing = reporter.microseconds("BM_GetArchiveInfo") / 1000;
    const double read = reporter.microseconds("BM_SequentialDirectoryRead") / 1000;
    const double block = reporter.microseconds("BM_ListBlockOnly") / 1000;
    const double perRecord = reporter.microseconds("BM_OneReadPerRecord") / 1000;
    std::printf("\nMedian times for a 65,535-member archive\n");
    std::printf("GetArchiveInfo            %9.3f ms\n", listing);
    std::printf("sequential directory read %9.3f ms\n", read);
    std::printf("list block alone          %9.3f ms (allocating and filling the records handed over)\n", block);
    std::printf("one read per record       %9.3f ms\n", perRecord);
    if (listing > 0 && read > 0)
        std::printf("GetArchiveInfo / directory read = %.1f  goal <= 3: %s\n", listing / read,
                    listing / read <= 3 ? "met" : "NOT MET");
    // A median pass of 500 us over 100 members comes to 5 us a member.
    const double perMember100 = reporter.microseconds("BM_GetFileEveryMember/100") / 100;
    const double perMember10k = reporter.microseconds("BM_GetFileEveryMember/10000") / 10000;
    const double perMember64k = reporter.microseconds("BM_GetFileEveryMember/65535") / 65535;
    std::printf("GetFile of every member   %9.2f us a member at 100 members, %.2f at 10,000, %.2f at 65,535\n",
                perMember100, perMember10k, perMember64k);
    if (perMember100 > 0 && perMember64k > 0)
        std::printf("GetFile per member, 65,535 / 100 members = %.2f  goal <= 1.2: %s\n", perMember64k / perMember100,
                    perMember64k / perMember100 <= 1.2 ? "met" : "NOT MET");
    // A missed goal is printed but does not change the exit status.
    return 0;
}
