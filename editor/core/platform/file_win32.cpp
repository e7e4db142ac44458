// The file steps of Open and Save on Windows (wide-character API, so any file name works).
//
// Save: the new file is created beside the target (same volume) under a hidden name no other
// file has (CREATE_NEW), written in full, flushed (FlushFileBuffers), closed, then moved over the
// target with MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A target marked
// read-only is refused before anything is written. The new file is opened unshared, so a save
// that finds a file of its form beside the target and can delete it removes one left by a save
// that was killed, never one a running save is writing.
//
// Open: only a file on a disk is read; a pipe, a console or another device is refused as soon as
// it is opened, before any read (a read of a pipe waits for its writer, one of a device may never
// end).
#include "core/platform/file_platform.h"

#include <windows.h>

namespace quillet::platform {

namespace {

// Reads a whole file for Open and replaces a file for Save through Win32 calls, with each failure
// returned as a step plus the system's error code. A save runs in a fixed order: create() makes
// the temporary file, write() may be called repeatedly, and commit() puts the result in place.
// m_handle and m_open carry the state between those calls: the first says whether a handle must be
// closed, the second whether the temporary file must still be deleted. If the object dies before
// commit() succeeds, its destructor does both.
std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

// Owns one handle and closes it on every way out of the scope. Copying is deleted because two
// owners would close the same handle twice.
class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() {
        if (valid())
            CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not with null.
    bool valid() const { return m_h != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_h;
};

// ReadFile and WriteFile take 32-bit lengths.
constexpr DWORD kChunk = DWORD(1) << 24;

// A name as the file system compares it: without regard to case.
std::wstring folded(std::wstring name) {
    if (!name.empty())
        CharLowerBuffW(name.data(), DWORD(name.size()));
    return name;
}

// Removes what saves of `target` that were killed left in `folder` (see above).
void removeLeftovers(const std::filesystem::path& folder, const std::filesystem::path& target) {
    const std::wstring targetName = folded(target.filename().native());
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (isSavingName<wchar_t>(folded(path.filename().native()), targetName))
            DeleteFileW(path.c_str());
    }
}

} // namespace

namespace {

// Opens the file for reading, checks it, and calls `read(sizeHint, readSome)`.
template <class Read> bool readOpened(const std::filesystem::path& path, ReadFailure& failure, Read read) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        failure = {ReadStep::Open, lastError()};
        return false;
    }
    // A script is a file: a pipe, a console or another device is refused before anything is read.
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(file.get());
    if (type != FILE_TYPE_DISK) {
        const DWORD error = GetLastError();
        failure = {ReadStep::Open, error != NO_ERROR ? std::error_code(int(error), std::system_category())
                                                     : std::make_error_code(std::errc::invalid_argument)};
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information)) {
        failure = {ReadStep::Read, lastError()};
        return false;
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        failure = {ReadStep::Open, std::make_error_code(std::errc::is_a_directory)};
        return false;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        failure = {ReadStep::Read, lastError()};
        return false;
    }
    // A negative size is refused as too large.
    const std::uintmax_t sizeHint = size.QuadPart < 0 ? UINTMAX_MAX : static_cast<std::uintmax_t>(size.QuadPart);
    return read(sizeHint, [&](char* data, std::size_t room) -> std::optional<std::size_t> {
        DWORD got = 0;
        if (!ReadFile(file.get(), data, room < kChunk ? DWORD(room) : kChunk, &got, nullptr)) {
            failure = {ReadStep::Read, lastError()};
            return std::nullopt;
        }
        return got;
    });
}

} // namespace

bool readWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& out, ReadFailure& failure) {
    return readOpened(path, failure, [&](std::uintmax_t sizeHint, auto readSome) {
        return readAllOf(sizeHint, limit, out, failure, readSome);
    });
}

bool readFileInPieces(const std::filesystem::path& path, std::uintmax_t limit, PieceReader& reader,
                      ReadFailure& failure) {
    return readOpened(path, failure, [&](std::uintmax_t sizeHint, auto readSome) {
        return readPiecesOf(sizeHint, limit, reader, failure, readSome);
    });
}

bool bringInPages(void* begin, std::size_t bytes) {
    // Locking a range makes each of its pages resident; unlocked at once, they simply stay (the
    // process's smallest working set bounds what one call may lock, so the caller asks for a few
    // pages at a time).
    if (bytes == 0 || !VirtualLock(begin, bytes))
        return false;
    VirtualUnlock(begin, bytes);
    return true;
}

std::optional<ReplacementFile> ReplacementFile::create(const std::filesystem::path& target, ReplaceFailure& failure) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            failure = {ReplaceStep::Create, std::make_error_code(std::errc::is_a_directory)};
            return std::nullopt;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY) {
            failure = {ReplaceStep::ReadOnly, std::error_code(ERROR_ACCESS_DENIED, std::system_category())};
            return std::nullopt;
        }
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = L".";

    removeLeftovers(folder, target);

    std::filesystem::path temporary;
    HANDLE raw = INVALID_HANDLE_VALUE;
    const DWORD seed = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (DWORD attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = folder / (L"." + target.filename().wstring() + L".saving-" + std::to_wstring(seed + attempt));
        raw = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (raw == INVALID_HANDLE_VALUE) {
        failure = {ReplaceStep::Create, lastError()};
        return std::nullopt;
    }
    ReplacementFile file;
    file.m_target = target;
    file.m_temporary = temporary;
    file.m_handle = reinterpret_cast<std::intptr_t>(raw);
    file.m_open = true;
    return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::move(other.m_temporary)), m_handle(other.m_handle),
      m_written(other.m_written), m_open(other.m_open) {
    // The moved-from object must give up both duties, or its destructor would close the handle and
    // delete the file still in use here.
    other.m_handle = -1;
    other.m_open = false;
}

ReplacementFile::~ReplacementFile() {
    discard();
}

// Closes before deleting, since the file was opened without sharing. Both members are reset, so a
// second call does nothing.
void ReplacementFile::discard() {
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
    m_handle = -1;
    if (m_open)
        DeleteFileW(m_temporary.c_str());
    m_open = false;
}

bool ReplacementFile::write(std::string_view bytes, ReplaceFailure& failure) {
    const HANDLE h = reinterpret_cast<HANDLE>(m_handle);
    while (!bytes.empty()) {
        const DWORD chunk = bytes.size() < kChunk ? DWORD(bytes.size()) : kChunk;
        DWORD written = 0;
        if (!WriteFile(h, bytes.data(), chunk, &written, nullptr) || written == 0) {
            failure = {ReplaceStep::Write, lastError()};
            discard();
            return false;
        }
        // WriteFile may take fewer bytes than offered; the loop continues with the rest.
        bytes.remove_prefix(written);
        m_written += written;
    }
    return true;
}

bool ReplacementFile::commit(ReplaceFailure& failure) {
    const HANDLE h = reinterpret_cast<HANDLE>(m_handle);
    if (!FlushFileBuffers(h)) {
        failure = {ReplaceStep::Write, lastError()};
        discard();
        return false;
    }
    // Cleared before the close, so that discard() after a failed close doesn't close the handle
    // again.
    m_handle = -1;
    if (!CloseHandle(h)) {
        failure = {ReplaceStep::Write, lastError()};
        discard();
        return false;
    }
    // The saved file is an ordinary one, not hidden like the file it was written as.
    SetFileAttributesW(m_temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExW(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure = {ReplaceStep::Replace, lastError()};
        discard();
        return false;
    }
    // The temporary name is gone after the move, so the destructor has nothing left to delete.
    m_open = false;
    return true;
}

} // namespace quillet::platform
