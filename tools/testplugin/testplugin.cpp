// A minimal plug-in that proves the host path on every flavour (export table, loading, one call of
// each kind, freeing what it handed over). Its "format" is a tiny picture file:
//
//   offset 0  "TPIC"
//          4  width  (1 byte, 1..255)
//          5  height (1 byte, 1..255)
//          6  width x height pixels, 3 bytes each (blue, green, red), top row first
//
// As an archive the same file holds one member, "pixels.bin", the pixel bytes.
#include "host/input_source.h"
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"

#include <cstring>

namespace {

using namespace spi;
namespace pf = spi::platform;

constexpr std::string_view kInfo[] = {"00IN", "Toolkit test plug-in", "*.tpic", "Test picture"};
constexpr std::size_t kHeader = 6;

// The span doesn't own its bytes. It points into the buffer given to parse(), so that buffer must
// stay alive and unchanged for as long as the pixels are used.
struct Picture {
    int width = 0, height = 0;
    std::span<const std::uint8_t> pixels;
};

// Fills `p` from a whole file image. Width and height are written before the last checks, so after
// a false return `p` may be half filled and must not be used. Bytes after the last pixel are
// tolerated and left out of the span: a 2 x 2 picture needs 6 + 12 = 18 bytes, and a 20-byte input
// gives the same 12 pixel bytes.
bool parse(std::span<const std::uint8_t> data, Picture& p) {
    if (data.size() < kHeader || std::memcmp(data.data(), "TPIC", 4) != 0)
        return false;
    p.width = data[4];
    p.height = data[5];
    std::size_t need = std::size_t(p.width) * p.height * 3;
    // The subtraction can't wrap, because the first check has already ensured at least kHeader
    // bytes.
    if (p.width == 0 || p.height == 0 || data.size() - kHeader < need)
        return false;
    p.pixels = data.subspan(kHeader, need);
    return true;
}

constexpr InputCodes kInputCodes{Result::FileReadError, Result::FileReadError, Result::NoMemory};

// The input bytes: the file from `len` on (a negative `len` is an offset past any end), or `len`
// bytes at `buf`.
Result input(const char* buf, Length len, unsigned flag, std::vector<std::uint8_t>& bytes) {
    InputSource source(kInputCodes);
    if (isMemoryInput(flag))
        source.openMemory({reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(len)});
    else if (Result r = source.openFile(buf, static_cast<std::uint64_t>(len)); r != Result::Success)
        return r;
    return source.readAll(bytes);
}

// The test picture at the input, its pixels pointing into `bytes`.
struct Loaded {
    // Must outlive every use of `picture`. A copy of this struct would have its own bytes, but its
    // span would still point into the source's vector.
    std::vector<std::uint8_t> bytes;
    Picture picture;
};

Result load(const char* buf, Length len, unsigned flag, Loaded& out) {
    if (Result r = input(buf, len, flag, out.bytes); r != Result::Success)
        return r;
    // Read errors keep their own code from input(); UnknownFormat means the bytes were read but
    // are no complete picture.
    return parse(out.bytes, out.picture) ? Result::Success : Result::UnknownFormat;
}

} // namespace

SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoExact(kInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupported(const char*, std::uintptr_t dw) {
    return guardCount([&] {
        std::vector<std::uint8_t> head = readSupportHead(dw);
        // The size test comes first so that memcmp never reads past a short head. Only the
        // signature is compared, so a truncated or zero-sized picture passes here and is refused
        // later by load().
        return head.size() >= 4 && std::memcmp(head.data(), "TPIC", 4) == 0 ? 1 : 0;
    });
}

SPI_EXPORT int SPI_CALL GetPictureInfo(const char* buf, Length len, unsigned flag, PictureInfo* info) {
    return guardExport([&] {
        Loaded in;
        if (Result r = load(buf, len, flag, in); r != Result::Success)
            return r;
        const Picture& p = in.picture;
        *info = PictureInfo{0, 0, p.width, p.height, 0, 0, 24, nullptr};
        return Result::Success;
    });
}

SPI_EXPORT int SPI_CALL GetPicture(const char* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                   ProgressCallback progress, UserData lData) {
    return guardExport([&] {
        Loaded in;
        if (Result r = load(buf, len, flag, in); r != Result::Success)
            return r;
        const Picture& p = in.picture;
        // Progress is reported as 0 of 1 before any block is allocated and as 1 of 1 after the
        // rows are copied; the caller can abort at either point.
        if (progressStops(progress, 0, 1, lData))
            return Result::Aborted;
        // Bitmap rows are padded to a multiple of 4 bytes. Width 3 gives 9 bytes, rounded up to
        // 12; width 4 gives 12 and stays 12.
        std::size_t stride = (std::size_t(p.width) * 3 + 3) / 4 * 4;
        // 40 bytes hold the bitmap header alone, since 24-bit pixels need no colour table. Zero
        // filling the pixel block below also leaves the row padding zero.
        pf::LocalBlock info = pf::LocalBlock::allocate(pf::kLocalMoveable | pf::kLocalZeroInit, 40);
        pf::LocalBlock bits = pf::LocalBlock::allocate(pf::kLocalMoveable | pf::kLocalZeroInit, stride * p.height);
        if (!info || !bits)
            return Result::MemoryError;
        {
            // The inner scope ends both locks before the handles are released to the caller.
            pf::LocalLockGuard header(info.get()), rows(bits.get());
            spi::BitmapInfoHeader bih;
            bih.width = p.width;
            bih.height = p.height;
            spi::writeBitmapInfoHeader(header.as<std::uint8_t>(), bih);
            auto* out = rows.as<std::uint8_t>();
            // With height 3, source row 0 lands at 2 x stride and source row 2 at offset 0. Only
            // width x 3 bytes are copied per row, as the source has no padding.
            for (int y = 0; y < p.height; ++y) // bottom-up
                std::memcpy(out + std::size_t(p.height - 1 - y) * stride,
                            p.pixels.data() + std::size_t(y) * p.width * 3, std::size_t(p.width) * 3);
        }
        // Both output handles are still unwritten here, so an aborted call hands nothing over.
        if (progressStops(progress, 1, 1, lData))
            return Result::Aborted;
        *pHBInfo = info.release();
        *pHBm = bits.release();
        return Result::Success;
    });
}

SPI_EXPORT int SPI_CALL GetPreview(const char*, Length, unsigned, Handle*, Handle*, ProgressCallback, UserData) {
    return toInt(Result::NotImplemented);
}

SPI_EXPORT int SPI_CALL ConfigurationDlg(void*, int) {
    return toInt(Result::NotImplemented);
}

namespace {
// Describes the single member for both GetArchiveInfo and GetFileInfo. The position stored here is
// what GetFile expects back as `len` for file input, so the two must change together.
void fillRecord(fileInfo& r, const Picture& p) {
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.method, "stored", 6);
    r.position = kHeader;
    // The member is stored uncompressed, hence the equal sizes.
    r.compsize = p.pixels.size();
    r.filesize = p.pixels.size();
    std::strcpy(r.filename, "pixels.bin");
}
} // namespace

SPI_EXPORT int SPI_CALL GetArchiveInfo(const char* buf, Length len, unsigned flag, Handle* lphInf) {
    return guardExport([&] {
        Loaded in;
        if (Result r = load(buf, len, flag, in); r != Result::Success)
            return r;
        const Picture& p = in.picture;
        // Room for two records: the first is filled in below, the second stays all zero and marks
        // the end of the list.
        pf::LocalBlock list = pf::LocalBlock::allocate(pf::kLocalMoveable | pf::kLocalZeroInit, 2 * sizeof(fileInfo));
        if (!list)
            return Result::NoMemory;
        {
            pf::LocalLockGuard lock(list.get());
            fillRecord(*lock.as<fileInfo>(), p);
        }
        *lphInf = list.release();
        return Result::Success;
    });
}

SPI_EXPORT int SPI_CALL GetFileInfo(const char* buf, Length len, const char* filename, unsigned flag,
                                    fileInfo* lpInfo) {
    return guardExport([&] {
        Loaded in;
        if (Result r = load(buf, len, flag, in); r != Result::Success)
            return r;
        const Picture& p = in.picture;
        // The name must match exactly, including case. The archive is loaded first, so a bad
        // archive is reported before an unknown name.
        if (std::strcmp(filename, "pixels.bin") != 0)
            return Result::EndOfFile;
        fillRecord(*lpInfo, p);
        return Result::Success;
    });
}

// `len` depends on the input kind: for memory it is the number of bytes at `src`, for a file it is
// the member's position from its record. `dest` likewise is either the address of a Handle or a
// directory path, depending on the output flag.
SPI_EXPORT int SPI_CALL GetFile(const char* src, Length len, char* dest, unsigned flag, ProgressCallback, UserData) {
    return guardExport([&] {
        std::vector<std::uint8_t> member;
        if (isMemoryInput(flag)) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(src);
            // Memory input is taken as the member's own bytes, with no header to parse.
            member.assign(p, p + len);
        } else {
            std::vector<std::uint8_t> bytes;
            // Reads from offset 0 rather than from `len`, because parse() needs the header to find
            // the pixels.
            if (Result r = input(src, 0, flag, bytes); r != Result::Success)
                return r;
            Picture p;
            if (!parse(bytes, p) || len != static_cast<Length>(kHeader))
                return Result::UnknownFormat;
            member.assign(p.pixels.begin(), p.pixels.end());
        }
        if (isMemoryOutput(flag)) {
            // No zero fill is needed, as the copy below overwrites all the bytes asked for.
            pf::LocalBlock block = pf::LocalBlock::allocate(pf::kLocalMoveable, member.size());
            if (!block)
                return Result::MemoryError;
            {
                pf::LocalLockGuard lock(block.get());
                std::memcpy(lock.data(), member.data(), member.size());
            }
            *reinterpret_cast<Handle*>(dest) = block.release();
            return Result::Success;
        }
        std::string path = std::string(dest) + pf::pathSeparator() + "pixels.bin";
        std::optional<pf::File> file = pf::File::createNew(path.c_str());
        // Failure to create the file and failure to write it give the caller the same code.
        if (!file || !file->write(member))
            return Result::FileWriteError;
        return Result::Success;
    });
}
