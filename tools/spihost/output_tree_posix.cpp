// The output folder on Linux (see output_tree.h).
#include "output_tree.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace spihost {

namespace {

// Owns one descriptor, with -1 for none. Declaring the moves removes the copies, so two objects
// cannot close the same number.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(Fd&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            // The descriptor held so far is closed before the new one is taken; enter relies on
            // this to let go of each parent folder as it goes down.
            reset();
            m_fd = o.m_fd;
            o.m_fd = -1;
        }
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

// Writes the content whole; false with `error` set when it cannot be read or written.
bool writeAll(int fd, Content& content, std::string& error) {
    // write can call this twice with the same content, first for the unnamed file and then for the
    // named one, so each call starts from the first piece.
    if (!content.rewind()) {
        error = "cannot read the input again";
        return false;
    }
    for (;;) {
        std::span<const std::uint8_t> piece;
        if (!content.next(piece)) {
            error = "cannot read the input";
            return false;
        }
        // An empty piece marks the end, so content whose first piece is empty gives an empty file
        // and counts as success.
        if (piece.empty())
            return true;
        std::size_t done = 0;
        while (done < piece.size()) {
            ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A result of 0 sets no errno, so it is reported as a full disk.
            if (n <= 0) {
                error = std::string("cannot write: ") + std::strerror(n < 0 ? errno : ENOSPC);
                return false;
            }
            // A write may take only part of a piece: if 4096 of 10000 bytes go out, the next round
            // starts at offset 4096 with 5904 left.
            done += static_cast<std::size_t>(n);
        }
    }
}

class PosixTree final : public OutputTree {
public:
    explicit PosixTree(Fd root) : m_root(std::move(root)) {}

    bool exists(const std::vector<std::string>& folder, const std::string& name) override {
        std::string error;
        // With make false nothing is created, and a folder that is missing or is a link gives
        // false; the message is dropped.
        Fd dir = enter(folder, false, error);
        if (!dir)
            return false;
        struct stat st;
        // The name itself is looked at, not what it points to, so a dangling link counts as
        // existing.
        return ::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }

    using OutputTree::write;
    Status write(const std::vector<std::string>& folder, const std::string& name, Content& content, bool replace,
                 std::string& error) override {
        Fd dir = enter(folder, true, error);
        if (!dir)
            return Status::Failed;
        // An unnamed file of the folder, named only once it is whole.
        Fd file(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644));
        if (file) {
            // No cleanup is needed here: the file has no name yet, so closing its descriptor frees
            // it.
            if (!writeAll(file.get(), content, error))
                return Status::Failed;
            char proc[64];
            // linkat wants a path, and this /proc entry is a link to the open file;
            // AT_SYMLINK_FOLLOW makes the call link the file rather than the entry.
            std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", file.get());
            if (!replace) {
                if (::linkat(AT_FDCWD, proc, dir.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    return Status::Written;
                if (errno == EEXIST)
                    return Status::Exists;
            } else {
                // linkat never replaces a name, so the whole file first gets the temporary name
                // and renameat then puts it over the target in one step.
                std::string temp = temporaryName(name);
                ::unlinkat(dir.get(), temp.c_str(), 0);
                if (::linkat(AT_FDCWD, proc, dir.get(), temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0)
                        return Status::Written;
                    error = std::string("cannot rename into place: ") + std::strerror(errno);
                    ::unlinkat(dir.get(), temp.c_str(), 0);
                    return Status::Failed;
                }
            }
            // No /proc, or a file system that cannot link the unnamed file: the named way below.
        }
        std::string temp = temporaryName(name);
        ::unlinkat(dir.get(), temp.c_str(), 0); // a leftover of a run that was killed
        // O_EXCL insists on a new file: if the name is still taken after the unlink, the open
        // fails instead of writing into what is there.
        Fd named(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!named) {
            error = std::string("cannot create a file: ") + std::strerror(errno);
            return Status::Failed;
        }
        bool ok = writeAll(named.get(), content, error);
        named.reset();
        if (!ok) {
            ::unlinkat(dir.get(), temp.c_str(), 0);
            return Status::Failed;
        }
        if (replace) {
            if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0)
                return Status::Written;
        } else {
            // link() refuses an existing name, which rename() would replace.
            if (::linkat(dir.get(), temp.c_str(), dir.get(), name.c_str(), 0) == 0) {
                ::unlinkat(dir.get(), temp.c_str(), 0);
                // For a moment the file had both names; removing the temporary one leaves the
                // target.
                return Status::Written;
            }
            if (errno == EEXIST) {
                ::unlinkat(dir.get(), temp.c_str(), 0);
                return Status::Exists;
            }
        }
        // The message is built before the unlink, which could change errno.
        error = std::string("cannot give the file its name: ") + std::strerror(errno);
        ::unlinkat(dir.get(), temp.c_str(), 0);
        return Status::Failed;
    }

private:
    static std::string temporaryName(const std::string& name) { return name + ".partial~"; }

    // The folder `folder` below the root, entered without following links; made when `make`.
    Fd enter(const std::vector<std::string>& folder, bool make, std::string& error) {
        // The walk starts on a duplicate, so closing each folder it leaves never closes m_root; an
        // empty `folder` returns the duplicate itself.
        Fd dir(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
        for (const std::string& part : folder) {
            Fd next(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next && errno == ENOENT && make) {
                // EEXIST is accepted because another process may have made the folder since the
                // failed open; the second open applies the same link and folder checks.
                if (::mkdirat(dir.get(), part.c_str(), 0755) != 0 && errno != EEXIST) {
                    error = "cannot make the folder " + part + ": " + std::strerror(errno);
                    return Fd();
                }
                next = Fd(::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            }
            // errno still comes from the last openat, since `next` held nothing to close when it
            // was reassigned.
            if (!next) {
                error = errno == ELOOP || errno == ENOTDIR
                            ? "the output path " + part + " is a link or a file, not a folder"
                            : "cannot enter the folder " + part + ": " + std::strerror(errno);
                return Fd();
            }
            dir = std::move(next);
        }
        return dir;
    }

    Fd m_root;
};

} // namespace

std::unique_ptr<OutputTree> OutputTree::open(const std::string& root, std::string& error) {
    // mkdir makes only the last component, so the parent must exist. EEXIST also covers a plain
    // file, which O_DIRECTORY below refuses.
    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make the output folder " + root + ": " + std::strerror(errno);
        return nullptr;
    }
    // Without O_NOFOLLOW the root itself may be a link to a folder; only the components below it
    // may not.
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        error = "cannot open the output folder " + root + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<PosixTree>(std::move(fd));
}

} // namespace spihost
