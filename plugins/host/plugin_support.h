// Helpers every plug-in's exports share: the two copying rules of GetPluginInfo, the reading of
// IsSupported's `dw`, the wide-character forms of names, texts and records,
// and the guard that keeps exceptions from crossing the C interface.
#pragma once

#include "binary_format.h"
#include "platform/platform.h"
#include "susie.h"

#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace spi {

// The `buf` (or `src`) argument of a picture or archive call, from an ANSI or a wide export: with
// file input the file's name, narrow or wide; with memory input the data's first byte (bytes
// through both exports). The ANSI and the wide export hand it to the same body.
class BufArg {
public:
    BufArg(const char* narrow) : m_narrow(narrow) {}
    BufArg(const char16_t* wide) : m_wide(wide) {}
    bool isNull() const { return !m_narrow && !m_wide; }
    platform::FilePath path() const { return m_wide ? platform::FilePath(m_wide) : platform::FilePath(m_narrow); }
    const std::uint8_t* bytes() const {
        return m_wide ? reinterpret_cast<const std::uint8_t*>(m_wide) : reinterpret_cast<const std::uint8_t*>(m_narrow);
    }

private:
    const char* m_narrow = nullptr;
    const char16_t* m_wide = nullptr;
};

// The image plug-ins' rule: a text shorter than `size` is copied with its terminator and its
// length returned; otherwise exactly `size` bytes are copied without terminator and `size` is
// returned. An entry outside the table, or a size of 0 or less, gives 0.
int copyInfoExact(std::span<const std::string_view> table, int number, char* buffer, int size);

// The lstrcpynA rule: at most size - 1 characters, always terminated; the result is the length
// of what the buffer then holds. An entry outside the table, or a size of 0 or less, gives 0.
int copyInfoTerminated(std::span<const std::string_view> table, int number, char* buffer, int size);

// The same two rules for GetPluginInfoW: the table's code page 932 text as UTF-16, `size` and the
// result counted in UTF-16 code units. A text that is not valid code page 932 gives 0.
int copyInfoExactW(std::span<const std::string_view> table, int number, char16_t* buffer, int size);
int copyInfoTerminatedW(std::span<const std::string_view> table, int number, char16_t* buffer, int size);

// ---- wide names and records ----

// A zero-ended UTF-16 text (null gives an empty one).
std::u16string_view wideText(const char16_t* text);

// A member name a wide export was given, in code page 932; nothing when it holds a character code
// page 932 cannot. Several code page 932 codes stand for one character (the NEC and IBM rows), so
// an archive that stores the others is matched in UTF-16 instead (see Kistel's findMemberWide).
std::optional<std::string> memberNameFromWide(const char16_t* name);

// Code page 932 text as UTF-16 the way the wide exports hand names out: a byte sequence that is
// not valid code page 932 becomes U+FFFD, one per byte, and the rest of the text is kept.
std::u16string cp932ToWideName(std::string_view text);

// A narrow record as a wide one: the numbers as they stand, `path` and `filename` from code page
// 932 to UTF-16. A name field without a zero byte ends at the field's end, in both records (code
// page 932 never needs more code units than bytes, so a name always fits), converted by
// cp932ToWideName.
void toWideRecord(const fileInfo& narrow, fileInfoW& wide);

// GetArchiveInfoW's list from GetArchiveInfo's: the narrow records up to their zero end record,
// converted one by one into a new zero-filled local-memory block allocated with `flags`, ended by
// a zero record. `onMemory` when the block cannot be allocated; the narrow list is freed on every
// path and the wide one handed over only on success.
Result wideList(platform::LocalBlock narrow, unsigned flags, platform::LocalBlock& wide, Result onMemory);

// IsSupported's `dw`: a value whose upper bits (above bit 15) are zero is the handle of a file
// the host holds open; up to kSupportHeadSize bytes are read at its position and the position is
// restored. Any other value points to the file's first kSupportHeadSize bytes.
inline constexpr std::size_t kSupportHeadSize = 2048;
std::vector<std::uint8_t> readSupportHead(std::uintptr_t dw);

// Calls a progress callback (which may be null); true when it asks to stop.
inline bool progressStops(ProgressCallback progress, int numerator, int denominator, UserData lData) {
    return progress && progress(numerator, denominator, lData) != 0;
}

// Runs an export body: an allocation that fails becomes `onMemory`, anything else `onOther`, so
// nothing crosses extern "C". A container asked for more than it can ever hold throws
// std::length_error rather than std::bad_alloc (a size a file declares is easily past a 32-bit
// vector's max_size); that too is memory not obtained.
template <class Body>
int guardExport(Body&& body, Result onMemory = Result::NoMemory, Result onOther = Result::InternalError) noexcept {
    try {
        return toInt(body());
    } catch (const std::bad_alloc&) {
        return toInt(onMemory);
    } catch (const std::length_error&) {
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

} // namespace spi
