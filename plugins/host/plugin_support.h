// Helpers every plug-in's exports share: the two copying rules of GetPluginInfo, the reading of
// IsSupported's `dw`, file-or-memory input, and the guard that keeps exceptions from crossing
// the C interface.
#pragma once

#include "platform/platform.h"
#include "susie.h"

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace spi {

// The image plug-ins' rule: a text shorter than `size` is copied with its terminator and its
// length returned; otherwise exactly `size` bytes are copied without terminator and `size` is
// returned. An entry outside the table, or a size of 0 or less, gives 0.
int copyInfoExact(std::span<const std::string_view> table, int number, char* buffer, int size);

// The lstrcpynA rule: at most size - 1 characters, always terminated; the result is the length
// of what the buffer then holds. An entry outside the table, or a size of 0 or less, gives 0.
int copyInfoTerminated(std::span<const std::string_view> table, int number, char* buffer, int size);

// IsSupported's `dw`: a value whose upper bits (above bit 15) are zero is the handle of a file
// the host holds open; up to kSupportHeadSize bytes are read at its position and the position is
// restored. Any other value points to the file's first kSupportHeadSize bytes.
inline constexpr std::size_t kSupportHeadSize = 2048;
std::vector<std::uint8_t> readSupportHead(std::uintptr_t dw);

// Reads a whole file from `offset` to its end into a private working copy. Nothing when the file
// cannot be opened or read; std::bad_alloc when the copy cannot be allocated.
struct FileTail {
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileSize = 0;
};
std::optional<FileTail> readFileTail(const char* path, std::uint64_t offset);

// Reads up to `count` bytes at `offset`: fewer when the file ends first.
std::optional<std::vector<std::uint8_t>> readFileAt(const char* path, std::uint64_t offset, std::size_t count);

// Calls a progress callback (which may be null); true when it asks to stop.
inline bool progressStops(ProgressCallback progress, int numerator, int denominator, UserData lData) {
    return progress && progress(numerator, denominator, lData) != 0;
}

// Runs an export body: std::bad_alloc becomes `onMemory`, anything else `onOther`, so nothing
// crosses extern "C".
template <class Body>
int guardExport(Body&& body, Result onMemory = Result::NoMemory, Result onOther = Result::InternalError) noexcept {
    try {
        return toInt(body());
    } catch (const std::bad_alloc&) {
        return toInt(onMemory);
    } catch (...) {
        return toInt(onOther);
    }
}

// The same for exports that return a count (GetPluginInfo) or a yes/no (IsSupported).
template <class Body> int guardCount(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return 0;
    }
}

// Little-endian and big-endian readers on byte spans; the caller checks the bounds.
inline std::uint32_t readLe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint16_t readLe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}
inline std::uint32_t readBe32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}
inline std::uint16_t readBe16(const std::uint8_t* p) {
    return std::uint16_t(p[0] << 8 | p[1]);
}

} // namespace spi
