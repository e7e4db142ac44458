// The output folder on Windows (see output_tree.h): UTF-16 names throughout, folders made one
// component at a time, refusing to enter a reparse point (a link or junction inside the output
// folder cannot lead a write elsewhere). A file is written as "<name>.partial~", marked for
// deletion while it is written (the system removes it if the process dies), and renamed once
// whole.
#include "output_tree.h"

#include "host/platform/platform.h"

#include <windows.h>

namespace spihost {

namespace {

namespace pf = spi::platform;

std::wstring wide(const std::string& utf8) {
    std::optional<std::u16string> w = pf::utf8ToUtf16(utf8);
    return w ? std::wstring(w->begin(), w->end()) : std::wstring();
}

// A Windows error code in the system's words, then the code: "Access is denied (Windows error 5)".
std::string windowsError(DWORD code) {
    wchar_t* text = nullptr;
    DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words;
    if (n && text) {
        std::u16string w(text, text + n);
        while (!w.empty() && (w.back() == u'\r' || w.back() == u'\n' || w.back() == u' ' || w.back() == u'.'))
            w.pop_back();
        words = pf::utf16ToUtf8(w).value_or(std::string());
    }
    if (text)
        LocalFree(text);
    std::string number = "Windows error " + std::to_string(code);
    return words.empty() ? number : words + " (" + number + ")";
}

std::string lastError(const char* what) {
    DWORD code = GetLastError();
    return std::string(what) + ": " + windowsError(code);
}

class WinTree final : public OutputTree {
public:
    explicit WinTree(std::wstring root) : m_root(std::move(root)) {}

    bool exists(const std::vector<std::string>& folder, const std::string& name) override {
        std::wstring path = m_root;
        for (const std::string& part : folder)
            path += L"\\" + wide(part);
        path += L"\\" + wide(name);
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    using OutputTree::write;
    Status write(const std::vector<std::string>& folder, const std::string& name, Content& content, bool replace,
                 std::string& error) override {
        std::wstring path = m_root;
        for (const std::string& part : folder) {
            path += L"\\" + wide(part);
            DWORD attributes = GetFileAttributesW(path.c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                    error = lastError(("cannot make the folder " + part).c_str());
                    return Status::Failed;
                }
                attributes = GetFileAttributesW(path.c_str());
            }
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                error = "the output path " + part + " is a link or a file, not a folder";
                return Status::Failed;
            }
        }
        const std::wstring target = path + L"\\" + wide(name);
        const std::wstring temp = target + L".partial~";
        HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            error = lastError("cannot create a file");
            return Status::Failed;
        }
        // Deleted by the system when the handle closes, however the process ends, until the file
        // is whole: a killed run leaves no half file behind.
        FILE_DISPOSITION_INFO dispose{};
        dispose.DeleteFile = TRUE;
        const bool deletePending = SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose);
        bool ok = content.rewind();
        if (!ok)
            error = "cannot read the input";
        for (;;) {
            std::span<const std::uint8_t> piece;
            if (!ok || !content.next(piece)) {
                if (ok)
                    error = "cannot read the input";
                ok = false;
                break;
            }
            if (piece.empty())
                break;
            std::size_t done = 0;
            while (ok && done < piece.size()) {
                DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size() - done, 1u << 30));
                DWORD written = 0;
                ok = WriteFile(file, piece.data() + done, chunk, &written, nullptr) && written == chunk;
                done += written;
            }
            if (!ok)
                error = lastError("cannot write");
        }
        if (!ok) {
            CloseHandle(file);
            if (!deletePending)
                DeleteFileW(temp.c_str());
            return Status::Failed;
        }
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
        dispose.DeleteFile = FALSE;
        if (deletePending && !SetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof dispose)) {
            error = lastError("cannot keep the written file");
            CloseHandle(file);
            return Status::Failed;
        }
        CloseHandle(file);
        if (MoveFileExW(temp.c_str(), target.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
            return Status::Written;
        DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS))
            return Status::Exists;
        error = "cannot give the file its name: " + windowsError(code);
        return Status::Failed;
    }

private:
    std::wstring m_root;
};

} // namespace

std::unique_ptr<OutputTree> OutputTree::open(const std::string& root, std::string& error) {
    std::wstring path = wide(root);
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    if (path.empty()) {
        error = "no output folder given";
        return nullptr;
    }
    // The root as an absolute path with the \\?\ prefix, so that deep member paths work past
    // MAX_PATH (260 characters). The names below it are already mended (no "..", no trailing dot
    // or space, no device name), which the prefix would otherwise let through as they are.
    if (path.rfind(L"\\\\?\\", 0) != 0) {
        DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
        std::wstring full(need, L'\0');
        DWORD got = need ? GetFullPathNameW(path.c_str(), need, full.data(), nullptr) : 0;
        if (got && got < need) {
            full.resize(got);
            while (full.size() > 3 && full.back() == L'\\')
                full.pop_back();
            // A drive's root stays as it is ("\\?\C:" would name the volume, not its folder).
            if (full.size() > 3 && full[1] == L':' && full[2] == L'\\')
                path = L"\\\\?\\" + full;
            else if (full.rfind(L"\\\\", 0) == 0 && full.rfind(L"\\\\.\\", 0) != 0)
                path = L"\\\\?\\UNC\\" + full.substr(2);
        }
    }
    if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        error = lastError(("cannot make the output folder " + root).c_str());
        return nullptr;
    }
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = "the output path " + root + " is not a folder";
        return nullptr;
    }
    return std::make_unique<WinTree>(std::move(path));
}

} // namespace spihost
