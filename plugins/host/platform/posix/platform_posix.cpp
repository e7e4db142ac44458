// The platform layer on Linux. Local memory comes from libspilocal.so; files are POSIX
// descriptors; libraries are dlopen'ed by full path; the registry is a folder tree under
// $XDG_CONFIG_HOME/spi-registry (default ~/.config), one folder per key component and one file
// per value holding its type (4 bytes, little-endian) and then its raw bytes, so values of any
// size and type read back exactly. Key components and value names are percent-encoded in the
// file system: every byte outside [A-Za-z0-9_-] becomes %XX, and the unnamed value is "@".
#include "../platform.h"
#include "local_memory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

namespace spi::platform {

void* localAlloc(unsigned flags, std::size_t bytes) {
    return ::LocalAlloc(flags, bytes);
}
void* localLock(void* handle) {
    return ::LocalLock(handle);
}
bool localUnlock(void* handle) {
    return ::LocalUnlock(handle) != 0;
}
void* localFree(void* handle) {
    return ::LocalFree(handle);
}
std::size_t localSize(void* handle) {
    return ::LocalSize(handle);
}

std::optional<File> File::openRead(FilePath path, std::uint64_t* size) {
    if (!path.narrow())
        return std::nullopt; // wide names are a Windows convention
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer, and a device
    // may wait for a carrier. Only regular files are read, and the flag means nothing to their
    // reads, so it is left set (clearing it was one more system call in every call that opens
    // a file, a tenth of what a thumbnail's mask takes beyond its decode).
    int fd = ::open(path.narrow(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    // The hint lets the kernel read ahead twice as far; its read-ahead of a file read from the
    // start grows alike with and without it until it passes its usual 128 KiB window, so a
    // smaller file is read the same without the call.
    constexpr off_t kReadAheadHintFrom = 128 * 1024;
    if (st.st_size > kReadAheadHintFrom)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return File(fd);
}

std::optional<File> File::createNew(FilePath path) {
    if (!path.narrow())
        return std::nullopt;
    int fd = ::open(path.narrow(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::nullopt;
    return File(fd);
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (m_handle != kInvalid)
            ::close(static_cast<int>(m_handle));
        m_handle = std::exchange(other.m_handle, kInvalid);
    }
    return *this;
}

File::~File() {
    if (m_handle != kInvalid)
        ::close(static_cast<int>(m_handle));
}

std::optional<std::uint64_t> File::size() const {
    struct stat st;
    if (::fstat(static_cast<int>(m_handle), &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool File::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    return ::lseek(static_cast<int>(m_handle), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

namespace {

// Reads until `out` is full or the file ends, through `readSome(done)`, which reads into
// out[done, size) and returns what read(2) returns; interrupted reads are retried.
template <class ReadSome> std::optional<std::size_t> readFully(std::span<std::uint8_t> out, ReadSome readSome) {
    std::size_t total = 0;
    while (total < out.size()) {
        const ssize_t got = readSome(total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

} // namespace

std::optional<std::size_t> File::read(std::span<std::uint8_t> out) {
    const int fd = static_cast<int>(m_handle);
    return readFully(out, [&](std::size_t done) { return ::read(fd, out.data() + done, out.size() - done); });
}

std::optional<std::size_t> File::readAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX) - out.size())
        return std::nullopt;
    const int fd = static_cast<int>(m_handle);
    return readFully(out, [&](std::size_t done) {
        return ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    });
}

bool File::write(std::span<const std::uint8_t> data) {
    std::size_t total = 0;
    while (total < data.size()) {
        ssize_t put = ::write(static_cast<int>(m_handle), data.data() + total, data.size() - total);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        total += static_cast<std::size_t>(put);
    }
    return true;
}

std::optional<std::size_t> readAtOpenHandle(std::uintptr_t handle, std::span<std::uint8_t> out) {
    if (handle > static_cast<std::uintptr_t>(INT32_MAX))
        return std::nullopt;
    int fd = static_cast<int>(handle);
    off_t here = ::lseek(fd, 0, SEEK_CUR);
    if (here < 0)
        return std::nullopt;
    std::size_t total = 0;
    bool failed = false;
    while (total < out.size()) {
        ssize_t got = ::read(fd, out.data() + total, out.size() - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failed = true;
        if (got <= 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    ::lseek(fd, here, SEEK_SET);
    if (failed)
        return std::nullopt;
    return total;
}

std::optional<std::uint64_t> File::position() const {
    off_t here = ::lseek(static_cast<int>(m_handle), 0, SEEK_CUR);
    if (here < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(here);
}

std::optional<std::string> absolutePath(std::string_view utf8Path) {
    std::string path(utf8Path);
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string full(resolved);
    std::free(resolved);
    return full;
}

namespace {
std::optional<std::string> convert(std::string_view text, const char* from, const char* to) {
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    std::size_t rc = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}
} // namespace

std::optional<std::string> cp932ToUtf8(std::string_view text) {
    return convert(text, "CP932", "UTF-8");
}
std::optional<std::string> utf8ToCp932(std::string_view text) {
    return convert(text, "UTF-8", "CP932");
}

// UTF-16 as little-endian byte pairs through the same converter: the CP932 table is glibc's in
// both directions.
std::optional<std::u16string> cp932ToUtf16(std::string_view text) {
    std::optional<std::string> bytes = convert(text, "CP932", "UTF-16LE");
    if (!bytes)
        return std::nullopt;
    std::u16string out(bytes->size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>((*bytes)[2 * i]) |
                                       static_cast<unsigned char>((*bytes)[2 * i + 1]) << 8);
    return out;
}
std::optional<std::string> utf16ToCp932(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return convert(bytes, "UTF-16LE", "CP932");
}

// Narrow names on Linux are the file system's bytes, taken as UTF-8.
std::optional<std::string> utf16ToAnsi(std::u16string_view text) {
    return utf16ToUtf8(text);
}
std::optional<std::u16string> ansiToUtf16(std::string_view text) {
    return utf8ToUtf16(text);
}

bool isDirectory(FilePath path) {
    struct stat st;
    return path.narrow() && ::stat(path.narrow(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeFile(FilePath path) {
    return path.narrow() && ::unlink(path.narrow()) == 0;
}

char pathSeparator() {
    return '/';
}

std::optional<Library> Library::load(const std::string& fullPath) {
    // dlopen searches the library path only for names without a slash; refuse those.
    if (fullPath.empty() || fullPath.front() != '/')
        return std::nullopt;
    void* handle = ::dlopen(fullPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return std::nullopt;
    return Library(handle);
}

Library::~Library() {
    if (m_handle)
        ::dlclose(m_handle);
}

void* Library::symbol(const char* name) const {
    return ::dlsym(m_handle, name);
}

namespace {
// The folder of a file, resolved, with a trailing separator; empty when it cannot be resolved.
std::string folderOf(const char* path) {
    char* resolved = ::realpath(path, nullptr);
    if (!resolved)
        return {};
    std::string full(resolved);
    std::free(resolved);
    std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}
} // namespace

std::string moduleDirectory(const void* address) {
    Dl_info info;
    if (!::dladdr(address, &info) || !info.dli_fname)
        return {};
    return folderOf(info.dli_fname);
}

std::string executableDirectory() {
    return folderOf("/proc/self/exe");
}

// ---- registry ----
namespace {

// Appends `text` percent-encoded to `out`.
void appendComponent(std::string& out, std::string_view text) {
    if (text.empty()) {
        out += '@';
        return;
    }
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
}

std::string encodeComponent(std::string_view text) {
    std::string out;
    appendComponent(out, text);
    return out;
}

std::optional<std::string> decodeComponent(std::string_view text) {
    if (text == "@")
        return std::string();
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        };
        if (i + 2 >= text.size())
            return std::nullopt;
        int hi = nibble(text[i + 1]), lo = nibble(text[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The root folder, with room for `more` bytes after it: one allocation for a key's whole path.
std::string registryRoot(std::size_t more = 0) {
    constexpr std::string_view kConfig = "/.config", kRoot = "/spi-registry/HKEY_CURRENT_USER";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const bool fromXdg = xdg && *xdg == '/';
    const char* home = fromXdg ? nullptr : std::getenv("HOME");
    const std::string_view base = fromXdg ? xdg : home && *home ? home : ".";
    std::string root;
    root.reserve(base.size() + kConfig.size() + kRoot.size() + more);
    root += base;
    if (!fromXdg)
        root += kConfig;
    root += kRoot;
    return root;
}

// The folder of a key: one folder per component; empty components (doubled or trailing
// separators) are dropped, as Windows does. Built in one string, since plug-ins open their key
// on every call.
std::string keyFolder(std::string_view subkey) {
    // Percent-encoding triples a component at most; one more byte for each '/'.
    std::string path = registryRoot(3 * subkey.size() + 1 + 32);
    std::size_t start = 0;
    while (start <= subkey.size()) {
        std::size_t end = subkey.find('\\', start);
        if (end == std::string_view::npos)
            end = subkey.size();
        if (end > start) {
            path += '/';
            appendComponent(path, subkey.substr(start, end - start));
        }
        start = end + 1;
    }
    return path;
}

bool makeFolders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            std::string prefix = path.substr(0, i);
            if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return isDirectory(path.c_str());
}

// A value file whole, `fileName` taken relative to the folder descriptor `folder` (AT_FDCWD for
// a full path): listing a key opens its folder once, with no path walk per value, since plug-ins
// list their key on every call.
// Registry values are small; a larger file under the registry folder is not one of ours.
constexpr off_t kMaxValueFileBytes = 64 << 20;

std::optional<std::vector<std::uint8_t>> readWholeAt(int folder, const char* fileName) {
    int fd = ::openat(folder, fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::vector<std::uint8_t>> result;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxValueFileBytes) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        if (done == bytes.size())
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}

std::optional<RegValue> parseValue(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4)
        return std::nullopt;
    RegValue value;
    value.type = static_cast<RegType>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t(bytes[3]) << 24);
    value.data.assign(bytes.begin() + 4, bytes.end());
    return value;
}

} // namespace

std::optional<RegValue> regQuery(std::string_view subkey, std::string_view name) {
    std::optional<std::vector<std::uint8_t>> bytes =
        readWholeAt(AT_FDCWD, (keyFolder(subkey) + "/" + encodeComponent(name)).c_str());
    if (!bytes)
        return std::nullopt;
    return parseValue(*bytes);
}

bool regSet(std::string_view subkey, std::string_view name, RegType type, std::span<const std::uint8_t> data) {
    std::string folder = keyFolder(subkey);
    if (!makeFolders(folder))
        return false;
    std::string target = folder + "/" + encodeComponent(name);
    // Written to a temporary name and renamed, so a reader never sees half a value.
    std::string temporary = folder + "/.tmp-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    {
        std::optional<File> file = File::createNew(temporary.c_str());
        if (!file)
            return false;
        auto t = static_cast<std::uint32_t>(type);
        std::uint8_t head[4] = {std::uint8_t(t), std::uint8_t(t >> 8), std::uint8_t(t >> 16), std::uint8_t(t >> 24)};
        if (!file->write(head) || !file->write(data)) {
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool regDelete(std::string_view subkey, std::string_view name) {
    return ::unlink((keyFolder(subkey) + "/" + encodeComponent(name)).c_str()) == 0;
}

RegKeyValues::RegKeyValues(RegKeyValues&& other) noexcept
    : m_names(std::move(other.m_names)), m_folder(std::exchange(other.m_folder, -1)), m_files(std::move(other.m_files)),
      m_regular(std::move(other.m_regular)) {}

RegKeyValues& RegKeyValues::operator=(RegKeyValues&& other) noexcept {
    if (this != &other) {
        if (m_folder >= 0)
            ::close(m_folder);
        m_names = std::move(other.m_names);
        m_folder = std::exchange(other.m_folder, -1);
        m_files = std::move(other.m_files);
        m_regular = std::move(other.m_regular);
    }
    return *this;
}

RegKeyValues::~RegKeyValues() {
    if (m_folder >= 0)
        ::close(m_folder);
}

namespace {

// Calls `visit` with each entry of the open folder `fd`, straight from the kernel, without the C
// library's directory stream (which asks for the descriptor's status and flags first and
// allocates its own buffer); `visit` returns false to stop. False when the folder could not be
// read to its end.
template <typename Visit> bool forEachEntry(int fd, Visit&& visit) {
    alignas(8) char buffer[8192];
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            if (!visit(*entry))
                return true;
        }
    }
}

} // namespace

std::optional<RegKeyValues> RegKeyValues::open(std::string_view subkey) {
    RegKeyValues key;
    key.m_folder = ::open(keyFolder(subkey).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (key.m_folder < 0)
        return std::nullopt;
    struct Entry {
        std::string name, file;
        bool regular;
    };
    std::vector<Entry> entries;
    entries.reserve(8); // a key of a plug-in holds a few values
    // A folder that cannot be read to its end: what was listed stands.
    forEachEntry(key.m_folder, [&entries](const struct dirent64& entry) {
        const char* fileName = entry.d_name;
        // Sub-keys are folders; temporary files of a writer start with a dot.
        if (fileName[0] != '\0' && fileName[0] != '.' && entry.d_type != DT_DIR)
            if (std::optional<std::string> name = decodeComponent(fileName))
                entries.push_back({std::move(*name), fileName, entry.d_type == DT_REG});
        return true;
    });
    // Two file names may stand for one value name ("%41" and "A"): those keep one order too.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name != b.name ? a.name < b.name : a.file < b.file; });
    key.m_names.reserve(entries.size());
    key.m_files.reserve(entries.size());
    key.m_regular.reserve(entries.size());
    for (Entry& entry : entries) {
        key.m_names.push_back(std::move(entry.name));
        key.m_files.push_back(std::move(entry.file));
        key.m_regular.push_back(entry.regular);
    }
    return key;
}

const std::vector<std::string>& RegKeyValues::names() const {
    return m_names;
}

std::optional<RegValue> RegKeyValues::readNamed(std::string_view name, std::size_t maxBytes) const {
    auto same = [name](std::string_view other) {
        return other.size() == name.size() && std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) {
                   auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                   return lower(a) == lower(b);
               });
    };
    for (std::size_t i = m_names.size(); i-- > 0;)
        if (same(m_names[i]))
            if (std::optional<RegValue> value = readUpTo(i, maxBytes))
                return value;
    return std::nullopt;
}

std::optional<RegValue> RegKeyValues::read(std::size_t index) const {
    std::optional<std::vector<std::uint8_t>> bytes = readWholeAt(m_folder, m_files.at(index).c_str());
    if (!bytes)
        return std::nullopt;
    return parseValue(*bytes);
}

std::optional<RegValue> RegKeyValues::readUpTo(std::size_t index, std::size_t maxBytes) const {
    // Only a small value is read into a buffer of its own, and only a file the listing gave as
    // regular: then one read tells its size, since a regular file's read comes back short only
    // at its end. Anything else is read whole.
    constexpr std::size_t kSmallValue = 1024;
    if (maxBytes >= kSmallValue || !m_regular.at(index))
        return read(index);
    const int fd = ::openat(m_folder, m_files[index].c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    // The type, the data a reader takes, and one byte more that tells a longer value.
    std::uint8_t bytes[4 + kSmallValue + 1];
    const std::size_t wanted = 4 + maxBytes + 1;
    ssize_t got;
    do
        got = ::read(fd, bytes, wanted);
    while (got < 0 && errno == EINTR);
    bool listed = got >= 0;
    if (listed && static_cast<std::size_t>(got) == wanted) {
        // Longer than the reader takes: still a value only where regList would list it.
        struct stat st;
        listed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxValueFileBytes;
    }
    ::close(fd);
    if (!listed)
        return std::nullopt;
    return parseValue(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(got)));
}

std::optional<std::vector<std::pair<std::string, RegValue>>> regList(std::string_view subkey) {
    std::optional<RegKeyValues> key = RegKeyValues::open(subkey);
    if (!key)
        return std::nullopt;
    std::vector<std::pair<std::string, RegValue>> values;
    for (std::size_t i = 0; i < key->names().size(); ++i)
        if (std::optional<RegValue> value = key->read(i))
            values.emplace_back(key->names()[i], std::move(*value));
    return values;
}

// ---- key watch ----

namespace {

// File systems whose change notices cover every writer: a network file system tells nothing of
// what other machines write, so a key there is read at every use.
bool noticesEveryWrite(const std::string& path) {
    struct statfs fs;
    if (::statfs(path.c_str(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0x01021994: // tmpfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
    case 0xCA451A4E: // bcachefs
    case 0x3153464A: // jfs
    case 0x52654973: // reiserfs
    case 0x794C7630: // overlay
        return true;
    default:
        return false;
    }
}

// Whether every value file of the key folder is an ordinary file with one name: a value reached
// through a link or a second name could change without a notice in the folder.
bool valuesAreOwnFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR; // no key yet: its folder's parent is watched
    bool own = true;
    const bool listed = forEachEntry(fd, [fd, &own](const struct dirent64& entry) {
        if (entry.d_name[0] == '.') // ".", "..", and a writer's temporary files
            return true;
        struct stat st;
        own = ::fstatat(fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
              (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && st.st_nlink == 1));
        return own;
    });
    ::close(fd);
    return listed && own;
}

// How many times this process is a fork away from where the watches of this library were armed:
// a child's handler counts one more, so that a watch armed before a fork is never read in the
// child (it would take the parent's notices), without asking the system for the process at every
// use. The library's handler goes with it when it is unloaded.
std::atomic<unsigned> g_forks{0};

void countFork() {
    g_forks.fetch_add(1, std::memory_order_relaxed);
}

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

bool sameVariable(const char* name, const std::optional<std::string>& then) {
    const char* now = std::getenv(name);
    return now ? then && *then == now : !then;
}

} // namespace

std::optional<KeyWatch> KeyWatch::arm(std::string_view subkey) {
    KeyWatch watch;
    watch.m_subkey = subkey;
    watch.m_configHome = variable("XDG_CONFIG_HOME");
    watch.m_home = variable("HOME");
    const std::string folder = keyFolder(subkey);
    // A root relative to the current folder would follow it; such a key is read every time.
    if (folder.empty() || folder[0] != '/')
        return std::nullopt;
    std::vector<std::string> parts;
    for (std::size_t start = 1; start < folder.size();) {
        std::size_t end = folder.find('/', start);
        if (end == std::string::npos)
            end = folder.size();
        if (end > start)
            parts.emplace_back(folder, start, end - start);
        start = end + 1;
    }
    for (const std::string& part : parts)
        if (part == "." || part == "..")
            return std::nullopt; // notices name a folder's own entries, never these
    watch.m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch.m_fd < 0)
        return std::nullopt;
    static const bool counting = ::pthread_atfork(nullptr, nullptr, countFork) == 0;
    if (!counting)
        return std::nullopt;
    watch.m_forks = g_forks.load(std::memory_order_relaxed);
    // Every folder on the way is watched for its next component appearing, going or changing
    // hands; the key's own folder for anything at all. A folder missing on the way ends the
    // walk: the watch of its parent sees it appear.
    constexpr std::uint32_t kOnTheWay = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
    constexpr std::uint32_t kAtTheKey = kOnTheWay | IN_MODIFY | IN_CLOSE_WRITE;
    std::string prefix = "/";
    for (std::size_t i = 0;; ++i) {
        const bool atTheKey = i == parts.size();
        const int wd = ::inotify_add_watch(watch.m_fd, prefix.c_str(), atTheKey ? kAtTheKey : kOnTheWay);
        if (wd < 0) {
            if (i > 0 && (errno == ENOENT || errno == ENOTDIR))
                break;
            return std::nullopt;
        }
        if (!noticesEveryWrite(prefix))
            return std::nullopt;
        watch.m_watches.push_back(wd);
        watch.m_next.push_back(atTheKey ? std::string() : parts[i]);
        if (atTheKey)
            break;
        if (prefix.size() > 1)
            prefix += '/';
        prefix += parts[i];
    }
    if (!valuesAreOwnFiles(folder))
        return std::nullopt;
    return watch;
}

KeyWatch::KeyWatch(KeyWatch&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_forks(other.m_forks), m_subkey(std::move(other.m_subkey)),
      m_configHome(std::move(other.m_configHome)), m_home(std::move(other.m_home)),
      m_watches(std::move(other.m_watches)), m_next(std::move(other.m_next)), m_changed(other.m_changed) {}

KeyWatch& KeyWatch::operator=(KeyWatch&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_forks = other.m_forks;
        m_subkey = std::move(other.m_subkey);
        m_configHome = std::move(other.m_configHome);
        m_home = std::move(other.m_home);
        m_watches = std::move(other.m_watches);
        m_next = std::move(other.m_next);
        m_changed = other.m_changed;
    }
    return *this;
}

KeyWatch::~KeyWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool KeyWatch::unchanged(std::string_view subkey) {
    if (m_changed)
        return false;
    // A forked child shares the parent's queue: reading it would take the parent's notices.
    if (g_forks.load(std::memory_order_relaxed) != m_forks || subkey != m_subkey ||
        !sameVariable("XDG_CONFIG_HOME", m_configHome) || !sameVariable("HOME", m_home)) {
        m_changed = true;
        return false;
    }
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true; // nothing (more) queued
        if (got <= 0) {
            m_changed = true;
            return false;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* notice = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + notice->len);
            if (notice->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) {
                m_changed = true;
                continue;
            }
            const std::string_view name(notice->name, notice->len ? strnlen(notice->name, notice->len) : 0);
            for (std::size_t i = 0; i < m_watches.size(); ++i)
                if (m_watches[i] == notice->wd && (m_next[i].empty() || name.empty() || m_next[i] == name))
                    m_changed = true;
        }
        if (m_changed)
            return false;
    }
}

} // namespace spi::platform
