// The input of picture and archive calls: a file from an offset and a block of memory read alike,
// exact reads that fail past the end, short heads, what is refused at opening, and the caller's
// codes handed back for each failure.
#include "host/input_source.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <utility>
#include <vector>

namespace {

using spi::InputSource;
using spi::Result;
using testsupport::TempDir;

// Codes no plug-in gives for these failures, so that each is seen to come from the caller.
constexpr spi::InputCodes kCodes{Result::WindowError, Result::EndOfFile, Result::InternalError};

// 10 bytes in front of the input, then the input's 90.
constexpr std::size_t kFront = 10;
// The file is 100 bytes long and the input its last 90, so input offset 0 is file offset 10 and a
// read at 86 for 4 bytes stops exactly at the end.
constexpr std::size_t kLength = 90;

// 7 has no factor in common with 256, so the 100 bytes all differ: a read that starts at the wrong
// place gives wrong values, not just a wrong count. The input's first byte, at index 10, is 71.
std::vector<std::uint8_t> fileBytes() {
    std::vector<std::uint8_t> bytes(kFront + kLength);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// ASSERT_NE needs a function that returns void, and on failure it leaves only this helper; the
// calling test runs on and fails when it opens the file.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

enum class Op { ReadAt, ReadUpTo, Head, View, ReadAll };

// Offsets in `at` and `first` count from the start of the input, not of the file.
struct ReadCase {
    const char* name;
    Op op;
    std::uint64_t at;
    std::size_t count;
    Result code;            // ReadUpTo and View: Success when they give bytes, else nothing
    std::size_t first, got; // the input's bytes expected: `got` of them from `first`
};

// An exact read checks its start even when it asks for nothing: 0 bytes at 90 succeed, 0 bytes at
// 91 fail. An up-to read past the end is no failure but gives 0 bytes.
const ReadCase kReads[] = {
    {"exact read at the start", Op::ReadAt, 0, 4, Result::Success, 0, 4},
    {"exact read ending at the end", Op::ReadAt, 86, 4, Result::Success, 86, 4},
    {"exact read past the end", Op::ReadAt, 87, 4, kCodes.read, 0, 0},
    {"exact read of nothing at the end", Op::ReadAt, 90, 0, Result::Success, 0, 0},
    {"exact read beyond the end", Op::ReadAt, 91, 0, kCodes.read, 0, 0},
    {"up-to read cut by the end", Op::ReadUpTo, 88, 8, Result::Success, 88, 2},
    {"up-to read past the end", Op::ReadUpTo, 500, 8, Result::Success, 0, 0},
    {"head", Op::Head, 0, 16, Result::Success, 0, 16},
    {"head longer than the input", Op::Head, 0, 200, Result::Success, 0, 90},
    {"view cut by the end", Op::View, 80, 20, Result::Success, 80, 10},
    {"whole input", Op::ReadAll, 0, 0, Result::Success, 0, 90},
};

// One read of a case; `bytes` is what it gave.
Result run(InputSource& in, const ReadCase& c, std::vector<std::uint8_t>& bytes) {
    // The reads fill the span they are handed and take their count from its size, so the vector
    // must have its full length beforehand.
    bytes.assign(c.count, 0);
    switch (c.op) {
    case Op::ReadAt: {
        Result r = in.readAt(c.at, bytes);
        // The zeros set above would otherwise remain after a failed read and differ from the empty
        // result the table expects.
        if (r != Result::Success)
            bytes.clear();
        return r;
    }
    case Op::ReadUpTo: {
        std::optional<std::size_t> got = in.readUpTo(c.at, bytes);
        // Cuts the buffer to what was read: at 88 with 8 asked for, 2 bytes remain.
        bytes.resize(got ? *got : 0);
        return got ? Result::Success : Result::InternalError;
    }
    case Op::Head: {
        std::span<const std::uint8_t> head;
        Result r = in.head(bytes, head);
        bytes.assign(head.begin(), head.end());
        return r;
    }
    case Op::View: {
        std::optional<std::span<const std::uint8_t>> view = in.view(c.at, c.count);
        // The view never points into `bytes`, so the zeros can go before its content is copied.
        bytes.clear();
        if (view)
            bytes.assign(view->begin(), view->end());
        return view ? Result::Success : Result::InternalError;
    }
    // Here the vector itself is handed over, and the source must size it: `count` is 0 in this
    // case.
    case Op::ReadAll:
        return in.readAll(bytes);
    }
    // Reached only by a value outside the enumeration; no case in the table expects this code.
    return Result::NotImplemented;
}

class InputReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(InputReads, FileFromAnOffsetAndMemoryAlike) {
    const ReadCase& c = GetParam();
    const std::vector<std::uint8_t> all = fileBytes();
    TempDir dir;
    const std::string path = dir.file("input.bin");
    writeFile(path, all);

    InputSource file(kCodes), memory(kCodes);
    ASSERT_EQ(file.openFile(path.c_str(), kFront), Result::Success);
    // Dropping the first 10 bytes here matches the offset given to openFile, so both sources hold
    // the same 90. `all` has to outlive `memory`, which keeps looking at it.
    memory.openMemory(std::span(all).subspan(kFront));
    // Shifts the expected range by the front: `first` 86 and `got` 4 pick file bytes 96 to 99.
    const std::vector<std::uint8_t> expected(all.begin() + kFront + c.first, all.begin() + kFront + c.first + c.got);
    for (auto* in : {&file, &memory}) {
        const char* kind = in == &file ? "file" : "memory";
        EXPECT_EQ(in->length(), kLength) << kind;
        std::vector<std::uint8_t> bytes;
        EXPECT_EQ(run(*in, c, bytes), c.code) << kind;
        EXPECT_EQ(bytes, expected) << kind;
    }
    // Checked after the read, so that even a file that has been read offers no memory of its own.
    EXPECT_TRUE(file.memoryBytes().empty());
    EXPECT_EQ(memory.memoryBytes().data(), all.data() + kFront) << "memory is viewed, not copied";
}

// Test names may hold only letters, digits and underscores and must be unique, so "up-to read cut
// by the end" becomes "up_to_read_cut_by_the_end".
INSTANTIATE_TEST_SUITE_P(Cases, InputReads, ::testing::ValuesIn(kReads), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(InputOpen, RefusesWhatIsNotARegularFileWithTheCallersCode) {
    TempDir dir;
    const std::string plain = dir.file("plain.bin");
    writeFile(plain, {1, 2, 3});
    const std::string missing = dir.file("missing.bin");
    const std::string folder = dir.path().string();
    // Holds bare pointers into the strings around it, which therefore must live, unchanged, until
    // the loop below is done.
    std::vector<std::pair<const char*, const char*>> refused = {
        {"a folder", folder.c_str()},
        {"a missing file", missing.c_str()},
        {"no name", nullptr},
    };
#ifndef _WIN32
    const std::string fifo = dir.file("pipe.bin");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A plain blocking open for reading would wait here for a writer and hang the test; the
    // refusal has to come without that wait.
    refused.emplace_back("a FIFO without a writer", fifo.c_str());
    // This opens without trouble and reads as empty, so only a look at the kind of file can refuse
    // it.
    refused.emplace_back("a device", "/dev/null");
#endif
    for (auto [what, path] : refused) {
        InputSource in(kCodes);
        EXPECT_EQ(in.openFile(path, 0), kCodes.open) << what;
        // The last argument picks the kind of input: 0 takes the pointer as a path and the number
        // as an offset, 1 takes them as memory and its length.
        EXPECT_EQ(in.open(path, 0, 0), kCodes.open) << what << ", through the call's arguments";
    }
    InputSource in(kCodes);
    EXPECT_EQ(in.open(plain.c_str(), -1, 0), kCodes.open) << "a negative offset";
    // The file has 3 bytes. Offset 9 must give length 0, not 3 - 9 wrapped round to a huge
    // unsigned number. The same source opens here after its refusal above.
    ASSERT_EQ(in.open(plain.c_str(), 9, 0), Result::Success) << "an offset past the end";
    EXPECT_EQ(in.length(), 0u);
    std::vector<std::uint8_t> all;
    EXPECT_EQ(in.readAll(all), Result::Success);
    EXPECT_TRUE(all.empty());
}

TEST(InputOpen, MemoryThroughTheCallsArguments) {
    const char bytes[] = "PDT10";
    InputSource in(kCodes);
    ASSERT_EQ(in.open(bytes, 3, 1), Result::Success);
    EXPECT_TRUE(in.isMemory());
    EXPECT_EQ(in.memoryBytes().size(), 3u);
    // Opening again replaces the earlier input: the 3 bytes from before must not show through.
    ASSERT_EQ(in.open(bytes, -5, 1), Result::Success);
    EXPECT_EQ(in.length(), 0u) << "a negative length is no bytes";
    ASSERT_EQ(in.open(static_cast<const char*>(nullptr), 3, 1), Result::Success);
    EXPECT_EQ(in.length(), 0u) << "nor is a null pointer";
}

// A file's stand-in that records each read, fails on request and may claim any size.
class Recording final : public spi::InputOrigin {
public:
    std::optional<std::uint64_t> size() override { return claimed; }
    std::optional<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> out) override {
        // Noted before the failure check, so refused reads are listed too.
        reads.emplace_back(offset, out.size());
        if (fail)
            return std::nullopt;
        // Each byte is the low 8 bits of its own offset in the origin, so a value tells where it
        // was read: 105 comes from offset 105. No end is enforced, whatever size is claimed.
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = static_cast<std::uint8_t>(offset + i);
        return out.size();
    }
    std::uint64_t claimed = 1 << 20;
    bool fail = false;
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
};

TEST(InputReadsFromAnOrigin, ExactReadsGoStraightThroughAndViewsReadOneBlockAhead) {
    Recording origin;
    InputSource in(kCodes);
    // The input starts at origin offset 100, so input offset 5 is origin offset 105. The source
    // works on this very object, which is declared first and so outlives it.
    ASSERT_EQ(in.openOrigin(origin, 100), Result::Success);
    std::uint8_t four[4];
    ASSERT_EQ(in.readAt(5, four), Result::Success);
    EXPECT_EQ(four[0], 105);
    ASSERT_EQ(origin.reads.size(), 1u);
    EXPECT_EQ(origin.reads[0], std::make_pair(std::uint64_t(105), std::size_t(4))) << "no more than asked";

    ASSERT_TRUE(in.view(0, 6));
    // Bytes 6 to 205 must lie within the block fetched for the first view; a block size below 206
    // would break this test.
    const std::optional<std::span<const std::uint8_t>> next = in.view(6, 200);
    ASSERT_TRUE(next);
    EXPECT_EQ((*next)[0], 106);
    ASSERT_EQ(origin.reads.size(), 2u) << "the second view comes from the block the first read";
    EXPECT_EQ(origin.reads[1], std::make_pair(std::uint64_t(100), InputSource::kViewBlockBytes));

    origin.fail = true;
    EXPECT_EQ(in.readAt(0, four), kCodes.read);
    EXPECT_FALSE(in.readUpTo(0, four));
    // Far from the block already held, so the origin has to be asked and its failure shows.
    EXPECT_FALSE(in.view(1 << 19, 4));
    std::vector<std::uint8_t> all;
    // The claimed size, 1 MiB less the 100 in front, is small enough to allocate, so the code is
    // the one for reading and not for memory.
    EXPECT_EQ(in.readAll(all), kCodes.read);
}

TEST(InputReadsFromAnOrigin, ACopyLargerThanCanBeHadIsTheCallersMemoryCode) {
    Recording origin;
    origin.claimed = UINT64_MAX;
    InputSource in(kCodes);
    // Opening accepts any claimed size; it is the whole copy that is refused, before the first
    // read.
    ASSERT_EQ(in.openOrigin(origin, 0), Result::Success);
    std::vector<std::uint8_t> all;
    EXPECT_EQ(in.readAll(all), kCodes.memory);
    EXPECT_TRUE(origin.reads.empty());
}

// Where size_t is 32 bits wide (the .spi flavour, where this program also runs), an input of more
// than half the address space cannot be copied whole: the caller's memory code, before any read,
// and never a length cut short to 32 bits.
TEST(InputReadsFromAnOrigin, AnInputLargerThanHalfTheAddressSpaceIsNotCopied) {
    // Outside a template both branches are still compiled, so the code below must also be valid
    // where size_t has 64 bits.
    if constexpr (SIZE_MAX > UINT32_MAX) {
        GTEST_SKIP() << "size_t is 64 bits wide here; the 32-bit build runs this case";
    } else {
        // The casts come before the additions, since SIZE_MAX + 1 in 32 bits would be 0. The last
        // size, cut to 32 bits, would be 16 and pass for a small input that copies without
        // trouble.
        for (const std::uint64_t claimed :
             {std::uint64_t(SIZE_MAX / 2) + 1, std::uint64_t(SIZE_MAX) + 1, (std::uint64_t(1) << 32) + 16}) {
            Recording origin;
            origin.claimed = claimed;
            InputSource in(kCodes);
            ASSERT_EQ(in.openOrigin(origin, 0), Result::Success);
            EXPECT_EQ(in.length(), claimed) << "the length is kept whole";
            std::vector<std::uint8_t> all;
            EXPECT_EQ(in.readAll(all), kCodes.memory) << claimed;
            EXPECT_TRUE(origin.reads.empty()) << claimed;
        }
    }
}

} // namespace
