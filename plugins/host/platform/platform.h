// The platform layer: the few operating-system services the plug-ins and spihost use, behind one
// small interface. On Windows each call is the real API (kernel32, advapi32); on Linux it is our
// own layer (posix/): local memory exported from libspilocal.so under the Windows names, a
// registry kept in files under $XDG_CONFIG_HOME, POSIX files and dlopen.
//
// Nothing here throws except std::bad_alloc from the standard containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace spi::platform {

// ---- local memory (LocalAlloc and friends) ----
inline constexpr unsigned kLocalFixed = 0x0000;
inline constexpr unsigned kLocalMoveable = 0x0002;
inline constexpr unsigned kLocalZeroInit = 0x0040;

void* localAlloc(unsigned flags, std::size_t bytes); // null on failure
void* localLock(void* handle);                       // null on failure
bool localUnlock(void* handle);                      // true while still locked, as LocalUnlock
void* localFree(void* handle);                       // null on success, the handle on failure
std::size_t localSize(void* handle);                 // 0 on failure

// Owns a local-memory block until release() hands it to the host.
class LocalBlock {
public:
    LocalBlock() = default;
    static LocalBlock allocate(unsigned flags, std::size_t bytes) { return LocalBlock(localAlloc(flags, bytes)); }
    explicit LocalBlock(void* handle) : m_handle(handle) {}
    LocalBlock(LocalBlock&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    LocalBlock& operator=(LocalBlock&& other) noexcept {
        if (this != &other) {
            reset();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;
    ~LocalBlock() { reset(); }

    explicit operator bool() const { return m_handle != nullptr; }
    void* get() const { return m_handle; }
    void* release() { return std::exchange(m_handle, nullptr); }
    void reset() {
        if (m_handle)
            localFree(m_handle);
        m_handle = nullptr;
    }

private:
    void* m_handle = nullptr;
};

// Keeps a local-memory block locked for its lifetime.
class LocalLockGuard {
public:
    explicit LocalLockGuard(void* handle) : m_handle(handle), m_data(handle ? localLock(handle) : nullptr) {}
    LocalLockGuard(const LocalLockGuard&) = delete;
    LocalLockGuard& operator=(const LocalLockGuard&) = delete;
    ~LocalLockGuard() {
        if (m_data)
            localUnlock(m_handle);
    }
    explicit operator bool() const { return m_data != nullptr; }
    void* data() const { return m_data; }
    template <class T> T* as() const { return static_cast<T*>(m_data); }

private:
    void* m_handle;
    void* m_data;
};

// ---- files ----
// A file's name as the host gave it: the bytes of an ANSI export (the process's ANSI code page on
// Windows, the file system's bytes on Linux), or the UTF-16 text of a wide export, which also
// reaches names the ANSI code page cannot hold. Wide names exist on Windows only; on Linux a
// wide name opens nothing. The text is not copied: it lives as long as the host's argument.
class FilePath {
public:
    FilePath(const char* narrow) : m_narrow(narrow) {}
    FilePath(const char16_t* wide) : m_wide(wide) {}
    const char* narrow() const { return m_narrow; }
    const char16_t* wide() const { return m_wide; }
    bool isNull() const { return !m_narrow && !m_wide; }

private:
    const char* m_narrow = nullptr;
    const char16_t* m_wide = nullptr;
};

class File {
public:
    // Existing regular file, read access, others may read too, sequential scan. Nothing for a
    // folder, a FIFO or a device: the open never waits for a writer or a carrier. With `size`,
    // the file's size as the open found it is stored there (as size() would give it then).
    static std::optional<File> openRead(FilePath path, std::uint64_t* size = nullptr);
    // A new file for writing; fails when the name exists (an existing file is never replaced).
    static std::optional<File> createNew(FilePath path);

    File(File&& other) noexcept : m_handle(std::exchange(other.m_handle, kInvalid)) {}
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    std::optional<std::uint64_t> size() const;
    bool seek(std::uint64_t offset);
    // Reads until `out` is full or the file ends; the count read, or nothing on an error.
    std::optional<std::size_t> read(std::span<std::uint8_t> out);
    // The same from `offset` on, in one call with no seek of its own (where the file position is
    // left afterwards is not defined).
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out);
    bool write(std::span<const std::uint8_t> data);
    std::optional<std::uint64_t> position() const;
    // The operating system's handle (a HANDLE on Windows, a descriptor on Linux), for hosts that
    // pass an open file to IsSupported.
    std::uintptr_t nativeHandle() const { return static_cast<std::uintptr_t>(m_handle); }

private:
    static constexpr std::intptr_t kInvalid = -1;
    explicit File(std::intptr_t handle) : m_handle(handle) {}
    std::intptr_t m_handle = kInvalid;
};

// Reads up to out.size() bytes at the current position of a file the caller holds open (a
// Windows HANDLE, a file descriptor on Linux) and puts the position back where it was.
std::optional<std::size_t> readAtOpenHandle(std::uintptr_t handle, std::span<std::uint8_t> out);

// Whether `path` names an existing folder.
bool isDirectory(FilePath path);

// Removes a file; false when it cannot be removed.
bool removeFile(FilePath path);

// An absolute form of `path`, UTF-8 on every platform (the file need not exist on Windows; it
// must on Linux).
std::optional<std::string> absolutePath(std::string_view utf8Path);

// Text conversion between code page 932 and UTF-8 or UTF-16 (archive member names, information
// texts, hosts' console output and arguments). Nothing when the input is not valid in its
// encoding or holds a character the other cannot (code page 932 has no best-fit substitutes).
std::optional<std::string> cp932ToUtf8(std::string_view text);
std::optional<std::string> utf8ToCp932(std::string_view text);
std::optional<std::u16string> cp932ToUtf16(std::string_view text);
std::optional<std::string> utf16ToCp932(std::u16string_view text);

// The same between UTF-8 and UTF-16, in plain code (no system table is involved).
std::optional<std::u16string> utf8ToUtf16(std::string_view text);
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// Between UTF-16 and the process's ANSI code page: the code page narrow file names are in on
// Windows; on Linux narrow names are UTF-8. Nothing when a character has no exact form there.
std::optional<std::string> utf16ToAnsi(std::u16string_view text);
std::optional<std::u16string> ansiToUtf16(std::string_view text);

// The separator of path components ('\\' on Windows, '/' on Linux).
char pathSeparator();

// ---- libraries ----
// Library paths are UTF-8 on every platform, so that a library under a folder the ANSI code page
// cannot name still loads on Windows.
class Library {
public:
    // Loads by full path only: the current folder and the search path are never consulted.
    static std::optional<Library> load(const std::string& fullPath);
    Library(Library&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Library& operator=(Library&&) = delete;
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    ~Library();
    void* symbol(const char* name) const;

private:
    explicit Library(void* handle) : m_handle(handle) {}
    void* m_handle = nullptr;
};

// The folder of the module (DLL or shared object) that holds `address`, with a trailing
// separator, in UTF-8; empty when it cannot be found.
std::string moduleDirectory(const void* address);

// The folder of the process's executable (the host program), the same way.
std::string executableDirectory();

// ---- registry (HKEY_CURRENT_USER only) ----
enum class RegType : std::uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7 };

struct RegValue {
    RegType type = RegType::None;
    std::vector<std::uint8_t> data; // raw bytes as stored; REG_SZ includes its terminator if stored with it
};

// `subkey` uses '\\' between components, as on Windows ("Software\\Maker\\Tool").
std::optional<RegValue> regQuery(std::string_view subkey, std::string_view name);
bool regSet(std::string_view subkey, std::string_view name, RegType type, std::span<const std::uint8_t> data);
bool regDelete(std::string_view subkey, std::string_view name);
// All values of a key, or nothing when the key does not exist.
std::optional<std::vector<std::pair<std::string, RegValue>>> regList(std::string_view subkey);

// A key's values for a reader that needs only some of them: the key is opened and the names of
// its values listed once (sorted as regList sorts them), and each value is then read on its own.
// A value that cannot be read is one regList leaves out.
class RegKeyValues {
public:
    // Nothing when the key does not exist.
    static std::optional<RegKeyValues> open(std::string_view subkey);
    RegKeyValues(RegKeyValues&& other) noexcept;
    RegKeyValues& operator=(RegKeyValues&& other) noexcept;
    ~RegKeyValues();

    const std::vector<std::string>& names() const;
    // The value of names()[index] whole, as regList gives it.
    std::optional<RegValue> read(std::size_t index) const;
    // The same for a reader that takes no more than `maxBytes` of data: a value with more comes
    // back with more than maxBytes bytes, not necessarily all of them.
    std::optional<RegValue> readUpTo(std::size_t index, std::size_t maxBytes) const;
    // The value called `name` as the registry matches names (without regard to letter case; of
    // names that differ only in case, the last in names() that can be read), up to `maxBytes`
    // as readUpTo; nothing when there is none. On Windows one query, without a listing; the bytes
    // of a value with more than maxBytes are then not its own.
    std::optional<RegValue> readNamed(std::string_view name, std::size_t maxBytes) const;

private:
    RegKeyValues() = default;
    std::vector<std::string> m_names;
#if defined(_WIN32)
    // The key stays open; its values are listed (and read, names() and read()) only when asked.
    void list() const;
    void* m_key = nullptr;
    mutable bool m_listed = false;
    mutable std::vector<std::string> m_listedNames;
    mutable std::vector<RegValue> m_values;
#else
    int m_folder = -1;                // the key's folder, open
    std::vector<std::string> m_files; // each value's file name in it
    std::vector<bool> m_regular;      // whether the listing gave it as a regular file
#endif
};

// Tells a reader that keeps what it read from a key whether anything under the key may have
// changed since: armed before the key is read, it stays quiet until a value or sub-key of the key
// is written, created, renamed or removed, or the key itself (or a folder on the way to it) is.
// A reader asks it at every use and reads the key afresh when it speaks, so a change still
// applies to the very next use. Where no such notice can be had, arm gives nothing and the key
// must be read every time: on Windows (for now), outside a local file system, for a key whose
// values are links, and when the system refuses the watch.
class KeyWatch {
public:
    static std::optional<KeyWatch> arm(std::string_view subkey);
    KeyWatch(KeyWatch&& other) noexcept;
    KeyWatch& operator=(KeyWatch&& other) noexcept;
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;
    ~KeyWatch();

    // True while nothing has changed since arming and `subkey` still names the same key (the
    // registry's place follows the environment). Once false it stays false.
    bool unchanged(std::string_view subkey);

private:
    KeyWatch() = default;
#if !defined(_WIN32)
    int m_fd = -1;        // the notice queue, this process's own
    unsigned m_forks = 0; // forks counted in this process when armed: a forked child arms its own
    // What the key's folder was made of: the key's name and the two variables that place the
    // registry, compared at each use without building the folder's path again.
    std::string m_subkey;
    std::optional<std::string> m_configHome, m_home;
    // m_watches[i] watches the folder of the path's first i components; m_next[i] is the name of
    // the component after it, empty for the deepest folder watched, where any notice counts.
    std::vector<int> m_watches;
    std::vector<std::string> m_next;
    bool m_changed = false;
#endif
};

} // namespace spi::platform
