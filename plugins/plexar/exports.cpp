// Plexar's five exports: argument checks, file or memory input, and the hand-over of local
// memory to the host. The work itself is in plexar.cpp.
//
// Input: with `flag` bits 0-2 zero, `buf` names the file; GetArchiveInfo and GetFileInfo take
// `len` as the offset of the PDT10 data in it, GetFile takes `len` as the member index and
// always reads from the start of the file. Otherwise `buf` points at the data in memory and
// `len` is the number of bytes there; nothing is read outside those bytes, except that GetFile
// steps back from a pointer into the data by the member index, as the host's pointer promises.
// A null output pointer is treated as output memory that cannot be obtained.
//
// On Windows each export has a wide-character twin (names in UTF-16, fileInfoW records): both
// reach the same body, the twin converting only the names it is given and the records it hands
// out.
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"
#include "plexar.h"

#include <array>
#include <cstring>

namespace {

using namespace spi;
namespace pf = spi::platform;
using plexar::Member;

// The library's identification text: kept in its read-only data for whoever inspects the file;
// no export returns it.
[[gnu::used]] constexpr char kIdentification[] = "Plexar : VisualArts PDT10 Archiver plugin for Susie32";

std::span<const std::uint8_t> memoryInput(BufArg buf, Length len) {
    return {buf.bytes(), static_cast<std::size_t>(len)};
}

// The header the list is built from: the file's first 32 bytes from `len` on, or the data in
// memory (which must hold at least the header).
Result listHeader(BufArg buf, Length len, unsigned flag, pdt10::PdtHeader& header) {
    if (buf.isNull() || len < 0)
        return Result::UnknownFormat;
    if (isMemoryInput(flag))
        return plexar::headerFromMemory(memoryInput(buf, len), header);
    std::optional<std::vector<std::uint8_t>> block =
        plexar::ReadPdtFile(buf.path(), plexar::ReadMode::Header, static_cast<std::uint64_t>(len));
    if (!block)
        return Result::UnknownFormat;
    header = *pdt10::readPdtHeader(*block);
    return Result::Success;
}

Result listMembers(BufArg buf, Length len, unsigned flag, std::span<fileInfo, plexar::kListRecords> records) {
    pdt10::PdtHeader header;
    if (const Result r = listHeader(buf, len, flag, header); r != Result::Success)
        return r;
    return plexar::listMembers(header, records);
}

// GetArchiveInfo: the list in a movable local-memory block.
Result archiveInfo(BufArg buf, Length len, unsigned flag, pf::LocalBlock& out) {
    std::array<fileInfo, plexar::kListRecords> records;
    if (const Result r = listMembers(buf, len, flag, records); r != Result::Success)
        return r;
    pf::LocalBlock list = pf::LocalBlock::allocate(pf::kLocalMoveable | pf::kLocalZeroInit, sizeof records);
    if (!list)
        return Result::MemoryError;
    {
        pf::LocalLockGuard lock(list.get());
        if (!lock)
            return Result::MemoryError;
        std::memcpy(lock.data(), records.data(), sizeof records);
    }
    out = std::move(list);
    return Result::Success;
}

// GetFileInfo: the record of the member called `filename` (nothing: no name matches).
Result fileInfoOf(BufArg buf, Length len, const char* filename, unsigned flag, fileInfo& out) {
    std::array<fileInfo, plexar::kListRecords> records;
    if (const Result r = listMembers(buf, len, flag & kInputMask, records); r != Result::Success)
        return r;
    const fileInfo* found = filename ? plexar::findMember(records, filename, (flag & kIgnoreCase) != 0) : nullptr;
    if (!found)
        return Result::InternalError; // no member of that name
    std::memcpy(&out, found, sizeof *found);
    return Result::Success;
}

// GetFile: the member's bitmap file, handed out through `dest` (the caller's handle variable).
Result fileBody(BufArg src, Length len, void* dest, unsigned flag) {
    // Members exist only as bitmaps made on demand: there is no output to a folder.
    if (!isMemoryOutput(flag))
        return Result::NotImplemented;
    if (!dest)
        return Result::NoMemory;
    if (src.isNull() || len < 0)
        return Result::UnknownFormat;

    std::optional<std::vector<std::uint8_t>> block; // file input: a private working copy
    std::span<const std::uint8_t> data;
    Member member;
    if (isMemoryInput(flag)) {
        const std::optional<Member> m = plexar::recogniseMemoryMember(memoryInput(src, len));
        if (!m)
            return Result::UnknownFormat;
        member = *m;
        // The pointer lies `position` bytes into the data: step back to its start.
        const auto back = static_cast<std::size_t>(member);
        data = {src.bytes() - back, static_cast<std::size_t>(len) + back};
    } else {
        if (len >= static_cast<Length>(plexar::kMemberCount))
            return Result::UnknownFormat;
        member = static_cast<Member>(len);
        if (member != Member::Mask) {
            // Decoded straight from the file: no copy of it is made.
            Handle handle = nullptr;
            if (const Result r = plexar::extractMemberFromFile(member, src.path(), &handle); r != Result::Success)
                return r;
            std::memcpy(dest, &handle, sizeof handle);
            return Result::Success;
        }
        block = plexar::ReadPdtFile(src.path(), plexar::ReadMode::Mask, 0);
        if (!block)
            return Result::NoMemory;
        data = *block;
    }

    Handle handle = nullptr;
    if (const Result r = plexar::extractMember(member, data, &handle); r != Result::Success)
        return r;
    std::memcpy(dest, &handle, sizeof handle);
    return Result::Success;
}

} // namespace

SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoExact(plexar::kPluginInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupported(const char*, std::uintptr_t dw) {
    return guardCount([&] { return plexar::isSupportedHead(readSupportHead(dw)) ? 1 : 0; });
}

SPI_EXPORT int SPI_CALL GetArchiveInfo(const char* buf, Length len, unsigned flag, Handle* lphInf) {
    return guardExport(
        [&] {
            if (!lphInf)
                return Result::MemoryError;
            pf::LocalBlock list;
            if (const Result r = archiveInfo(buf, len, flag, list); r != Result::Success)
                return r;
            *lphInf = list.release();
            return Result::Success;
        },
        Result::MemoryError);
}

SPI_EXPORT int SPI_CALL GetFileInfo(const char* buf, Length len, const char* filename, unsigned flag,
                                    fileInfo* lpInfo) {
    return guardExport(
        [&] {
            if (!lpInfo)
                return Result::MemoryError;
            return fileInfoOf(buf, len, filename, flag, *lpInfo);
        },
        Result::MemoryError);
}

SPI_EXPORT int SPI_CALL GetFile(const char* src, Length len, char* dest, unsigned flag, ProgressCallback, UserData) {
    return guardExport([&] { return fileBody(src, len, dest, flag); });
}

#if defined(_WIN32)
SPI_EXPORT int SPI_CALL GetPluginInfoW(int infono, char16_t* buf, int buflen) {
    return guardCount([&] { return copyInfoExactW(plexar::kPluginInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupportedW(const char16_t*, std::uintptr_t dw) {
    return guardCount([&] { return plexar::isSupportedHead(readSupportHead(dw)) ? 1 : 0; });
}

SPI_EXPORT int SPI_CALL GetArchiveInfoW(const char16_t* buf, Length len, unsigned flag, Handle* lphInf) {
    return guardExport(
        [&] {
            if (!lphInf)
                return Result::MemoryError;
            pf::LocalBlock list, wide;
            if (const Result r = archiveInfo(buf, len, flag, list); r != Result::Success)
                return r;
            if (const Result r = wideList(std::move(list), pf::kLocalMoveable, wide, Result::MemoryError);
                r != Result::Success)
                return r;
            *lphInf = wide.release();
            return Result::Success;
        },
        Result::MemoryError);
}

SPI_EXPORT int SPI_CALL GetFileInfoW(const char16_t* buf, Length len, const char16_t* filename, unsigned flag,
                                     fileInfoW* lpInfo) {
    return guardExport(
        [&] {
            if (!lpInfo)
                return Result::MemoryError;
            // A name with a character code page 932 lacks equals none of the members' names; the
            // list is still built first, so a broken file gives the same code as through the
            // ANSI export.
            std::optional<std::string> name = memberNameFromWide(filename);
            fileInfo found;
            if (const Result r = fileInfoOf(buf, len, name ? name->c_str() : nullptr, flag, found);
                r != Result::Success)
                return r;
            toWideRecord(found, *lpInfo);
            return Result::Success;
        },
        Result::MemoryError);
}

SPI_EXPORT int SPI_CALL GetFileW(const char16_t* src, Length len, char16_t* dest, unsigned flag, ProgressCallback,
                                 UserData) {
    return guardExport([&] { return fileBody(src, len, dest, flag); });
}
#endif
