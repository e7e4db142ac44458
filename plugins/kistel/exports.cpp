// Kistel's exports: the archive plug-in interface over SAR archives (sar.h). This file only checks
// arguments, picks the byte source and hands results to the host; every list entry is three per
// member (the stored name, then with "m" and "c" appended) so that hosts choosing import plug-ins
// by extension offer a ".jpg" member also as ".jpgm" and ".jpgc".
//
// Input: a file name (`len` is not used by the listing calls, and is the record's position for
// GetFile), or for GetArchiveInfo and GetFileInfo the archive's bytes in memory (`len` bytes at
// `buf`). GetFile cannot take memory input: the host then passes a member's bytes, not the
// archive, and the data area's offset lives in the archive's header.
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"
#include "sar.h"

#include <cstdio>
#include <string>

namespace {

using namespace spi;
namespace pf = spi::platform;

// Texts in code page 932: "ZEKO" + "用 - sar展開".
constexpr std::string_view kInfo[] = {"00AM", "ZEKO\x97\x70 - sar\x93\x57\x8a\x4a", "*.sar", "SAR file(*.SAR)"};

// The archive the call names: a file, or `len` bytes of the host's memory.
std::optional<kistel::ArchiveBytes> openArchive(const char* buf, Length len, unsigned flag) {
    if (!isMemoryInput(flag))
        return kistel::ArchiveBytes::openFile(buf);
    if (!buf || len <= 0)
        return kistel::ArchiveBytes::inMemory({});
    return kistel::ArchiveBytes::inMemory(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(buf), static_cast<std::size_t>(len)));
}

bool endsWithSarCaseless(const char* name) {
    std::string_view text(name);
    if (text.size() < 4)
        return false;
    std::string_view tail = text.substr(text.size() - 4);
    static constexpr char kSuffix[] = ".sar";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kSuffix[i])
            return false;
    }
    return true;
}

// The destination folder joined with a member's file name. The folder is used as given; a
// separator is added unless it already ends in one (a "\" that is a character of its own).
std::string outputPath(const char* folder, std::string_view fileName) {
    std::string path(folder);
    if (!path.empty()) {
        char last = path.back();
        bool endsInSeparator =
            last == '/' || (pf::pathSeparator() == '\\' && last == '\\' && kistel::fileNamePart(path) == path.size());
        if (!endsInSeparator)
            path += pf::pathSeparator();
    }
    path.append(fileName);
    return path;
}

Result writeToFolder(const char* folder, const kistel::MemberData& member) {
    std::string_view name = member.name;
    std::string path = outputPath(folder, name.substr(kistel::fileNamePart(name)));
    std::optional<pf::File> file = pf::File::createNew(path.c_str());
    if (!file)
        return Result::FileWriteError; // exists already, or the folder cannot be written
    const auto* bytes = static_cast<const std::uint8_t*>(member.block.get());
    if (!file->write(std::span<const std::uint8_t>(bytes, member.length))) {
        // The file is ours (it was created new): leave no half-written member behind.
        file.reset();
        std::remove(path.c_str());
        return Result::FileWriteError;
    }
    return Result::Success;
}

} // namespace

SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoTerminated(kInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupported(const char* filename, std::uintptr_t) {
    return guardCount([&] { return filename && endsWithSarCaseless(filename) ? 1 : 0; });
}

SPI_EXPORT int SPI_CALL GetArchiveInfo(const char* buf, Length len, unsigned flag, Handle* lphInf) {
    return guardExport([&] {
        if (!lphInf)
            return Result::InternalError;
        std::optional<kistel::ArchiveBytes> archive = openArchive(buf, len, flag);
        if (!archive)
            return Result::FileReadError;
        pf::LocalBlock list;
        Result r = kistel::listArchive(*archive, list);
        if (r != Result::Success)
            return r;
        *lphInf = list.release();
        return Result::Success;
    });
}

SPI_EXPORT int SPI_CALL GetFileInfo(const char* buf, Length len, const char* filename, unsigned flag,
                                    fileInfo* lpInfo) {
    return guardExport([&] {
        if (!lpInfo)
            return Result::InternalError;
        std::optional<kistel::ArchiveBytes> archive = openArchive(buf, len, flag);
        if (!archive)
            return Result::FileReadError;
        if (!filename)
            return Result::EndOfFile;
        return kistel::findMember(*archive, filename, *lpInfo);
    });
}

SPI_EXPORT int SPI_CALL GetFile(const char* src, Length len, char* dest, unsigned flag, ProgressCallback, UserData) {
    return guardExport([&] {
        if (isMemoryInput(flag))
            return Result::NotImplemented;
        if (!dest)
            return isMemoryOutput(flag) ? Result::MemoryError : Result::FileWriteError;
        std::optional<kistel::ArchiveBytes> archive = kistel::ArchiveBytes::openFile(src);
        if (!archive)
            return Result::FileReadError;
        kistel::SarHeader header;
        kistel::SarRecord record;
        kistel::MemberData member;
        Result r = kistel::locateMember(*archive, len, header, record, member);
        if (r != Result::Success)
            return r;
        if (!isMemoryOutput(flag) && !kistel::isSafeFolderName(member.name))
            return Result::FileWriteError;
        if ((r = kistel::loadMember(*archive, header, record, member)) != Result::Success)
            return r;
        if (isMemoryOutput(flag)) {
            *reinterpret_cast<Handle*>(dest) = member.block.release();
            return Result::Success;
        }
        return writeToFolder(dest, member);
    });
}
