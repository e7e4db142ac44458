// Plexar's logic: one PDT10 picture seen as an archive of up to three BMP files.
//
//   member   filename  position  compsize        bitmap
//   composed "P.BMP"   0         file_size       24 bits: key mode over pure green, threshold 24
//   full     "F.BMP"   1         file_size - 1   24 bits: the colour stream alone
//   mask     "A.BMP"   2         file_size - 2   8 bits, grey colour table: the mask values
//
// The mask member is listed only when mask_offset is not 0. Nothing is stored under these names:
// the list comes from the 32-byte header alone and a member is decoded when it is asked for.
// position + compsize is always file_size, so a host that holds the archive in memory hands
// GetFile a pointer `position` bytes into the data; the bytes found there ("PDT10", "DT10",
// "T10" and the zero bytes after them) say which member it wants and how far to step back.
//
// A member's bitmap file (all numbers little-endian):
//
//   offset  size  field
//   0       2     "BM"
//   2       4     bfSize = bfOffBits + R x |height|
//   6       4     reserved, 0
//   10      4     bfOffBits: 54 (24 bits) or 1078 (8 bits, after the 256-entry grey table)
//   14      40    BITMAPINFOHEADER: 40, width, height (as in the PDT10 header), planes 1,
//                 bit count 24 or 8, the rest 0
//   54      1024  mask member only: entry i = i, i, i, 0
//   bfOffBits     rows, bottom row first, R bytes each: 3 x |width| (24 bits) or |width|
//                 (8 bits) rounded up to a multiple of 4, padding bytes 0
//
// Everything here works on byte spans, except ReadPdtFile and extractMemberFromFile, which read
// through the host layer's input (a file, or whatever a test supplies). No call keeps state.
#pragma once

#include "host/input_source.h"
#include "host/platform/platform.h"
#include "host/susie.h"
#include "pdt10.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace plexar {

using spi::Result;

inline constexpr std::string_view kPluginInfo[] = {
    "00AM",
    "PLEXAR - PDT10 extract library v0.01 by Ostrel.",
    "*.pdt",
    "VisualArts PDT10",
};

// The member index is the record's `position`, and the distance GetFile steps back from a
// pointer into the data held in memory.
enum class Member : std::uint32_t { Composed = 0, Full = 1, Mask = 2 };
inline constexpr std::uint32_t kMemberCount = 3;
// Three members and the zero record that ends the list.
inline constexpr std::size_t kListRecords = kMemberCount + 1;

// The composed member: pure green where the mask is below 24.
inline constexpr std::uint32_t kComposedKeyColour = 0x00FF00;
inline constexpr std::uint32_t kComposedThreshold = 24;

inline constexpr std::uint32_t kGreyTableSize = 256 * 4;

// A bitmap file's size is carried in 32-bit fields (bfSize, the records' filesize) and a 32-bit
// host must be able to hold it: larger members are refused rather than listed with a wrapped size.
inline constexpr std::uint64_t kMaxBitmapFileSize = 0x7FFFFFFF;

struct BitmapLayout {
    std::uint32_t bits_offset = 0; // bfOffBits
    std::uint32_t bit_count = 0;   // 24 or 8
    std::uint64_t row_bytes = 0;   // R
    std::uint64_t rows = 0;        // |height|
    std::uint64_t file_size = 0;   // S = bits_offset + R x rows
};

// The layout of a member's bitmap, from the header alone; nothing when S exceeds
// kMaxBitmapFileSize.
std::optional<BitmapLayout> memberLayout(const pdt10::PdtHeader& header, Member member);

// IsSupported's test on the first bytes of a file: the magic, and file_size greater than
// mask_offset (both unsigned). Fewer than 32 bytes are never taken.
bool isSupportedHead(std::span<const std::uint8_t> head);

// The header a listing from memory works on: UnknownFormat unless `data` holds at least the
// 32-byte header, starts with the magic and has mask_offset below file_size.
Result headerFromMemory(std::span<const std::uint8_t> data, pdt10::PdtHeader& header);

// Fills the list: the members' records and a zero record after the last one (the span is
// cleared first). BrokenData when a member's bitmap would be larger than kMaxBitmapFileSize.
Result listMembers(const pdt10::PdtHeader& header, std::span<spi::fileInfo, kListRecords> records);

// Whether two member names are the same, as lstrcmpA (ignore_case false) or lstrcmpiA (true)
// would find them equal: byte for byte, or with ASCII letters folded outside code page 932
// double-byte characters. See plexar.cpp for why this is exact for our names whatever the locale.
bool namesEqual(const char* a, const char* b, bool ignore_case);

// The first record of a list (up to its zero record) whose filename equals `name`; null when none.
const spi::fileInfo* findMember(std::span<const spi::fileInfo> records, const char* name, bool ignore_case);

// GetFile with memory input: which member the bytes at the host's pointer stand for, judged
// from those bytes alone ("T10", then "DT10", then the whole magic, each with its zero bytes).
// Nothing for any other bytes, or when fewer bytes are given than the pattern needs.
std::optional<Member> recogniseMemoryMember(std::span<const std::uint8_t> at_pointer);

// ---- reading a PDT10 file ----

// The codes of an input not had: GetFile's "file not read" in every case.
inline constexpr spi::InputCodes kInputCodes{Result::NoMemory, Result::NoMemory, Result::NoMemory};

enum class ReadMode {
    Header, // the 32-byte header only
    Whole,  // the header and the rest of the block: file_size bytes
    Mask,   // the header (mask_offset rewritten to 32) followed by the mask stream alone
};

// Reads the PDT10 block at the start of `input`, only the mode's bytes and each of them once.
// Nothing when fewer than 32 bytes are available, the magic is missing, file_size is smaller than
// the header or larger than the bytes available, the mode's bytes cannot all be read, or (Mask)
// there is no mask or mask_offset lies beyond file_size. A working copy that cannot be allocated
// also gives nothing.
std::optional<std::vector<std::uint8_t>> ReadPdtFile(spi::InputSource& input, ReadMode mode);

// The same on a named file (narrow or wide name) from `offset` on, opened for reading with read
// sharing (an existing regular file only, sequential scan) and closed before returning.
std::optional<std::vector<std::uint8_t>> ReadPdtFile(spi::platform::FilePath path, ReadMode mode, std::uint64_t offset);

// ---- decoding members ----

// The rows of an 8-bit bitmap of the picture's size: |height| rows of |width| rounded up to a
// multiple of 4 bytes, bottom row first.
struct MaskTarget {
    std::uint8_t* bits = nullptr;
    std::size_t bits_size = 0;
};

// Fills the rows with the mask values, the first (top) picture row into the last stored row.
// A mask_offset of 0 leaves the rows as they are and succeeds. The decoder never reads outside
// `data`: a mask_offset beyond it, a stream that ends early or a picture of no pixels gives
// BrokenData; fewer than 32 bytes BrokenData; a target too small NotImplemented; a history not
// obtained MemoryError.
Result DecodeMaskPicture(const MaskTarget& target, std::span<const std::uint8_t> data);

// Writes the member's whole bitmap file into `file`, which holds exactly memberLayout's
// file_size bytes, whatever it holds: the headers, the grey table of the mask member, and the
// rows decoded straight into place, every byte written (row padding 0; the mask member of a
// picture without a mask stream all 0). `data` is the whole PDT10 block
// (for the mask member read from a file: the header and the mask stream). The colour members are checked with the
// 16-rounded length rule: the data may be up to 15 bytes shorter than file_size, and the
// decoders still read only the bytes given.
Result writeMemberFile(Member member, std::span<const std::uint8_t> data, std::span<std::uint8_t> file);

// The checks writeMemberFile makes before anything is allocated: the codes of the data (no
// magic, a length or mask_offset that does not fit, streams too short for the picture) and the
// member's layout.
Result checkMember(Member member, std::span<const std::uint8_t> data, BitmapLayout& layout);

// GetFile's work once the member and its data are known: a movable, zero-filled local-memory
// block of the member's bitmap file, decoded once straight into it and handed out unlocked
// through `out` on success. On failure nothing is handed out and the block is freed.
// NoMemory when the block cannot be allocated.
Result extractMember(Member member, std::span<const std::uint8_t> data, spi::Handle* out);

// extractMember for the composed or the full member of the PDT10 file at `path` (data from its
// start), without a copy of the file: the header is read as ReadPdtFile's whole mode checks it
// (anything it would refuse gives NoMemory, as GetFile's failed read does), then the decoder
// reads the streams from the file through bounded buffers, once. A read that fails later gives
// NoMemory too (GetFile's code for a file not read).
Result extractMemberFromFile(Member member, spi::platform::FilePath path, spi::Handle* out);

} // namespace plexar
