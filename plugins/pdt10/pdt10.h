// The PDT10 picture decoder: bytes in, rows out. No files, registry or host are touched here;
// callers hand in a byte span and a target whose pixel rows they own.
//
// A PDT10 block (all numbers little-endian):
//
//   offset  size  field
//   0       8     magic        "PDT10" and three zero bytes
//   8       4     file_size    uint32, size of the whole block
//   12      4     width        int32, pixels
//   16      4     height       int32, pixels
//   20      8     (carried along, never interpreted)
//   28      4     mask_offset  uint32, start of the mask stream; 0 = no mask
//   32      ...   colour stream, runs until width x height pixels are produced
//   mask_offset   mask stream, runs until width x height mask values are produced
//
// Neither stream has a length or an end marker. Both hand out rows from top to bottom, each row
// left to right. A colour pixel is three bytes blue, green, red; a mask value is one byte,
// 0 transparent to 255 opaque.
//
// Streams are untrusted: no token is read beyond the span given, nothing is written outside the
// target or the row given, and a stream that ends before the picture is complete stops the decode
// with Result::BrokenData. Rows of any width decode correctly (values decoded ahead of the row
// being handed out are never overwritten, however wide the picture).
//
// Memory: besides the caller's target, a decode uses the two histories (sizeof(ColourHistory),
// sizeof(MaskHistory)) and, for DecodeComposed, one colour and one mask row buffer of the
// picture's width; nothing grows with the picture's height.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pdt10 {

// The plug-in interface's result codes, with the same numbers.
enum class Result : int {
    NotImplemented = -1, // target not 24 bits per pixel, not of positive size, or smaller than it says
    Success = 0,
    UnknownFormat = 2, // no PDT10 magic
    BrokenData = 3,    // inconsistent sizes or offsets, or a stream that ends early
    NoMemory = 4,      // working memory not obtained
    MemoryError = 5,   // history or work area not obtained
    ReadError = 6,     // a BlockReader could not read the block
};

constexpr int toInt(Result r) {
    return static_cast<int>(r);
}

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::uint8_t kMagic[8] = {'P', 'D', 'T', '1', '0', 0, 0, 0};

// The largest picture the decoder accepts, in bytes of 24-bit bottom-up rows: the bitmaps made
// from it carry their sizes in 32-bit fields, and 32-bit hosts cannot address more anyway.
inline constexpr std::uint64_t kMaxPictureBytes = 0x7FFFFFFF;

// The 32 bytes at offset 0, read field by field (little-endian on every platform).
struct PdtHeader {
    std::uint8_t magic[8];
    std::uint32_t file_size;
    std::int32_t width;
    std::int32_t height;
    std::uint8_t reserved[8]; // never interpreted
    std::uint32_t mask_offset;
};

// True when `data` holds at least 8 bytes and they are kMagic.
bool hasPdtMagic(std::span<const std::uint8_t> data);

// The header of `data`, or nothing when fewer than 32 bytes are given. Does not check the magic.
std::optional<PdtHeader> readPdtHeader(std::span<const std::uint8_t> data);

// Bytes of one 24-bit row of `width` pixels: (3 x width + 3) rounded down to a multiple of 4.
// Nothing for a width of 0 or less or a row larger than kMaxPictureBytes.
std::optional<std::size_t> rowStride(std::int32_t width);

// Bytes of `height` such rows; nothing when either size is 0 or less or the total is larger
// than kMaxPictureBytes.
std::optional<std::size_t> pictureBytes(std::int32_t width, std::int32_t height);

// A stream of n bytes yields at most this many values per byte: every token takes at least two
// bytes besides its control bit, and a colour copy yields at most 16 values, a mask copy at most
// 257. A picture that needs more cannot be complete, so callers refuse it before allocating.
inline constexpr std::uint64_t kMaxColourValuesPerByte = 8;
inline constexpr std::uint64_t kMaxMaskValuesPerByte = 129;

// The most bytes a stream of a width x height picture can take: every value a literal (three
// bytes a colour pixel, one byte a mask value; a copy takes two bytes for at least one pixel or
// at least two mask values) plus a control byte for every eight tokens. A decode never reads
// further, so a reader of files needs no more of either stream than this, whatever file_size
// declares. Nothing when a size is 0 or less.
constexpr std::optional<std::uint64_t> maxStreamBytes(std::int32_t width, std::int32_t height, std::uint64_t cell) {
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const std::uint64_t values = std::uint64_t(width) * std::uint64_t(height); // below 2^62
    return values * cell + (values + 7) / 8;
}
constexpr std::optional<std::uint64_t> maxColourStreamBytes(std::int32_t width, std::int32_t height) {
    return maxStreamBytes(width, height, 3);
}
constexpr std::optional<std::uint64_t> maxMaskStreamBytes(std::int32_t width, std::int32_t height) {
    return maxStreamBytes(width, height, 1);
}

// A block that declares far more bytes than its picture can use (file_size near 4 GiB behind a
// small picture) need not be read whole: its header, the colour stream up to
// maxColourStreamBytes and the mask stream up to maxMaskStreamBytes, one after the other, with
// file_size and mask_offset rewritten (writeCompactHeader), decode to the same picture and pass
// the same checks. Nothing when the block is no larger than that, or when its header is refused
// anyway (a size of 0 or less, a picture too large, mask_offset beyond file_size): such a block
// is read as it stands.
struct CompactLayout {
    std::uint64_t colour_bytes = 0; // of the colour stream, from offset 32
    std::uint64_t mask_bytes = 0;   // of the mask stream, from mask_offset (0 without a mask)
    std::uint64_t size() const { return 32 + colour_bytes + mask_bytes; }
};
std::optional<CompactLayout> compactLayoutOf(const PdtHeader& h);

// Rewrites file_size and mask_offset of a compact copy's header (its first 32 bytes) to the copy.
void writeCompactHeader(std::span<std::uint8_t> block, const CompactLayout& layout, bool has_mask);

// False when the colour stream of `data` (from offset 32 to the end of what is given) or, with
// `withMask`, its mask stream (from mask_offset) is too short to hold width x height values,
// whatever its bytes: decoding it must end early. Also false for a missing header, a size of 0
// or less, or a mask asked for that lies outside the data.
bool streamsCanHold(std::span<const std::uint8_t> data, bool withMask);
// The same from the header and the length of the block alone.
bool streamsCanHold(const PdtHeader& header, std::uint64_t length, bool withMask);

// How the length given is compared with `file_size`.
enum class LengthRule {
    Exact,       // length == file_size, mask_offset <= length (the image plug-in)
    RoundedTo16, // both rounded up to a multiple of 16 equal, mask_offset <= file_size (the archive plug-in)
};

// The picture a block is decoded into.
struct DecodeTarget {
    std::int32_t width = 0;       // pixels
    std::int32_t height = 0;      // pixels
    std::int32_t depth = 24;      // bits per pixel; only 24 is accepted
    std::uint32_t key_colour = 0; // 0x00RRGGBB; fills the target in key mode (blue written first)
    std::uint32_t threshold = 0;  // 0..255 selects key mode with this threshold, larger blend mode
    // `height` rows of rowStride(width) bytes, bottom row first, three bytes per pixel in the
    // order blue, green, red. The filler bytes at the end of each row are never written.
    std::uint8_t* bits = nullptr;
    std::size_t bits_size = 0; // bytes available at `bits`; must be at least pictureBytes(width, height)
};

// Validation, in this order:
//   fewer than 8 bytes, or the first 8 are not kMagic                       -> UnknownFormat
//   fewer than 32 bytes                                                      -> BrokenData
//   Exact: length != file_size; RoundedTo16: round16(length) != round16(file_size) -> BrokenData
//   mask_offset beyond the length (Exact) or beyond file_size (RoundedTo16)  -> BrokenData
//   width or height 0 or less, or pictureBytes(width, height) too large      -> BrokenData
//   otherwise                                                                -> Success
// With RoundedTo16 the span may be up to 15 bytes shorter than file_size; the decoders then
// still read only the bytes given.
Result CheckPdtData(std::span<const std::uint8_t> data, LengthRule rule = LengthRule::Exact);
// The same checks on a header already read and the length of the block it opens.
Result checkPdtHeader(const PdtHeader& header, std::uint64_t length, LengthRule rule = LengthRule::Exact);

// Where a block's bytes come from when it is not held in memory (a file): read piece by piece at
// offsets from the block's start. The decoders read each stream front to back through a bounded
// buffer of their own, so a block of any size is decoded in a fixed amount of memory and read
// once.
class BlockReader {
public:
    virtual ~BlockReader() = default;
    // Up to out.size() bytes at `offset` from the block's start into `out`: the count read, fewer
    // only where the bytes end; nothing on an error.
    virtual std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
};

// Ring sizes of the two histories. A copy reaches back at most 4096 values; the rings are a
// little longer than that so that a copy may be done in whole blocks and a row may be handed out
// in one piece (the extra cells are never read as history). The colour ring has a few bytes
// more so that its last pixel can be read as one 4-byte word.
inline constexpr std::size_t kColourRingCells = 4096 + 32;
inline constexpr std::size_t kMaskRingCells = 4096 + 32;

// Neither history needs clearing: a cell is read only after it was written.
struct ColourHistory {
    std::uint8_t bytes[kColourRingCells * 3 + 4]; // packed pixels, blue green red
};
struct MaskHistory {
    std::uint8_t bytes[kMaskRingCells];
};

// The state of one stream between rows. Set up by startColourDecoder or startMaskDecoder; the
// history belongs to the caller and must outlive the decoder.
struct RowDecoder {
    const std::uint8_t* source = nullptr; // next unread byte of the stream
    const std::uint8_t* end = nullptr;    // one past the last byte that may be read
    std::uint8_t* history = nullptr;
    std::uint32_t write_index = 0;  // ring cell where the next decoded value goes
    std::uint32_t read_index = 0;   // ring cell of the next value to hand out
    std::uint32_t pending = 0;      // values decoded but not yet handed out
    std::uint32_t row_length = 0;   // values handed out per row
    std::uint32_t control_bits = 0; // unused bits of the current control byte, the next in bit 7
    std::uint32_t control_left = 0; // how many of them remain; 0 = read a control byte next
    // Values of the picture not yet handed out. When nonzero, tokens are decoded ahead of the row
    // being handed out, up to these or as many as the window leaves room for, so a narrow picture
    // is decoded in a few long runs rather than one short one per row. 0: row by row.
    std::uint32_t ahead = 0;
    bool failed = false;  // the stream ended early; every later row fails too
    bool wrapped = false; // the write index has been round the ring once: every cell holds a value
};

// `stream` runs from the stream's first byte (byte 32 of the block for colour, mask_offset for
// the mask) to the end of the bytes available. The history need not be cleared: a copy that
// reaches back before the first value reads zeros without looking at it.
RowDecoder startColourDecoder(std::span<const std::uint8_t> stream, ColourHistory& history, std::uint32_t row_length);
RowDecoder startMaskDecoder(std::span<const std::uint8_t> stream, MaskHistory& history, std::uint32_t row_length);

// Writes the next row_length pixels (3 x row_length bytes, blue green red, no filler) to the
// start of `row`. BrokenData when the stream ends first (the row is then partly written);
// NotImplemented, writing nothing, when `row` is shorter than 3 x row_length bytes.
Result DecodeColourRow(RowDecoder& decoder, std::span<std::uint8_t> row);

// Writes the next row_length mask values to the start of `row`; results as DecodeColourRow
// (`row` must hold row_length bytes).
Result DecodeMaskRow(RowDecoder& decoder, std::span<std::uint8_t> row);

// Decodes the colour stream into the target: the target's `height` rows of its `width` pixels,
// the first (top) picture row into the last stored row of `bits`, each next one a row lower.
// The mask is ignored. Results: CheckPdtData's; BrokenData for a target of width or height 0
// or less or a stream that ends early; NotImplemented for a depth other than 24 or `bits_size`
// too small; MemoryError when the history is not obtained.
Result DecodePlain(const DecodeTarget& target, std::span<const std::uint8_t> data, LengthRule rule = LengthRule::Exact);
// The same for a block of `length` bytes whose header is `header`, read through `reader` (a read
// error gives ReadError). Results as for a block in memory of that length holding those bytes.
Result DecodePlain(const DecodeTarget& target, const PdtHeader& header, std::uint64_t length, BlockReader& reader,
                   LengthRule rule = LengthRule::Exact);

// Decodes colour and mask and draws them onto the target's existing pixels.
//   Key mode (threshold <= 255 and the picture has a mask): the target is first filled with
//   key_colour; a picture pixel is drawn where its mask value m >= threshold.
//   Blend mode (otherwise; without a mask every m is 255): m = 0 keeps the target pixel t,
//   m = 255 sets it to the picture pixel s, else each byte becomes s + ((t x (255 - m)) >> 8),
//   saturated at 255.
// Placement: the picture's bottom edge lies on the target's; picture row r lands on target row
// r + H - h (rows above the target are decoded and dropped). A target at least as wide as the
// picture shows all of it from column (W - w) / 2; a narrower one shows picture columns from
// (w - W) / 2 on.
// Results: CheckPdtData's; NotImplemented for a target not 24 bits, not of positive size or
// with `bits_size` too small; BrokenData for a stream that ends early; MemoryError when the
// work area is not obtained.
Result DecodeComposed(const DecodeTarget& target, std::span<const std::uint8_t> data,
                      LengthRule rule = LengthRule::Exact);
// The same for a block read through `reader`, as DecodePlain's.
Result DecodeComposed(const DecodeTarget& target, const PdtHeader& header, std::uint64_t length, BlockReader& reader,
                      LengthRule rule = LengthRule::Exact);

} // namespace pdt10
