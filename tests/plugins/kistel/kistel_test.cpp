// Kistel through its exports, loaded from the built shared object as a host loads it. The archives
// are built here: well-formed ones with the sarpack writer, broken and hostile ones byte by byte.
// Every failing call is checked to leave no local-memory block behind.
#include "host/platform/platform.h"
#include "host/platform/posix/local_memory.h"
#include "host/susie.h"
#include "local_memory_guard.h"
#include "plugin_under_test.h"
#include "sar_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace spi;
namespace pf = spi::platform;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Kistel.so from the dist folder, loaded once through tests/support.
struct Kistel {
    GetPluginInfoFn getPluginInfo = nullptr;
    IsSupportedFn isSupported = nullptr;
    GetArchiveInfoFn getArchiveInfo = nullptr;
    GetFileInfoFn getFileInfo = nullptr;
    GetFileFn getFile = nullptr;

    static Kistel& get() {
        static Kistel k = [] {
            Kistel k;
            const spi::PluginExports& e = testsupport::pluginUnderTest("Kistel");
            k.getPluginInfo = e.GetPluginInfo;
            k.isSupported = e.IsSupported;
            k.getArchiveInfo = e.GetArchiveInfo;
            k.getFileInfo = e.GetFileInfo;
            k.getFile = e.GetFile;
            return k;
        }();
        return k;
    }
};

// Keeps the low 16 bits, high byte first: 144 becomes 0x00 0x90.
Bytes be16(unsigned v) {
    return {std::uint8_t(v >> 8), std::uint8_t(v)};
}
Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
void append(Bytes& out, std::string_view more) {
    out.insert(out.end(), more.begin(), more.end());
}

// An archive with any names (the writer refuses the hostile ones): records, then the data.
Bytes rawArchive(const std::vector<std::pair<std::string, std::string>>& members) {
    // The header is 6 bytes: a two-byte member count and a four-byte offset of the data area. Each
    // record adds its name, a zero byte and two four-byte numbers, so name length + 9. One member
    // called "a" gives 6 + 1 + 9 = 16 as the data offset.
    Bytes dir = be16(static_cast<unsigned>(members.size()));
    std::size_t dirSize = 6;
    for (const auto& m : members)
        dirSize += m.first.size() + 9;
    append(dir, be32(static_cast<std::uint32_t>(dirSize)));
    // Starts count from the beginning of the data area, not of the file. With members of 1 and 4
    // bytes the records carry 0 and 1, and the data is appended below in the same order, so the
    // numbers and the bytes agree.
    std::uint32_t start = 0;
    for (const auto& m : members) {
        append(dir, m.first);
        dir.push_back(0);
        append(dir, be32(start));
        append(dir, be32(static_cast<std::uint32_t>(m.second.size())));
        start += static_cast<std::uint32_t>(m.second.size());
    }
    for (const auto& m : members)
        append(dir, m.second);
    return dir;
}

// For well-formed archives: the bytes come from the same writer that packs real ones, so these
// tests also check that writer and plug-in agree. Names the writer refuses have to go through
// rawArchive.
Bytes packed(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<sarpack::Member> list;
    for (const auto& m : members)
        list.push_back(sarpack::memoryMember(m.first, m.second));
    return sarpack::buildArchive(list);
}

// A file that cannot be opened reads as an empty vector, so compare with the expected bytes rather
// than rely on an error.
Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Reads at most `size` bytes, so a field filled to its last byte without a terminator is still
// read correctly. The 200-byte aliases in LongestNamesThatFit depend on this.
std::string str(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

// An owning copy of the compared fields of a fileInfo record. It stays valid after the block that
// held the listing has been freed.
struct Entry {
    std::string method, path, filename;
    std::uint64_t position, compsize, filesize;
    std::int64_t timestamp;
    std::uint32_t crc;
};

// The method field is an array of 8 unsigned bytes, hence the cast, and its size is given by hand.
Entry entry(const fileInfo& r) {
    return {str(reinterpret_cast<const char*>(r.method), 8),
            str(r.path, sizeof r.path),
            str(r.filename, sizeof r.filename),
            r.position,
            r.compsize,
            r.filesize,
            r.timestamp,
            r.crc};
}

class KistelTest : public ::testing::Test {
protected:
    Kistel& k = Kistel::get();
    fs::path dir;
    std::optional<testsupport::LocalMemoryGuard> m_leaks; // from SetUp to TearDown

    void SetUp() override {
        ASSERT_TRUE(k.getPluginInfo && k.isSupported && k.getArchiveInfo && k.getFileInfo && k.getFile);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        dir = fs::temp_directory_path() / ("kistel-test-" + std::to_string(::getpid())) / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        m_leaks.emplace();
    }
    void TearDown() override {
        m_leaks.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::remove(dir.parent_path(), ec); // the run's folder, once it is empty
    }

    // Returns the path as a string for the exports. A second call with the same name replaces the
    // first archive, so a test that needs two files at once passes its own name, as
    // LongestNamesThatFit does.
    std::string archive(const Bytes& bytes, const std::string& name = "test.sar") {
        fs::path p = dir / name;
        writeAll(p, bytes);
        return p.string();
    }

    // The listing, or the failure code.
    int list(const std::string& path, std::vector<Entry>& out, unsigned flag = 0, Length len = 0) {
        // Starts as null so that collect can tell whether a failing call touched it. Entries are
        // appended to `out`, which is not cleared here.
        Handle h = nullptr;
        int code = k.getArchiveInfo(path.c_str(), len, flag, &h);
        return collect(code, h, out);
    }
    // Flag 1 marks memory input: the first argument is then the archive's bytes instead of a path,
    // and the length argument gives their size.
    int listMemory(const Bytes& bytes, std::vector<Entry>& out) {
        Handle h = nullptr;
        int code =
            k.getArchiveInfo(reinterpret_cast<const char*>(bytes.data()), static_cast<Length>(bytes.size()), 1, &h);
        return collect(code, h, out);
    }
    // Checks the block behind a listing, copies its records and frees it. The code is passed
    // through, so callers compare it with what they expect. After a failure the handle must still
    // be null, otherwise the host would not know whether there is something to free.
    int collect(int code, Handle h, std::vector<Entry>& out) {
        if (code != 0) {
            EXPECT_EQ(h, nullptr);
            return code;
        }
        std::size_t size = LocalSize(h);
        EXPECT_EQ(size % sizeof(fileInfo), 0u);
        // Fixed memory: the handle is the block's address, and locking gives that address.
        EXPECT_EQ(LocalLock(h), h);
        LocalUnlock(h);
        const auto* records = static_cast<const fileInfo*>(h);
        std::size_t count = size / sizeof(fileInfo);
        // The scan stops at the first record whose method is empty, or at the end of the block if
        // there is none. For two members the block holds 7 records and `i` stops at 6. A missing
        // end entry gives i = 7, and a second one or an early one leaves i + 1 below the count, so
        // the check after the loop catches each of these.
        std::size_t i = 0;
        for (; i < count && records[i].method[0] != 0; ++i)
            out.push_back(entry(records[i]));
        EXPECT_EQ(i + 1, count) << "one zero end entry closes the list";
        // LocalFree returns null when the block was freed and the handle itself when it was not.
        EXPECT_EQ(LocalFree(h), nullptr);
        return 0;
    }

    int fileInfoOf(const std::string& path, const std::string& name, Entry& out, unsigned flag = 0) {
        fileInfo r;
        // The filler makes a field the plug-in forgets to write visible: an unset crc would read
        // 0xCCCCCCCC instead of the 0 the tests expect.
        std::memset(&r, 0xCC, sizeof r);
        int code = k.getFileInfo(path.c_str(), 0, name.c_str(), flag, &r);
        if (code == 0)
            out = entry(r);
        return code;
    }

    // Extracts to memory: the member's bytes, after checking the block's shape.
    int extract(const std::string& path, std::uint64_t position, Bytes& out, std::uint64_t length) {
        // Flag 0x0100 asks for output to memory, and the destination argument then points to a
        // handle variable instead of a folder name. `length` is not passed on; it is only what the
        // caller expects, and it is not looked at when the call fails.
        Handle h = nullptr;
        int code =
            k.getFile(path.c_str(), static_cast<Length>(position), reinterpret_cast<char*>(&h), 0x0100, nullptr, 0);
        if (code != 0) {
            EXPECT_EQ(h, nullptr);
            return code;
        }
        // The extra byte also means that a member of length 0 still yields a real block, of one
        // byte.
        EXPECT_EQ(LocalSize(h), length + 1) << "data_length + 1 bytes";
        EXPECT_EQ(LocalLock(h), h) << "fixed memory";
        LocalUnlock(h);
        const auto* bytes = static_cast<const std::uint8_t*>(h);
        EXPECT_EQ(bytes[length], 0) << "the last byte stays 0";
        out.assign(bytes, bytes + length);
        EXPECT_EQ(LocalFree(h), nullptr);
        return 0;
    }

    int extractToFolder(const std::string& path, std::uint64_t position, const fs::path& folder) {
        // A local, writable string, because the export takes the destination as a non-const char
        // pointer. DestinationFolderIsNotChanged checks that its content stays the same.
        std::string dest = folder.string();
        return k.getFile(path.c_str(), static_cast<Length>(position), dest.data(), 0, nullptr, 0);
    }

    static std::vector<std::string> folderNames(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted and callers compare
        // with a sorted list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// ---- information and IsSupported ----

TEST_F(KistelTest, PluginInfoTable) {
    const char* expected[] = {"00AM", "ZEKO\x97\x70 - sar\x93\x57\x8a\x4a", "*.sar", "SAR file(*.SAR)"};
    for (int i = 0; i < 4; ++i) {
        char buf[64];
        int n = k.getPluginInfo(i, buf, sizeof buf);
        EXPECT_EQ(std::string(buf), expected[i]);
        // The return value is the number of characters copied, without the terminator.
        EXPECT_EQ(n, static_cast<int>(std::strlen(expected[i])));
    }
    char buf[8] = "xxxxxxx";
    // Indexes on both sides of the valid range 0 to 3 give 0.
    EXPECT_EQ(k.getPluginInfo(4, buf, sizeof buf), 0);
    EXPECT_EQ(k.getPluginInfo(-1, buf, sizeof buf), 0);
    // lstrcpynA: at most size - 1 characters and a terminator.
    EXPECT_EQ(k.getPluginInfo(3, buf, 5), 4);
    EXPECT_EQ(std::string(buf), "SAR ");
    // A buffer of size 0 has no room even for a terminator, so nothing is counted as copied.
    EXPECT_EQ(k.getPluginInfo(0, buf, 0), 0);
}

struct SupportCase {
    const char* name;
    int expected;
};
// KistelTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base. The other parameterized suites
// below do the same.
class KistelSupport : public KistelTest, public ::testing::WithParamInterface<SupportCase> {};

TEST_P(KistelSupport, ByExtensionOnly) {
    // `dw` is not examined: a pointer to bytes that are no archive changes nothing.
    const char head[2048] = "not an archive";
    EXPECT_EQ(k.isSupported(GetParam().name, reinterpret_cast<std::uintptr_t>(head)), GetParam().expected);
}

// The name must end in the four characters ".sar" in any letter case. The dot counts as a literal
// character, which "a_sar" and "sar" check, and nothing needs to stand before it. The extension
// has to be the last one, so "data.sar.bak" is refused.
INSTANTIATE_TEST_SUITE_P(Names, KistelSupport,
                         ::testing::Values(SupportCase{"DATA.SAR", 1}, SupportCase{"data.sar", 1},
                                           SupportCase{"x\\y.SaR", 1}, SupportCase{".sar", 1},
                                           SupportCase{"data.sar.bak", 0}, SupportCase{"a.sa", 0},
                                           SupportCase{"sar", 0}, SupportCase{"", 0}, SupportCase{"a.saz", 0},
                                           SupportCase{"a_sar", 0}));

TEST_F(KistelTest, IsSupportedWithoutName) {
    EXPECT_EQ(k.isSupported(nullptr, 0), 0);
}

// ---- listing ----

TEST_F(KistelTest, ListsEachMemberThreeTimes) {
    std::string path = archive(packed({{"a.jpg", "JPEGBYTES"}, {"img\\b.png", "PNG"}}));
    std::vector<Entry> e;
    ASSERT_EQ(list(path, e), 0);
    ASSERT_EQ(e.size(), 6u);
    // Each member is listed under its stored name, then with "m" and then with "c" appended. The
    // suffix goes after the whole name, extension included, and the folder part is the same for
    // all three.
    const char* names[] = {"a.jpg", "a.jpgm", "a.jpgc", "b.png", "b.pngm", "b.pngc"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(e[i].method, "sar");
        EXPECT_EQ(e[i].filename, names[i]);
        EXPECT_EQ(e[i].path, i < 3 ? "" : "img\\");
        // The three entries share one position because it locates the record, not the data. This
        // is the value a host later hands to GetFile.
        EXPECT_EQ(e[i].position, i < 3 ? 6u : 20u) << "the record's offset: 6 + 5 + 9 for the second";
        EXPECT_EQ(e[i].compsize, i < 3 ? 9u : 3u);
        EXPECT_EQ(e[i].filesize, e[i].compsize);
        EXPECT_EQ(e[i].timestamp, 0);
        EXPECT_EQ(e[i].crc, 0u);
    }
}

TEST_F(KistelTest, ListingIgnoresLenAndReadsFromTheStart) {
    std::string path = archive(packed({{"a.jpg", "J"}}));
    std::vector<Entry> e;
    // The archive is only 21 bytes long, so a length of 1000 taken as a starting offset would lie
    // past its end and the listing would fail.
    ASSERT_EQ(list(path, e, 0, 1000), 0);
    EXPECT_EQ(e.size(), 3u);
}

// 144 is 0x0090. Read in the wrong byte order it would be 0x9000 = 36864 members, far more than
// the file holds, so the listing would fail.
TEST_F(KistelTest, EntryCountIsBigEndian) {
    std::vector<sarpack::Member> members;
    for (int i = 0; i < 144; ++i)
        members.push_back(sarpack::memoryMember("m" + std::to_string(i), std::string(1, char('a' + i % 26))));
    Bytes bytes = sarpack::buildArchive(members);
    ASSERT_EQ(bytes[0], 0x00);
    ASSERT_EQ(bytes[1], 0x90);
    std::vector<Entry> e;
    ASSERT_EQ(list(archive(bytes), e), 0);
    ASSERT_EQ(e.size(), 3u * 144);
    // Index 3 * 143 = 429 is the stored-name entry of the last member, so the whole directory was
    // walked in order.
    EXPECT_EQ(e[3 * 143].filename, "m143");
}

TEST_F(KistelTest, ZeroLengthMember) {
    std::string path = archive(packed({{"empty.txt", ""}, {"b.bin", "B"}}));
    std::vector<Entry> e;
    ASSERT_EQ(list(path, e), 0);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].compsize, 0u);
    Bytes got;
    ASSERT_EQ(extract(path, e[0].position, got, 0), 0);
    EXPECT_TRUE(got.empty());
    // Both members start at 0 in the data area because the first takes up no space. Entry 3 is the
    // second member's stored name, and its byte must come out although an empty member shares its
    // start.
    ASSERT_EQ(extract(path, e[3].position, got, 1), 0);
    EXPECT_EQ(got, Bytes{'B'});
    fs::path out = dir / "out";
    fs::create_directory(out);
    // An empty member still produces a file, not a skipped one.
    ASSERT_EQ(extractToFolder(path, e[0].position, out), 0);
    ASSERT_TRUE(fs::exists(out / "empty.txt"));
    EXPECT_EQ(fs::file_size(out / "empty.txt"), 0u);
}

// ---- look-up ----

struct LookupCase {
    const char* requested;
    int code;
    std::uint64_t position;
    const char* path;
    const char* filename;
    std::uint64_t size;
};
// Code 10 means the name was not found. The other fields are placeholders, because the test
// returns before it compares them.
LookupCase miss(const char* requested) {
    return LookupCase{requested, 10, 0, "", "", 0};
}
class KistelLookup : public KistelTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(KistelLookup, FindsStoredNamesAndAliases) {
    std::string path = archive(packed({{"a.jpg", "JPEGBYTES"}, {"img\\b.png", "PNG"}}));
    const LookupCase& c = GetParam();
    Entry e;
    ASSERT_EQ(fileInfoOf(path, c.requested, e), c.code);
    if (c.code != 0)
        return;
    EXPECT_EQ(e.method, "sar");
    EXPECT_EQ(e.position, c.position);
    EXPECT_EQ(e.path, c.path);
    EXPECT_EQ(e.filename, c.filename) << "the requested name is returned";
    EXPECT_EQ(e.compsize, c.size);
    EXPECT_EQ(e.filesize, c.size);
    EXPECT_EQ(e.timestamp, 0);
    EXPECT_EQ(e.crc, 0u);
}

// The requested name has to match a whole stored name, folder included, with at most one "m" or
// "c" after it. So "b.png" misses without its "img\", "a.jp" misses as a mere beginning, and
// "a.jpgmm" misses because only one suffix letter is accepted.
INSTANTIATE_TEST_SUITE_P(Names, KistelLookup,
                         ::testing::Values(LookupCase{"a.jpg", 0, 6, "", "a.jpg", 9},
                                           LookupCase{"a.jpgm", 0, 6, "", "a.jpgm", 9},
                                           LookupCase{"a.jpgc", 0, 6, "", "a.jpgc", 9},
                                           LookupCase{"img\\b.pngm", 0, 20, "img\\", "b.pngm", 3},
                                           LookupCase{"img\\b.png", 0, 20, "img\\", "b.png", 3},
                                           // Letter case counts, and the flag asking to ignore it is not looked at.
                                           miss("A.JPG"), miss("a.jpgx"), miss("a.jpgmm"), miss("a.jpgmc"),
                                           miss("a.jp"), miss(""), miss("b.png"), miss("img\\b.pngm\\x")));

TEST_F(KistelTest, LookupIgnoresTheIgnoreCaseFlag) {
    std::string path = archive(packed({{"a.jpg", "J"}}));
    Entry e;
    EXPECT_EQ(fileInfoOf(path, "A.JPG", e, kIgnoreCase), 10);
}

// One stored name beginning another, in both orders: every listed name resolves to the member it
// was listed for, with the name that was asked for.
class KistelPrefix : public KistelTest,
                     public ::testing::WithParamInterface<std::vector<std::pair<std::string, std::string>>> {};

// A comparison that stops at the stored name's length would take "a.jpg" for "a.jp" with something
// after it. The members differ in content and size, so resolving to the wrong one shows up in the
// position, the size and the bytes.
TEST_P(KistelPrefix, EveryListedNameResolvesToItsMember) {
    std::string path = archive(packed(GetParam()));
    std::vector<Entry> listing;
    ASSERT_EQ(list(path, listing), 0);
    ASSERT_EQ(listing.size(), 3 * GetParam().size());
    for (const Entry& l : listing) {
        // The path keeps its trailing backslash, so joining the two parts gives back the full
        // listed name.
        std::string full = l.path + l.filename;
        Entry e;
        ASSERT_EQ(fileInfoOf(path, full, e), 0) << full;
        EXPECT_EQ(e.position, l.position) << full;
        EXPECT_EQ(e.filename, l.filename);
        EXPECT_EQ(e.compsize, l.compsize);
        Bytes viaName, viaListing;
        ASSERT_EQ(extract(path, e.position, viaName, e.filesize), 0);
        ASSERT_EQ(extract(path, l.position, viaListing, l.filesize), 0);
        EXPECT_EQ(viaName, viaListing);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, KistelPrefix,
    ::testing::Values(std::vector<std::pair<std::string, std::string>>{{"a.jp", "short"}, {"a.jpg", "longer"}},
                      std::vector<std::pair<std::string, std::string>>{{"a.jpg", "longer"}, {"a.jp", "short"}},
                      std::vector<std::pair<std::string, std::string>>{{"d\\a.jp", "1"}, {"d\\a.jpg", "22"}}));

TEST_F(KistelTest, StoredNameWinsOverAnAliasOfAnother) {
    // "am" is both the member "am" and an alias of "a"; the member itself is returned, in either order.
    for (bool aliasFirst : {true, false}) {
        std::string path =
            archive(aliasFirst ? packed({{"a", "A"}, {"am", "AM"}}) : packed({{"am", "AM"}, {"a", "A"}}));
        Entry e;
        ASSERT_EQ(fileInfoOf(path, "am", e), 0);
        // The record of "a" takes 1 + 9 = 10 bytes, so with "a" first the record of "am" is at 16.
        // A look-up that returned the first alias it met would answer 6 here; an alias match may
        // only count when no stored name matches exactly.
        EXPECT_EQ(e.position, aliasFirst ? 6u + 10u : 6u);
        EXPECT_EQ(e.compsize, 2u);
        // "ac" can only be an alias of "a", and "amm" only one of "am". The sizes 1 and 2 tell the
        // two members apart.
        ASSERT_EQ(fileInfoOf(path, "ac", e), 0);
        EXPECT_EQ(e.compsize, 1u);
        ASSERT_EQ(fileInfoOf(path, "amm", e), 0);
        EXPECT_EQ(e.compsize, 2u);
    }
}

// ---- extraction ----

TEST_F(KistelTest, AliasesExtractTheSameBytes) {
    std::string data = "\xff\xd8 some jpeg bytes";
    // The other member comes first so that "a.jpg" starts at 5 in the data area. If the start were
    // ignored, the bytes of "other" would come out.
    std::string path = archive(packed({{"x.png", "other"}, {"a.jpg", data}}));
    Bytes first;
    for (const char* name : {"a.jpg", "a.jpgm", "a.jpgc"}) {
        Entry e;
        ASSERT_EQ(fileInfoOf(path, name, e), 0);
        Bytes got;
        ASSERT_EQ(extract(path, e.position, got, e.filesize), 0);
        EXPECT_EQ(got, Bytes(data.begin(), data.end())) << name;
    }
}

TEST_F(KistelTest, FolderExtractionWritesTheStoredName) {
    std::string path = archive(packed({{"a.jpg", "JPEG"}, {"img\\b.png", "PNG"}}));
    fs::path out = dir / "out";
    fs::create_directory(out);
    Entry e;
    // GetFile receives only a position, and the three names share one. It cannot know which alias
    // was asked for, so the file is written as "a.jpg" and not as "a.jpgm".
    ASSERT_EQ(fileInfoOf(path, "a.jpgm", e), 0);
    ASSERT_EQ(extractToFolder(path, e.position, out), 0);
    // Under the name after the last "\", directly in the folder, whose name may end in "/".
    ASSERT_EQ(fileInfoOf(path, "img\\b.pngc", e), 0);
    ASSERT_EQ(extractToFolder(path, e.position, out.string() + "/"), 0);
    EXPECT_EQ(folderNames(out), (std::vector<std::string>{"a.jpg", "b.png"}));
    EXPECT_EQ(readAll(out / "a.jpg"), (Bytes{'J', 'P', 'E', 'G'}));
    EXPECT_EQ(readAll(out / "b.png"), (Bytes{'P', 'N', 'G'}));
}

TEST_F(KistelTest, ExistingFileIsNeverOverwritten) {
    std::string path = archive(packed({{"a.jpg", "JPEG"}}));
    fs::path out = dir / "out";
    fs::create_directory(out);
    writeAll(out / "a.jpg", Bytes{'o', 'l', 'd'});
    // Position 6 is the first record, right behind the header. Code 9 stands for output that could
    // not be written, and a missing destination folder gives the same code.
    EXPECT_EQ(extractToFolder(path, 6, out), 9);
    EXPECT_EQ(readAll(out / "a.jpg"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(extractToFolder(path, 6, dir / "no-such-folder"), 9);
}

TEST_F(KistelTest, DestinationFolderIsNotChanged) {
    std::string path = archive(packed({{"a.jpg", "JPEG"}}));
    fs::path out = dir / "out";
    fs::create_directory(out);
    std::string dest = out.string();
    std::string copy = dest;
    ASSERT_EQ(k.getFile(path.c_str(), 6, dest.data(), 0, nullptr, 0), 0);
    EXPECT_EQ(dest, copy);
}

TEST_F(KistelTest, ProgressCallbackIsNeverCalled) {
    std::string path = archive(packed({{"a.jpg", "JPEG"}}));
    Handle h = nullptr;
    // A lambda without captures converts to the plain function pointer the export takes. Its
    // nonfatal failure is recorded even though it runs inside the plug-in's call.
    auto stop = [](int, int, UserData) -> int {
        ADD_FAILURE() << "progress called";
        return 1;
    };
    ASSERT_EQ(k.getFile(path.c_str(), 6, reinterpret_cast<char*>(&h), 0x0100, stop, 0), 0);
    // This call bypasses the extract helper, so the block has to be freed here to keep TearDown's
    // count balanced.
    LocalFree(h);
}

// ---- code page 932 names ----

// "表" is 0x95 0x5C and "ソ" is 0x83 0x5C: their second bytes are no folder separators.
struct SjisCase {
    std::string stored;
    std::string path;
    std::string filename;
};
class KistelSjis : public KistelTest, public ::testing::WithParamInterface<SjisCase> {};

TEST_P(KistelSjis, SplitsAtTheLastRealBackslash) {
    const SjisCase& c = GetParam();
    std::string path = archive(rawArchive({{"first.bin", "1"}, {c.stored, "DATA"}}));
    std::vector<Entry> e;
    ASSERT_EQ(list(path, e), 0);
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[3].path, c.path);
    EXPECT_EQ(e[3].filename, c.filename);
    EXPECT_EQ(e[4].filename, c.filename + "m");
    Entry f;
    ASSERT_EQ(fileInfoOf(path, c.stored + "c", f), 0);
    EXPECT_EQ(f.path, c.path);
    EXPECT_EQ(f.filename, c.filename + "c");
    EXPECT_EQ(f.position, e[3].position);
    fs::path out = dir / "out";
    fs::create_directory(out);
    ASSERT_EQ(extractToFolder(path, e[3].position, out), 0);
    // The file carries the name as text: UTF-8 on Linux.
    const std::string written = pf::cp932ToUtf8(c.filename).value_or("?");
    EXPECT_EQ(folderNames(out), std::vector<std::string>{written});
    EXPECT_EQ(readAll(out / written), (Bytes{'D', 'A', 'T', 'A'}));
}

// Finding the separator needs a walk from the front, because a lead byte takes the byte after it
// along. In the first case 95 5C is one character, the next 5C is the separator, and the 5C after
// 83 is again half a character; a search from the end would split there. B1 is a single-byte
// character, so the 5C behind it is a real separator.
INSTANTIATE_TEST_SUITE_P(Names, KistelSjis,
                         ::testing::Values(SjisCase{"\x95\x5c\\\x83\x5c.png", "\x95\x5c\\",
                                                    "\x83\x5c.png"},                             // 表\ソ.png
                                           SjisCase{"\x83\x5c\x95\x5c", "", "\x83\x5c\x95\x5c"}, // ソ表
                                           SjisCase{"d\\\x95\x5c.jpg", "d\\", "\x95\x5c.jpg"},   // d\表.jpg
                                           SjisCase{"\xb1\\\xb2.txt", "\xb1\\", "\xb2.txt"},     // half-width katakana
                                           SjisCase{"a\\\x83\x5c\\\x83\x5c", "a\\\x83\x5c\\", "\x83\x5c"})); // a\ソ\ソ

TEST_F(KistelTest, ShiftJisNamesFromTheWriter) {
    std::optional<std::string> name = pf::utf8ToCp932("表示\\ソース.jpg");
    ASSERT_TRUE(name);
    std::string path = archive(packed({{*name, "X"}}));
    Entry e;
    ASSERT_EQ(fileInfoOf(path, *name + "m", e), 0);
    // value_or turns a failed conversion, such as that of a name cut inside a two-byte character,
    // into a plain mismatch instead of an exception.
    EXPECT_EQ(pf::cp932ToUtf8(e.path).value_or(""), "表示\\");
    EXPECT_EQ(pf::cp932ToUtf8(e.filename).value_or(""), "ソース.jpgm");
}

// ---- names that must not become files outside the folder ----

class KistelUnsafeName : public KistelTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(KistelUnsafeName, RefusedForFolderOutputOnly) {
    std::string path = archive(rawArchive({{GetParam(), "EVIL"}}));
    // The destination lies two levels below the test's folder, so a name that climbs one level,
    // such as "../x", would leave its file in "a", where the test looks for it and TearDown
    // removes it.
    fs::path out = dir / "a" / "b";
    fs::create_directories(out);
    EXPECT_EQ(extractToFolder(path, 6, out), 9);
    EXPECT_TRUE(fs::is_empty(out));
    EXPECT_EQ(folderNames(dir / "a"), std::vector<std::string>{"b"}) << "nothing written beside the folder";
    // To memory the member is delivered as it is.
    Bytes got;
    ASSERT_EQ(extract(path, 6, got, 4), 0);
    EXPECT_EQ(got, (Bytes{'E', 'V', 'I', 'L'}));
}

INSTANTIATE_TEST_SUITE_P(Names, KistelUnsafeName,
                         ::testing::Values("", "img\\", ".", "..", "img\\..", "img\\.", "..\\..", "../x", "x/../../y",
                                           "/etc/x", "c:x", "x:stream", "CON", "img\\nul.txt", "Aux.", "com1.jpg",
                                           "LPT9", "conout$",
                                           "\x82.txt",     // not code page 932 text (0x82 0x2E is no character)
                                           "a\x01b",       // a control character
                                           "\x95\x5c\\")); // the last "\" of 表\ is real

TEST_F(KistelTest, ParentFoldersInANameAreDropped) {
    // Only the part after the last "\" is used, so "..\..\x" lands inside the folder as "x".
    std::string path = archive(rawArchive({{"..\\..\\x", "X"}}));
    fs::path out = dir / "out";
    fs::create_directory(out);
    ASSERT_EQ(extractToFolder(path, 6, out), 0);
    EXPECT_EQ(folderNames(out), std::vector<std::string>{"x"});
}

TEST_F(KistelTest, NamesThatOnlyResembleDevicesAreWritten) {
    // Each is one step away from a reserved name: a longer word, two digits after "com", no digit
    // after "lpt", or a character before or after. A check by prefix alone would refuse most of
    // them.
    const std::vector<std::string> names{"console.txt", "com10", "nul_", "lpt.txt", "auxiliary", "xcon"};
    std::vector<std::pair<std::string, std::string>> members;
    for (const std::string& n : names)
        members.emplace_back(n, "D");
    std::string path = archive(rawArchive(members));
    fs::path out = dir / "out";
    fs::create_directory(out);
    std::vector<Entry> e;
    ASSERT_EQ(list(path, e), 0);
    ASSERT_EQ(e.size(), 3 * names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(extractToFolder(path, e[3 * i].position, out), 0) << names[i];
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(folderNames(out), sorted);
}

// ---- broken and hostile archives ----

struct BrokenCase {
    const char* what;
    Bytes bytes;
    int list;    // GetArchiveInfo
    int lookup;  // GetFileInfo of "a"
    int extract; // GetFile at position 6
};

// Unlike rawArchive, this takes the count and the data offset as given, so that they can
// contradict the rest of the file.
Bytes header(unsigned count, std::uint32_t dataOffset) {
    Bytes b = be16(count);
    append(b, be32(dataOffset));
    return b;
}

Bytes record(std::string_view name, std::uint32_t start, std::uint32_t length) {
    Bytes b(name.begin(), name.end());
    b.push_back(0);
    append(b, be32(start));
    append(b, be32(length));
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        append(out, p);
    return out;
}

std::vector<BrokenCase> brokenCases() {
    // One byte over the limit; LongestNamesThatFit covers the 199 bytes that are still accepted.
    std::string name200(200, 'n');
    // A member must satisfy data offset + start + length <= file size. "member past the end" has
    // 16 + 0 + 2 = 18 in a file of 17 bytes. The 0xFFFFFFFF case needs a sum wider than 32 bits,
    // while 15 + 0xFFFFFFF0 just fits into 32 bits and is still far too large. With a count of
    // 65535 the look-up fails even though "a" comes first, but GetFile still succeeds, since 15 +
    // 0 + 0 lies inside the 16 bytes.
    return {
        {"empty file", {}, 2, 2, 2},
        {"shorter than a header", {0, 1, 0, 0}, 2, 2, 2},
        {"no members", cat({header(0, 15), record("a", 0, 0)}), 2, 2, 2},
        {"no data offset", cat({header(1, 0), record("a", 0, 0)}), 2, 2, 2},
        {"name without its zero byte", cat({header(1, 8), Bytes{'a', 'b'}}), 3, 3, 3},
        {"name longer than 199 bytes", cat({header(1, 215), record(name200, 0, 0)}), 3, 3, 3},
        {"numbers cut short", cat({header(1, 15), Bytes{'a', 0, 0, 0, 0, 0, 0, 0}}), 3, 3, 3},
        {"directory longer than the file", cat({header(65535, 15), record("a", 0, 0)}), 3, 3, 0},
        // The data area may begin anywhere; the second record's numbers run past the end. A look-up
        // that finds "a" first never reads it.
        {"second record past the end", cat({header(2, 16), record("a", 0, 0), Bytes(10, 'b'), Bytes{0, 0, 0}}), 3, 0,
         0},
        {"member past the end", cat({header(1, 16), record("a", 0, 2), Bytes{'x'}}), 3, 3, 3},
        {"member starts past the end", cat({header(1, 15), record("a", 100, 0)}), 3, 3, 3},
        {"data area past the end", cat({header(1, 0x10000000), record("a", 0, 0)}), 3, 3, 3},
        {"sum past 32 bits", cat({header(1, 0xFFFFFFFF), record("a", 0xFFFFFFFF, 0xFFFFFFFF)}), 3, 3, 3},
        {"huge member in a small file", cat({header(1, 15), record("a", 0, 0xFFFFFFF0)}), 3, 3, 3},
    };
}

class KistelBroken : public KistelTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(KistelBroken, CleanCodesAndNothingLeftBehind) {
    const BrokenCase& c = GetParam();
    std::string path = archive(c.bytes);
    std::vector<Entry> e;
    EXPECT_EQ(list(path, e), c.list);
    // For the empty file data() may be null, and the call must still answer with the code of a bad
    // header. `e` keeps entries from the call before, which does no harm because only the codes
    // are compared.
    EXPECT_EQ(listMemory(c.bytes, e), c.list) << "the same over the bytes in memory";
    Entry f;
    EXPECT_EQ(fileInfoOf(path, "a", f), c.lookup);
    Bytes got;
    // The expected length 0 matters only where the call succeeds, and in those cases the member
    // "a" is empty.
    EXPECT_EQ(extract(path, 6, got, 0), c.extract);
    fs::path out = dir / "out";
    fs::create_directory(out);
    EXPECT_EQ(extractToFolder(path, 6, out), c.extract);
    EXPECT_EQ(folderNames(out).size(), c.extract == 0 ? 1u : 0u);
}

// GoogleTest allows only letters, digits and underscores in a test name, so the description is
// rewritten to fit. The results must also be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Archives, KistelBroken, ::testing::ValuesIn(brokenCases()), [](const auto& info) {
    std::string n = info.param.what;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST_F(KistelTest, LongestNamesThatFit) {
    std::string folder(1, 'd');
    std::string longName = folder + "\\" + std::string(197, 'f'); // 199 bytes, file part 197
    std::string stored199(199, 's');
    std::string path = archive(rawArchive({{longName, "L"}}));
    std::vector<Entry> e;
    ASSERT_EQ(list(path, e), 0);
    EXPECT_EQ(e[0].path, "d\\");
    EXPECT_EQ(e[2].filename, std::string(197, 'f') + "c");
    // A 199-byte file part beside a short member: the archive is listed whole. The aliases fill
    // the 200-byte field to its end, where the zero crc field closes them; nothing spills over.
    std::string path2 = archive(rawArchive({{stored199, "S"}, {"b", "B"}}), "long.sar");
    // The limit of 199 bytes applies to the stored name, so an alias reaches 200 and leaves no
    // room for a terminator. The three entries must not push a byte into crc, and the entries of
    // "b" behind them must come out intact.
    std::vector<Entry> e2;
    ASSERT_EQ(list(path2, e2), 0);
    ASSERT_EQ(e2.size(), 6u);
    EXPECT_EQ(e2[0].filename, stored199);
    EXPECT_EQ(e2[1].filename, stored199 + "m");
    EXPECT_EQ(e2[2].filename, stored199 + "c");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(e2[i].crc, 0u);
        EXPECT_EQ(e2[i].path, "");
    }
    EXPECT_EQ(e2[3].filename, "b");
    // The long record takes 199 + 9 = 208 bytes, so the next one starts at 214.
    EXPECT_EQ(e2[3].position, 6u + 199 + 9);
    Entry f;
    ASSERT_EQ(fileInfoOf(path2, stored199, f), 0);
    EXPECT_EQ(f.filename, stored199);
    for (const char* alias : {"m", "c"}) {
        ASSERT_EQ(fileInfoOf(path2, stored199 + alias, f), 0) << alias;
        EXPECT_EQ(f.filename, stored199 + alias);
        EXPECT_EQ(f.crc, 0u) << "the field after the name is 0";
        EXPECT_EQ(f.position, 6u);
    }
    Bytes got;
    ASSERT_EQ(extract(path2, 6, got, 1), 0);
    EXPECT_EQ(got, Bytes{'S'});
    fs::path out = dir / "out";
    fs::create_directory(out);
    ASSERT_EQ(extractToFolder(path2, 6, out), 0);
    EXPECT_EQ(folderNames(out), std::vector<std::string>{stored199});
}

struct PositionCase {
    std::int64_t position;
    int code;
};
class KistelPosition : public KistelTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(KistelPosition, PositionsThatAreNoRecord) {
    std::string path = archive(packed({{"a.jpg", "JPEG"}}));
    Bytes got;
    Handle h = nullptr;
    EXPECT_EQ(k.getFile(path.c_str(), static_cast<Length>(GetParam().position), reinterpret_cast<char*>(&h), 0x0100,
                        nullptr, 0),
              GetParam().code);
    EXPECT_EQ(h, nullptr);
}

// The header is 00 01 00 00 00 14, the record runs from 6 to 19 and the data from 20 to 23.
// Position 5 is the subtle one: read as a record it would give the byte 14 followed by "a.jpg" and
// the right numbers, so it must be refused for lying inside the header. Position 0 has a code of
// its own, 2.
INSTANTIATE_TEST_SUITE_P(Positions, KistelPosition,
                         ::testing::Values(PositionCase{0, 2}, PositionCase{-1, 3}, PositionCase{1, 3},
                                           PositionCase{5, 3}, PositionCase{1000, 3},
                                           // Inside the data area: "JPEG" has no zero byte before the end.
                                           PositionCase{21, 3}));

// ---- opening and memory input ----

TEST_F(KistelTest, MissingArchiveGives6) {
    std::string path = (dir / "missing.sar").string();
    std::vector<Entry> e;
    EXPECT_EQ(list(path, e), 6);
    Entry f;
    EXPECT_EQ(fileInfoOf(path, "a", f), 6);
    Bytes got;
    EXPECT_EQ(extract(path, 6, got, 0), 6);
    // On POSIX a folder can be opened for reading like a file, so a successful open alone does not
    // prove that there is an archive to read.
    EXPECT_EQ(list(dir.string(), e), 6) << "a folder is no archive file";
}

TEST_F(KistelTest, MemoryInputListsAndLooksUpLikeAFile) {
    Bytes bytes = packed({{"a.jpg", "JPEG"}, {"img\\b.png", "PNG"}});
    std::string path = archive(bytes);
    std::vector<Entry> fromFile, fromMemory;
    ASSERT_EQ(list(path, fromFile), 0);
    ASSERT_EQ(listMemory(bytes, fromMemory), 0);
    ASSERT_EQ(fromMemory.size(), fromFile.size());
    for (std::size_t i = 0; i < fromFile.size(); ++i) {
        EXPECT_EQ(fromMemory[i].filename, fromFile[i].filename);
        EXPECT_EQ(fromMemory[i].path, fromFile[i].path);
        EXPECT_EQ(fromMemory[i].position, fromFile[i].position);
    }
    fileInfo r{};
    ASSERT_EQ(k.getFileInfo(reinterpret_cast<const char*>(bytes.data()), static_cast<Length>(bytes.size()),
                            "img\\b.pngm", 1, &r),
              0);
    // For memory input the position is an offset into the buffer, the same value the file gives: 6
    // + 5 + 9 = 20.
    EXPECT_EQ(r.position, 20u);
    EXPECT_EQ(str(r.filename, sizeof r.filename), "b.pngm");
    // The buffer's length bounds every read: one byte short of the last member is broken.
    EXPECT_EQ(k.getFileInfo(reinterpret_cast<const char*>(bytes.data()), static_cast<Length>(bytes.size() - 1),
                            "img\\b.png", 1, &r),
              3);
    std::vector<Entry> none;
    // The missing result pointer is reported before the input is looked at: the same empty input
    // with a valid pointer gives 2 on the next call.
    EXPECT_EQ(k.getArchiveInfo(reinterpret_cast<const char*>(bytes.data()), 0, 1, nullptr), 8);
    Handle h = nullptr;
    EXPECT_EQ(k.getArchiveInfo(reinterpret_cast<const char*>(bytes.data()), 0, 1, &h), 2);
    EXPECT_EQ(k.getArchiveInfo(nullptr, 100, 1, &h), 2);
    EXPECT_EQ(h, nullptr);
}

TEST_F(KistelTest, MemoryInputExtractionIsRefused) {
    // A host holding the archive in memory would pass a member's bytes, not the archive's header
    // that locates the data area: GetFile does not offer memory input.
    Bytes bytes = packed({{"a.jpg", "JPEG"}});
    Handle h = nullptr;
    // The low bit of the flag marks memory input and 0x0100 memory output. Both destinations are
    // tried, and each must give -1 without a handle or a file.
    EXPECT_EQ(
        k.getFile(reinterpret_cast<const char*>(bytes.data()) + 6, 4, reinterpret_cast<char*>(&h), 0x0101, nullptr, 0),
        -1);
    EXPECT_EQ(h, nullptr);
    fs::path out = dir / "out";
    fs::create_directory(out);
    std::string dest = out.string();
    EXPECT_EQ(k.getFile(reinterpret_cast<const char*>(bytes.data()), static_cast<Length>(bytes.size()), dest.data(),
                        0x0001, nullptr, 0),
              -1);
    EXPECT_TRUE(fs::is_empty(out));
}

} // namespace
