// Kistel's exports: the archive plug-in interface over SAR archives (sar.h). This file only checks
// arguments, picks the byte source and hands results to the host; every list entry is three per
// member (the stored name, then with "m" and "c" appended) so that hosts choosing import plug-ins
// by extension offer a ".jpg" member also as ".jpgm" and ".jpgc".
//
// Input: a file name (`len` is not used by the listing calls, and is the record's position for
// GetFile), or for GetArchiveInfo and GetFileInfo the archive's bytes in memory (`len` bytes at
// `buf`). GetFile cannot take memory input: the host then passes a member's bytes, not the
// archive, and the data area's offset lives in the archive's header.
//
// On Windows each export has a wide-character twin (UTF-16 names, fileInfoW records) that reaches
// the same body.
#include "host/member_names.h"
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"
#include "sar.h"

#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace spi;
namespace pf = spi::platform;

// Texts in code page 932: "ZEKO" + "用 - sar展開".
constexpr std::string_view kInfo[] = {"00AM", "ZEKO\x97\x70 - sar\x93\x57\x8a\x4a", "*.sar", "SAR file(*.SAR)"};

// The archive the call names: a file (narrow or wide name) read from its start whatever `len`
// says, or `len` bytes of the host's memory.
Result openInput(BufArg buf, Length len, unsigned flag, InputSource& archive) {
    if (!isMemoryInput(flag))
        return archive.openFile(buf.path(), 0);
    return archive.open(buf, len, flag);
}

// The last four characters are ".sar" in any letter case (bytes of the ANSI name, or UTF-16 code
// units of the wide one).
template <class Char> bool endsWithSarCaseless(std::basic_string_view<Char> text) {
    if (text.size() < 4)
        return false;
    static constexpr char kSuffix[] = ".sar";
    for (std::size_t i = 0; i < 4; ++i) {
        auto c = static_cast<std::uint32_t>(text[text.size() - 4 + i]) & (sizeof(Char) == 1 ? 0xFF : 0xFFFF);
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        if (c != static_cast<std::uint32_t>(kSuffix[i]))
            return false;
    }
    return true;
}

#if !defined(_WIN32)
// The destination folder joined with a member's file name. The folder is used as given; a
// separator is added unless it already ends in one.
std::string outputPath(const char* folder, std::string_view fileName) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path.append(fileName);
    return path;
}
#else
// The same for a wide folder (an ANSI folder is converted to UTF-16 first), with the file name
// in UTF-8.
std::optional<std::u16string> outputPathW(std::u16string path, std::string_view fileName) {
    std::optional<std::u16string> name = pf::utf8ToUtf16(fileName);
    if (!name)
        return std::nullopt;
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\')
        path += u'\\';
    path += *name;
    return path;
}
#endif

// Writes the member as a new file at `path`.
Result writeMember(pf::FilePath path, const kistel::MemberData& member) {
    std::optional<pf::File> file = pf::File::createNew(path);
    if (!file)
        return Result::FileWriteError; // exists already, or the folder cannot be written
    const auto* bytes = static_cast<const std::uint8_t*>(member.block.get());
    if (!file->write(std::span<const std::uint8_t>(bytes, member.length))) {
        // The file is ours (it was created new): leave no half-written member behind.
        file.reset();
        pf::removeFile(path);
        return Result::FileWriteError;
    }
    return Result::Success;
}

std::string_view storedFileName(const kistel::MemberData& member) {
    std::string_view name = member.name;
    return name.substr(kistel::fileNamePart(name));
}

// The name a member is written under in a folder, by both GetFile and GetFileW: the stored name
// after its last "\\" in UTF-8, as the toolkit's member-name rule (host/member_names.h) gives
// it. A name the rule would have to mend (empty, "." or "..", "/" or ":" in it, a device name,
// bytes that are not code page 932 text...) is refused, as a plug-in has no way to say what it
// changed; spihost convert writes such members under the mended name with a warning.
std::optional<std::string> folderFileName(const kistel::MemberData& member) {
    spi::SafeMemberPath safe = spi::safeMemberPath(storedFileName(member));
    if (safe.parts.size() != 1 || !safe.mends.empty())
        return std::nullopt;
    return safe.parts.front();
}

// The list of GetArchiveInfo, in fixed local memory.
Result archiveInfo(BufArg buf, Length len, unsigned flag, pf::LocalBlock& list) {
    InputSource archive(kistel::kInputCodes);
    if (Result r = openInput(buf, len, flag, archive); r != Result::Success)
        return r;
    return kistel::listArchive(archive, list);
}

// GetFileInfo: `find` looks the caller's name up in the opened archive; without a name nothing
// is found.
template <class Find> Result fileInfoOf(BufArg buf, Length len, bool named, unsigned flag, Find&& find) {
    InputSource archive(kistel::kInputCodes);
    if (Result r = openInput(buf, len, flag, archive); r != Result::Success)
        return r;
    if (!named)
        return Result::EndOfFile;
    return find(archive);
}

// GetFile: locates and reads the member, then hands it out through `dest` (memory output: the
// caller's handle variable) or lets `toFolder` write it.
template <class ToFolder> Result fileBody(BufArg src, Length len, void* dest, unsigned flag, ToFolder toFolder) {
    if (isMemoryInput(flag))
        return Result::NotImplemented;
    if (!dest)
        return isMemoryOutput(flag) ? Result::MemoryError : Result::FileWriteError;
    InputSource archive(kistel::kInputCodes);
    if (Result r = archive.openFile(src.path(), 0); r != Result::Success)
        return r;
    kistel::SarHeader header;
    kistel::SarRecord record;
    kistel::MemberData member;
    Result r = kistel::locateMember(archive, len, header, record, member);
    if (r != Result::Success)
        return r;
    if (!isMemoryOutput(flag) && !folderFileName(member))
        return Result::FileWriteError;
    if ((r = kistel::loadMember(archive, header, record, member)) != Result::Success)
        return r;
    if (isMemoryOutput(flag)) {
        Handle handle = member.block.release();
        std::memcpy(dest, &handle, sizeof handle);
        return Result::Success;
    }
    return toFolder(member);
}

} // namespace

SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoTerminated(kInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupported(const char* filename, std::uintptr_t) {
    return guardCount([&] { return filename && endsWithSarCaseless(std::string_view(filename)) ? 1 : 0; });
}

SPI_EXPORT int SPI_CALL GetArchiveInfo(const char* buf, Length len, unsigned flag, Handle* lphInf) {
    return guardExport([&] {
        if (!lphInf)
            return Result::InternalError;
        pf::LocalBlock list;
        if (Result r = archiveInfo(buf, len, flag, list); r != Result::Success)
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
        return fileInfoOf(buf, len, filename != nullptr, flag,
                          [&](InputSource& archive) { return kistel::findMember(archive, filename, *lpInfo); });
    });
}

SPI_EXPORT int SPI_CALL GetFile(const char* src, Length len, char* dest, unsigned flag, ProgressCallback, UserData) {
    return guardExport([&] {
        return fileBody(src, len, dest, flag, [&](const kistel::MemberData& member) {
            std::optional<std::string> name = folderFileName(member);
#if defined(_WIN32)
            std::optional<std::u16string> folder = pf::ansiToUtf16(dest);
            std::optional<std::u16string> path = folder ? outputPathW(*folder, *name) : std::nullopt;
            if (!path)
                return Result::FileWriteError;
            return writeMember(path->c_str(), member);
#else
            return writeMember(outputPath(dest, *name).c_str(), member);
#endif
        });
    });
}

#if defined(_WIN32)
// The wide-character twins. Member names stay code page 932 in the archive and are handed out as
// UTF-16; a requested name is matched against the stored names in that same form (findMemberWide),
// with the rules of the ANSI exports for aliases, splitting at "\" and the folder checks.
SPI_EXPORT int SPI_CALL GetPluginInfoW(int infono, char16_t* buf, int buflen) {
    return guardCount([&] { return copyInfoTerminatedW(kInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupportedW(const char16_t* filename, std::uintptr_t) {
    return guardCount([&] { return filename && endsWithSarCaseless(wideText(filename)) ? 1 : 0; });
}

SPI_EXPORT int SPI_CALL GetArchiveInfoW(const char16_t* buf, Length len, unsigned flag, Handle* lphInf) {
    return guardExport([&] {
        if (!lphInf)
            return Result::InternalError;
        pf::LocalBlock list, wide;
        if (Result r = archiveInfo(buf, len, flag, list); r != Result::Success)
            return r;
        if (Result r = wideList(std::move(list), pf::kLocalFixed, wide, Result::NoMemory); r != Result::Success)
            return r;
        *lphInf = wide.release();
        return Result::Success;
    });
}

SPI_EXPORT int SPI_CALL GetFileInfoW(const char16_t* buf, Length len, const char16_t* filename, unsigned flag,
                                     fileInfoW* lpInfo) {
    return guardExport([&] {
        if (!lpInfo)
            return Result::InternalError;
        fileInfo found;
        Result r = fileInfoOf(buf, len, filename != nullptr, flag, [&](InputSource& archive) {
            return kistel::findMemberWide(archive, wideText(filename), found);
        });
        if (r != Result::Success)
            return r;
        toWideRecord(found, *lpInfo);
        return Result::Success;
    });
}

SPI_EXPORT int SPI_CALL GetFileW(const char16_t* src, Length len, char16_t* dest, unsigned flag, ProgressCallback,
                                 UserData) {
    return guardExport([&] {
        return fileBody(src, len, dest, flag, [&](const kistel::MemberData& member) {
            std::optional<std::u16string> path = outputPathW(std::u16string(wideText(dest)), *folderFileName(member));
            if (!path)
                return Result::FileWriteError;
            return writeMember(path->c_str(), member);
        });
    });
}
#endif
