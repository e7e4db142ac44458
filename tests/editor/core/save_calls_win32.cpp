// The recorder of save_calls.h on Windows (see save_calls_win32_imports.cpp): the system's own
// functions are found by name, so nothing here goes through the replaced import slots.
#include "save_calls.h"

#include <windows.h>

namespace save_calls {

std::vector<Call>& recorded() {
    static std::vector<Call> calls;
    return calls;
}

namespace {

FARPROC kernel32(const char* name) {
    return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
}

std::uint64_t fileIndex(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file, &information))
        return 0;
    return (std::uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
}

std::uint64_t fileIndex(const wchar_t* path) {
    // Folders open only with backup semantics.
    const HANDLE file = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    const std::uint64_t index = fileIndex(file);
    CloseHandle(file);
    return index;
}

} // namespace

std::uint64_t identity(const std::filesystem::path& path) {
    return fileIndex(path.c_str());
}

} // namespace save_calls

extern "C" int __stdcall save_calls_flush(void* file) {
    using Flush = BOOL(WINAPI*)(HANDLE);
    static const auto real = reinterpret_cast<Flush>(reinterpret_cast<void*>(save_calls::kernel32("FlushFileBuffers")));
    const std::uint64_t index = save_calls::fileIndex(static_cast<HANDLE>(file));
    const BOOL result = real(static_cast<HANDLE>(file));
    save_calls::recorded().push_back({save_calls::Call::FlushFile, index, result != FALSE});
    return result;
}

extern "C" int __stdcall save_calls_move(const wchar_t* from, const wchar_t* to, unsigned long flags) {
    using Move = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    static const auto real = reinterpret_cast<Move>(reinterpret_cast<void*>(save_calls::kernel32("MoveFileExW")));
    const std::uint64_t index = save_calls::fileIndex(from);
    const BOOL result = real(from, to, flags);
    save_calls::recorded().push_back({save_calls::Call::Replace, index, result != FALSE});
    // A move written through is on the disk, the folder's entry included, when it returns.
    if (flags & MOVEFILE_WRITE_THROUGH)
        save_calls::recorded().push_back({save_calls::Call::FlushFolder,
                                          save_calls::identity(std::filesystem::path(to).parent_path()),
                                          result != FALSE});
    return result;
}
