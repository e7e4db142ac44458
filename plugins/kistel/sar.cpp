// Reading SAR archives (layout and invariants in sar.h). Every offset is computed in 64 bits and
// compared with the archive's size before it is used, so a record cannot send a read past the end
// of the archive or of a buffer, whatever numbers it holds.
#include "sar.h"

#include "host/plugin_support.h"

#include <algorithm>
#include <cstring>

namespace kistel {

namespace pf = spi::platform;

// ---- header and records ----

Result readHeader(spi::InputSource& archive, SarHeader& header) {
    // Six bytes read on their own: a listing's read-ahead starts after them, and GetFile, which
    // needs nothing else of the directory's start, reads no more.
    std::uint8_t head[kHeaderSize];
    std::optional<std::size_t> got = archive.readUpTo(0, head);
    if (!got)
        return archive.codes().read;
    if (*got < kHeaderSize)
        return Result::UnknownFormat;
    header.entry_count = spi::readBe16(head);
    header.data_offset = spi::readBe32(head + 2);
    if (header.entry_count == 0 || header.data_offset == 0)
        return Result::UnknownFormat;
    return Result::Success;
}

Result checkDirectoryFits(const SarHeader& header, std::uint64_t archiveSize) {
    std::uint64_t least = kHeaderSize + std::uint64_t(header.entry_count) * kRecordOverhead;
    return least <= archiveSize ? Result::Success : Result::BrokenData;
}

Result parseRecord(std::span<const std::uint8_t> at, std::uint64_t position, const SarHeader& header,
                   std::uint64_t archiveSize, SarRecord& record) {
    std::size_t scan = std::min(at.size(), kMaxNameBytes + 1);
    const auto* end = at.data() + scan;
    const auto* zero = std::find(at.data(), end, std::uint8_t(0));
    if (zero == end)
        return Result::BrokenData; // name too long, or the archive ends inside it
    std::size_t n = static_cast<std::size_t>(zero - at.data());
    if (at.size() < n + kRecordOverhead)
        return Result::BrokenData; // the numbers run past the end
    record.position = position;
    record.name = std::string_view(reinterpret_cast<const char*>(at.data()), n);
    record.data_start = spi::readBe32(at.data() + n + 1);
    record.data_length = spi::readBe32(at.data() + n + 5);
    std::uint64_t dataEnd = std::uint64_t(header.data_offset) + record.data_start + record.data_length;
    if (dataEnd > archiveSize)
        return Result::BrokenData;
    return Result::Success;
}

Result readRecord(spi::InputSource& archive, const SarHeader& header, std::uint64_t position, SarRecord& record) {
    if (position < kHeaderSize || position >= archive.length())
        return Result::BrokenData;
    std::optional<std::span<const std::uint8_t>> at = archive.view(position, kMaxRecordBytes);
    if (!at)
        return archive.codes().read;
    return parseRecord(*at, position, header, archive.length(), record);
}

// ---- names ----

bool isTrailByte(std::uint8_t b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

std::size_t fileNamePart(std::string_view name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size();) {
        auto b = static_cast<std::uint8_t>(name[i]);
        if (spi::isCp932LeadByte(b) && i + 1 < name.size() && isTrailByte(static_cast<std::uint8_t>(name[i + 1]))) {
            i += 2; // a double-byte character: its second byte may be 0x5C and is no separator
            continue;
        }
        if (b == '\\')
            start = i + 1;
        ++i;
    }
    return start;
}

Match matchName(std::string_view requested, std::string_view stored) {
    if (requested == stored)
        return Match::Exact;
    if (requested.size() == stored.size() + 1 && requested.substr(0, stored.size()) == stored &&
        (requested.back() == 'm' || requested.back() == 'c'))
        return Match::Alias;
    return Match::None;
}

// ---- list entries ----

namespace {

// Copies a name and an optional alias letter into a 200-byte field; the callers have checked that
// they fit. A name that fills the whole field (the alias of a 199-byte file name) has no room for
// its zero byte inside it: the crc field that follows is 0 and ends it, and nothing is written
// past the field.
void copyName(char* field, std::string_view text, char suffix = 0) {
    std::memcpy(field, text.data(), text.size());
    std::size_t n = text.size();
    if (suffix)
        field[n++] = suffix;
    if (n < kFileNameField)
        field[n] = 0;
}

// Fills the fields every entry of a member shares into a zero-filled entry (the list block is
// allocated zero-filled, so nothing is written twice).
void fillCommon(const SarRecord& record, std::size_t fileStart, spi::fileInfo& info) {
    std::memcpy(info.method, "sar", 3);
    info.position = static_cast<std::uintptr_t>(record.position);
    info.compsize = record.data_length;
    info.filesize = record.data_length;
    copyName(info.path, record.name.substr(0, fileStart)); // at most kMaxNameBytes bytes and the terminator
}

} // namespace

Result fillListEntries(const SarRecord& record, spi::fileInfo* three) {
    std::size_t fileStart = fileNamePart(record.name);
    std::string_view file = record.name.substr(fileStart);
    if (file.size() + 1 > kFileNameField)
        return Result::BrokenData;
    static constexpr char kSuffix[3] = {0, 'm', 'c'};
    for (int i = 0; i < 3; ++i) {
        fillCommon(record, fileStart, three[i]);
        copyName(three[i].filename, file, kSuffix[i]);
    }
    return Result::Success;
}

Result fillFileInfo(const SarRecord& record, std::string_view requested, spi::fileInfo& info) {
    std::string_view file = requested.substr(fileNamePart(requested));
    if (file.size() > kFileNameField)
        return Result::BrokenData;
    spi::fileInfo filled{};
    fillCommon(record, fileNamePart(record.name), filled);
    copyName(filled.filename, file);
    info = filled;
    return Result::Success;
}

// ---- the three operations ----

namespace {

// Calls visit(record) for each record in directory order until it returns true.
template <class Visit> Result walkDirectory(spi::InputSource& archive, const SarHeader& header, Visit&& visit) {
    std::uint64_t position = kHeaderSize;
    for (unsigned k = 0; k < header.entry_count; ++k) {
        SarRecord record;
        Result r = readRecord(archive, header, position, record);
        if (r != Result::Success)
            return r;
        if (visit(record))
            return Result::Success;
        position += record.size();
    }
    return Result::Success;
}

} // namespace

Result listArchive(spi::InputSource& archive, pf::LocalBlock& list) {
    SarHeader header;
    Result r = readHeader(archive, header);
    if (r != Result::Success)
        return r;
    if ((r = checkDirectoryFits(header, archive.length())) != Result::Success)
        return r;
    std::size_t entries = 3 * std::size_t(header.entry_count) + 1;
    pf::LocalBlock block =
        pf::LocalBlock::allocate(pf::kLocalFixed | pf::kLocalZeroInit, entries * sizeof(spi::fileInfo));
    if (!block)
        return Result::NoMemory;
    // Fixed memory: the handle is the block's address.
    auto* out = static_cast<spi::fileInfo*>(block.get());
    Result failure = Result::Success;
    r = walkDirectory(archive, header, [&](const SarRecord& record) {
        failure = fillListEntries(record, out);
        out += 3;
        return failure != Result::Success;
    });
    if (r != Result::Success)
        return r;
    if (failure != Result::Success)
        return failure;
    list = std::move(block);
    return Result::Success;
}

namespace {

// The walk of a look-up: `relate` says how the request relates to a stored name, and which alias
// letter it carries. The stored name found is copied out of the reader's block, which the walk
// refills.
struct Relation {
    Match how = Match::None;
    char suffix = 0; // "m" or "c" for an alias
};

struct Found {
    SarRecord record;
    std::string name;
    Relation relation;
};

template <class RelateFn> Result lookUp(spi::InputSource& archive, RelateFn&& relate, std::optional<Found>& found) {
    SarHeader header;
    Result r = readHeader(archive, header);
    if (r != Result::Success)
        return r;
    if ((r = checkDirectoryFits(header, archive.length())) != Result::Success)
        return r;
    r = walkDirectory(archive, header, [&](const SarRecord& record) {
        Relation relation = relate(record.name);
        if (relation.how == Match::None || (relation.how == Match::Alias && found))
            return false;
        found.emplace();
        found->record = record;
        found->name.assign(record.name);
        found->record.name = found->name;
        found->relation = relation;
        return relation.how == Match::Exact; // an exact match ends the walk; an alias may still be beaten
    });
    return r;
}

} // namespace

Result findMember(spi::InputSource& archive, std::string_view requested, spi::fileInfo& info) {
    std::optional<Found> found;
    Result r = lookUp(
        archive,
        [&](std::string_view stored) {
            return Relation{matchName(requested, stored), 0};
        },
        found);
    if (r != Result::Success)
        return r;
    if (!found)
        return Result::EndOfFile;
    return fillFileInfo(found->record, requested, info);
}

Result findMemberWide(spi::InputSource& archive, std::u16string_view requested, spi::fileInfo& info) {
    // The three names the wide listing hands out for a member: its path and its file name with
    // no letter, "m" or "c", each converted as a whole (a letter after a lone lead byte joins it
    // into one character, in the listing as here).
    auto relate = [&](std::string_view stored) {
        const std::size_t split = fileNamePart(stored);
        const std::u16string path = spi::cp932ToWideName(stored.substr(0, split));
        if (requested.size() < path.size() || requested.substr(0, path.size()) != path)
            return Relation{};
        const std::u16string_view file = requested.substr(path.size());
        std::string name(stored.substr(split));
        if (file == spi::cp932ToWideName(name))
            return Relation{Match::Exact, 0};
        for (char suffix : {'m', 'c'}) {
            name.push_back(suffix);
            if (file == spi::cp932ToWideName(name))
                return Relation{Match::Alias, suffix};
            name.pop_back();
        }
        return Relation{};
    };
    std::optional<Found> found;
    Result r = lookUp(archive, relate, found);
    if (r != Result::Success)
        return r;
    if (!found)
        return Result::EndOfFile;
    std::string asListed = found->name;
    if (found->relation.suffix)
        asListed += found->relation.suffix;
    return fillFileInfo(found->record, asListed, info);
}

Result locateMember(spi::InputSource& archive, std::int64_t position, SarHeader& header, SarRecord& record,
                    MemberData& member) {
    Result r = readHeader(archive, header);
    if (r != Result::Success)
        return r;
    if (position == 0)
        return Result::UnknownFormat;
    if (position < 0)
        return Result::BrokenData;
    // One record alone, read straight into a buffer of its largest size: extracting every member
    // of a large archive then costs the same per member as in a small one, where a read-ahead block
    // would be filled (and mostly thrown away) on every call.
    auto at = static_cast<std::uint64_t>(position);
    if (at < kHeaderSize || at >= archive.length())
        return Result::BrokenData;
    std::uint8_t bytes[kMaxRecordBytes];
    std::optional<std::size_t> got = archive.readUpTo(at, bytes);
    if (!got)
        return archive.codes().read;
    if ((r = parseRecord(std::span<const std::uint8_t>(bytes, *got), at, header, archive.length(), record)) !=
        Result::Success)
        return r;
    member.name.assign(record.name);
    member.length = record.data_length;
    record.name = member.name; // the buffer it pointed into ends here
    return Result::Success;
}

Result loadMember(spi::InputSource& archive, const SarHeader& header, const SarRecord& record, MemberData& member) {
    // data_length + 1 must not wrap where size_t is 32 bits.
    if (std::uint64_t(record.data_length) + 1 > SIZE_MAX)
        return Result::NoMemory;
    std::size_t length = record.data_length;
    // Not zero-filled: every byte but the final 0 is read over at once.
    pf::LocalBlock block = pf::LocalBlock::allocate(pf::kLocalFixed, length + 1);
    if (!block)
        return Result::NoMemory;
    auto* bytes = static_cast<std::uint8_t*>(block.get());
    bytes[length] = 0;
    std::uint64_t start = std::uint64_t(header.data_offset) + record.data_start;
    if (Result r = archive.readAt(start, std::span<std::uint8_t>(bytes, length)); r != Result::Success)
        return r;
    member.length = record.data_length;
    member.block = std::move(block);
    return Result::Success;
}

} // namespace kistel
