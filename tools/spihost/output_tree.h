// Where convert writes: one output folder, entered only through relative components that the
// member-name rule made safe (host/member_names.h), so nothing lands outside it. Every file is
// written whole under a temporary name and then given its own name in one step, so a run that is
// killed leaves no half file under a real name; an existing file is kept unless the caller asks
// to replace it.
//
// On Linux the folders are entered one component at a time without following symbolic links
// (a link inside the output folder cannot lead a write elsewhere), and a file is first written as
// an unnamed file of its folder (O_TMPFILE) where the file system offers that, so nothing
// half-written is ever visible. Elsewhere the temporary name is "<name>.partial~" beside the
// target; on Windows it is marked for deletion until it is whole, so the system removes it when
// a run is killed (otherwise the next run that writes the same file replaces it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace spihost {

// What a file is written from: bytes in memory, or a file read piece by piece (so copying a large
// file needs no room for all of it).
class Content {
public:
    virtual ~Content() = default;
    // The next piece, empty at the end; false when it cannot be read.
    virtual bool next(std::span<const std::uint8_t>& piece) = 0;
    // Back to the first piece; false when that cannot be done.
    virtual bool rewind() = 0;
};

class MemoryContent final : public Content {
public:
    explicit MemoryContent(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    bool next(std::span<const std::uint8_t>& piece) override {
        piece = m_given ? std::span<const std::uint8_t>() : m_bytes;
        m_given = true;
        return true;
    }
    bool rewind() override {
        m_given = false;
        return true;
    }

private:
    std::span<const std::uint8_t> m_bytes;
    bool m_given = false;
};

class OutputTree {
public:
    // The folder (UTF-8), made when it does not exist. Nothing, with `error`, when it cannot be.
    static std::unique_ptr<OutputTree> open(const std::string& root, std::string& error);
    virtual ~OutputTree() = default;

    enum class Status { Written, Exists, Failed };
    // Whether `folder`/`name` exists (as anything: a file, a folder, a link).
    virtual bool exists(const std::vector<std::string>& folder, const std::string& name) = 0;
    // Writes `bytes` as `folder`/`name`, making the folders. Exists (nothing written) when the
    // name is taken and `replace` is false.
    virtual Status write(const std::vector<std::string>& folder, const std::string& name, Content& content,
                         bool replace, std::string& error) = 0;
    Status write(const std::vector<std::string>& folder, const std::string& name, std::span<const std::uint8_t> bytes,
                 bool replace, std::string& error) {
        MemoryContent content(bytes);
        return write(folder, name, content, replace, error);
    }
};

} // namespace spihost
