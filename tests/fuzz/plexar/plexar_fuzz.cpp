// Fuzz target for Plexar's member extraction: a PDT10 block held in memory, listed and each of
// its three members (composed, full, mask) checked and extracted, from the block as given and
// from the block cut as the 16-rounded length rule allows; and the same block read back through
// ReadPdtFile, as GetFile does with a file.
//
// The input is a PDT10 block. So that mutations reach the decoders instead of stopping at the
// length check, file_size is set to the input's length plus a cut, unless byte 21 bit 0 keeps the
// input's own; the eight bytes at offset 20, which nothing here reads, choose the rest: byte 20
// the cut (bits 0-3: 0-15 bytes left off the end for the colour members), byte 22 the offset
// ReadPdtFile starts at (bits 0-1: 0-3 bytes of filler in front of the block).
//
// Whatever the bytes: every call gives a clean code, nothing is read outside the data (heap
// copies of exactly the bytes given), a member handed out is the bitmap writeMemberFile makes,
// a failing call hands out nothing and the number of live local-memory blocks comes back to where
// it was.
#include "plexar.h"

#include "fuzz_check.h"
#include "host/binary_format.h"
#include "host/platform/platform.h"
#include "host/platform/posix/local_memory.h"
#include "live_blocks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

namespace pf = spi::platform;
using plexar::Member;
using plexar::Result;

// Members larger than this are checked but not extracted, so that a run stays fast: only the
// mask member of a block without a mask (all rows left zero) comes near it.
constexpr std::uint64_t kMaxExtractBytes = 16u << 20;

bool clean(Result r) {
    return r == Result::Success || r == Result::UnknownFormat || r == Result::BrokenData;
}

// checkMember, writeMemberFile and extractMember on one member's data; they must agree.
void extract(Member member, const std::vector<std::uint8_t>& data) {
    const testsupport::LiveBlocks live;
    plexar::BitmapLayout layout;
    const Result check = plexar::checkMember(member, data, layout);
    FUZZ_REQUIRE(clean(check));
    if (check == Result::Success) {
        FUZZ_REQUIRE(layout.file_size == layout.bits_offset + layout.row_bytes * layout.rows);
        if (layout.file_size > kMaxExtractBytes)
            return;
    }
    std::vector<std::uint8_t> file;
    Result write = check;
    if (check == Result::Success) {
        file.assign(static_cast<std::size_t>(layout.file_size), 0);
        write = plexar::writeMemberFile(member, data, file);
        FUZZ_REQUIRE(clean(write));
        std::vector<std::uint8_t> other(file.size() + 1, 0);
        FUZZ_REQUIRE(plexar::writeMemberFile(member, data, other) == Result::NotImplemented);
    }
    spi::Handle handle = nullptr;
    const Result r = plexar::extractMember(member, data, &handle);
    FUZZ_REQUIRE(r == write);
    FUZZ_REQUIRE((handle != nullptr) == (r == Result::Success));
    if (handle) {
        FUZZ_REQUIRE(LocalLockCount(handle) == 0 && pf::localSize(handle) == file.size());
        {
            pf::LocalLockGuard lock(handle);
            FUZZ_REQUIRE(static_cast<bool>(lock) && std::memcmp(lock.data(), file.data(), file.size()) == 0);
        }
        FUZZ_REQUIRE(file[0] == 'B' && file[1] == 'M');
        FUZZ_REQUIRE(pf::localFree(handle) == nullptr);
    }
    FUZZ_REQUIRE(live.unchanged());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> block(data, data + size);
    // The header checks on the bytes as they come, and the listing.
    pdt10::PdtHeader header;
    const Result head = plexar::headerFromMemory(block, header);
    FUZZ_REQUIRE(head == Result::Success || head == Result::UnknownFormat);
    FUZZ_REQUIRE(plexar::isSupportedHead(block) == (head == Result::Success));
    if (head == Result::Success) {
        std::array<spi::fileInfo, plexar::kListRecords> records;
        const Result list = plexar::listMembers(header, records);
        FUZZ_REQUIRE(clean(list));
        for (std::size_t i = 0; list == Result::Success && records[i].method[0]; ++i) {
            const spi::fileInfo& rec = records[i];
            FUZZ_REQUIRE(rec.position < plexar::kMemberCount && rec.position + rec.compsize == header.file_size);
            FUZZ_REQUIRE(plexar::findMember(records, rec.filename, false) == &rec);
            // The pointer a host holding the block hands GetFile.
            if (rec.position <= block.size()) {
                const std::vector<std::uint8_t> at(block.begin() + static_cast<std::ptrdiff_t>(rec.position),
                                                   block.end());
                const std::optional<Member> m = plexar::recogniseMemoryMember(at);
                FUZZ_REQUIRE(m && static_cast<std::uintptr_t>(*m) == rec.position);
            }
        }
    }
    if (size < pdt10::kHeaderSize)
        return 0;

    const std::uint8_t* sel = data + 20;
    const std::size_t cut = std::min<std::size_t>(sel[0] & 15, size - pdt10::kHeaderSize);
    if (!(sel[1] & 1))
        spi::writeLe32(&block[8], static_cast<std::uint32_t>(size));

    // Each member from the whole block, and from the block cut short.
    const std::vector<std::uint8_t> shorter(block.begin(), block.end() - static_cast<std::ptrdiff_t>(cut));
    for (Member member : {Member::Composed, Member::Full, Member::Mask}) {
        extract(member, block);
        if (cut)
            extract(member, shorter);
    }

    // As GetFile reads a file: the whole block for the colour members, the header and the mask
    // stream for the mask member, from a file with filler in front of the block.
    std::vector<std::uint8_t> stored(sel[2] & 3, 0x50);
    stored.insert(stored.end(), block.begin(), block.end());
    const std::uint64_t offset = sel[2] & 3;
    // A fresh input for each read, as each GetFile opens the file anew: the stored bytes from
    // the block's start, read through the same input as a file is.
    auto read = [&](plexar::ReadMode mode) {
        spi::InputSource input(plexar::kInputCodes);
        input.openMemory(std::span(stored).subspan(static_cast<std::size_t>(offset)));
        return plexar::ReadPdtFile(input, mode);
    };
    const auto whole = read(plexar::ReadMode::Whole);
    if (whole) {
        FUZZ_REQUIRE(whole->size() == pdt10::readPdtHeader(*whole)->file_size);
        extract(Member::Composed, *whole);
        extract(Member::Full, *whole);
    }
    const auto mask = read(plexar::ReadMode::Mask);
    if (mask) {
        FUZZ_REQUIRE(pdt10::readPdtHeader(*mask)->mask_offset == pdt10::kHeaderSize);
        extract(Member::Mask, *mask);
    }
    const auto justHeader = read(plexar::ReadMode::Header);
    FUZZ_REQUIRE(!justHeader || justHeader->size() == pdt10::kHeaderSize);
    FUZZ_REQUIRE(!whole || justHeader); // what can be read whole has a header to read
    return 0;
}
