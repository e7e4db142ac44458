// SAR archives: the directory's layout, the reading of its untrusted records, and the rules for
// member names (code page 932, folders separated by "\").
//
//   offset 0   entry_count  2 bytes, big-endian; 0 is not an archive
//          2   data_offset  4 bytes, big-endian: where the data area begins; 0 is not an archive
//          6   entry_count records, back to back:
//                record_name  n bytes of code page 932 and a zero byte (n <= 199)
//                data_start   4 bytes, big-endian, relative to data_offset
//                data_length  4 bytes, big-endian
//   data_offset  the members' bytes
//
// Invariants of what this file hands out: a parsed record's name and its eight number bytes lie
// inside the archive, and data_offset + data_start + data_length never passes the archive's end,
// so a caller may read a member without further checks. Nothing here allocates for a length the
// archive does not hold. The archive's bytes come through the host layer's input (a file whose
// directory is read in large blocks, or the host's memory); the rest works on byte spans.
#pragma once

#include "host/input_source.h"
#include "host/platform/platform.h"
#include "host/susie.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kistel {

using spi::Result;

inline constexpr std::size_t kHeaderSize = 6;
// Longest stored name; with its zero byte it fills the 200-byte name fields of a list entry.
inline constexpr std::size_t kMaxNameBytes = 199;
// The zero byte and the two numbers that follow every name.
inline constexpr std::size_t kRecordOverhead = 9;
inline constexpr std::size_t kMaxRecordBytes = kMaxNameBytes + kRecordOverhead;
// The 200-byte `filename` field: it holds a name of up to 199 bytes and its alias letter. When the
// two fill it, the name ends at the field's end (the crc field after it is always 0).
inline constexpr std::size_t kFileNameField = sizeof(spi::fileInfo::filename);

struct SarHeader {
    std::uint16_t entry_count = 0;
    std::uint32_t data_offset = 0;
};

struct SarRecord {
    std::uint64_t position = 0; // file offset of the record
    std::string_view name;      // record_name without its zero byte (points into the reader's block)
    std::uint32_t data_start = 0;
    std::uint32_t data_length = 0;
    std::uint64_t size() const { return name.size() + kRecordOverhead; }
};

// The codes of an archive not had: a file not opened or not read is a file read error, memory not
// obtained out of memory.
inline constexpr spi::InputCodes kInputCodes{Result::FileReadError, Result::FileReadError, Result::NoMemory};

// The header, or UnknownFormat when the archive is shorter than a header or either number is 0.
Result readHeader(spi::InputSource& archive, SarHeader& header);

// BrokenData unless `entry_count` records could fit between the header and the archive's end
// (each takes at least kRecordOverhead bytes). Checked before anything is allocated for them.
Result checkDirectoryFits(const SarHeader& header, std::uint64_t archiveSize);

// Parses the record whose bytes begin `at` (up to kMaxRecordBytes of them, fewer where the archive
// ends), found at `position` in an archive of `archiveSize` bytes. BrokenData when the name has no
// zero byte within kMaxNameBytes + 1 bytes or before the end, when the numbers run past the end,
// or when the member's bytes lie beyond the end.
Result parseRecord(std::span<const std::uint8_t> at, std::uint64_t position, const SarHeader& header,
                   std::uint64_t archiveSize, SarRecord& record);

// Reads the record at `position` from the archive.
Result readRecord(spi::InputSource& archive, const SarHeader& header, std::uint64_t position, SarRecord& record);

// Offset of the first byte after the last "\" of a code-page-932 name that is a character of its
// own, not the second byte of a double-byte character; 0 when there is none.
std::size_t fileNamePart(std::string_view name);

bool isLeadByte(std::uint8_t b);
bool isTrailByte(std::uint8_t b);

// How a requested name relates to a stored one: the stored name itself, or the stored name with
// exactly one alias letter ("m" or "c") appended.
enum class Match { None, Alias, Exact };
Match matchName(std::string_view requested, std::string_view stored);

// The three list entries of one member, written into zero-filled entries: the stored name, then
// with "m" and "c" appended.
// BrokenData when the part after the last "\" and an alias letter would not fit its field.
Result fillListEntries(const SarRecord& record, spi::fileInfo* three);

// Fills the caller's record for a looked-up member; `requested` gives the file name returned.
// BrokenData when that name does not fit the field.
Result fillFileInfo(const SarRecord& record, std::string_view requested, spi::fileInfo& info);

// The whole listing: 3 * entry_count entries and a zero end entry, in fixed local memory.
Result listArchive(spi::InputSource& archive, spi::platform::LocalBlock& list);

// Finds `requested`: a member whose stored name it is wins over one it is an alias of; among
// aliases the first in directory order. EndOfFile when none matches.
Result findMember(spi::InputSource& archive, std::string_view requested, spi::fileInfo& info);

// The same for a UTF-16 name, as GetFileInfoW is given it: the request is compared with each
// member's three names in the form the wide listing hands them out (path and file name, with no
// letter, "m" or "c", each converted by spi::cp932ToWideName), so every listed name is found
// again, also where several code page 932 codes stand for one character and the name has no single
// code page 932 form. `info` is filled as findMember fills it for the listed name found, whose
// file name in UTF-16 is the request's.
Result findMemberWide(spi::InputSource& archive, std::u16string_view requested, spi::fileInfo& info);

// A member read for delivery: its stored name and a fixed local-memory block of data_length + 1
// bytes holding its bytes and a final 0.
struct MemberData {
    std::string name;
    std::uint32_t length = 0;
    spi::platform::LocalBlock block;
};

// Finds the record at `position` (a list entry's `position`) and copies out its name and length;
// GetFile checks the name before anything is allocated or read.
Result locateMember(spi::InputSource& archive, std::int64_t position, SarHeader& header, SarRecord& record,
                    MemberData& member);
// Reads the located member's bytes into member.block.
Result loadMember(spi::InputSource& archive, const SarHeader& header, const SarRecord& record, MemberData& member);

} // namespace kistel
