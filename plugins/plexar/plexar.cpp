// Plexar's logic (layout of the members and their bitmap files: plexar.h).
//
// Invariants: nothing is read outside the spans and files given; every size is computed in
// 64 bits and checked against its limit before it is used to allocate or index; a member's file
// is decoded once, straight into the block handed out.
#include "plexar.h"

#include "host/binary_format.h"
#include "host/decoder_codes.h"
#include "host/input_block_reader.h"
#include "host/platform/platform.h"
#include "host/plugin_support.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace plexar {

namespace pf = spi::platform;

namespace {

constexpr std::uint64_t kBitmapHeadersSize = spi::kBitmapFileHeaderSize + spi::kBitmapInfoHeaderSize; // 54

constexpr std::uint64_t roundUp4(std::uint64_t v) {
    return (v + 3) & ~std::uint64_t(3);
}

constexpr std::uint64_t magnitude(std::int32_t v) {
    return v < 0 ? std::uint64_t(0) - std::uint64_t(std::int64_t(v)) : std::uint64_t(v);
}

constexpr const char* kMemberNames[kMemberCount] = {"P.BMP", "F.BMP", "A.BMP"};

void setRecord(spi::fileInfo& r, Member member, std::uint32_t file_size, std::uint64_t bitmap_size) {
    const auto index = static_cast<std::uint32_t>(member);
    std::memcpy(r.method, pdt10::kMagic, sizeof r.method);
    r.position = index;
    // file_size >= index holds for every listed member (see listMembers).
    r.compsize = file_size - index;
    r.filesize = static_cast<std::uintptr_t>(bitmap_size);
    r.timestamp = 0;
    std::memset(r.path, 0, sizeof r.path);
    std::memset(r.filename, 0, sizeof r.filename);
    std::strcpy(r.filename, kMemberNames[index]);
    r.crc = 0;
}

bool readExactly(spi::InputSource& input, std::uint64_t offset, std::span<std::uint8_t> out) {
    return input.readAt(offset, out) == Result::Success;
}

// A block that declares far more than its picture can use is read as its compact copy (see
// pdt10::compactLayoutOf); nothing when it is to be read as it stands.
std::optional<std::vector<std::uint8_t>> readUsefulParts(spi::InputSource& input, const std::uint8_t (&head)[32],
                                                         const pdt10::PdtHeader& h) {
    const std::optional<pdt10::CompactLayout> layout = pdt10::compactLayoutOf(h);
    if (!layout)
        return std::nullopt;
    // length() < file_size <= 4 GiB, and pictureBytes bounds the streams far below that on 32 bits.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(layout->size()));
    std::memcpy(block.data(), head, sizeof head);
    const auto colour = std::span(block).subspan(pdt10::kHeaderSize, static_cast<std::size_t>(layout->colour_bytes));
    if (!readExactly(input, pdt10::kHeaderSize, colour))
        return std::nullopt;
    if (h.mask_offset != 0 &&
        !readExactly(input, h.mask_offset, std::span(block).subspan(pdt10::kHeaderSize + colour.size())))
        return std::nullopt;
    pdt10::writeCompactHeader(block, *layout, h.mask_offset != 0);
    return block;
}

std::optional<std::vector<std::uint8_t>> readPdtFile(spi::InputSource& input, ReadMode mode) {
    const std::uint64_t available = input.length();
    if (available < pdt10::kHeaderSize)
        return std::nullopt;

    std::uint8_t head[pdt10::kHeaderSize];
    if (!readExactly(input, 0, head))
        return std::nullopt;
    const pdt10::PdtHeader h = *pdt10::readPdtHeader(head);
    // file_size is compared unsigned: as a signed number a size above 2 GiB would pass as
    // negative. A block is never smaller than its own header.
    if (!pdt10::hasPdtMagic(head) || h.file_size > available || h.file_size < pdt10::kHeaderSize)
        return std::nullopt;

    switch (mode) {
    case ReadMode::Header:
        return std::vector<std::uint8_t>(head, head + sizeof head);
    case ReadMode::Whole: {
        if (std::optional<std::vector<std::uint8_t>> compact = readUsefulParts(input, head, h))
            return compact;
        std::vector<std::uint8_t> block(h.file_size);
        std::memcpy(block.data(), head, sizeof head);
        if (!readExactly(input, pdt10::kHeaderSize, std::span(block).subspan(pdt10::kHeaderSize)))
            return std::nullopt;
        return block;
    }
    case ReadMode::Mask: {
        if (h.mask_offset == 0 || h.mask_offset > h.file_size)
            return std::nullopt;
        std::uint64_t stream = std::uint64_t(h.file_size) - h.mask_offset;
        // No more than the mask decoder can use (see maxMaskStreamBytes).
        if (const std::optional<std::uint64_t> most = pdt10::maxMaskStreamBytes(h.width, h.height))
            stream = std::min(stream, *most);
        std::vector<std::uint8_t> block(pdt10::kHeaderSize + stream);
        std::memcpy(block.data(), head, sizeof head);
        spi::writeLe32(block.data() + 28, pdt10::kHeaderSize);
        if (!readExactly(input, h.mask_offset, std::span(block).subspan(pdt10::kHeaderSize)))
            return std::nullopt;
        return block;
    }
    }
    return std::nullopt;
}

void writeBitmapHeaders(std::uint8_t* p, const pdt10::PdtHeader& h, const BitmapLayout& layout) {
    spi::writeBitmapFileHeader(p, static_cast<std::uint32_t>(layout.file_size), layout.bits_offset);
    spi::BitmapInfoHeader bih; // no compression; image size, densities and colour counts 0
    bih.width = h.width;
    bih.height = h.height;
    bih.bitCount = static_cast<std::uint16_t>(layout.bit_count);
    spi::writeBitmapInfoHeader(p + spi::kBitmapFileHeaderSize, bih);
    if (layout.bit_count == 8) {
        std::uint8_t* table = p + kBitmapHeadersSize;
        for (std::uint32_t i = 0; i < 256; ++i) {
            table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = std::uint8_t(i);
            table[4 * i + 3] = 0;
        }
    }
}

// A member's rows are written whole by the decoder except for each row's padding, which is
// cleared here; so its block needs no clearing first (on a block the C library reuses, that
// costs a good part of a small picture's decode).
void clearRowPadding(std::uint8_t* rows, const BitmapLayout& layout, std::uint64_t used) {
    const std::size_t stride = static_cast<std::size_t>(layout.row_bytes);
    const std::size_t pad = stride - static_cast<std::size_t>(used);
    if (pad == 0)
        return;
    for (std::uint64_t r = 0; r < layout.rows; ++r)
        std::memset(rows + std::size_t(r) * stride + (stride - pad), 0, pad);
}

// The block for a member's bitmap, not cleared: writeMemberFile writes every byte.
pf::LocalBlock allocateMember(const BitmapLayout& layout) {
    return pf::LocalBlock::allocate(pf::kLocalMoveable, static_cast<std::size_t>(layout.file_size));
}

// A colour member's bitmap in `file`: the headers, the rows' padding, and the rows drawn by
// `decode(target, composed)` from wherever the block's bytes are. The composed member is keyed
// to pure green where the mask is below 24.
template <class Decode>
pdt10::Result drawColourMember(Member member, const pdt10::PdtHeader& h, const BitmapLayout& layout,
                               std::span<std::uint8_t> file, Decode decode) {
    writeBitmapHeaders(file.data(), h, layout);
    const std::span<std::uint8_t> rows = file.subspan(layout.bits_offset);
    clearRowPadding(rows.data(), layout, magnitude(h.width) * 3);
    pdt10::DecodeTarget target;
    target.width = h.width;
    target.height = h.height;
    target.depth = 24;
    target.bits = rows.data();
    target.bits_size = rows.size();
    const bool composed = member == Member::Composed;
    if (composed) {
        target.key_colour = kComposedKeyColour;
        target.threshold = kComposedThreshold;
    }
    return decode(target, composed);
}

} // namespace

std::optional<BitmapLayout> memberLayout(const pdt10::PdtHeader& header, Member member) {
    BitmapLayout l;
    const std::uint64_t width = magnitude(header.width);
    l.rows = magnitude(header.height);
    if (member == Member::Mask) {
        l.bit_count = 8;
        l.bits_offset = static_cast<std::uint32_t>(kBitmapHeadersSize + kGreyTableSize);
        l.row_bytes = roundUp4(width);
    } else {
        l.bit_count = 24;
        l.bits_offset = static_cast<std::uint32_t>(kBitmapHeadersSize);
        l.row_bytes = roundUp4(3 * width);
    }
    // R < 2^33 and rows <= 2^31, so the product cannot overflow 64 bits.
    const std::uint64_t pixels = l.row_bytes * l.rows;
    if (pixels > kMaxBitmapFileSize - l.bits_offset)
        return std::nullopt;
    l.file_size = l.bits_offset + pixels;
    return l;
}

bool isSupportedHead(std::span<const std::uint8_t> head) {
    const std::optional<pdt10::PdtHeader> h = pdt10::readPdtHeader(head);
    return h && pdt10::hasPdtMagic(head) && h->file_size > h->mask_offset;
}

Result headerFromMemory(std::span<const std::uint8_t> data, pdt10::PdtHeader& header) {
    const std::optional<pdt10::PdtHeader> h = pdt10::readPdtHeader(data);
    if (!h || !pdt10::hasPdtMagic(data) || h->mask_offset >= h->file_size)
        return Result::UnknownFormat;
    header = *h;
    return Result::Success;
}

Result listMembers(const pdt10::PdtHeader& header, std::span<spi::fileInfo, kListRecords> records) {
    std::memset(records.data(), 0, records.size_bytes());
    const bool has_mask = header.mask_offset != 0;
    // A compsize must not wrap: file_size must reach past every listed member's position. Blocks
    // read from a file are at least 32 bytes; from memory file_size > mask_offset >= 0 (and
    // >= 1 with a mask) already holds.
    if (header.file_size < (has_mask ? 2u : 1u))
        return Result::UnknownFormat;
    const std::optional<BitmapLayout> colour = memberLayout(header, Member::Composed);
    if (!colour)
        return Result::BrokenData;
    setRecord(records[0], Member::Composed, header.file_size, colour->file_size);
    setRecord(records[1], Member::Full, header.file_size, colour->file_size);
    if (has_mask) {
        const std::optional<BitmapLayout> mask = memberLayout(header, Member::Mask);
        // The mask bitmap is never larger than the colour one.
        setRecord(records[2], Member::Mask, header.file_size, mask->file_size);
    }
    return Result::Success;
}

// Equality only matters for a look-up, so no collation order is needed. lstrcmpA finds two
// strings equal exactly when their bytes are; lstrcmpiA also takes an upper-case letter as equal
// to its lower-case one. Letters are folded only in the ASCII range, and a code page 932
// double-byte character (lead byte 0x81-0x9F or 0xE0-0xFC) is compared as it stands, trail byte
// included, since its trail byte may look like an ASCII letter without being one. Our names are
// plain ASCII, so whatever the locale no other rule could find a different name equal to them.
// Doing the comparison ourselves keeps the three builds byte for byte alike.
bool namesEqual(const char* a, const char* b, bool ignore_case) {
    if (!a || !b)
        return false;
    auto fold = [](unsigned char c) -> unsigned char {
        return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    };
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (;;) {
        const unsigned char ca = *p++;
        const unsigned char cb = *q++;
        if (ca == 0 || cb == 0)
            return ca == cb;
        if (spi::isCp932LeadByte(ca)) {
            // A lead byte and its trail byte must both be equal as they stand.
            if (ca != cb || *p != *q)
                return false;
            if (*p == 0)
                return true;
            ++p;
            ++q;
            continue;
        }
        if (ignore_case ? fold(ca) != fold(cb) : ca != cb)
            return false;
    }
}

const spi::fileInfo* findMember(std::span<const spi::fileInfo> records, const char* name, bool ignore_case) {
    for (const spi::fileInfo& r : records) {
        if (r.method[0] == 0)
            break;
        // filename is 200 bytes; ours are always terminated, but never trust that.
        char filename[sizeof r.filename + 1] = {};
        std::memcpy(filename, r.filename, sizeof r.filename);
        if (namesEqual(filename, name, ignore_case))
            return &r;
    }
    return nullptr;
}

std::optional<Member> recogniseMemoryMember(std::span<const std::uint8_t> at_pointer) {
    // The tail of the magic that a pointer `position` bytes into the data sees.
    auto starts = [&](std::size_t skip) {
        const std::size_t n = sizeof(pdt10::kMagic) - skip;
        return at_pointer.size() >= n && std::memcmp(at_pointer.data(), pdt10::kMagic + skip, n) == 0;
    };
    if (starts(2))
        return Member::Mask;
    if (starts(1))
        return Member::Full;
    if (starts(0))
        return Member::Composed;
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ReadPdtFile(spi::InputSource& input, ReadMode mode) {
    try {
        return readPdtFile(input, mode);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) { // more than a vector can hold: as good as no memory
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> ReadPdtFile(pf::FilePath path, ReadMode mode, std::uint64_t offset) {
    spi::InputSource input(kInputCodes);
    if (input.openFile(path, offset) != Result::Success)
        return std::nullopt;
    return ReadPdtFile(input, mode); // the file closes when `input` goes
}

Result DecodeMaskPicture(const MaskTarget& target, std::span<const std::uint8_t> data) {
    const std::optional<pdt10::PdtHeader> h = pdt10::readPdtHeader(data);
    if (!h)
        return Result::BrokenData;
    if (h->mask_offset == 0)
        return Result::Success;
    if (h->mask_offset > data.size() || h->width <= 0 || h->height <= 0)
        return Result::BrokenData;
    const std::optional<BitmapLayout> layout = memberLayout(*h, Member::Mask);
    if (!layout)
        return Result::BrokenData;
    const std::uint64_t rows_bytes = layout->row_bytes * layout->rows;
    if (!target.bits || target.bits_size < rows_bytes)
        return Result::NotImplemented;
    const auto width = static_cast<std::uint32_t>(h->width);
    const auto height = static_cast<std::uint32_t>(h->height);
    const std::span<const std::uint8_t> stream = data.subspan(h->mask_offset);
    if (std::uint64_t(width) * height > pdt10::kMaxMaskValuesPerByte * stream.size())
        return Result::BrokenData;

    std::unique_ptr<pdt10::MaskHistory> history(new (std::nothrow) pdt10::MaskHistory);
    if (!history)
        return Result::MemoryError;
    pdt10::RowDecoder decoder = pdt10::startMaskDecoder(stream, *history, width);
    const auto stride = static_cast<std::size_t>(layout->row_bytes);
    for (std::uint32_t r = 0; r < height; ++r) {
        std::uint8_t* row = target.bits + std::size_t(height - 1 - r) * stride;
        if (pdt10::DecodeMaskRow(decoder, {row, width}) != pdt10::Result::Success)
            return Result::BrokenData;
    }
    return Result::Success;
}

Result checkMember(Member member, std::span<const std::uint8_t> data, BitmapLayout& layout) {
    if (member == Member::Mask) {
        // Decoded without the length check; the magic and the header must still be there.
        if (!pdt10::hasPdtMagic(data))
            return Result::UnknownFormat;
        const std::optional<pdt10::PdtHeader> h = pdt10::readPdtHeader(data);
        if (!h)
            return Result::BrokenData;
        if (h->mask_offset != 0) {
            if (h->mask_offset > data.size() || h->width <= 0 || h->height <= 0)
                return Result::BrokenData;
            const std::uint64_t values = std::uint64_t(h->width) * std::uint64_t(h->height);
            if (values > pdt10::kMaxMaskValuesPerByte * (data.size() - h->mask_offset))
                return Result::BrokenData;
        }
        const std::optional<BitmapLayout> l = memberLayout(*h, member);
        if (!l)
            return Result::BrokenData;
        layout = *l;
        return Result::Success;
    }

    const pdt10::Result check = pdt10::CheckPdtData(data, pdt10::LengthRule::RoundedTo16);
    if (check != pdt10::Result::Success)
        return spi::fromDecoder(check);
    const pdt10::PdtHeader h = *pdt10::readPdtHeader(data);
    // A picture its streams cannot fill is refused before its bitmap is allocated. With the
    // 16-rounded rule mask_offset may lie up to 15 bytes past the data given: no mask stream.
    if (!pdt10::streamsCanHold(data, member == Member::Composed && h.mask_offset != 0))
        return Result::BrokenData;
    const std::optional<BitmapLayout> l = memberLayout(h, member);
    if (!l)
        return Result::BrokenData;
    layout = *l;
    return Result::Success;
}

Result writeMemberFile(Member member, std::span<const std::uint8_t> data, std::span<std::uint8_t> file) {
    BitmapLayout layout;
    if (const Result r = checkMember(member, data, layout); r != Result::Success)
        return r;
    if (file.size() != layout.file_size)
        return Result::NotImplemented;
    const pdt10::PdtHeader h = *pdt10::readPdtHeader(data);
    if (member == Member::Mask) {
        writeBitmapHeaders(file.data(), h, layout);
        const std::span<std::uint8_t> rows = file.subspan(layout.bits_offset);
        // Without a mask stream the rows stay as DecodeMaskPicture leaves them: all 0.
        if (h.mask_offset == 0)
            std::memset(rows.data(), 0, rows.size());
        else
            clearRowPadding(rows.data(), layout, magnitude(h.width));
        return DecodeMaskPicture({rows.data(), rows.size()}, data);
    }
    return spi::fromDecoder(
        drawColourMember(member, h, layout, file, [&](const pdt10::DecodeTarget& target, bool composed) {
            return composed ? pdt10::DecodeComposed(target, data, pdt10::LengthRule::RoundedTo16)
                            : pdt10::DecodePlain(target, data, pdt10::LengthRule::RoundedTo16);
        }));
}

Result extractMember(Member member, std::span<const std::uint8_t> data, spi::Handle* out) {
    BitmapLayout layout;
    if (const Result r = checkMember(member, data, layout); r != Result::Success)
        return r;
    pf::LocalBlock block = allocateMember(layout);
    if (!block)
        return Result::NoMemory;
    Result r;
    {
        pf::LocalLockGuard lock(block.get());
        if (!lock)
            return Result::NoMemory;
        r = writeMemberFile(member, data, {lock.as<std::uint8_t>(), static_cast<std::size_t>(layout.file_size)});
    }
    if (r != Result::Success)
        return r;
    *out = block.release();
    return Result::Success;
}

Result extractMemberFromFile(Member member, pf::FilePath path, spi::Handle* out) {
    if (member == Member::Mask || path.isNull())
        return Result::NotImplemented;
    spi::InputSource input(kInputCodes);
    if (const Result r = input.openFile(path, 0); r != Result::Success)
        return r;
    const std::optional<std::vector<std::uint8_t>> head = ReadPdtFile(input, ReadMode::Header);
    if (!head)
        return Result::NoMemory;
    const pdt10::PdtHeader h = *pdt10::readPdtHeader(*head);
    // The block is the file's first file_size bytes, which the header check found there.
    const std::uint64_t length = h.file_size;
    if (const pdt10::Result check = pdt10::checkPdtHeader(h, length, pdt10::LengthRule::RoundedTo16);
        check != pdt10::Result::Success)
        return spi::fromDecoder(check);
    if (!pdt10::streamsCanHold(h, length, member == Member::Composed && h.mask_offset != 0))
        return Result::BrokenData;
    const std::optional<BitmapLayout> layout = memberLayout(h, member);
    if (!layout)
        return Result::BrokenData;
    pf::LocalBlock block = allocateMember(*layout);
    if (!block)
        return Result::NoMemory;
    pdt10::Result r;
    {
        pf::LocalLockGuard lock(block.get());
        if (!lock)
            return Result::NoMemory;
        const std::span<std::uint8_t> bitmap(lock.as<std::uint8_t>(), static_cast<std::size_t>(layout->file_size));
        spi::InputBlockReader reader(input);
        r = drawColourMember(member, h, *layout, bitmap, [&](const pdt10::DecodeTarget& target, bool composed) {
            return composed ? pdt10::DecodeComposed(target, h, length, reader, pdt10::LengthRule::RoundedTo16)
                            : pdt10::DecodePlain(target, h, length, reader, pdt10::LengthRule::RoundedTo16);
        });
    }
    // A file that could not be read is GetFile's "file not read", as with a copy read first.
    if (r == pdt10::Result::ReadError)
        return Result::NoMemory;
    if (r != pdt10::Result::Success)
        return spi::fromDecoder(r);
    *out = block.release();
    return Result::Success;
}

} // namespace plexar
