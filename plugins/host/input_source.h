// The input of a picture or archive call: a file from an offset (flag bit 0 clear: the name and
// `len` as the offset) or a block of the host's memory (bit 0 set: `buf` and `len` bytes), seen
// the same way either way. Offsets are counted from the input's start (the file's offset), and
// nothing is ever read past its end.
//
// Files open through platform::File::openRead, so a FIFO, a device or a folder is refused at once
// and never waited on. Exact reads and up-to reads go straight to the file (or the memory) at
// the offset asked, so a caller that reads only what it can use costs no more than that; view()
// alone reads ahead, into one bounded block, for callers that walk many small records.
//
// Each plug-in gives the same failures different codes; the codes are the caller's (InputCodes)
// and the input only hands them back.
#pragma once

#include "platform/platform.h"
#include "plugin_support.h"
#include "susie.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace spi {

// The codes an input gives for its failures.
struct InputCodes {
    Result open;   // no name, no such regular file, its size not known
    Result read;   // a read failed, or an exact read found fewer bytes than asked
    Result memory; // a working copy or a buffer not obtained
};

// Where an input's bytes come from when they are neither a file nor the host's memory: stand-ins
// for files that tests supply (one that records what is read, one far larger than it stores).
class InputOrigin {
public:
    virtual ~InputOrigin() = default;
    virtual std::optional<std::uint64_t> size() = 0;
    // Up to out.size() bytes at `offset`: fewer only where the bytes end; nothing on an error.
    virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

class InputSource {
public:
    // An empty memory input until one of the opens below succeeds.
    explicit InputSource(const InputCodes& codes) : m_codes(codes) {}
    InputSource(InputSource&&) = default;
    InputSource& operator=(InputSource&&) = default;
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;

    // The file from `offset` on: codes().open when it cannot be opened or its size is not known.
    // An offset at or past the end opens an input of no bytes.
    Result openFile(platform::FilePath path, std::uint64_t offset);
    // `bytes` as they stand; they are not copied and must outlive the input.
    void openMemory(std::span<const std::uint8_t> bytes);
    // A picture or archive call's input: memory (`len` bytes at `buf`; none when `buf` is null or
    // `len` is 0 or less) or the file `buf` names from offset `len` (codes().open when `len` is
    // negative).
    Result open(BufArg buf, Length len, unsigned flag);
    // The bytes of `origin` from `offset` on, as openFile.
    Result openOrigin(InputOrigin& origin, std::uint64_t offset);

    const InputCodes& codes() const { return m_codes; }
    // Bytes from the input's start to its end (the file's size less the offset, or the memory's).
    std::uint64_t length() const { return m_length; }
    bool isMemory() const { return !m_file && !m_origin; }
    // Memory input's bytes, not copied; empty for other input.
    std::span<const std::uint8_t> memoryBytes() const {
        return isMemory() ? m_memory : std::span<const std::uint8_t>();
    }

    // Exactly out.size() bytes at `offset`: codes().read when they are not all there or a read fails.
    Result readAt(std::uint64_t offset, std::span<std::uint8_t> out);
    // Up to out.size() bytes at `offset`, fewer where the input ends; nothing when a read fails.
    std::optional<std::size_t> readUpTo(std::uint64_t offset, std::span<std::uint8_t> out);
    // The first bytes, up to buffer.size() of them (fewer when the input is shorter), into
    // `buffer`; `bytes` is the part filled. codes().read when the read fails.
    Result head(std::span<std::uint8_t> buffer, std::span<const std::uint8_t>& bytes);
    // The whole input as a private working copy (fewer bytes should a file shrink while it is
    // read). codes().memory when the copy cannot be allocated, codes().read when a read fails.
    Result readAll(std::vector<std::uint8_t>& out);
    // Up to `count` bytes at `offset`, fewer where the input ends, nothing when a read fails.
    // Memory is viewed in place; a file is read ahead into a block of at least kViewBlockBytes,
    // and the view lasts until the next call.
    std::optional<std::span<const std::uint8_t>> view(std::uint64_t offset, std::size_t count);

    // Large enough that walking a directory of small records costs a handful of reads, small
    // enough to stay in cache.
    static constexpr std::size_t kViewBlockBytes = 256 * 1024;

private:
    // Reads at an offset from the file's (or the origin's) start, clipped to the input's end.
    std::optional<std::size_t> fetch(std::uint64_t offset, std::span<std::uint8_t> out);

    InputCodes m_codes;
    std::optional<platform::File> m_file;
    InputOrigin* m_origin = nullptr;
    std::span<const std::uint8_t> m_memory;
    std::uint64_t m_start = 0;         // the offset in the file or origin where the input begins
    std::uint64_t m_length = 0;        // bytes from there to the end
    std::vector<std::uint8_t> m_block; // view()'s read-ahead
    std::uint64_t m_blockStart = 0;
    std::size_t m_blockLength = 0;
};

} // namespace spi
