// The file steps of Open and Save on POSIX.
//
// Save: the new file is created beside the target (same folder, so the rename cannot cross file
// systems) under a hidden name that no other file has (O_EXCL), with the target's permission bits
// when it exists; written piece by piece (on Linux each piece's write-back starts at once, so the
// disk works while the next piece is converted), fsync'ed, closed, then renamed over the target,
// and the folder is synced so that the rename itself is on the disk. A symbolic link is followed,
// link by link, to the file it names, which is replaced (or made, when it does not exist yet);
// the link stays. While it is written, the new file is locked (flock): a save that finds a file of
// that form beside the target unlocked removes it, as one left by a save that was killed.
#include "core/platform/file_platform.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet::platform {

namespace {

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Closes the descriptor on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Where a save of `requested` writes: the path itself, or the file its symbolic links lead to,
// whether or not that file exists yet; a link still when the links lead round in a circle.
std::filesystem::path saveTarget(const std::filesystem::path& requested) {
    // As many links as the system itself follows in one path.
    constexpr int kMostLinks = 40;
    std::filesystem::path target = requested;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(target, ec))
            break;
        const std::filesystem::path next = std::filesystem::read_symlink(target, ec);
        if (ec)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// Removes what saves of `target` that were killed left in `folder`. A file still locked belongs
// to a save that is running, and stays.
void removeLeftovers(const std::filesystem::path& folder, const std::filesystem::path& target) {
    const std::string targetName = target.filename().native();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        if (!isSavingName<char>(path.filename().native(), targetName))
            continue;
        Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
    }
}

} // namespace

namespace {

// Opens the file for reading, checks it, and calls `read(sizeHint, readSome)`.
template <class Read> bool readOpened(const std::filesystem::path& path, ReadFailure& failure, Read read) {
    // Not blocking: opening a named pipe would otherwise wait for a writer that never comes.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid()) {
        failure = {ReadStep::Open, lastError()};
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        failure = {ReadStep::Read, lastError()};
        return false;
    }
    // A script is a file: a folder, a pipe or a device is refused before anything is read.
    if (S_ISDIR(st.st_mode)) {
        failure = {ReadStep::Open, std::make_error_code(std::errc::is_a_directory)};
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = {ReadStep::Open, std::make_error_code(std::errc::invalid_argument)};
        return false;
    }
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        failure = {ReadStep::Read, lastError()};
        return false;
    }
    // A negative size is refused as too large.
    const std::uintmax_t sizeHint = st.st_size < 0 ? UINTMAX_MAX : static_cast<std::uintmax_t>(st.st_size);
    return read(sizeHint, [&](char* data, std::size_t room) -> std::optional<std::size_t> {
        while (true) {
            const ssize_t n = ::read(fd.get(), data, room);
            if (n >= 0)
                return static_cast<std::size_t>(n);
            if (errno != EINTR) {
                failure = {ReadStep::Read, lastError()};
                return std::nullopt;
            }
        }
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
#ifdef MADV_POPULATE_WRITE
    // Only whole pages; the system fills them in as a write would, leaving what is there alone.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    const std::uintptr_t from = (start + page - 1) / page * page;
    const std::uintptr_t to = (start + bytes) / page * page;
    return to > from && madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0;
#else
    (void)begin;
    (void)bytes;
    return false;
#endif
}

std::optional<ReplacementFile> ReplacementFile::create(const std::filesystem::path& requested,
                                                       ReplaceFailure& failure) {
    const std::filesystem::path target = saveTarget(requested);
    std::error_code ec;
    if (std::filesystem::is_symlink(target, ec)) { // links that lead round in a circle
        failure = {ReplaceStep::Create, std::make_error_code(std::errc::too_many_symbolic_link_levels)};
        return std::nullopt;
    }
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";

    // A read-only file is not replaced behind its owner's back, though the folder would let a
    // rename do it.
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) {
            failure = {ReplaceStep::Create, std::make_error_code(std::errc::is_a_directory)};
            return std::nullopt;
        }
        if ((st.st_mode & S_IWUSR) == 0 || ::access(target.c_str(), W_OK) != 0) {
            failure = {ReplaceStep::ReadOnly, std::make_error_code(std::errc::permission_denied)};
            return std::nullopt;
        }
    }

    removeLeftovers(folder, target);

    std::random_device random;
    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string name = ".";
        name += target.filename().string();
        name += ".saving-";
        name += std::to_string(random() % 1000000000u);
        temporary = folder / name;
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        failure = {ReplaceStep::Create, lastError()};
        return std::nullopt;
    }
    // Held until the file is closed, renamed or removed: a running save's file is never a leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    ReplacementFile file;
    file.m_target = target;
    file.m_temporary = temporary;
    file.m_handle = fd;
    file.m_open = true;
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
        failure = {ReplaceStep::Create, lastError()};
        return std::nullopt; // the destructor removes the new file
    }
    return file;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::move(other.m_temporary)), m_handle(other.m_handle),
      m_written(other.m_written), m_open(other.m_open) {
    other.m_handle = -1;
    other.m_open = false;
}

ReplacementFile::~ReplacementFile() {
    discard();
}

void ReplacementFile::discard() {
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
    if (m_open)
        ::unlink(m_temporary.c_str());
    m_open = false;
}

bool ReplacementFile::write(std::string_view bytes, ReplaceFailure& failure) {
    const int fd = static_cast<int>(m_handle);
    if (!writeAll(fd, bytes)) {
        failure = {ReplaceStep::Write, lastError()};
        discard();
        return false;
    }
#ifdef __linux__
    // Start putting this piece on the disk now, while the next one is made; commit() waits.
    ::sync_file_range(fd, static_cast<off_t>(m_written), static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
#endif
    m_written += bytes.size();
    return true;
}

bool ReplacementFile::commit(ReplaceFailure& failure) {
    const int fd = static_cast<int>(m_handle);
    m_handle = -1;
    if (::fsync(fd) != 0) {
        failure = {ReplaceStep::Write, lastError()};
        ::close(fd);
        discard();
        return false;
    }
    // A late write-back error shows at close.
    if (::close(fd) != 0) {
        failure = {ReplaceStep::Write, lastError()};
        discard();
        return false;
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        failure = {ReplaceStep::Replace, lastError()};
        discard();
        return false;
    }
    m_open = false;
    // The rename is done; syncing the folder only makes it durable, so its failure is no failure
    // of the save.
    std::filesystem::path folder = m_target.parent_path();
    if (folder.empty())
        folder = ".";
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
    return true;
}

} // namespace quillet::platform
