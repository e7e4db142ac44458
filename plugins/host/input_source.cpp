// The input of a picture or archive call (see input_source.h).
#include "input_source.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace spi {

namespace {

// Bytes of an input of `size` from `offset` on.
std::uint64_t lengthFrom(std::uint64_t size, std::uint64_t offset) {
    // Tested first because the subtraction is unsigned: size 100 with offset 120 gives 0 here
    // instead of wrapping to a huge length.
    return offset < size ? size - offset : 0;
}

} // namespace

// Opens the file so that offset 0 of this input is byte `offset` of the file. An offset at or past
// the end still succeeds, with length 0.
Result InputSource::openFile(platform::FilePath path, std::uint64_t offset) {
    *this = InputSource(m_codes);
    if (path.isNull())
        return m_codes.open;
    std::uint64_t size = 0;
    std::optional<platform::File> file = platform::File::openRead(path, &size);
    if (!file)
        return m_codes.open;
    m_file = std::move(file);
    m_start = offset;
    m_length = lengthFrom(size, offset);
    return Result::Success;
}

// The bytes are not copied, so the caller keeps them alive while this input, or a span from
// view(), is in use.
void InputSource::openMemory(std::span<const std::uint8_t> bytes) {
    *this = InputSource(m_codes);
    m_memory = bytes;
    m_length = bytes.size();
}

// The flag decides what `len` means: a byte count for memory, a start offset for a file. A null
// buffer or a length of 0 or less opens as empty memory and succeeds.
Result InputSource::open(BufArg buf, Length len, unsigned flag) {
    if (isMemoryInput(flag)) {
        openMemory(buf.isNull() || len <= 0
                       ? std::span<const std::uint8_t>()
                       : std::span<const std::uint8_t>(buf.bytes(), static_cast<std::size_t>(len)));
        return Result::Success;
    }
    // Must precede the cast below, which would turn -1 into an enormous offset.
    if (len < 0) {
        *this = InputSource(m_codes);
        return m_codes.open;
    }
    return openFile(buf.path(), static_cast<std::uint64_t>(len));
}

// Only the origin's address is kept, so it must outlive the reads made through this input.
Result InputSource::openOrigin(InputOrigin& origin, std::uint64_t offset) {
    *this = InputSource(m_codes);
    std::optional<std::uint64_t> size = origin.size();
    if (!size)
        return m_codes.open;
    m_origin = &origin;
    m_start = offset;
    m_length = lengthFrom(*size, offset);
    return Result::Success;
}

std::optional<std::size_t> InputSource::fetch(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= m_length || out.empty())
        return 0;
    // Cut to what is left: with m_start 128 and m_length 100, 32 bytes asked at offset 90 become
    // 10 bytes read at 218.
    out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), m_length - offset)));
    const std::uint64_t at = m_start + offset;
    if (m_origin)
        return m_origin->readAt(at, out);
    // Each read names its offset: no seek, whether the reads follow each other or jump.
    return m_file->readAt(at, out);
}

std::optional<std::size_t> InputSource::readUpTo(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (!isMemory())
        return fetch(offset, out);
    if (offset >= m_length)
        return 0;
    const std::size_t n = std::min<std::size_t>(out.size(), static_cast<std::size_t>(m_length - offset));
    // An empty span may have a null pointer, which memcpy must not be given even for 0 bytes.
    if (n)
        std::memcpy(out.data(), m_memory.data() + offset, n);
    return n;
}

Result InputSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) {
    // Compared by subtraction, since offset + size could overflow; the first test keeps the
    // subtraction from wrapping.
    if (offset > m_length || out.size() > m_length - offset)
        return m_codes.read;
    const std::optional<std::size_t> got = readUpTo(offset, out);
    // All or nothing: a short read fails too.
    return got && *got == out.size() ? Result::Success : m_codes.read;
}

// An input shorter than the buffer succeeds with a shorter `bytes`, which points into `buffer`.
Result InputSource::head(std::span<std::uint8_t> buffer, std::span<const std::uint8_t>& bytes) {
    const std::optional<std::size_t> got = readUpTo(0, buffer);
    if (!got)
        return m_codes.read;
    bytes = buffer.first(*got);
    return Result::Success;
}

Result InputSource::readAll(std::vector<std::uint8_t>& out) {
    // Half the address space at most: a working copy larger than that is never obtained.
    if (m_length > SIZE_MAX / 2)
        return m_codes.memory;
    try {
        out.resize(static_cast<std::size_t>(m_length));
    } catch (const std::bad_alloc&) {
        return m_codes.memory;
    } catch (const std::length_error&) {
        return m_codes.memory;
    }
    const std::optional<std::size_t> got = readUpTo(0, out);
    if (!got)
        return m_codes.read;
    out.resize(*got);
    return Result::Success;
}

// The span points into the memory input or m_block; in the latter case a later refill overwrites
// or moves it.
std::optional<std::span<const std::uint8_t>> InputSource::view(std::uint64_t offset, std::size_t count) {
    if (offset >= m_length)
        return std::span<const std::uint8_t>();
    const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_length - offset));
    if (isMemory())
        return m_memory.subspan(static_cast<std::size_t>(offset), available);
    // A hit needs the whole range: with 4096 bytes held from 1000, 16 bytes at 5090 end at 4106
    // and cause a refill.
    if (offset >= m_blockStart && offset - m_blockStart + available <= m_blockLength)
        return std::span<const std::uint8_t>(m_block.data() + (offset - m_blockStart), available);
    // Refilled from `offset`: a walk moves forward, so one block serves many records.
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(kViewBlockBytes, available), m_length - offset));
    if (m_block.size() < want)
        m_block.resize(want);
    // Cleared before the fetch overwrites the block, so that a failed read leaves no old range to
    // match.
    m_blockLength = 0;
    const std::optional<std::size_t> got = fetch(offset, std::span<std::uint8_t>(m_block.data(), want));
    if (!got)
        return std::nullopt;
    m_blockStart = offset;
    m_blockLength = *got;
    return std::span<const std::uint8_t>(m_block.data(), std::min(available, m_blockLength));
}

} // namespace spi
