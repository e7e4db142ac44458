// Fuzz target for the JPEG wrappers' handling of a picture decoded by the outside plug-in: the
// untrusted-bitmap checks, the pair test, and the split in both layouts, on the bytes and on
// local-memory handles as GetPicture has them.
//
// Input:
//
//   offset  size  field
//   0       1     bits 0-1: the variant (index into kVariants)
//   1       1     the info block's length L: 40 + (byte & 15) below 0xC0, else byte - 0xC0 (0-63)
//   2       L     the info block (a BITMAPINFOHEADER, or whatever the outside plug-in made)
//   2 + L   ...   the bits block: every byte left, of any size
//
// Whatever the bytes: every call gives a clean code, nothing is read outside either block (each
// lives in an allocation of exactly its size), the results agree with the byte-level logic, no
// lock is left on a block and the number of live local-memory blocks comes back to where it was.
#include "jpegwrap.h"

#include "fuzz_check.h"
#include "host/binary_format.h"
#include "host/platform/platform.h"
#include "host/platform/posix/local_memory.h"
#include "live_blocks.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace {

namespace pf = spi::platform;
using jpegwrap::Layout;

void* localCopy(std::span<const std::uint8_t> bytes) {
    void* h = pf::localAlloc(pf::kLocalMoveable, bytes.size());
    FUZZ_REQUIRE(h != nullptr);
    pf::LocalLockGuard lock(h);
    FUZZ_REQUIRE(static_cast<bool>(lock));
    if (!bytes.empty())
        std::memcpy(lock.data(), bytes.data(), bytes.size());
    return h;
}

std::vector<std::uint8_t> localBytes(void* h) {
    pf::LocalLockGuard lock(h);
    FUZZ_REQUIRE(static_cast<bool>(lock));
    const auto* p = lock.as<const std::uint8_t>();
    return std::vector<std::uint8_t>(p, p + pf::localSize(h));
}

// The split of the byte-level logic, into a block of exactly the result's size.
std::vector<std::uint8_t> splitBytes(const jpegwrap::Geometry& g, Layout layout,
                                     const std::vector<std::uint8_t>& bits) {
    std::vector<std::uint8_t> out(g.resultSize(), 0xA5);
    jpegwrap::splitRows(g, layout, bits, out);
    return out;
}

// SplitPicture on handles, checked against the byte-level split (or, when the bitmap cannot be
// split, against the bytes it was given).
void splitOnHandles(const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& bits,
                    const std::optional<jpegwrap::Geometry>& g, Layout layout) {
    void* info = localCopy(header);
    void* block = localCopy(bits);
    void* before = block;
    FUZZ_REQUIRE(jpegwrap::SplitPicture(info, block, layout) == spi::Result::Success);
    FUZZ_REQUIRE(LocalLockCount(info) == 0 && LocalLockCount(block) == 0);
    if (g) {
        FUZZ_REQUIRE(block != before);
        FUZZ_REQUIRE(localBytes(block) == splitBytes(*g, layout, bits));
        const std::vector<std::uint8_t> h = localBytes(info);
        FUZZ_REQUIRE(spi::readLe32(&h[4]) == g->halfWidth && spi::readLe32(&h[20]) == g->resultSize());
    } else {
        FUZZ_REQUIRE(block == before && localBytes(block) == bits && localBytes(info) == header);
    }
    FUZZ_REQUIRE(pf::localFree(info) == nullptr && pf::localFree(block) == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const jpegwrap::Variant& variant = jpegwrap::kVariants[data[0] & 3];
    const std::size_t infoLen = data[1] < 0xC0 ? 40 + (data[1] & 15) : data[1] - 0xC0;
    if (size - 2 < infoLen)
        return 0;
    const std::vector<std::uint8_t> header(data + 2, data + 2 + infoLen);
    const std::vector<std::uint8_t> bits(data + 2 + infoLen, data + size);
    const testsupport::LiveBlocks live;

    // The byte-level logic.
    const std::optional<jpegwrap::Geometry> g = jpegwrap::splittableGeometry(header, bits.size());
    bool pair = false;
    if (g) {
        FUZZ_REQUIRE(g->width >= 2 && g->height >= 1 && g->sourceRow >= 3 * g->width);
        FUZZ_REQUIRE(g->sourceRow * g->height <= bits.size());
        FUZZ_REQUIRE(g->halfWidth == g->width / 2 && g->resultRow % 4 == 0 && g->resultRow >= 3 * g->halfWidth);
        pair = jpegwrap::checkPicturePair(*g, bits) == jpegwrap::PairCheck::Pair;
    }

    // The same on handles: the pair test and the width GetPictureInfo reports.
    {
        void* info = localCopy(header);
        void* block = localCopy(bits);
        FUZZ_REQUIRE(jpegwrap::IsPicturePair(info, block) == pair);
        FUZZ_REQUIRE(!jpegwrap::IsPicturePair(nullptr, block) && !jpegwrap::IsPicturePair(info, nullptr));
        FUZZ_REQUIRE(jpegwrap::reportedWidth(variant, 1001, info, block) == (variant.pairTest && pair ? 500 : 1001));
        FUZZ_REQUIRE(LocalLockCount(info) == 0 && LocalLockCount(block) == 0);
        FUZZ_REQUIRE(localBytes(info) == header && localBytes(block) == bits);

        // GetPicture's finish: split when the variant always splits or the picture is a pair.
        void* blockBefore = block;
        FUZZ_REQUIRE(jpegwrap::finishPicture(variant, info, block) == spi::Result::Success);
        FUZZ_REQUIRE(info != nullptr && block != nullptr);
        FUZZ_REQUIRE(LocalLockCount(info) == 0 && LocalLockCount(block) == 0);
        if (g && (!variant.pairTest || pair))
            FUZZ_REQUIRE(localBytes(block) == splitBytes(*g, variant.layout, bits));
        else
            FUZZ_REQUIRE(block == blockBefore && localBytes(block) == bits && localBytes(info) == header);
        FUZZ_REQUIRE(pf::localFree(info) == nullptr && pf::localFree(block) == nullptr);
    }

    // The split itself, in both layouts, whatever the variant.
    splitOnHandles(header, bits, g, Layout::Plain);
    splitOnHandles(header, bits, g, Layout::Mirrored);
    spi::Handle none = nullptr;
    FUZZ_REQUIRE(jpegwrap::SplitPicture(nullptr, none, Layout::Plain) == spi::Result::Success && none == nullptr);

    FUZZ_REQUIRE(live.unchanged());
    return 0;
}
