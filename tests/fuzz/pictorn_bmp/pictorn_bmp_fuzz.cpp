// Fuzz target for Pictorn's background reader: any bytes as a background file, through the
// byte-level BMP checks and conversion (checkBmpHeader, checkBmpExtent, convertBmpRows) and the
// file-level entry points (CheckBmpFile, LoadBmpBackground, loadBackground, which also takes a
// PDT10 background).
//
// The file-level calls read the input from one in-memory file (memfd) made once per process and
// rewritten for each input, named by its /proc/self/fd path. Whatever the bytes: every call gives
// a clean code, nothing is read outside the file (the byte-level calls work on a heap copy of
// exactly its size), the file-level results agree with the byte-level ones, a refused file
// leaves no handle behind and the number of live local-memory blocks comes back to where it was.
#include "bmp_background.h"
#include "pdt10.h"
#include "pictorn.h"

#include "fuzz_check.h"
#include "host/platform/posix/local_memory.h"
#include "live_blocks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace pf = spi::platform;
using spi::Result;

// A PDT10 background's bits are allocated from its header before the stream is decoded; the
// harness skips larger pictures so that a run stays fast.
constexpr std::size_t kMaxPdtBackgroundBytes = 16u << 20;

// The in-memory file the file-level calls read.
const std::string& inputFile(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("pictorn-bmp-fuzz", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    FUZZ_REQUIRE(fd >= 0);
    FUZZ_REQUIRE(ftruncate(fd, 0) == 0);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        FUZZ_REQUIRE(n > 0);
        done += static_cast<std::size_t>(n);
    }
    return path;
}

std::vector<std::uint8_t> localBytes(void* h) {
    pf::LocalLockGuard lock(h);
    FUZZ_REQUIRE(static_cast<bool>(lock));
    const auto* p = lock.as<const std::uint8_t>();
    return std::vector<std::uint8_t>(p, p + pf::localSize(h));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> file(data, data + size);
    const testsupport::LiveBlocks live;

    // The byte-level steps, as LoadBmpBackground takes them.
    pictorn::BmpLayout layout;
    const std::span<const std::uint8_t> head(file.data(), std::min(file.size(), pictorn::kBmpHeaderBytes));
    const Result header = pictorn::checkBmpHeader(head, file.size(), layout);
    FUZZ_REQUIRE(header == Result::Success || header == Result::UnknownFormat || header == Result::BrokenData);
    Result load = header;
    std::vector<std::uint8_t> rows;
    if (header == Result::Success) {
        FUZZ_REQUIRE(layout.width >= 0 && layout.height >= 0 &&
                     (layout.bitsPerPixel == 8 || layout.bitsPerPixel == 24));
        load = pictorn::checkBmpExtent(layout, file.size());
        FUZZ_REQUIRE(load == Result::Success || load == Result::BrokenData);
        if (load == Result::Success) {
            const std::optional<std::size_t> bytes = pdt10::pictureBytes(layout.width, layout.height);
            FUZZ_REQUIRE(bytes.has_value());
            // Zero filler, as the plug-in's output handles have it before the rows are converted.
            rows.assign(*bytes, 0);
            // A target one byte short is refused before anything is written.
            std::vector<std::uint8_t> shorter(*bytes - 1);
            FUZZ_REQUIRE(pictorn::convertBmpRows(file, layout, shorter) == Result::BrokenData);
            load = pictorn::convertBmpRows(file, layout, rows);
            FUZZ_REQUIRE(load == Result::Success || load == Result::BrokenData);
        }
    }

    // The same through the file.
    const std::string& path = inputFile(data, size);
    spi::PictureInfo info{};
    const Result check = pictorn::CheckBmpFile(path.c_str(), info);
    FUZZ_REQUIRE(check == (size == 0 ? Result::FileReadError : header));
    if (check == Result::Success)
        FUZZ_REQUIRE(info.width == layout.width && info.height == layout.height && info.colorDepth == 24);
    {
        pictorn::PictureHandles handles;
        const Result r = pictorn::LoadBmpBackground(path.c_str(), info, handles);
        FUZZ_REQUIRE(r == (size == 0 ? Result::FileReadError : load));
        FUZZ_REQUIRE(static_cast<bool>(handles.info) == (r == Result::Success));
        FUZZ_REQUIRE(static_cast<bool>(handles.bits) == (r == Result::Success));
        if (r == Result::Success)
            FUZZ_REQUIRE(localBytes(handles.bits.get()) == rows && LocalLockCount(handles.bits.get()) == 0);
    }
    FUZZ_REQUIRE(live.unchanged());

    // The background as GetPicture loads it: a PDT10 first, else a BMP.
    const std::optional<pdt10::PdtHeader> pdt = pdt10::readPdtHeader(file);
    const bool isPdt = pdt && pdt10::hasPdtMagic(file);
    const std::optional<std::size_t> pdtBytes = isPdt ? pdt10::pictureBytes(pdt->width, pdt->height) : std::nullopt;
    if (!isPdt || !pdtBytes || *pdtBytes <= kMaxPdtBackgroundBytes) {
        std::optional<pictorn::Background> bg = pictorn::loadBackground(path.c_str());
        if (!isPdt) {
            FUZZ_REQUIRE(bg.has_value() == (load == Result::Success && size != 0));
            if (bg)
                FUZZ_REQUIRE(localBytes(bg->handles.bits.get()) == rows);
        }
        if (bg) {
            FUZZ_REQUIRE(bg->handles.info && bg->handles.bits);
            FUZZ_REQUIRE(pf::localSize(bg->handles.bits.get()) ==
                         pdt10::pictureBytes(bg->info.width, bg->info.height).value_or(0));
        }
    }
    FUZZ_REQUIRE(live.unchanged());
    return 0;
}
