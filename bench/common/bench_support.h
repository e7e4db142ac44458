#pragma once
// Shared by the benchmark programs: the medians of a run, collected while the console report is
// printed, and the defaults every run starts from (10 randomly interleaved repetitions, only the
// aggregates reported); flags given on the command line replace the matching default. And the
// least a decode from a file reads, for the bare work of file input.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchsupport {

// The file at `path` opened, `header` bytes at its start read into `head`, then `bytes` bytes at
// `offset` into `rest` (one read each), and closed: what a decode from a file must read at the
// least. False when any of it fails.
inline bool readFileParts(const std::string& path, std::uint8_t* head, std::size_t header, std::uint8_t* rest,
                          std::size_t offset, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::pread(fd, head, header, 0) == ssize_t(header) &&
                    (bytes == 0 || ::pread(fd, rest, bytes, off_t(offset)) == ssize_t(bytes));
    if (fd >= 0)
        ::close(fd);
    return ok;
}

class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!(median || single) || r.error_occurred)
                continue;
            Median m;
            m.microseconds = r.GetAdjustedRealTime() * 1e6 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end())
                m.megabytesPerSecond = it->second.value / 1e6;
            // Found by its function's name, and with its arguments ("BM_Name/100") where it has any.
            m_medians[r.run_name.function_name] = m;
            if (!r.run_name.args.empty())
                m_medians[r.run_name.function_name + "/" + r.run_name.args] = m;
        }
    }

    // Median real time of one iteration; 0 when the benchmark did not run or failed.
    double microseconds(const std::string& name) const { return find(name).microseconds; }
    // Median of the bytes_per_second counter in MB/s; 0 when there is none.
    double megabytesPerSecond(const std::string& name) const { return find(name).megabytesPerSecond; }

private:
    struct Median {
        double microseconds = 0;
        double megabytesPerSecond = 0;
    };
    Median find(const std::string& name) const {
        auto it = m_medians.find(name);
        return it == m_medians.end() ? Median{} : it->second;
    }
    std::map<std::string, Median> m_medians;
};

// Runs every registered benchmark through the reporter, the defaults first so that the command
// line overrides them. Returns the program's exit status (2 for an unknown flag).
inline int runWithDefaults(int argc, char** argv, MedianReporter& reporter) {
    static char reps[] = "--benchmark_repetitions=10";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.1";
    std::vector<char*> args{argv[0], reps, interleave, aggregates, minTime};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 2;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace benchsupport
