// The platform layer on Windows: each call is the real kernel32/advapi32 API, with the flags the
// plug-ins rely on (read sharing, OPEN_EXISTING, sequential scan, CREATE_NEW, HKEY_CURRENT_USER).
// A narrow file name goes to the ANSI function as the host gave it, a wide one to the wide
// function, so neither is ever converted on the way; library and module paths are UTF-8 here and
// always reach the wide functions.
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
// char16_t and wchar_t are the same 16-bit code units on Windows.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
const wchar_t* asWide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);
}

HANDLE createFile(FilePath path, DWORD access, DWORD disposition, DWORD flags) {
    if (path.wide())
        return CreateFileW(asWide(path.wide()), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    if (path.narrow())
        return CreateFileA(path.narrow(), access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    return INVALID_HANDLE_VALUE;
}

std::optional<std::wstring> utf8ToWide(std::string_view utf8) {
    std::optional<std::u16string> wide = utf8ToUtf16(utf8);
    if (!wide)
        return std::nullopt;
    return std::wstring(wide->begin(), wide->end());
}

std::string wideToUtf8OrEmpty(const wchar_t* text, std::size_t length) {
    std::u16string wide(text, text + length);
    return utf16ToUtf8(wide).value_or(std::string());
}
} // namespace

std::optional<File> File::openRead(FilePath path, std::uint64_t* size) {
    HANDLE h = createFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    // Files on a disk only: a pipe or a character device (CON, COM1) would block reads or never end.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        return std::nullopt;
    }
    File file(fromHandle(h));
    if (size) {
        std::optional<std::uint64_t> known = file.size();
        if (!known)
            return std::nullopt;
        *size = *known;
    }
    return file;
}

std::optional<File> File::createNew(FilePath path) {
    HANDLE h = createFile(path, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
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

std::optional<std::size_t> File::readAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t total = 0;
    while (total < out.size()) {
        // The offset goes with each read (the handle is synchronous, so the call waits for it).
        const std::uint64_t at = offset + total;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - total, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(asHandle(m_handle), out.data() + total, want, &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            return std::nullopt;
        }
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

std::optional<std::string> absolutePath(std::string_view utf8Path) {
    std::optional<std::wstring> path = utf8ToWide(utf8Path);
    if (!path)
        return std::nullopt;
    wchar_t full[MAX_PATH + 1];
    DWORD n = GetFullPathNameW(path->c_str(), MAX_PATH, full, nullptr);
    if (n == 0 || n >= MAX_PATH)
        return std::nullopt;
    std::string utf8 = wideToUtf8OrEmpty(full, n);
    if (utf8.empty())
        return std::nullopt;
    return utf8;
}

namespace {
std::optional<std::u16string> toUtf16(std::string_view text, UINT from) {
    if (text.empty())
        return std::u16string();
    if (text.size() > 0x7FFFFFFF)
        return std::nullopt;
    int wide = MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wide <= 0)
        return std::nullopt;
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), w.data(), wide);
    return std::u16string(w.begin(), w.end());
}

std::optional<std::string> fromUtf16(std::u16string_view text, UINT to) {
    if (text.empty())
        return std::string();
    if (text.size() > 0x7FFFFFFF)
        return std::nullopt;
    std::wstring w(text.begin(), text.end());
    // No best-fit substitutes: a character without an exact form makes the whole text fail
    // rather than turn into a look-alike that might name another file.
    DWORD flags = to == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* lossyOut = to == CP_UTF8 ? nullptr : &lossy;
    int bytes = WideCharToMultiByte(to, flags, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, lossyOut);
    if (bytes <= 0 || lossy)
        return std::nullopt;
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(to, flags, w.data(), static_cast<int>(w.size()), out.data(), bytes, nullptr, lossyOut);
    if (lossy)
        return std::nullopt;
    // The round trip catches what the lossy flag does not report on every system.
    std::optional<std::u16string> back = toUtf16(out, to);
    if (!back || *back != text)
        return std::nullopt;
    return out;
}
} // namespace

std::optional<std::string> cp932ToUtf8(std::string_view text) {
    std::optional<std::u16string> wide = toUtf16(text, 932);
    return wide ? utf16ToUtf8(*wide) : std::nullopt;
}
std::optional<std::string> utf8ToCp932(std::string_view text) {
    std::optional<std::u16string> wide = utf8ToUtf16(text);
    return wide ? fromUtf16(*wide, 932) : std::nullopt;
}
std::optional<std::u16string> cp932ToUtf16(std::string_view text) {
    return toUtf16(text, 932);
}
std::optional<std::string> utf16ToCp932(std::u16string_view text) {
    return fromUtf16(text, 932);
}
std::optional<std::string> utf16ToAnsi(std::u16string_view text) {
    return fromUtf16(text, CP_ACP);
}
std::optional<std::u16string> ansiToUtf16(std::string_view text) {
    return toUtf16(text, CP_ACP);
}

bool isDirectory(FilePath path) {
    DWORD attributes = path.wide()     ? GetFileAttributesW(asWide(path.wide()))
                       : path.narrow() ? GetFileAttributesA(path.narrow())
                                       : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool removeFile(FilePath path) {
    if (path.wide())
        return DeleteFileW(asWide(path.wide())) != FALSE;
    return path.narrow() && DeleteFileA(path.narrow()) != FALSE;
}

char pathSeparator() {
    return '\\';
}

std::optional<Library> Library::load(const std::string& fullPath) {
    std::optional<std::wstring> path = utf8ToWide(fullPath);
    if (!path)
        return std::nullopt;
    // An absolute path, and dependencies looked for in the DLL's own folder, the application's
    // folder and the system folders only: the current folder is never searched. Systems
    // without the search flags refuse them; there the altered search order still keeps the
    // DLL itself out of the current folder.
    HMODULE module =
        LoadLibraryExW(path->c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER)
        module = LoadLibraryExW(path->c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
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

namespace {
// The folder of a loaded module (null: the process's executable), in UTF-8 with a trailing
// separator; empty when it cannot be found.
std::string folderOfModule(HMODULE module) {
    // Long enough for any path the system hands out; a truncated name is refused.
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0 || n >= path.size())
        return {};
    path.resize(n);
    std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    return wideToUtf8OrEmpty(path.data(), slash + 1);
}
} // namespace

std::string moduleDirectory(const void* address) {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        return {};
    return folderOfModule(module);
}

std::string executableDirectory() {
    return folderOfModule(nullptr);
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

// The key is opened once; a reader that knows the names it wants queries each by name
// (readNamed), in one call each, and the values are listed and read only for names() and read().
std::optional<RegKeyValues> RegKeyValues::open(std::string_view subkey) {
    std::string name(subkey);
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    RegKeyValues key;
    key.m_key = handle;
    return key;
}

RegKeyValues::RegKeyValues(RegKeyValues&& other) noexcept
    : m_names(std::move(other.m_names)), m_key(std::exchange(other.m_key, nullptr)), m_listed(other.m_listed),
      m_listedNames(std::move(other.m_listedNames)), m_values(std::move(other.m_values)) {}

RegKeyValues& RegKeyValues::operator=(RegKeyValues&& other) noexcept {
    if (this != &other) {
        if (m_key)
            RegCloseKey(static_cast<HKEY>(m_key));
        m_names = std::move(other.m_names);
        m_key = std::exchange(other.m_key, nullptr);
        m_listed = other.m_listed;
        m_listedNames = std::move(other.m_listedNames);
        m_values = std::move(other.m_values);
    }
    return *this;
}

RegKeyValues::~RegKeyValues() {
    if (m_key)
        RegCloseKey(static_cast<HKEY>(m_key));
}

// Every value, as regList gives them (sorted by name), read through the open key.
void RegKeyValues::list() const {
    if (m_listed)
        return;
    const HKEY key = static_cast<HKEY>(m_key);
    std::vector<std::pair<std::string, RegValue>> values;
    for (DWORD index = 0;; ++index) {
        char name[16384];
        DWORD nameLength = sizeof name;
        DWORD type = 0, size = 0;
        LONG rc = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS)
            break; // the end, or a key that cannot be listed further: what was listed stands
        RegValue value;
        value.data.resize(size);
        DWORD got = size;
        const std::string valueName(name, nameLength);
        if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, value.data.data(), &got) != ERROR_SUCCESS)
            continue;
        value.data.resize(got);
        value.type = static_cast<RegType>(type);
        values.emplace_back(valueName, std::move(value));
    }
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, value] : values) {
        m_listedNames.push_back(std::move(name));
        m_values.push_back(std::move(value));
    }
    m_listed = true;
}

const std::vector<std::string>& RegKeyValues::names() const {
    list();
    return m_listedNames;
}

std::optional<RegValue> RegKeyValues::read(std::size_t index) const {
    list();
    return m_values.at(index);
}

std::optional<RegValue> RegKeyValues::readUpTo(std::size_t index, std::size_t) const {
    return read(index);
}

std::optional<RegValue> RegKeyValues::readNamed(std::string_view name, std::size_t maxBytes) const {
    // The registry matches names without regard to case itself. One byte more than the reader
    // takes tells a longer value.
    const std::string valueName(name);
    RegValue value;
    value.data.resize(maxBytes + 1);
    DWORD type = 0, size = static_cast<DWORD>(value.data.size());
    const LONG rc =
        RegQueryValueExA(static_cast<HKEY>(m_key), valueName.c_str(), nullptr, &type, value.data.data(), &size);
    if (rc == ERROR_MORE_DATA)
        size = static_cast<DWORD>(value.data.size());
    else if (rc != ERROR_SUCCESS)
        return std::nullopt;
    value.data.resize(size);
    value.type = static_cast<RegType>(type);
    return value;
}

// No change notice is taken on Windows yet: a reader reads its key at every use.
std::optional<KeyWatch> KeyWatch::arm(std::string_view) {
    return std::nullopt;
}
KeyWatch::KeyWatch(KeyWatch&&) noexcept = default;
KeyWatch& KeyWatch::operator=(KeyWatch&&) noexcept = default;
KeyWatch::~KeyWatch() = default;
bool KeyWatch::unchanged(std::string_view) {
    return false;
}

} // namespace spi::platform
