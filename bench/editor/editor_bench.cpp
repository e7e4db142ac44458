// Open and Save of a 10 MB script through the core (loadScript, saveScript: the file read or the
// atomic replace, the strict conversion and the line rules) against the bare code page 932
// conversion of the same bytes, one iconv call each way with nothing around it. The script is
// what an author writes: the opening block, then dialogue lines, tags and label comments, mostly
// Japanese, CR LF line ends with a few lone CRs and LFs. The file lives in the temporary folder,
// so Open reads from the page cache; Save writes, flushes to the disk and renames, as it must.
#include "core/cp932.h"
#include "core/fragments.h"
#include "core/script_file.h"
#include "core/script_io.h"

#include "bench_support.h"
#include "sample_script.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iconv.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace quillet;

struct Fixture {
    std::u16string text; // the document as Save gets it
    std::string bytes;   // the file as Save writes it
    fs::path openPath, savePath;

    Fixture() {
        text = makeScript();
        // The document holds what Open gives: the same text without the file's last line end.
        const ScriptEncode encoded = scriptBytesFromText(text);
        bytes = encoded.bytes;
        const fs::path dir = fs::temp_directory_path();
        openPath = dir / ("editor-bench-open-" + std::to_string(::getpid()) + ".zeko");
        savePath = dir / ("editor-bench-save-" + std::to_string(::getpid()) + ".zeko");
        std::ofstream(openPath, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        text = scriptTextFromBytes(bytes).text;
    }
    ~Fixture() {
        std::error_code ec;
        fs::remove(openPath, ec);
        fs::remove(savePath, ec);
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

void BM_BareDecode(benchmark::State& state) {
    Fixture& f = fixture();
    std::u16string out;
    for (auto _ : state) {
        iconv_t cd = iconv_open(kUtf16, "CP932");
        out.resize(f.bytes.size());
        char* in = f.bytes.data();
        std::size_t inLeft = f.bytes.size();
        char* to = reinterpret_cast<char*>(out.data());
        std::size_t toLeft = out.size() * 2;
        if (iconv(cd, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv failed");
        iconv_close(cd);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
    Fixture& f = fixture();
    if (loadScript(f.openPath).text != f.text) {
        state.SkipWithError("Open gives another text");
        return;
    }
    for (auto _ : state) {
        LoadResult r = loadScript(f.openPath);
        if (r.status != LoadResult::Status::Ok)
            state.SkipWithError("Open failed");
        benchmark::DoNotOptimize(r.text.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);

void BM_BareEncode(benchmark::State& state) {
    Fixture& f = fixture();
    std::string out;
    for (auto _ : state) {
        iconv_t cd = iconv_open("CP932", kUtf16);
        out.resize(f.text.size() * 2);
        char* in = reinterpret_cast<char*>(f.text.data());
        std::size_t inLeft = f.text.size() * 2;
        char* to = out.data();
        std::size_t toLeft = out.size();
        if (iconv(cd, &in, &inLeft, &to, &toLeft) == static_cast<std::size_t>(-1))
            state.SkipWithError("iconv failed");
        iconv_close(cd);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_BareEncode)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        if (!saveScript(f.savePath, f.text).ok())
            state.SkipWithError("Save failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond);

// Save without the disk: the conversion and the line end alone, to tell the two costs apart.
void BM_SaveBytesOnly(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        ScriptEncode e = scriptBytesFromText(f.text);
        benchmark::DoNotOptimize(e.bytes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * f.bytes.size()));
}
BENCHMARK(BM_SaveBytesOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchsupport::MedianReporter reporter;
    const int status = benchsupport::runWithDefaults(argc, argv, reporter);
    if (status != 0)
        return status;
    const double decode = reporter.microseconds("BM_BareDecode") / 1000;
    const double open = reporter.microseconds("BM_Open") / 1000;
    const double encode = reporter.microseconds("BM_BareEncode") / 1000;
    const double save = reporter.microseconds("BM_Save") / 1000;
    const double bytesOnly = reporter.microseconds("BM_SaveBytesOnly") / 1000;
    std::printf("\nMedian times for a %.1f MB script\n", double(fixture().bytes.size()) / (1 << 20));
    std::printf("bare code page 932 -> UTF-16   %8.2f ms\n", decode);
    std::printf("Open (read, convert, lines)    %8.2f ms\n", open);
    std::printf("bare UTF-16 -> code page 932   %8.2f ms\n", encode);
    std::printf("Save (convert, write, flush)   %8.2f ms\n", save);
    std::printf("Save's conversion alone        %8.2f ms\n", bytesOnly);
    if (decode > 0 && open > 0)
        std::printf("Open / bare conversion = %.2f  goal <= 2: %s\n", open / decode,
                    open / decode <= 2 ? "met" : "NOT MET");
    if (encode > 0 && save > 0)
        std::printf("Save / bare conversion = %.2f  goal <= 1.5: %s\n", save / encode,
                    save / encode <= 1.5 ? "met" : "NOT MET");
    return 0;
}
