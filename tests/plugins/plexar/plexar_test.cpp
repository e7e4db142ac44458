// Plexar: the logic (reading a PDT10 file, names, the mask decoder) and, above all, the five
// exports of the built Plexar.so, loaded as a host loads it. Fixtures are made by the encoder;
// the bitmaps are checked against the source pixels, and read back by Pillow as an independent
// BMP reader.
#include "fixtures.h"
#include "guarded_bytes.h"
#include "host/platform/platform.h"
#include "host/susie.h"
#include "local_memory_guard.h"
#include "pdt10.h"
#include "plexar.h"
#include "plugin_under_test.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

namespace pf = spi::platform;
namespace fs = std::filesystem;
using plexartest::Fixture;
using plexartest::makeFixture;
using spi::fileInfo;
using spi::Length;

namespace {

// Bits of the `flag` argument. Without kMemory, `buf` is a path and the length argument changes
// meaning: the block's offset in the file for GetArchiveInfo and GetFileInfo, the member's index
// for GetFile. kToMemory makes GetFile store a handle through its destination pointer instead of
// treating it as a folder name.
constexpr unsigned kMemory = 0x0001;
constexpr unsigned kToMemory = 0x0100;

// ---- the plug-in, loaded as a host does ----
std::string pluginPath() {
    // Without the variable the library is looked for in the current directory. plexar() does not
    // load through this path; IdentificationTextIsInTheLibrary uses it to read the library as
    // plain bytes.
    const char* dist = std::getenv("TOOLKIT_DIST");
    return std::string(dist ? dist : ".") + "/Plexar.so";
}

// The constructor copies the pointers without testing them, so one may be null here.
// PlexarAbi::SetUp does the testing before a test body calls through them.
struct Plugin {
    explicit Plugin(const spi::PluginExports& e)
        : getPluginInfo(e.GetPluginInfo), isSupported(e.IsSupported), getArchiveInfo(e.GetArchiveInfo),
          getFileInfo(e.GetFileInfo), getFile(e.GetFile) {}
    spi::GetPluginInfoFn getPluginInfo;
    spi::IsSupportedFn isSupported;
    spi::GetArchiveInfoFn getArchiveInfo;
    spi::GetFileInfoFn getFileInfo;
    spi::GetFileFn getFile;
};

const Plugin& plexar() {
    // A function-local static: the plug-in is looked up at the first call and the same table
    // serves later tests. If pluginUnderTest throws, the static stays uninitialised and the next
    // call tries again.
    static const Plugin p(testsupport::pluginUnderTest("Plexar"));
    return p;
}

class PlexarAbi : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so a missing export shows as a
    // failed assertion and not as a call through null. The guard is created last, which keeps
    // whatever loading the plug-in allocates outside the span it watches.
    void SetUp() override {
        const Plugin& p = plexar();
        ASSERT_TRUE(p.getPluginInfo && p.isSupported && p.getArchiveInfo && p.getFileInfo && p.getFile);
        m_leaks.emplace();
    }
    // GoogleTest runs this after the test body has returned, so the body's own LocalBlock objects
    // are already destroyed when the guard ends.
    void TearDown() override { m_leaks.reset(); }

private:
    std::optional<testsupport::LocalMemoryGuard> m_leaks; // from SetUp to TearDown
};

using testsupport::TempDir;

// A view of the vector's bytes, not a copy: the pointer is good only while the vector lives and is
// not resized.
const char* chars(const std::vector<std::uint8_t>& b) {
    return reinterpret_cast<const char*>(b.data());
}

// GetArchiveInfo's records up to the end record; `code` gets the result.
std::vector<fileInfo> listArchive(const char* buf, Length len, unsigned flag, int& code) {
    // Starts as null so that the check after a failure works whether the export leaves the handle
    // alone or clears it.
    spi::Handle h = nullptr;
    code = plexar().getArchiveInfo(buf, len, flag, &h);
    std::vector<fileInfo> out;
    if (code != 0) {
        EXPECT_EQ(h, nullptr) << "a failing GetArchiveInfo handed out memory";
        return out;
    }
    EXPECT_EQ(LocalLockCount(h), 0u) << "the list is handed over unlocked";
    // The block has a fixed size of kListRecords records, however many members the picture has;
    // the end record marks where the used part stops.
    EXPECT_EQ(pf::localSize(h), plexar::kListRecords * sizeof(fileInfo));
    // The order of these two declarations matters: locals are destroyed in reverse, so the lock is
    // given up before the block that owns the memory goes.
    pf::LocalBlock block(h);
    pf::LocalLockGuard lock(h);
    const auto* r = lock.as<const fileInfo>();
    std::size_t i = 0;
    // The index is tested before the record is read, so a list without an end record stops at the
    // block's edge. In that case i equals kListRecords and the check below reports it. A record
    // whose `method` starts with a zero byte is the end record.
    for (; i < plexar::kListRecords && r[i].method[0] != 0; ++i)
        out.push_back(r[i]);
    EXPECT_LT(i, plexar::kListRecords) << "no end record";
    return out;
}

// GetFile to memory; the bitmap file's bytes, or empty with `code` set.
std::vector<std::uint8_t> getFile(const char* src, Length len, unsigned flag, int& code) {
    // With kToMemory the destination parameter, declared as char*, really carries the address of a
    // handle, hence the cast. The flag is added here, so callers pass just the input side: kMemory
    // or 0.
    spi::Handle h = nullptr;
    code = plexar().getFile(src, len, reinterpret_cast<char*>(&h), flag | kToMemory, nullptr, 0);
    std::vector<std::uint8_t> out;
    if (code != 0) {
        EXPECT_EQ(h, nullptr) << "a failing GetFile handed out memory";
        return out;
    }
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(LocalLockCount(h), 0u) << "the bitmap is handed over unlocked";
    pf::LocalBlock block(h);
    pf::LocalLockGuard lock(h);
    const auto* p = lock.as<const std::uint8_t>();
    // The vector takes the size of the local memory block as the size of the bitmap file, so a
    // block allocated larger than the file shows up in the size checks of the tests.
    out.assign(p, p + pf::localSize(h));
    return out;
}

// A member extracted from the block in memory, as a host holding the archive passes it.
std::vector<std::uint8_t> memberFromMemory(const std::vector<std::uint8_t>& block, plexar::Member m, int& code) {
    // A member's number is also how far into the block its pointer lies, and the length shrinks by
    // as much. For a 500-byte block Member::Mask is asked for with a pointer 2 bytes in and a
    // length of 498. These are the `position` and `compsize` that the listing reports.
    const auto position = static_cast<std::size_t>(m);
    return getFile(chars(block) + position, Length(block.size() - position), kMemory, code);
}

// ---- reading the BMP files we write ----
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return plexartest::getLe32(b, at);
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

// BMP rows are padded to a multiple of 4 bytes. With width 21 and 24 bits, 63 bytes become (63 +
// 3) / 4 * 4 = 64; with width 13 and 8 bits, 13 become 16. The integer division does the rounding,
// and `bits` has to be a multiple of 8.
std::size_t rowBytes(int width, int bits) {
    return (std::size_t(width) * (bits / 8) + 3) / 4 * 4;
}

// Every header field of a member's file, against the values a BMP of this picture must have.
void expectBitmapHeaders(const std::vector<std::uint8_t>& bmp, int width, int height, int bits) {
    // 54 is the 14-byte file header plus the 40-byte info header. The 8-bit form adds a table of
    // 256 entries of 4 bytes, so its pixels start at 54 + 1024 = 1078.
    const std::size_t offset = bits == 8 ? 1078 : 54;
    const std::size_t size = offset + rowBytes(width, bits) * height;
    // Fatal, because the checks below index up to the end of the file. ASSERT leaves this helper
    // alone, so the calling test goes on after a mismatch.
    ASSERT_EQ(bmp.size(), size);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(le32(bmp, 2), size);
    EXPECT_EQ(le32(bmp, 6), 0u) << "reserved";
    EXPECT_EQ(le32(bmp, 10), offset);
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(le32(bmp, 18)), width);
    // The height is stored as a positive number, which in a BMP means that the bottom row comes
    // first. pixel24 and pixel8 rely on this order.
    EXPECT_EQ(static_cast<std::int32_t>(le32(bmp, 22)), height);
    EXPECT_EQ(le16(bmp, 26), 1u);
    EXPECT_EQ(le16(bmp, 28), unsigned(bits));
    // The six 32-bit fields from 30 to 50: compression, image size, the two resolutions and the
    // two colour counts. Zero is valid for them in an uncompressed bitmap, and the plug-in is held
    // to exactly that.
    for (std::size_t at = 30; at < 54; at += 4)
        EXPECT_EQ(le32(bmp, at), 0u) << "field at " << at;
    if (bits == 8) {
        // An entry is blue, green, red and a zero byte, so read as a little-endian number entry
        // 0x80 must be 0x00808080. With this table a pixel's index equals its grey level.
        for (std::uint32_t i = 0; i < 256; ++i)
            ASSERT_EQ(le32(bmp, 54 + 4 * i), i | i << 8 | i << 16) << "grey entry " << i;
    }
    // Row padding is zero.
    const std::size_t r = rowBytes(width, bits);
    // Starts at the first byte after the row's pixels. With width 21 and 24 bits that is byte 63
    // of 64; where the pixels already fill a multiple of 4 the inner loop does nothing.
    for (int y = 0; y < height; ++y)
        for (std::size_t i = std::size_t(width) * (bits / 8); i < r; ++i)
            ASSERT_EQ(bmp[offset + y * r + i], 0) << "padding of stored row " << y;
}

// Pixel (x, y from the top) of a 24-bit member: blue, green, red.
const std::uint8_t* pixel24(const std::vector<std::uint8_t>& bmp, int width, int height, int x, int y) {
    // Turns a row counted from the top into a stored row counted from the bottom: with height 11,
    // y = 0 is stored row 10. The result points into `bmp`, so the vector has to outlive it.
    return &bmp[54 + (height - 1 - y) * rowBytes(width, 24) + 3 * std::size_t(x)];
}
std::uint8_t pixel8(const std::vector<std::uint8_t>& bmp, int width, int height, int x, int y) {
    return bmp[1078 + (height - 1 - y) * rowBytes(width, 8) + std::size_t(x)];
}

using testsupport::GuardedBytes;

// ============================== logic ==============================

// A file's stand-in over bytes in memory that records every range read.
class RecordingSource final : public spi::InputOrigin {
public:
    // A claimed size of 0 stands for the real one. m_claimed reads m_bytes, not the moved-from
    // parameter, and this works because m_bytes is declared first and so is initialised first.
    explicit RecordingSource(std::vector<std::uint8_t> bytes, std::uint64_t claimed_size = 0)
        : m_bytes(std::move(bytes)), m_claimed(claimed_size ? claimed_size : m_bytes.size()) {}
    std::optional<std::uint64_t> size() override { return m_claimed; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Behaves as a file does at its end: a range that crosses it gives fewer bytes than asked,
        // and one that starts at or after it gives 0. The claimed size plays no part, so a test
        // can promise more bytes than will arrive.
        const std::size_t n = offset >= m_bytes.size() ? 0 : std::min<std::size_t>(out.size(), m_bytes.size() - offset);
        std::memcpy(out.data(), m_bytes.data() + offset, n);
        // Reads that gave nothing are left out, so ranges.size() counts just the reads that
        // delivered bytes.
        if (n)
            ranges.emplace_back(offset, offset + n);
        return n;
    }
    // Sums the lengths of the recorded reads, so a byte fetched twice counts twice. A test that
    // expects the exact size of a block thereby also rules out repeated reading.
    std::uint64_t bytesRead() const {
        std::uint64_t total = 0;
        for (auto [a, b] : ranges)
            total += b - a;
        return total;
    }
    // Half-open pairs of first byte and one past the last, in file positions, so they include the
    // block's offset in the file.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;

private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_claimed;
};

// ReadPdtFile on the block that starts `offset` bytes into `origin`.
std::optional<std::vector<std::uint8_t>> readPdt(spi::InputOrigin& origin, plexar::ReadMode mode,
                                                 std::uint64_t offset) {
    // A refused opening and a refused read both come out as nullopt, so the refusal tests do not
    // tell which of the two steps turned the block down.
    spi::InputSource input(plexar::kInputCodes);
    if (input.openOrigin(origin, offset) != spi::Result::Success)
        return std::nullopt;
    return plexar::ReadPdtFile(input, mode);
}

std::vector<std::uint8_t> withPrefix(std::size_t junk, const std::vector<std::uint8_t>& block) {
    // The filler is not zero, so a reader that ignores the offset meets bytes that are neither the
    // magic nor an empty header.
    std::vector<std::uint8_t> out(junk, 0xEE);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

TEST(PlexarReadPdtFile, HeaderModeReadsTheHeaderOnly) {
    const Fixture f = makeFixture(40, 30, true);
    for (std::size_t offset : {0u, 100u}) {
        RecordingSource src(withPrefix(offset, f.block));
        auto block = readPdt(src, plexar::ReadMode::Header, offset);
        ASSERT_TRUE(block);
        EXPECT_EQ(*block, std::vector<std::uint8_t>(f.block.begin(), f.block.begin() + 32));
        // One read that covers just the header's 32 bytes: a listing must not cost more than this,
        // and the second offset shows that the range moves along with the block.
        ASSERT_EQ(src.ranges.size(), 1u);
        EXPECT_EQ(src.ranges[0], std::make_pair(std::uint64_t(offset), std::uint64_t(offset + 32)));
    }
}

TEST(PlexarReadPdtFile, MaskModeReadsTheHeaderAndTheMaskStreamOnly) {
    const Fixture f = makeFixture(40, 30, true);
    const std::uint32_t mask_offset = plexartest::getLe32(f.block, plexartest::kMaskOffsetField);
    const std::size_t offset = 7;
    RecordingSource src(withPrefix(offset, f.block));
    auto block = readPdt(src, plexar::ReadMode::Mask, offset);
    ASSERT_TRUE(block);
    // Mask mode returns a shortened block: the header followed at once by the mask stream, with
    // the colour stream left out. That is why mask_offset in the copy has to become 32; the value
    // from the file would point past the end of the copy.
    ASSERT_EQ(block->size(), 32 + f.block.size() - mask_offset);
    EXPECT_EQ(plexartest::getLe32(*block, plexartest::kMaskOffsetField), 32u) << "mask_offset rewritten";
    EXPECT_TRUE(std::equal(block->begin() + 32, block->end(), f.block.begin() + mask_offset));
    EXPECT_EQ(src.bytesRead(), 32 + f.block.size() - mask_offset) << "the colour stream is never read";
    // Allows ranges that end within the header or start in the mask stream. In file positions the
    // header ends at 7 + 32 = 39 and the mask starts at 7 + mask_offset; a read that touches the
    // bytes between them fails here.
    for (auto [a, b] : src.ranges)
        EXPECT_TRUE(b <= offset + 32 || a >= offset + mask_offset) << "read " << a << ".." << b;
}

TEST(PlexarReadPdtFile, WholeModeReadsFileSizeBytes) {
    Fixture f = makeFixture(20, 10, false);
    std::vector<std::uint8_t> file = f.block;
    file.resize(file.size() + 50, 0x11); // bytes after the block are not part of it
    RecordingSource src(file);
    auto block = readPdt(src, plexar::ReadMode::Whole, 0);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, f.block);
    // The 50 extra bytes must be left out of the result and also not be fetched, so the amount to
    // read has to come from file_size and not from the size of the source.
    EXPECT_EQ(src.bytesRead(), f.block.size());
}

// A block whose header declares nearly 4 GiB: the colour stream at 32 as in `f`, the mask stream
// moved to just below the declared end, nothing stored in between (read as zeros).
struct HugeBlock {
    // 16 bytes short of 4 GiB, so it still fits the 32-bit header field but is negative when taken
    // as signed. A reader that uses it unsigned and trusts it as a buffer size would ask for
    // nearly 4 GiB.
    static constexpr std::uint32_t kFileSize = 0xFFFFFFF0u;
    std::vector<std::uint8_t> front; // header and colour stream
    std::uint32_t mask_offset = 0;
    std::vector<std::uint8_t> mask; // the mask stream, at mask_offset
};

HugeBlock makeHuge(const Fixture& f) {
    // A mask_offset of 0 means that the block has no mask. `front` is then the whole block and
    // `mask` stays empty.
    const std::uint32_t mask_at = plexartest::getLe32(f.block, plexartest::kMaskOffsetField);
    HugeBlock h;
    h.front.assign(f.block.begin(), f.block.begin() + (mask_at ? mask_at : f.block.size()));
    if (mask_at) {
        h.mask.assign(f.block.begin() + mask_at, f.block.end());
        // Leaves 100 bytes between the end of the mask stream and the declared end. With a mask of
        // 200 bytes, mask_offset is kFileSize - 300.
        h.mask_offset = HugeBlock::kFileSize - std::uint32_t(h.mask.size()) - 100;
    }
    // The header lives in `front`, so both fields are patched there and `f` stays as encoded.
    // Without a mask, h.mask_offset is still 0 and the second write keeps the block maskless.
    plexartest::setLe32(h.front, plexartest::kFileSizeField, HugeBlock::kFileSize);
    plexartest::setLe32(h.front, plexartest::kMaskOffsetField, h.mask_offset);
    return h;
}

// A file's stand-in that holds a HugeBlock without storing its gap.
class HugeSource final : public spi::InputOrigin {
public:
    // Keeps a reference, so the HugeBlock has to outlive the source.
    explicit HugeSource(const HugeBlock& b) : m_b(b) {}
    std::optional<std::uint64_t> size() override { return HugeBlock::kFileSize; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(out.size(), HugeBlock::kFileSize - offset));
        // Bytes are worked out one at a time from their position, so a read may cross from the
        // colour stream into the gap, or from the gap into the mask, without special handling.
        for (std::size_t i = 0; i < n; ++i)
            out[i] = at(offset + i);
        read_total += n;
        return n;
    }
    // Grows with what is handed out, bytes of the gap included, so a reader that walks through the
    // gap gives itself away even if it throws the zeros away.
    std::uint64_t read_total = 0;

private:
    std::uint8_t at(std::uint64_t p) const {
        if (p < m_b.front.size())
            return m_b.front[std::size_t(p)];
        // The order of the tests counts: an offset of 0 means no mask, and p has to reach
        // mask_offset before the unsigned subtraction, which would otherwise wrap.
        if (m_b.mask_offset && p >= m_b.mask_offset && p - m_b.mask_offset < m_b.mask.size())
            return m_b.mask[std::size_t(p - m_b.mask_offset)];
        return 0;
    }
    const HugeBlock& m_b;
};

// The bytes of a member extracted from `data`, or empty.
std::vector<std::uint8_t> extracted(plexar::Member member, std::span<const std::uint8_t> data) {
    // Calls the plug-in's logic directly, without the exports. A failure gives an empty vector,
    // and two failures would compare equal, so callers first make sure that the expected result is
    // not empty.
    spi::Handle h = nullptr;
    if (plexar::extractMember(member, data, &h) != spi::Result::Success)
        return {};
    pf::LocalBlock block(h);
    pf::LocalLockGuard lock(h);
    const auto* p = lock.as<const std::uint8_t>();
    return std::vector<std::uint8_t>(p, p + pf::localSize(h));
}

TEST(PlexarReadPdtFile, DeclaredGigabytesCostNoMoreThanThePicture) {
    for (bool with_mask : {true, false}) {
        const Fixture f = makeFixture(40, 30, with_mask);
        const HugeBlock huge = makeHuge(f);
        // The upper limit for a 40 x 30 picture: the header plus the longest colour and mask
        // streams such a picture can have. It depends on the dimensions alone, so the file_size of
        // nearly 4 GiB must not influence how much is read or kept.
        const std::uint64_t most = 32 + *pdt10::maxColourStreamBytes(40, 30) + *pdt10::maxMaskStreamBytes(40, 30);
        for (plexar::ReadMode mode : {plexar::ReadMode::Whole, plexar::ReadMode::Mask}) {
            // Mask mode on a block without a mask is a refusal, which PlexarReadRefusals covers.
            if (mode == plexar::ReadMode::Mask && !with_mask)
                continue;
            HugeSource src(huge);
            const auto block = readPdt(src, mode, 0);
            ASSERT_TRUE(block) << "mask " << with_mask;
            EXPECT_LE(block->size(), most);
            EXPECT_LE(src.read_total, most);
            // The compact copy decodes to the members the block as written gives.
            const std::vector<plexar::Member> members =
                mode == plexar::ReadMode::Mask ? std::vector{plexar::Member::Mask}
                                               : std::vector{plexar::Member::Composed, plexar::Member::Full};
            for (plexar::Member m : members) {
                // The reference comes from the compact block as encoded, not from the huge one.
                // Whole mode is compared through Composed and Full, so both the mask and the
                // colours have to survive the copy; a Mask mode copy has no colour stream and is
                // compared through Mask alone.
                const std::vector<std::uint8_t> expected = extracted(m, f.block);
                ASSERT_FALSE(expected.empty());
                EXPECT_EQ(extracted(m, *block), expected) << "member " << int(m) << ", mask " << with_mask;
            }
        }
    }
}

// Zero means "leave as it is" in `field`, `keep` and `claimed`. A case therefore cannot patch the
// header at offset 0, which is why the cases that spoil the magic start at a later byte.
struct RefusalCase {
    const char* name;
    plexar::ReadMode mode;
    std::size_t field; // header field to change, or 0
    std::uint32_t value;
    std::size_t keep;      // bytes of the file kept (0 = all)
    std::uint64_t claimed; // size the source claims (0 = its real size)
};

class PlexarReadRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PlexarReadRefusals, GiveNothing) {
    const RefusalCase& c = GetParam();
    std::vector<std::uint8_t> file = makeFixture(16, 8, true).block;
    // The field is patched before the file is cut, so setLe32 writes into a complete header even
    // when `keep` is smaller than the header.
    if (c.field)
        plexartest::setLe32(file, c.field, c.value);
    if (c.keep)
        file.resize(c.keep);
    RecordingSource src(file, c.claimed);
    EXPECT_FALSE(readPdt(src, c.mode, 0)) << c.name;
}

using plexar::ReadMode;
using namespace plexartest;
// The "no magic" case writes four '0' characters at bytes 4 to 7. Byte 4 is '0' already, so what
// spoils the magic is the loss of the three zeros after "PDT10". The cases cut short keep 100
// bytes but claim 4096, so the source's size hides the cut and the short read itself has to be
// noticed. The 2 GiB case fails against the real, small size of the source; a large file_size
// alone is accepted, as the HugeSource test shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlexarReadRefusals,
    ::testing::Values(RefusalCase{"31 bytes", ReadMode::Header, 0, 0, 31, 0},
                      RefusalCase{"no magic", ReadMode::Header, 4, 0x30303030, 0, 0},
                      RefusalCase{"file_size 2 GiB (negative when signed)", ReadMode::Whole, kFileSizeField,
                                  0x80000000u, 0, 0},
                      RefusalCase{"file_size below the header", ReadMode::Whole, kFileSizeField, 31, 0, 0},
                      RefusalCase{"mask mode without mask", ReadMode::Mask, kMaskOffsetField, 0, 0, 0},
                      RefusalCase{"mask_offset beyond file_size", ReadMode::Mask, kMaskOffsetField, 0x7FFFFFF0u, 0, 0},
                      RefusalCase{"whole block cut short", ReadMode::Whole, 0, 0, 100, 4096},
                      RefusalCase{"mask stream cut short", ReadMode::Mask, 0, 0, 100, 4096}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in a test's name, so "31 bytes"
        // becomes "31_bytes". Two cases must not become equal through this. The cast to unsigned
        // char matters because isalnum is undefined for negative values.
        std::string n = info.param.name;
        std::replace_if(
            n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

// Even Header mode, which reads no more than 32 bytes, compares file_size with the size of the
// source. One byte too many is enough for a refusal.
TEST(PlexarReadPdtFile, FileSizeOnePastTheFileGivesNothing) {
    std::vector<std::uint8_t> file = makeFixture(16, 8, true).block;
    plexartest::setLe32(file, kFileSizeField, std::uint32_t(file.size() + 1));
    RecordingSource src(file);
    EXPECT_FALSE(readPdt(src, ReadMode::Header, 0));
}

TEST(PlexarNames, EqualityAsTheLstrcmpFamilyDecidesIt) {
    struct Case {
        const char* a;
        const char* b;
        bool exact, folded;
    };
    // In Shift-JIS 0x83 is a lead byte, so the byte after it belongs to the same character and
    // must not be folded, although 0x41 and 0x61 look like letters. 0xC1 and 0xE1 differ by 0x20,
    // as an ASCII letter and its other case do, and so catch folding by a mere bit. The same holds
    // for 0x5B and 0x7B.
    const Case cases[] = {
        {"P.BMP", "P.BMP", true, true},
        {"P.BMP", "p.bmp", false, true},
        {"P.BMP", "p.bMp", false, true},
        {"P.BMP", "P.BMP ", false, false},
        {"P.BMP", "P.BM", false, false},
        {"P.BMP", "", false, false},
        {"", "", true, true},
        {"[", "{", false, false},                // not letters: 0x5B and 0x7B stay apart
        {"\x83\x41", "\x83\x61", false, false},  // two katakana whose trail bytes look like A and a
        {"\x83\x41x", "\x83\x41X", false, true}, // a letter after a double-byte character folds
        {"\xC1", "\xE1", false, false},          // no folding outside ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plexar::namesEqual(c.a, c.b, false), c.exact) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(plexar::namesEqual(c.a, c.b, true), c.folded) << '"' << c.a << "\" vs \"" << c.b << '"';
        EXPECT_EQ(plexar::namesEqual(c.b, c.a, true), c.folded) << "symmetric";
    }
    // A null name equals nothing. GetFileInfo with a null name accordingly reports 8, not found,
    // as NullOutputPointersAreRefused checks.
    EXPECT_FALSE(plexar::namesEqual(nullptr, "P.BMP", true));
}

TEST(PlexarMaskDecoder, RowsHoldTheMaskValuesBottomUp) {
    const Fixture f = makeFixture(13, 9, true);
    const std::size_t r = rowBytes(13, 8);
    // The filler makes untouched bytes visible. Rows of 13 bytes are stored in 16, so three bytes
    // per row belong to the padding and not to the decoder.
    std::vector<std::uint8_t> rows(r * 9, 0x5A);
    ASSERT_EQ(plexar::DecodeMaskPicture({rows.data(), rows.size()}, f.block), plexar::Result::Success);
    // The source counts rows from the top and the output from the bottom, hence 8 - y: the top row
    // of the picture lands in the last 16 bytes.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(rows[(8 - y) * r + x], f.alpha(x, y)) << x << "," << y;
    EXPECT_EQ(rows[r - 1], 0x5A) << "padding is left to the caller (zero-filled block)";
}

TEST(PlexarMaskDecoder, NeverReadsOutsideTheDataGiven) {
    const Fixture f = makeFixture(64, 48, true);
    const std::uint32_t mask_offset = plexartest::getLe32(f.block, kMaskOffsetField);
    std::vector<std::uint8_t> rows(rowBytes(64, 8) * 48);
    // The stream cut by one byte, and by all but one byte.
    for (std::size_t cut : {std::size_t(1), f.block.size() - mask_offset - 1}) {
        // For a mask stream of 300 bytes the cuts are 1 and 299, which leaves 299 bytes and 1. The
        // header keeps its file_size, so the decoder has to stop at the end of the span and not at
        // the size declared.
        std::vector<std::uint8_t> shorter(f.block.begin(), f.block.end() - cut);
        GuardedBytes g(shorter);
        EXPECT_EQ(plexar::DecodeMaskPicture({rows.data(), rows.size()}, g.span()), plexar::Result::BrokenData)
            << "cut " << cut;
    }
    // mask_offset at the end of the data and beyond it.
    for (std::uint32_t offset : {std::uint32_t(f.block.size()), std::uint32_t(f.block.size() + 1), 0xFFFFFFFFu}) {
        // An offset equal to the size leaves an empty stream, and the next one starts beyond the
        // data. 0xFFFFFFFF also catches arithmetic in 32 bits, where adding 1 to it would wrap to
        // 0 and look valid.
        std::vector<std::uint8_t> b = f.block;
        setLe32(b, kMaskOffsetField, offset);
        GuardedBytes g(b);
        EXPECT_EQ(plexar::DecodeMaskPicture({rows.data(), rows.size()}, g.span()), plexar::Result::BrokenData)
            << "mask_offset " << offset;
    }
}

// ============================== exports ==============================

TEST_F(PlexarAbi, PluginInfoTable) {
    const char* texts[] = {"00AM", "PLEXAR - PDT10 extract library v0.01 by Ostrel.", "*.pdt", "VisualArts PDT10"};
    for (int i = 0; i < 4; ++i) {
        char buf[100];
        // Filled with a letter so that EXPECT_STREQ passes only if the call wrote the terminator
        // itself. The number returned leaves the terminator out.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(plexar().getPluginInfo(i, buf, sizeof buf), int(std::strlen(texts[i])));
        EXPECT_STREQ(buf, texts[i]);
    }
    char buf[16];
    std::memset(buf, 'x', sizeof buf);
    // "PLEXAR - P" is ten characters, so the text is cut and there is no room for a terminator.
    // The string below is built with an explicit length of 11 to show that buf[10] still holds the
    // filler.
    EXPECT_EQ(plexar().getPluginInfo(1, buf, 10), 10) << "a text as long as the buffer fills it exactly";
    EXPECT_EQ(std::string(buf, 11), "PLEXAR - Px") << "without terminator";
    EXPECT_EQ(plexar().getPluginInfo(0, buf, 4), 4);
    // Indices on either side of the table's 0 to 3, and a buffer of length 0, give 0 and not an
    // error code.
    EXPECT_EQ(plexar().getPluginInfo(4, buf, sizeof buf), 0);
    EXPECT_EQ(plexar().getPluginInfo(0, buf, 0), 0);
    EXPECT_EQ(plexar().getPluginInfo(-1, buf, sizeof buf), 0);
}

TEST_F(PlexarAbi, IsSupportedByPointerAndByHandle) {
    struct Case {
        const char* name;
        std::size_t field;
        std::uint32_t value;
        int expected;
    };
    const Fixture f = makeFixture(10, 10, true);
    const std::uint32_t size = std::uint32_t(f.block.size());
    // Here mask_offset has to lie strictly below file_size: equal is refused, one less is
    // accepted. Listing from a file is more lenient and takes the equal case, see
    // MaskOffsetAtFileSize. The "no magic" case overwrites bytes 5 to 8, so it spoils the zeros
    // after "PDT10" and also the lowest byte of file_size.
    const Case cases[] = {
        {"well-formed", 0, 0, 1},
        {"mask_offset equal to file_size", kMaskOffsetField, size, 0},
        {"file_size one above mask_offset", kFileSizeField, plexartest::getLe32(f.block, kMaskOffsetField) + 1, 1},
        {"no magic", 5, 0x01010101, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = f.block;
        if (c.field)
            setLe32(b, c.field, c.value);
        // By pointer the export gets a 2048-byte head: a shorter block is filled up with zeros and
        // a longer one is cut. The answer therefore has to come from the header's fields and not
        // from the length of the data.
        std::vector<std::uint8_t> head(2048, 0);
        std::copy_n(b.begin(), std::min<std::size_t>(b.size(), 2048), head.begin());
        EXPECT_EQ(plexar().isSupported("x.pdt", reinterpret_cast<std::uintptr_t>(head.data())), c.expected) << c.name;

        const std::string path = dir.file("s.pdt");
        ASSERT_TRUE(writeFile(path, b));
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        // The same argument carries a pointer or a handle, and values below 0x10000 are taken as
        // handles. A descriptor above that could not be told from an address.
        ASSERT_LT(fd, 0x10000);
        EXPECT_EQ(plexar().isSupported(path.c_str(), std::uintptr_t(fd)), c.expected) << c.name << " by handle";
        // The descriptor was just opened, so its position was 0. The host goes on using the same
        // handle, and a position moved by the check would make it read from the wrong place.
        EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "the position is restored";
        ::close(fd);
    }
}

TEST_F(PlexarAbi, WithoutMaskTwoMembersWhoseBitmapsAreTheSame) {
    const Fixture f = makeFixture(21, 11, false);
    int code = -9;
    std::vector<fileInfo> list = listArchive(chars(f.block), Length(f.block.size()), kMemory, code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].filename, "P.BMP");
    EXPECT_STREQ(list[1].filename, "F.BMP");
    const std::vector<std::uint8_t> p = memberFromMemory(f.block, plexar::Member::Composed, code);
    ASSERT_EQ(code, 0);
    const std::vector<std::uint8_t> full = memberFromMemory(f.block, plexar::Member::Full, code);
    ASSERT_EQ(code, 0);
    // The two files are compared as a whole, so the header and pixel checks below on F.BMP hold
    // for P.BMP too.
    EXPECT_EQ(p, full);
    expectBitmapHeaders(full, 21, 11, 24);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 21; ++x) {
            const std::uint8_t* px = pixel24(full, 21, 11, x, y);
            ASSERT_EQ(px[0], f.blue(x, y));
            ASSERT_EQ(px[1], f.green(x, y));
            ASSERT_EQ(px[2], f.red(x, y));
        }
}

// A member writes every byte of its bitmap, row padding included, whatever the memory held
// before: the same file from a block of zeros and from a block of stale bytes (with and without
// a mask stream).
TEST(PlexarMemberFile, MembersWriteEveryByteWhateverTheBlockHeld) {
    // These widths produce 1, 2 and 3 bytes of padding: in 24 bits width 1 leaves 1, width 2
    // leaves 2 and width 3 leaves 3; in 8 bits the same widths leave 3, 2 and 1.
    for (int width : {1, 2, 3, 5, 33})
        for (bool hasMask : {true, false}) {
            const Fixture f = makeFixture(width, 7, hasMask, width);
            // Member::Mask is included for blocks without a mask stream as well. The listing gives
            // such a block no A.BMP record, yet checkMember and writeMemberFile must succeed for
            // it and fill the whole file.
            for (plexar::Member member : {plexar::Member::Composed, plexar::Member::Full, plexar::Member::Mask}) {
                // checkMember fills the layout, and its file_size tells how large the buffer for
                // writeMemberFile has to be, so the check comes first.
                plexar::BitmapLayout layout;
                ASSERT_EQ(plexar::checkMember(member, f.block, layout), spi::Result::Success);
                std::vector<std::uint8_t> clean(static_cast<std::size_t>(layout.file_size), 0);
                std::vector<std::uint8_t> stale(clean.size(), 0xCD);
                ASSERT_EQ(plexar::writeMemberFile(member, f.block, clean), spi::Result::Success);
                ASSERT_EQ(plexar::writeMemberFile(member, f.block, stale), spi::Result::Success);
                // A byte that the member did not write would be 0 in one buffer and 0xCD in the
                // other.
                EXPECT_EQ(stale, clean) << "width " << width << " member " << int(member) << " mask " << hasMask;
            }
        }
}

TEST_F(PlexarAbi, WithMaskThreeRecordsFromTheHeader) {
    for (int width : {1, 2, 3, 4, 5, 8, 33}) {
        const int height = 7;
        const Fixture f = makeFixture(width, height, true, width);
        const std::uint32_t file_size = std::uint32_t(f.block.size());
        int code = -9;
        std::vector<fileInfo> list = listArchive(chars(f.block), Length(f.block.size()), kMemory, code);
        ASSERT_EQ(code, 0);
        ASSERT_EQ(list.size(), 3u) << "width " << width;
        const char* names[] = {"P.BMP", "F.BMP", "A.BMP"};
        // With width 5 and height 7 a 24-bit row takes 16 bytes and an 8-bit row 8, so the sizes
        // are 54 + 112 = 166 twice and 1078 + 56 = 1134.
        const std::size_t sizes[] = {54 + rowBytes(width, 24) * height, 54 + rowBytes(width, 24) * height,
                                     1078 + rowBytes(width, 8) * height};
        for (std::size_t i = 0; i < 3; ++i) {
            const fileInfo& r = list[i];
            EXPECT_EQ(std::memcmp(r.method, "PDT10\0\0\0", 8), 0);
            EXPECT_EQ(r.position, i);
            // The record describes the rest of the block from the member's pointer on, so position
            // and compsize add up to file_size. A host that cuts the archive by these two numbers
            // passes GetFile exactly what memberFromMemory passes.
            EXPECT_EQ(r.compsize, file_size - i);
            EXPECT_EQ(r.position + r.compsize, file_size);
            EXPECT_EQ(r.filesize, sizes[i]) << names[i] << " width " << width;
            EXPECT_EQ(r.timestamp, 0);
            EXPECT_EQ(r.path[0], 0);
            EXPECT_STREQ(r.filename, names[i]);
            EXPECT_EQ(r.crc, 0u);
            // The record's filesize is the size GetFile produces.
            std::vector<std::uint8_t> bmp = memberFromMemory(f.block, plexar::Member(i), code);
            ASSERT_EQ(code, 0);
            EXPECT_EQ(bmp.size(), r.filesize);
        }
    }
}

TEST_F(PlexarAbi, ListingFromAFileHonoursTheOffset) {
    const Fixture f = makeFixture(30, 20, true);
    TempDir dir;
    const std::string path = dir.file("at100.bin");
    ASSERT_TRUE(writeFile(path, withPrefix(100, f.block)));
    int code = -9;
    // The number 100 is an offset here, while the memory call below passes a length in the same
    // argument. The records must match byte for byte, so `position` counts from the start of the
    // block and not of the file.
    std::vector<fileInfo> from_file = listArchive(path.c_str(), 100, 0, code);
    ASSERT_EQ(code, 0);
    std::vector<fileInfo> from_memory = listArchive(chars(f.block), Length(f.block.size()), kMemory, code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(from_file.size(), 3u);
    ASSERT_EQ(from_memory.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(&from_file[i], &from_memory[i], sizeof(fileInfo)), 0) << "record " << i;
}

// ---- listing errors, through GetArchiveInfo and GetFileInfo alike ----
struct ListCase {
    const char* name;
    bool from_file;
    std::size_t field;
    // The block's size is known only after encoding, so -1 and -2 stand for values derived from
    // it. The type is wider than the header field, which keeps these two apart from real 32-bit
    // values.
    std::int64_t value; // new field value; -1 = file size + 1; -2 = file size
    std::size_t keep;   // bytes kept (0 = all)
    int code;
    std::size_t members;
};

class PlexarListing : public PlexarAbi, public ::testing::WithParamInterface<ListCase> {};

TEST_P(PlexarListing, CodesAndMembers) {
    const ListCase& c = GetParam();
    std::vector<std::uint8_t> b = makeFixture(12, 6, true).block;
    if (c.field) {
        const std::uint32_t v = c.value == -1   ? std::uint32_t(b.size() + 1)
                                : c.value == -2 ? std::uint32_t(b.size())
                                                : std::uint32_t(c.value);
        setLe32(b, c.field, v);
    }
    // The file is cut after the field is patched, and the sizes behind -1 and -2 were taken from
    // the whole block.
    if (c.keep)
        b.resize(c.keep);
    TempDir dir;
    const std::string path = dir.file("l.pdt");
    ASSERT_TRUE(writeFile(path, b));
    const char* buf = c.from_file ? path.c_str() : chars(b);
    // For a file this is the offset of the block, 0 here; for memory it is the number of bytes.
    const Length len = c.from_file ? 0 : Length(b.size());
    const unsigned flag = c.from_file ? 0 : kMemory;
    int code = -9;
    std::vector<fileInfo> list = listArchive(buf, len, flag, code);
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(list.size(), c.members) << c.name;
    fileInfo r{};
    // "P.BMP" exists in a picture that can be listed, so GetFileInfo has to give the listing's own
    // code: 0 on success and otherwise the same error, not 8 for a missing name.
    EXPECT_EQ(plexar().getFileInfo(buf, len, "P.BMP", flag, &r), c.code) << c.name << " (GetFileInfo)";
}

// File and memory input follow different rules. A mask_offset equal to file_size is listed from a
// file but gives 2 from memory; a file_size beyond the data gives 2 from a file but is not
// examined in memory. In the last case a 24-bit row alone takes 3 * 0x40000000 = 3221225472 bytes,
// and six rows exceed what a 32-bit size can hold, which gives 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlexarListing,
    ::testing::Values(ListCase{"file_well_formed", true, 0, 0, 0, 0, 3},
                      ListCase{"file_size_beyond_the_file", true, kFileSizeField, -1, 0, 2, 0},
                      ListCase{"file_mask_offset_equal_to_file_size", true, kMaskOffsetField, -2, 0, 0, 3},
                      ListCase{"file_without_magic", true, 2, 0x20202020, 0, 2, 0},
                      ListCase{"file_of_31_bytes", true, 0, 0, 31, 2, 0},
                      ListCase{"memory_well_formed", false, 0, 0, 0, 0, 3},
                      ListCase{"memory_mask_offset_equal_to_file_size", false, kMaskOffsetField, -2, 0, 2, 0},
                      ListCase{"memory_without_magic", false, 2, 0x20202020, 0, 2, 0},
                      ListCase{"memory_of_31_bytes", false, 0, 0, 31, 2, 0},
                      ListCase{"memory_file_size_not_examined", false, kFileSizeField, 0x7FFFFF00, 0, 0, 3},
                      ListCase{"bitmap_too_large_for_32_bits", false, kWidthField, 0x40000000, 0, 3, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlexarAbi, MissingFileIsNotListed) {
    int code = -9;
    listArchive("/nonexistent/plexar.pdt", 0, 0, code);
    // Listing answers 2 for a file that cannot be opened, while GetFile answers 4 for the same
    // path, see FileInputTakesMemberIndicesZeroToTwo.
    EXPECT_EQ(code, 2);
    const Fixture f = makeFixture(4, 4, false);
    TempDir dir;
    const std::string path = dir.file("p.pdt");
    ASSERT_TRUE(writeFile(path, f.block));
    listArchive(path.c_str(), Length(f.block.size()), 0, code);
    EXPECT_EQ(code, 2) << "an offset at the end of the file";
    listArchive(path.c_str(), -1, 0, code);
    EXPECT_EQ(code, 2) << "a negative offset";
}

// ---- GetFileInfo ----
struct NameCase {
    const char* name;
    unsigned flag;
    int code;
    // Index of the expected record in the listing. For names that are not found it stays 0,
    // because 2 has a meaning of its own in the test: A.BMP, which is absent without a mask.
    std::size_t position;
};

class PlexarFileInfo : public PlexarAbi, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PlexarFileInfo, FindsByName) {
    const NameCase& c = GetParam();
    for (bool masked : {true, false}) {
        const Fixture f = makeFixture(9, 9, masked);
        int code = -9;
        const std::vector<fileInfo> list = listArchive(chars(f.block), Length(f.block.size()), kMemory, code);
        ASSERT_EQ(code, 0);
        fileInfo r;
        // Filled with a value other than zero so that the comparison with the listed record fails
        // if GetFileInfo sets some fields and leaves the others.
        std::memset(&r, 0xCC, sizeof r);
        // A picture without a mask has no third record, so the names that find A.BMP in the masked
        // round have to give 8 in the plain one.
        const bool absent = !masked && c.position == 2;
        const int expected = absent ? 8 : c.code;
        EXPECT_EQ(plexar().getFileInfo(chars(f.block), Length(f.block.size()), c.name, kMemory | c.flag, &r), expected)
            << '"' << c.name << "\" flag " << c.flag << (masked ? " masked" : " plain");
        if (expected == 0) {
            EXPECT_EQ(std::memcmp(&r, &list[c.position], sizeof r), 0) << "the whole record is copied";
        }
    }
}

// Flag 0x80 asks for a comparison that ignores case: "p.bmp" gives 8 without it and finds record 0
// with it. Ignoring case loosens nothing else, as a trailing space, a missing dot and an empty
// name still give 8.
INSTANTIATE_TEST_SUITE_P(Names, PlexarFileInfo,
                         ::testing::Values(NameCase{"P.BMP", 0, 0, 0}, NameCase{"F.BMP", 0, 0, 1},
                                           NameCase{"A.BMP", 0, 0, 2}, NameCase{"p.bmp", 0, 8, 0},
                                           NameCase{"p.bmp", 0x80, 0, 0}, NameCase{"f.Bmp", 0x80, 0, 1},
                                           NameCase{"a.bmp", 0x80, 0, 2}, NameCase{"P.BMP ", 0x80, 8, 0},
                                           NameCase{"PBMP", 0x80, 8, 0}, NameCase{"", 0x80, 8, 0},
                                           NameCase{"B.BMP", 0, 8, 0}));

TEST_F(PlexarAbi, FileInfoFromAFileTakesTheOffset) {
    const Fixture f = makeFixture(9, 9, true);
    TempDir dir;
    const std::string path = dir.file("o.pdt");
    ASSERT_TRUE(writeFile(path, withPrefix(5, f.block)));
    fileInfo r{};
    ASSERT_EQ(plexar().getFileInfo(path.c_str(), 5, "a.bmp", 0x80, &r), 0);
    // The position is 2 and not 5 + 2, because it names the member within the block. The file size
    // is 1078 + 12 * 9 = 1186, as a row of 9 bytes is padded to 12.
    EXPECT_EQ(r.position, 2u);
    EXPECT_EQ(r.filesize, 1078 + rowBytes(9, 8) * 9);
    EXPECT_EQ(plexar().getFileInfo(path.c_str(), 5, "a.bmp", 0, &r), 8);
}

// ---- GetFile ----
TEST_F(PlexarAbi, ComposedMemberKeysOnMaskValue24) {
    const Fixture f = makeFixture(37, 23, true);
    int code = -9;
    const std::vector<std::uint8_t> bmp = memberFromMemory(f.block, plexar::Member::Composed, code);
    ASSERT_EQ(code, 0);
    expectBitmapHeaders(bmp, 37, 23, 24);
    std::map<int, int> seen;
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) {
            const std::uint8_t* px = pixel24(bmp, 37, 23, x, y);
            const int m = f.alpha(x, y);
            ++seen[m];
            // The mask acts as a switch and not as a blend: from 24 up the picture's colour is
            // kept, below it the pixel becomes pure green. In this fixture the mask at (23, 0) is
            // 23 and gives green, and at (24, 0) it is 24 and shows the picture.
            if (m >= 24) {
                ASSERT_EQ(px[0], f.blue(x, y)) << x << "," << y << " mask " << m;
                ASSERT_EQ(px[1], f.green(x, y));
                ASSERT_EQ(px[2], f.red(x, y));
            } else {
                ASSERT_EQ(px[0], 0) << x << "," << y << " mask " << m << " is green";
                ASSERT_EQ(px[1], 255);
                ASSERT_EQ(px[2], 0);
            }
        }
    // Guards the test itself: without both values next to the threshold, a limit that is off by
    // one would go unnoticed.
    EXPECT_TRUE(seen.count(23) && seen.count(24)) << "the fixture holds mask values 23 and 24";
}

TEST_F(PlexarAbi, MaskMemberIsTheMaskStreamInGrey) {
    const Fixture f = makeFixture(30, 17, true);
    int code = -9;
    const std::vector<std::uint8_t> bmp = memberFromMemory(f.block, plexar::Member::Mask, code);
    ASSERT_EQ(code, 0);
    // The header check includes the grey table, so comparing the stored indices with the mask
    // values below also settles the grey levels a viewer shows.
    expectBitmapHeaders(bmp, 30, 17, 8);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(pixel8(bmp, 30, 17, x, y), f.alpha(x, y)) << x << "," << y;
}

struct MemberCase {
    bool masked;
    plexar::Member member;
};

class PlexarMemoryAndFile : public PlexarAbi, public ::testing::WithParamInterface<MemberCase> {};

TEST_P(PlexarMemoryAndFile, GiveTheSameBitmap) {
    const MemberCase& c = GetParam();
    const Fixture f = makeFixture(45, 19, c.masked, 7);
    TempDir dir;
    const std::string path = dir.file("m.pdt");
    ASSERT_TRUE(writeFile(path, f.block));
    int code = -9;
    const std::vector<fileInfo> list = listArchive(path.c_str(), 0, 0, code);
    ASSERT_EQ(code, 0);
    // at() throws if the listing is too short, so a missing record ends the test and is not read
    // out of range.
    const fileInfo& r = list.at(static_cast<std::size_t>(c.member));
    // Memory: a pointer `position` bytes in, `compsize` bytes long, as a host holding the archive passes it.
    const std::vector<std::uint8_t> from_memory =
        getFile(chars(f.block) + r.position, Length(r.compsize), kMemory, code);
    ASSERT_EQ(code, 0);
    // For a file, the record's `position` goes in as the length argument and selects the member;
    // for memory the same number has already moved the pointer. A host can thus use one record for
    // both ways.
    const std::vector<std::uint8_t> from_file = getFile(path.c_str(), Length(r.position), 0, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(from_memory.size(), r.filesize);
    EXPECT_EQ(from_memory, from_file);
}

INSTANTIATE_TEST_SUITE_P(Members, PlexarMemoryAndFile,
                         ::testing::Values(MemberCase{true, plexar::Member::Composed},
                                           MemberCase{true, plexar::Member::Full},
                                           MemberCase{true, plexar::Member::Mask},
                                           MemberCase{false, plexar::Member::Composed},
                                           MemberCase{false, plexar::Member::Full}));

TEST_F(PlexarAbi, OutputToAFolderIsRefusedWithoutReading) {
    char folder[] = "/tmp";
    // A file that does not exist: reading it would have given 4, so -1 proves nothing was read.
    EXPECT_EQ(plexar().getFile("/nonexistent/plexar.pdt", 0, folder, 0, nullptr, 0), -1);
    // The null source and, below, a valid block give the same -1, so the output mode is judged
    // before the input is looked at.
    EXPECT_EQ(plexar().getFile(nullptr, 0, folder, kMemory, nullptr, 0), -1);
    const Fixture f = makeFixture(4, 4, true);
    EXPECT_EQ(plexar().getFile(chars(f.block), Length(f.block.size()), folder, kMemory, nullptr, 0), -1);
}

TEST_F(PlexarAbi, FileInputTakesMemberIndicesZeroToTwo) {
    const Fixture f = makeFixture(8, 8, true);
    TempDir dir;
    const std::string path = dir.file("i.pdt");
    ASSERT_TRUE(writeFile(path, f.block));
    int code = -9;
    for (Length len : {Length(3), Length(4), Length(-1), Length(1000)}) {
        // An index outside 0 to 2 gives 2, not a member. -1 is in the list because Length is
        // signed: a test for an upper limit alone would let it through.
        getFile(path.c_str(), len, 0, code);
        EXPECT_EQ(code, 2) << "index " << len;
    }
    for (Length len : {Length(0), Length(1), Length(2)}) {
        getFile(path.c_str(), len, 0, code);
        EXPECT_EQ(code, 0) << "index " << len;
    }
    // The index is valid here, so the answer 4 comes from the file that cannot be opened.
    getFile("/nonexistent/plexar.pdt", 1, 0, code);
    EXPECT_EQ(code, 4);
}

TEST_F(PlexarAbi, MemoryInputPointingAtOtherBytesIsNotAMember) {
    const Fixture f = makeFixture(8, 8, true);
    int code = -9;
    // For memory input the member is recognised by the bytes at the pointer: "PDT10", "DT10" or
    // "T10", followed by the three zeros of the magic. At 3 bytes in, what is left is "10", which
    // names no member.
    for (std::size_t at : {std::size_t(3), std::size_t(4), std::size_t(8), std::size_t(40)}) {
        getFile(chars(f.block) + at, Length(f.block.size() - at), kMemory, code);
        EXPECT_EQ(code, 2) << "pointer " << at << " bytes in";
    }
    const std::vector<std::uint8_t> near = {'P', 'D', 'T', '1', '1', 0, 0, 0, 0, 0, 0, 0};
    getFile(chars(near), Length(near.size()), kMemory, code);
    EXPECT_EQ(code, 2);
    // The pattern is there, but the host says fewer bytes are: they are not read.
    GuardedBytes g(std::vector<std::uint8_t>(f.block.begin(), f.block.begin() + 7));
    getFile(g.at(0), 7, kMemory, code);
    EXPECT_EQ(code, 2) << "7 bytes cannot hold the magic";
    getFile(g.at(2), 4, kMemory, code);
    EXPECT_EQ(code, 2) << "4 bytes cannot hold \"T10\" and its zeros";
}

TEST_F(PlexarAbi, FileSizeBeyondTheFileIsNotRead) {
    std::vector<std::uint8_t> b = makeFixture(8, 8, true).block;
    // GetFile reports this as 4, a failed read, although GetArchiveInfo gives 2 for the same kind
    // of file, as the case file_size_beyond_the_file shows.
    setLe32(b, kFileSizeField, std::uint32_t(b.size() + 1));
    TempDir dir;
    const std::string path = dir.file("big.pdt");
    ASSERT_TRUE(writeFile(path, b));
    int code = -9;
    for (Length index : {0, 1, 2}) {
        getFile(path.c_str(), index, 0, code);
        EXPECT_EQ(code, 4) << "member " << index;
    }
}

TEST_F(PlexarAbi, SparseFileDeclaringGigabytesGivesTheSameMembersQuickly) {
    const Fixture f = makeFixture(24, 16, true);
    const HugeBlock huge = makeHuge(f);
    TempDir dir;
    const std::string path = dir.file("sparse.pdt");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, huge.front.data(), huge.front.size(), 0), ssize_t(huge.front.size()));
        // Writing far past the end leaves a hole that reads as zeros and normally takes no disk
        // space, so the file matches what HugeSource imitates.
        ASSERT_EQ(::pwrite(fd, huge.mask.data(), huge.mask.size(), off_t(huge.mask_offset)), ssize_t(huge.mask.size()));
        // The mask stream ends 100 bytes before the declared end, so the file has to be lengthened
        // to kFileSize; otherwise file_size would exceed the real size and the file would be
        // refused.
        ASSERT_EQ(::ftruncate(fd, off_t(HugeBlock::kFileSize)), 0);
        ::close(fd);
    }
    const GuardedBytes memory(f.block);
    for (Length index : {0, 1, 2}) {
        int expected_code = -9, code = -9;
        const std::vector<std::uint8_t> expected =
            getFile(memory.at(std::size_t(index)), Length(f.block.size()) - index, kMemory, expected_code);
        ASSERT_EQ(expected_code, 0);
        EXPECT_EQ(getFile(path.c_str(), index, 0, code), expected) << "member " << index;
        EXPECT_EQ(code, 0) << "member " << index;
    }
}

TEST_F(PlexarAbi, MaskOffsetAtFileSize) {
    std::vector<std::uint8_t> b = makeFixture(8, 8, true).block;
    setLe32(b, kMaskOffsetField, std::uint32_t(b.size()));
    TempDir dir;
    const std::string path = dir.file("mo.pdt");
    ASSERT_TRUE(writeFile(path, b));
    int code = -9;
    // From a file, the listing tolerates an empty mask stream and still shows A.BMP, because
    // mask_offset is not 0. Extracting that member then fails, while F.BMP needs the colour stream
    // alone and succeeds.
    EXPECT_EQ(listArchive(path.c_str(), 0, 0, code).size(), 3u);
    EXPECT_EQ(code, 0);
    listArchive(chars(b), Length(b.size()), kMemory, code);
    EXPECT_EQ(code, 2);
    getFile(path.c_str(), 2, 0, code);
    EXPECT_EQ(code, 3) << "an empty mask stream ends at once";
    getFile(path.c_str(), 1, 0, code);
    EXPECT_EQ(code, 0) << "the colour stream is still whole";
}

// The 16-rounded length check: data up to 15 bytes shorter than file_size is decoded from the
// bytes given, never beyond them.
TEST_F(PlexarAbi, LengthRoundedTo16) {
    const Fixture f = makeFixture(50, 40, true, 3);
    int code = -9;
    const std::vector<std::uint8_t> exact_p = memberFromMemory(f.block, plexar::Member::Composed, code);
    ASSERT_EQ(code, 0);
    const std::vector<std::uint8_t> exact_f = memberFromMemory(f.block, plexar::Member::Full, code);
    ASSERT_EQ(code, 0);

    // Bytes after the mask stream are never decoded: pad the block to 16 k + 1 bytes and claim
    // 15 more in file_size.
    std::vector<std::uint8_t> padded = f.block;
    // Example: a block of 1000 bytes is padded to 1009, which is 16 * 63 + 1. Rounded up that
    // gives 1024, and 1009 + 15 = 1024 is the largest file_size that still passes; the 1025 tried
    // below does not.
    while (padded.size() % 16 != 1)
        padded.push_back(0x77);
    setLe32(padded, kFileSizeField, std::uint32_t(padded.size() + 15));
    {
        GuardedBytes g(padded);
        EXPECT_EQ(getFile(g.at(0), Length(g.size()), kMemory, code), exact_p);
        EXPECT_EQ(code, 0);
        // The length passed here is one less and so a multiple of 16 itself, for example 1008,
        // which would not round up to 1024. The check therefore has to count from the start of the
        // block, with the member's position added back.
        EXPECT_EQ(getFile(g.at(1), Length(g.size() - 1), kMemory, code), exact_f);
        EXPECT_EQ(code, 0);
    }
    // One byte more claimed crosses a multiple of 16: refused.
    setLe32(padded, kFileSizeField, std::uint32_t(padded.size() + 16));
    {
        GuardedBytes g(padded);
        getFile(g.at(0), Length(g.size()), kMemory, code);
        EXPECT_EQ(code, 3);
        getFile(g.at(1), Length(g.size() - 1), kMemory, code);
        EXPECT_EQ(code, 3);
    }
    // A colour stream that really ends early (its last byte gone), file_size within the rounding:
    // 3, and nothing read past the bytes given.
    const std::uint32_t mask_offset = getLe32(f.block, kMaskOffsetField);
    // Keeps the header and the colour stream without its last byte. mask_offset is set to 0
    // because the mask stream is gone and the old offset would point beyond the data.
    std::vector<std::uint8_t> cut(f.block.begin(), f.block.begin() + mask_offset - 1);
    setLe32(cut, kMaskOffsetField, 0);
    // With 699 bytes left file_size becomes 704, which passes the length check. The code 3 must
    // then come from the decoder running out of data, not from that check.
    setLe32(cut, kFileSizeField, std::uint32_t((cut.size() + 15) / 16 * 16));
    {
        GuardedBytes g(cut);
        getFile(g.at(1), Length(g.size() - 1), kMemory, code);
        EXPECT_EQ(code, 3);
        getFile(g.at(0), Length(g.size()), kMemory, code);
        EXPECT_EQ(code, 3);
    }
}

TEST_F(PlexarAbi, MaskMemberStaysInsideTheDataGiven) {
    const Fixture f = makeFixture(40, 40, true);
    int code = -9;
    // mask_offset beyond the data given: refused.
    std::vector<std::uint8_t> b = f.block;
    // One past the end of the data, so there is no stream to start on. The mask member skips the
    // check of file_size, which leaves mask_offset itself to be compared with the length given.
    setLe32(b, kMaskOffsetField, std::uint32_t(b.size() + 1));
    {
        GuardedBytes g(b);
        getFile(g.at(2), Length(g.size() - 2), kMemory, code);
        EXPECT_EQ(code, 3);
    }
    // The mask stream cut short: it ends early, nothing beyond is read.
    std::vector<std::uint8_t> cut(f.block.begin(), f.block.end() - 3);
    {
        GuardedBytes g(cut);
        getFile(g.at(2), Length(g.size() - 2), kMemory, code);
        EXPECT_EQ(code, 3);
    }
    // No length check on the mask member: a file_size far off does not matter.
    std::vector<std::uint8_t> odd = f.block;
    setLe32(odd, kFileSizeField, 0x00FFFFFF);
    {
        GuardedBytes g(odd);
        const std::vector<std::uint8_t> bmp = getFile(g.at(2), Length(g.size() - 2), kMemory, code);
        EXPECT_EQ(code, 0);
        // The result is compared with the mask member of the unchanged block. `code` was checked
        // above, because this call overwrites it.
        EXPECT_EQ(bmp, memberFromMemory(f.block, plexar::Member::Mask, code));
    }
}

TEST_F(PlexarAbi, PicturesThatCannotBeDecoded) {
    struct Case {
        const char* name;
        std::size_t field;
        std::uint32_t value;
        int list_code, file_code;
    };
    // The first three cases list without error, since the listing works from the header and these
    // values still give records; it is the extraction that fails with 3. "no magic" replaces bytes
    // 1 to 4, which spoils the pattern for each of the three member pointers, so it gives 2
    // throughout.
    const Case cases[] = {
        {"width 0", kWidthField, 0, 0, 3},
        {"negative height", kHeightField, std::uint32_t(-8), 0, 3},
        {"a picture far larger than its streams", kHeightField, 100000, 0, 3},
        {"no magic", 1, 0x41414141, 2, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> b = makeFixture(8, 8, true).block;
        setLe32(b, c.field, c.value);
        int code = -9;
        listArchive(chars(b), Length(b.size()), kMemory, code);
        EXPECT_EQ(code, c.list_code) << c.name;
        for (std::size_t m = 0; m < 3; ++m) {
            getFile(chars(b) + m, Length(b.size() - m), kMemory, code);
            EXPECT_EQ(code, c.file_code) << c.name << ", member " << m;
        }
    }
}

TEST_F(PlexarAbi, NullOutputPointersAreRefused) {
    const Fixture f = makeFixture(4, 4, true);
    EXPECT_NE(plexar().getArchiveInfo(chars(f.block), Length(f.block.size()), kMemory, nullptr), 0);
    EXPECT_NE(plexar().getFileInfo(chars(f.block), Length(f.block.size()), "P.BMP", kMemory, nullptr), 0);
    // With kToMemory the destination is the address for the handle, so null leaves nowhere to put
    // the result. These checks ask for a code other than 0, without fixing which one.
    EXPECT_NE(plexar().getFile(chars(f.block), Length(f.block.size()), nullptr, kMemory | kToMemory, nullptr, 0), 0);
    fileInfo r{};
    EXPECT_EQ(plexar().getFileInfo(chars(f.block), Length(f.block.size()), nullptr, kMemory, &r), 8)
        << "no name matches a null name";
}

// ---- an independent reader: Pillow (Debian's python3) ----
constexpr const char* kPython = "/usr/bin/python3";

// Pillow's reading of a BMP file: its mode, size and pixels (RGB, or L for the grey member).
std::optional<std::vector<std::uint8_t>> readWithPillow(const std::string& bmp, const std::string& mode,
                                                        const TempDir& dir) {
    const std::string out = bmp + ".raw";
    // Script, pixels and size output go into files next to the bitmap in the test's temporary
    // folder. The script is written again at each call and closed before Python is started, so
    // that its text is complete on disk.
    const std::string script = dir.file("read.py");
    {
        FILE* s = std::fopen(script.c_str(), "w");
        if (!s)
            return std::nullopt;
        // The arguments are the bitmap, the output file and the mode. A failed assert ends Python
        // with a non-zero status, which the caller sees as nullopt. The final convert makes a
        // palette picture from an older Pillow give the same grey bytes as mode L.
        std::fputs("import sys\n"
                   "from PIL import Image\n"
                   "im = Image.open(sys.argv[1])\n"
                   "assert im.format == 'BMP', im.format\n"
                   "# 24 bits read as RGB; 8 bits with a grey table as L (or P on older Pillow)\n"
                   "assert im.mode in (('L', 'P') if sys.argv[3] == 'L' else ('RGB',)), im.mode\n"
                   "open(sys.argv[2], 'wb').write(im.convert(sys.argv[3]).tobytes())\n"
                   "print(im.size[0], im.size[1])\n",
                   s);
        std::fclose(s);
    }
    const std::string cmd =
        std::string(kPython) + " " + script + " " + bmp + " " + out + " " + mode + " > " + out + ".size";
    if (std::system(cmd.c_str()) != 0)
        return std::nullopt;
    std::FILE* in = std::fopen(out.c_str(), "rb");
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    // An int and not a char, so that the byte 0xFF stays distinct from EOF.
    int ch;
    while ((ch = std::fgetc(in)) != EOF)
        bytes.push_back(std::uint8_t(ch));
    std::fclose(in);
    return bytes;
}

TEST_F(PlexarAbi, PillowReadsTheMembersAsDecoded) {
    // Without Python or Pillow the test is reported as skipped, not failed. Both are tried: the
    // interpreter may be present while the import fails.
    if (::access(kPython, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "Debian's python3 with Pillow is not installed";
    const int w = 31, h = 14;
    const Fixture f = makeFixture(w, h, true, 11);
    TempDir dir;
    const char* names[] = {"P.BMP", "F.BMP", "A.BMP"};
    for (std::size_t m = 0; m < 3; ++m) {
        int code = -9;
        const std::vector<std::uint8_t> bmp = memberFromMemory(f.block, plexar::Member(m), code);
        ASSERT_EQ(code, 0);
        const std::string path = dir.file(names[m]);
        ASSERT_TRUE(writeFile(path, bmp));
        const bool grey = m == 2;
        const std::optional<std::vector<std::uint8_t>> seen = readWithPillow(path, grey ? "L" : "RGB", dir);
        ASSERT_TRUE(seen) << "Pillow could not read " << names[m];
        // Pillow delivers rows from the top, without padding and with red first, so the index
        // below needs no flipping: 31 * 14 * 3 = 1302 bytes for the colour members and 434 for the
        // grey one.
        ASSERT_EQ(seen->size(), std::size_t(w) * h * (grey ? 1 : 3)) << names[m];
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                if (grey) {
                    ASSERT_EQ((*seen)[i], f.alpha(x, y)) << "A.BMP grey at " << x << "," << y;
                    continue;
                }
                // F.BMP shows the picture at each pixel; P.BMP does so where the mask is at least
                // 24 and is green elsewhere. This repeats the rule of
                // ComposedMemberKeysOnMaskValue24, seen through a reader that shares no code with
                // these helpers.
                const bool shows = m == 1 || f.alpha(x, y) >= 24;
                const std::uint8_t r = shows ? f.red(x, y) : 0, g = shows ? f.green(x, y) : 255,
                                   b = shows ? f.blue(x, y) : 0;
                ASSERT_EQ((*seen)[3 * i], r) << names[m] << " at " << x << "," << y;
                ASSERT_EQ((*seen)[3 * i + 1], g);
                ASSERT_EQ((*seen)[3 * i + 2], b);
            }
    }
}

TEST_F(PlexarAbi, IdentificationTextIsInTheLibrary) {
    // Searches the library file itself, because this text is not among the four that GetPluginInfo
    // returns.
    std::FILE* so = std::fopen(pluginPath().c_str(), "rb");
    ASSERT_NE(so, nullptr);
    std::string bytes;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, so)) > 0)
        bytes.append(chunk, n);
    std::fclose(so);
    EXPECT_NE(bytes.find("Plexar : VisualArts PDT10 Archiver plugin for Susie32"), std::string::npos);
}

} // namespace
