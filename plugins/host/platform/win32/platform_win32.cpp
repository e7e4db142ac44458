// The platform layer on Windows: each call is the real kernel32/advapi32 API, with the flags the
// plug-ins rely on (read sharing, OPEN_EXISTING, sequential scan, CREATE_NEW, HKEY_CURRENT_USER).
#include "../platform.h"

#include <windows.h>

#include <algorithm>

namespace spi::platform {

void* localAlloc(unsigned flags, std::size_t bytes) {
    return ::LocalAlloc(flags, bytes);
}
void* localLock(void* handle) {
    return ::LocalLock(handle);
}
bool localUnlock(void* handle) {
    return ::LocalUnlock(handle) != FALSE;
}
void* localFree(void* handle) {
    return ::LocalFree(handle);
}
std::size_t localSize(void* handle) {
    return ::LocalSize(handle);
}

namespace {
HANDLE asHandle(std::intptr_t h) {
    return reinterpret_cast<HANDLE>(h);
}
std::intptr_t fromHandle(HANDLE h) {
    return reinterpret_cast<std::intptr_t>(h);
}
} // namespace

std::optional<File> File::openRead(const char* path) {
    HANDLE h =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return File(fromHandle(h));
}

std::optional<File> File::createNew(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return File(fromHandle(h));
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle != kInvalid)
            CloseHandle(asHandle(m_handle));
        m_handle = std::exchange(other.m_handle, kInvalid);
    }
    return *this;
}

File::~File() {
    if (m_handle != kInvalid)
        CloseHandle(asHandle(m_handle));
}

std::optional<std::uint64_t> File::size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(asHandle(m_handle), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

bool File::seek(std::uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(asHandle(m_handle), to, nullptr, FILE_BEGIN) != FALSE;
}

std::optional<std::size_t> File::read(std::span<std::uint8_t> out) {
    std::size_t total = 0;
    while (total < out.size()) {
        // ReadFile takes a DWORD count; large reads go in pieces.
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - total, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(asHandle(m_handle), out.data() + total, want, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

bool File::write(std::span<const std::uint8_t> data) {
    std::size_t total = 0;
    while (total < data.size()) {
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - total, 1u << 30));
        DWORD put = 0;
        if (!WriteFile(asHandle(m_handle), data.data() + total, want, &put, nullptr) || put == 0)
            return false;
        total += put;
    }
    return true;
}

std::optional<std::size_t> readAtOpenHandle(std::uintptr_t handle, std::span<std::uint8_t> out) {
    HANDLE h = reinterpret_cast<HANDLE>(handle);
    LARGE_INTEGER zero{}, here{};
    if (!SetFilePointerEx(h, zero, &here, FILE_CURRENT))
        return std::nullopt;
    DWORD got = 0;
    BOOL ok = ReadFile(h, out.data(), static_cast<DWORD>(out.size()), &got, nullptr);
    SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
    if (!ok)
        return std::nullopt;
    return static_cast<std::size_t>(got);
}

std::optional<std::uint64_t> File::position() const {
    LARGE_INTEGER zero{}, here{};
    if (!SetFilePointerEx(asHandle(m_handle), zero, &here, FILE_CURRENT))
        return std::nullopt;
    return static_cast<std::uint64_t>(here.QuadPart);
}

std::optional<std::string> absolutePath(const char* path) {
    char full[MAX_PATH + 1];
    DWORD n = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH)
        return std::nullopt;
    return std::string(full, n);
}

namespace {
std::optional<std::string> convert(std::string_view text, UINT from, UINT to) {
    if (text.empty())
        return std::string();
    int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0)
        return std::nullopt;
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), w.data(), wide);
    BOOL lossy = FALSE;
    BOOL* lossyOut = to == CP_UTF8 ? nullptr : &lossy;
    int bytes = WideCharToMultiByte(to, 0, w.data(), wide, nullptr, 0, nullptr, lossyOut);
    if (bytes <= 0)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(to, 0, w.data(), wide, out.data(), bytes, nullptr, lossyOut);
    if (lossy)
        return std::nullopt;
    return out;
}
} // namespace

std::optional<std::string> cp932ToUtf8(std::string_view text) {
    return convert(text, 932, CP_UTF8);
}
std::optional<std::string> utf8ToCp932(std::string_view text) {
    return convert(text, CP_UTF8, 932);
}

bool isDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

char pathSeparator() {
    return '\\';
}

std::optional<Library> Library::load(const std::string& fullPath) {
    // An absolute path, and dependencies looked for in the DLL's own folder, the application's
    // folder and the system folders only: the current folder is never searched. Systems
    // without the search flags refuse them; there the altered search order still keeps the
    // DLL itself out of the current folder.
    HMODULE module = LoadLibraryExA(fullPath.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExA(fullPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return std::nullopt;
    return Library(module);
}

Library::~Library() {
    if (m_handle)
        FreeLibrary(static_cast<HMODULE>(m_handle));
}

void* Library::symbol(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name));
}

std::string moduleDirectory(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(address), &module))
        return {};
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    std::string full(path, n);
    std::size_t slash = full.find_last_of("\\/");
    if (slash == std::string::npos)
        return {};
    return full.substr(0, slash + 1);
}

namespace {
class Key {
public:
    Key(std::string_view subkey, bool create) {
        std::string name(subkey);
        LONG rc = create
                      ? RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                        &m_key, nullptr)
                      : RegOpenKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, KEY_READ | (create ? KEY_WRITE : 0), &m_key);
        if (rc != ERROR_SUCCESS)
            m_key = nullptr;
    }
    ~Key() {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};
} // namespace

std::optional<RegValue> regQuery(std::string_view subkey, std::string_view name) {
    Key key(subkey, false);
    if (!key.get())
        return std::nullopt;
    std::string valueName(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    RegValue value;
    value.type = static_cast<RegType>(type);
    value.data.resize(size);
    if (RegQueryValueExA(key.get(), valueName.c_str(), nullptr, &type, value.data.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    value.type = static_cast<RegType>(type);
    return value;
}

bool regSet(std::string_view subkey, std::string_view name, RegType type, std::span<const std::uint8_t> data) {
    Key key(subkey, true);
    if (!key.get())
        return false;
    std::string valueName(name);
    return RegSetValueExA(key.get(), valueName.c_str(), 0, static_cast<DWORD>(type), data.data(),
                          static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

bool regDelete(std::string_view subkey, std::string_view name) {
    Key key(subkey, true);
    if (!key.get())
        return false;
    std::string valueName(name);
    return RegDeleteValueA(key.get(), valueName.c_str()) == ERROR_SUCCESS;
}

std::optional<std::vector<std::pair<std::string, RegValue>>> regList(std::string_view subkey) {
    Key key(subkey, false);
    if (!key.get())
        return std::nullopt;
    std::vector<std::pair<std::string, RegValue>> values;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameLength = sizeof name;
        DWORD type = 0, size = 0;
        LONG rc = RegEnumValueA(key.get(), index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return std::nullopt;
        std::optional<RegValue> value = regQuery(subkey, std::string_view(name, nameLength));
        if (value)
            values.emplace_back(std::string(name, nameLength), std::move(*value));
    }
    // Sorted by name, as the Linux layer lists them, so hosts print the same on both.
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return values;
}

} // namespace spi::platform
