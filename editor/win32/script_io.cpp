// Script files through the Windows API (see script_io.h).
#include "script_io.h"

#include "core/prompt_texts.h"
#include "wide.h"

#include <windows.h>

namespace quillet::win32 {

namespace {

// Asks the system for the message text of an error code and trims its end. When nothing is left,
// the number stands in, so 5 without a text gives "(5)" and the reason is never empty.
std::u16string systemReason(DWORD error) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the call allocates the buffer itself and stores its address in text,
    // hence the cast and the LocalFree below. IGNORE_INSERTS is needed because no arguments are
    // passed for placeholders in a message.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string reason;
    if (length > 0 && text)
        reason = utf16(std::wstring_view(text, length));
    if (text)
        LocalFree(text);
    while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r' || reason.back() == u' '))
        reason.pop_back();
    if (reason.empty()) {
        reason.push_back(u'(');
        reason.append(utf16(std::to_wstring(error)));
        reason.push_back(u')');
    }
    return reason;
}

// Closes the file on every way out of a scope. A copy would close the same handle twice.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};

} // namespace

ScriptLoad loadScript(const std::filesystem::path& path) {
    ScriptLoad result;
    Handle file;
    file.h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.h == INVALID_HANDLE_VALUE) {
        result.reason = systemReason(GetLastError());
        return result;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.h, &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF) {
        result.status = ScriptLoad::Status::CannotRead;
        // An oversized file is no failed call and sets no last error, so its code is given here.
        result.reason = systemReason(size.QuadPart > 0x7FFFFFFF ? ERROR_FILE_TOO_LARGE : GetLastError());
        return result;
    }
    std::string bytes(std::size_t(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        // Asks for at most 16 MiB a call: a 40 MiB file is read as 16, 16 and 8.
        const DWORD want = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 24));
        if (!ReadFile(file.h, bytes.data() + done, want, &got, nullptr)) {
            result.status = ScriptLoad::Status::CannotRead;
            result.reason = systemReason(GetLastError());
            return result;
        }
        if (got == 0)
            break; // the file became shorter while it was read
        done += got;
    }
    bytes.resize(done);

    ScriptDecode decoded = scriptTextFromBytes(bytes);
    switch (decoded.status) {
    case ScriptDecode::Status::Ok:
        result.status = ScriptLoad::Status::Ok;
        result.text = std::move(decoded.text);
        break;
    case ScriptDecode::Status::Empty:
        result.status = ScriptLoad::Status::Empty;
        break;
    case ScriptDecode::Status::Invalid:
        result.status = ScriptLoad::Status::Invalid;
        result.invalidOffset = decoded.invalidOffset;
        break;
    }
    return result;
}

// Writes a temporary file in the target's folder and moves it over the target, so a failed write
// leaves the old script as it was.
ScriptSave saveScriptBytes(const std::filesystem::path& path, const std::string& bytes) {
    ScriptSave result;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a new file would look
    // read-only.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        result.reason = std::u16string(kReadOnlyReason);
        return result;
    }
    std::filesystem::path folder = path.parent_path();
    if (folder.empty())
        folder = L".";
    wchar_t temporary[MAX_PATH + 1] = {};
    // Passing 0 makes the call create the file as well as name it, so later failures must delete
    // it. It takes folders of up to MAX_PATH - 14 = 246 characters.
    if (folder.native().size() > MAX_PATH - 14 || !GetTempFileNameW(folder.c_str(), L"qlt", 0, temporary)) {
        result.reason = systemReason(GetLastError());
        return result;
    }
    bool written = false;
    {
        // This scope closes the file before the move; it is opened without sharing, so the move
        // would fail while it is open.
        Handle file;
        file.h = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file.h != INVALID_HANDLE_VALUE) {
            std::size_t done = 0;
            written = true;
            while (written && done < bytes.size()) {
                DWORD put = 0;
                const DWORD want = DWORD(std::min<std::size_t>(bytes.size() - done, 1u << 24));
                written = WriteFile(file.h, bytes.data() + done, want, &put, nullptr) && put == want;
                done += put;
            }
            written = written && FlushFileBuffers(file.h);
        }
        // Read before the scope ends, since CloseHandle may change the last error.
        if (!written)
            result.reason = systemReason(GetLastError());
    }
    if (written && !MoveFileExW(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        result.reason = systemReason(GetLastError());
        written = false;
    }
    if (!written) {
        DeleteFileW(temporary);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace quillet::win32
