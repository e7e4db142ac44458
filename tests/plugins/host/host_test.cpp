// The plug-in interface layer: local memory, the file-backed registry, the handle-or-pointer rule
// of IsSupported, the GetPluginInfo copying rules and files. (The records' layouts are pinned by
// the static_asserts of host/susie.h, in every flavour's build.)
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "host/susie.h"
#include "local_memory_guard.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pf = spi::platform;
namespace fs = std::filesystem;
using namespace std::string_view_literals;
using namespace std::string_literals;

namespace {

using testsupport::TempDir;

// A failed assertion in here returns from this helper only, so the calling test goes on after it.
// Mode "wb" empties a file that already exists.
void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

// Two locks are taken on one movable block, so it takes two unlocks to bring the count back to
// zero before the free.
TEST(LocalMemory, MoveableBlocksCountLocks) {
    testsupport::LocalMemoryGuard leaks;
    void* h = pf::localAlloc(pf::kLocalMoveable | pf::kLocalZeroInit, 100);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(pf::localSize(h), 100u);
    auto* p = static_cast<unsigned char*>(pf::localLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void*>(p), h) << "a movable handle is not its address";
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(p[i], 0) << "zero fill at " << i;
    EXPECT_EQ(pf::localLock(h), p);
    EXPECT_EQ(LocalLockCount(h), 2u);
    // The result says whether the block is still locked after the call: 2 to 1 gives true, 1 to 0
    // gives false. A call at 0 gives false as well, so false alone does not tell a last unlock
    // from a refused one.
    EXPECT_TRUE(pf::localUnlock(h)) << "still locked once";
    EXPECT_FALSE(pf::localUnlock(h)) << "now unlocked";
    EXPECT_FALSE(pf::localUnlock(h)) << "unlocking an unlocked block fails";
    // A free reports success with null and failure with the handle itself, the reverse of what a
    // pointer result usually suggests.
    EXPECT_EQ(pf::localFree(h), nullptr);
}

// For a fixed block, handle and address are the same value, so locking gives back the handle. The
// block is freed with no unlock before it.
TEST(LocalMemory, FixedBlocksAreTheirAddress) {
    void* h = pf::localAlloc(pf::kLocalFixed, 0);
    ASSERT_NE(h, nullptr) << "an empty block still has a handle";
    EXPECT_EQ(pf::localSize(h), 0u);
    EXPECT_EQ(pf::localLock(h), h);
    EXPECT_EQ(pf::localFree(h), nullptr);
}

// After the free, h is used only as a number and never followed. No allocation may come between
// the free and these calls, since a new block could be given the same handle value and make it
// valid again.
TEST(LocalMemory, UnknownOrFreedHandlesAreRefused) {
    void* h = pf::localAlloc(pf::kLocalMoveable, 8);
    ASSERT_EQ(pf::localFree(h), nullptr);
    EXPECT_EQ(pf::localFree(h), h) << "a second free reports failure";
    EXPECT_EQ(pf::localLock(h), nullptr);
    EXPECT_EQ(pf::localSize(h), 0u);
    // Freeing null gives null, the same answer as a free that worked, so a caller need not test
    // for null first.
    EXPECT_EQ(pf::localFree(nullptr), nullptr);
}

TEST(LocalMemory, OwnerFreesUnlessReleased) {
    // Counts are compared with the number at the start, not with zero, so blocks that live
    // elsewhere in the process do not disturb the test.
    std::size_t before = LocalLiveBlocks();
    {
        pf::LocalBlock a = pf::LocalBlock::allocate(pf::kLocalMoveable, 16);
        pf::LocalBlock b = std::move(a);
        // The move leaves a empty, so one block is alive and not two, and at the closing brace
        // only b has something to free.
        EXPECT_FALSE(a);
        EXPECT_EQ(LocalLiveBlocks(), before + 1);
    }
    EXPECT_EQ(LocalLiveBlocks(), before);
    // The temporary owner dies at the end of this statement. Without release() the block would be
    // gone before the next line counts it; with it, the test has to free the block by hand.
    void* kept = pf::LocalBlock::allocate(pf::kLocalMoveable, 16).release();
    EXPECT_EQ(LocalLiveBlocks(), before + 1);
    pf::localFree(kept);
}

TEST(LocalMemory, LargeBlocksAskedForAgainAreWholeAndZeroedWhenAsked) {
    // Picture after picture: large blocks freed and asked for again, of the same size, a little
    // smaller, and several at once; each holds its own bytes, zero filled when asked, and reports
    // the size asked for.
    constexpr std::size_t kBig = 3 << 20;
    testsupport::LocalMemoryGuard leaks;
    // From the second round on, the requests follow the freeing of three large blocks of two
    // sizes, not just of the dirty one.
    for (int round = 0; round < 3; ++round) {
        // Filling the block with 0xA5 before freeing it makes reused memory recognisable: if one
        // of the requests below gets it back without the zero fill it asked for, the samples find
        // 0xA5 instead of 0.
        void* dirty = pf::localAlloc(pf::kLocalFixed, kBig);
        ASSERT_NE(dirty, nullptr);
        std::memset(dirty, 0xA5, kBig);
        ASSERT_EQ(pf::localFree(dirty), nullptr);

        // The second request is 4096 bytes smaller (3141632 instead of 3145728), so its reported
        // size would give away a block handed out again with its old size. The third asks for no
        // zero fill, and its contents are not looked at.
        const struct {
            unsigned flags;
            std::size_t size;
        } asks[] = {{pf::kLocalFixed | pf::kLocalZeroInit, kBig},
                    {pf::kLocalMoveable | pf::kLocalZeroInit, kBig - 4096},
                    {pf::kLocalFixed, kBig}};
        std::vector<void*> handles;
        std::vector<unsigned char*> blocks;
        for (const auto& ask : asks) {
            void* h = pf::localAlloc(ask.flags, ask.size);
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(pf::localSize(h), ask.size);
            auto* p = static_cast<unsigned char*>(pf::localLock(h));
            ASSERT_NE(p, nullptr);
            if (ask.flags & pf::kLocalZeroInit) {
                // A step of 97 looks at about 32 thousand bytes of a 3 MiB block instead of three
                // million, and still touches each 4096-byte page many times.
                for (std::size_t i = 0; i < ask.size; i += 97)
                    ASSERT_EQ(p[i], 0) << "zero fill at " << i << " in round " << round;
            }
            handles.push_back(h);
            blocks.push_back(p);
        }
        // All blocks are written before one of them is read. Checking each right after its own
        // write would miss a later block that overwrites an earlier one.
        for (std::size_t k = 0; k < blocks.size(); ++k)
            std::memset(blocks[k], int(k + 1), asks[k].size);
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            EXPECT_EQ(blocks[k][0], k + 1) << "block " << k << " shares its memory";
            EXPECT_EQ(blocks[k][asks[k].size - 1], k + 1) << "block " << k << " shares its memory";
        }
        for (void* h : handles) {
            // Only a block with a lock outstanding is unlocked, since unlocking an unlocked one
            // reports failure. One call is enough because each block was locked once above.
            if (LocalLockCount(h) != 0)
                pf::localUnlock(h);
            ASSERT_EQ(pf::localFree(h), nullptr);
        }
    }
}

// Runs each registry test in a folder of its own, so that it starts from an empty registry and
// leaves the user's configuration alone.
class Registry : public ::testing::Test {
protected:
    // The registry is file-backed below this variable's folder. It is a setting of the whole
    // process and stays after the test; the next test of this fixture overwrites it here with its
    // own folder.
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1); }
    TempDir m_dir;
};

// Type and length are kept as given: two bytes stored as a Dword come back as two, not padded to
// four, and the zero byte inside the binary value does not end it.
TEST_F(Registry, OddSizedValuesReadBackExactly) {
    const std::vector<std::uint8_t> two = {0x2C, 0x01}, three = {0xFF, 0x00, 0x80};
    ASSERT_TRUE(pf::regSet("Software\\Maker\\Tool", "threshold", pf::RegType::Dword, two));
    ASSERT_TRUE(pf::regSet("Software\\Maker\\Tool", "rgb", pf::RegType::Binary, three));
    auto t = pf::regQuery("Software\\Maker\\Tool", "threshold");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->type, pf::RegType::Dword);
    EXPECT_EQ(t->data, two);
    auto r = pf::regQuery("Software\\Maker\\Tool", "rgb");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, pf::RegType::Binary);
    EXPECT_EQ(r->data, three);
}

TEST_F(Registry, NamesAreKeptApartAndOverwritten) {
    // Names that a file system would fold together or refuse stay distinct values.
    const char* names[] = {"", ".", "..", "a/b", "A", "a", "%41", "@", "名前"};
    // Each value holds its own index, so two names that end up in one place show as a wrong byte:
    // if "A" (4) and "a" (5) were folded together, reading "A" would give 5. "%41" is the percent
    // escape of "A" and would meet it if names were escaped without escaping the percent sign
    // itself.
    for (std::uint8_t i = 0; i < std::size(names); ++i)
        ASSERT_TRUE(pf::regSet("Software\\K", names[i], pf::RegType::Binary, std::vector<std::uint8_t>{i}));
    for (std::uint8_t i = 0; i < std::size(names); ++i) {
        auto v = pf::regQuery("Software\\K", names[i]);
        ASSERT_TRUE(v) << names[i];
        EXPECT_EQ(v->data, std::vector<std::uint8_t>{i}) << names[i];
    }
    auto all = pf::regList("Software\\\\K\\");
    ASSERT_TRUE(all) << "doubled and trailing separators name the same key";
    // The count catches names that were merged or left out of the listing: nine were stored, so
    // nine must be listed.
    EXPECT_EQ(all->size(), std::size(names));
    // Setting an existing name replaces its type as well as its bytes, here from Binary to Sz.
    ASSERT_TRUE(pf::regSet("Software\\K", "a", pf::RegType::Sz, std::vector<std::uint8_t>{'x', 0}));
    EXPECT_EQ(pf::regQuery("Software\\K", "a")->type, pf::RegType::Sz);
}

// Values read one by one, whole or by a reader that takes only so many bytes: each comes back
// as regList gives it, or, when longer than the reader takes, with more than it takes.
TEST_F(Registry, KeyValuesReadOneByOneAsListed) {
    struct Case {
        std::size_t size, maxBytes;
    };
    // The pairs sit around the limit: 261 bytes with a limit of 261 just fits, 262 is one too
    // many. Empty values and a limit of zero are included, and the last is far longer than its
    // reader takes.
    const Case cases[] = {{0, 0},     {0, 4},     {1, 0},      {4, 4},      {5, 4},
                          {261, 261}, {262, 261}, {3000, 261}, {100, 2000}, {70000, 8}};
    const char* key = "Software\\Maker\\Values";
    // Values are named v10 to v19, so a name leads back to its case. The bytes run in steps of 7,
    // which repeats only after 256 bytes, and start at i, so a value cut in the wrong place or
    // mixed up with another one differs.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::uint8_t> data(cases[i].size);
        for (std::size_t b = 0; b < data.size(); ++b)
            data[b] = std::uint8_t(b * 7 + i);
        ASSERT_TRUE(pf::regSet(key, "v" + std::to_string(10 + i), pf::RegType::Binary, data));
    }
    ASSERT_TRUE(pf::regSet("Software\\Maker\\Values\\Sub", "x", pf::RegType::Dword, std::vector<std::uint8_t>{1}));
    // A file too short to hold a value's type is named, but read as no value, as regList skips it.
    const std::string broken = m_dir.path().string() + "/spi-registry/HKEY_CURRENT_USER/Software/Maker/Values/a-broken";
    FILE* f = std::fopen(broken.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("ab", f);
    std::fclose(f);
    const auto all = pf::regList(key);
    const auto values = pf::RegKeyValues::open(key);
    ASSERT_TRUE(all && values);
    // Eleven names stand against ten listed values: the broken file has a name but no value, and
    // the sub-key Sub counts in neither.
    ASSERT_EQ(values->names().size(), all->size() + 1) << "sub-keys are no values";
    // "a-broken" sorts before the names that begin with v and takes index 0, which is why the loop
    // below pairs entry i of the list with index i + 1 here.
    EXPECT_EQ(values->names()[0], "a-broken");
    EXPECT_FALSE(values->read(0));
    EXPECT_FALSE(values->readUpTo(0, 8));
    for (std::size_t i = 0; i < all->size(); ++i) {
        const auto& [name, value] = (*all)[i];
        EXPECT_EQ(values->names()[i + 1], name);
        const auto whole = values->read(i + 1);
        ASSERT_TRUE(whole) << name;
        EXPECT_EQ(whole->type, value.type);
        EXPECT_EQ(whole->data, value.data);
        // The case is found through the name and not through i: "v13" gives 13 - 10 = 3, the pair
        // {4, 4}.
        const Case& c = cases[std::stoul(name.substr(1)) - 10];
        const auto part = values->readUpTo(i + 1, c.maxBytes);
        ASSERT_TRUE(part) << name;
        EXPECT_EQ(part->type, value.type) << name;
        if (c.size <= c.maxBytes) {
            EXPECT_EQ(part->data, value.data) << name;
        } else {
            // More bytes than the limit is how a caller learns that the value was too long. How
            // many more is left open: with 3000 bytes and a limit of 261, from 262 up to the whole
            // value will do.
            EXPECT_GT(part->data.size(), c.maxBytes) << name;
            // Whatever was read must be the start of the value. This form of std::equal takes its
            // length from the first range, so it relies on the part being no longer than the
            // value.
            EXPECT_TRUE(std::equal(part->data.begin(), part->data.end(), value.data.begin())) << name;
        }
    }
    EXPECT_FALSE(pf::RegKeyValues::open("Software\\Maker\\None"));
}

TEST_F(Registry, MissingKeysAndValues) {
    EXPECT_FALSE(pf::regQuery("Software\\None", "x"));
    // A missing key gives no list at all, which a caller can tell apart from a list without
    // entries.
    EXPECT_FALSE(pf::regList("Software\\None"));
    ASSERT_TRUE(pf::regSet("Software\\Some", "x", pf::RegType::Dword, std::vector<std::uint8_t>{}));
    auto empty = pf::regQuery("Software\\Some", "x");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.empty()) << "a zero-length value is still a value";
    EXPECT_TRUE(pf::regDelete("Software\\Some", "x"));
    EXPECT_FALSE(pf::regQuery("Software\\Some", "x"));
}

// A key's watch speaks after every kind of change a reader must see, and only then: each case
// arms a watch over a key, checks it is quiet, makes one change and asks again.
class KeyWatches : public Registry {
protected:
    static constexpr const char* kKey = "Software\\Maker\\Watched";
    // The registry's folders under a root that XDG_CONFIG_HOME names.
    static std::string software(const fs::path& root) {
        // Each part of a key is a folder of that name below HKEY_CURRENT_USER. The tests that
        // change files behind the registry's back depend on this layout and have to follow it if
        // it changes.
        return (root / "spi-registry/HKEY_CURRENT_USER/Software").string();
    }
    static std::string folder(const fs::path& root) { return software(root) + "/Maker/Watched"; }
    static void put(const char* name, std::uint8_t byte) {
        // The byte becomes the lowest of a four-byte little-endian number, so 64 is stored as 40
        // 00 00 00.
        ASSERT_TRUE(pf::regSet(kKey, name, pf::RegType::Dword, std::vector<std::uint8_t>{byte, 0, 0, 0}));
    }
    static std::optional<pf::KeyWatch> armed() {
        std::optional<pf::KeyWatch> watch = pf::KeyWatch::arm(kKey);
        // An expectation and not an assertion, because a fatal assertion cannot be used in a
        // function that returns a value. Callers assert on the returned watch before they use it.
        EXPECT_TRUE(watch) << "a key in a temporary folder on a local file system can be watched";
        return watch;
    }
};

TEST_F(KeyWatches, SpeakAfterEachChangeAReaderMustSee) {
    struct Case {
        const char* what;
        bool keyFirst; // whether the key exists before the watch is armed
        std::function<void(const fs::path& root)> change;
    };
    const Case cases[] = {
        {"a value written anew", true, [](const fs::path&) { put("threshold", 9); }},
        {"a value file rewritten in place", true,
         [](const fs::path& root) {
             // Opened without truncation or creation, the same file stays under the same name and
             // only its contents change. A watch that looked just for files added to, removed from
             // or renamed in the folder would miss this.
             const int fd = ::open((folder(root) + "/threshold").c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::pwrite(fd, "\x09", 1, 4), 1);
             ::close(fd);
         }},
        {"a value removed", true, [](const fs::path&) { ASSERT_TRUE(pf::regDelete(kKey, "threshold")); }},
        {"another value added", true, [](const fs::path&) { put("rgb", 1); }},
        {"the key's folder replaced", true,
         [](const fs::path& root) {
             // The watched folder lives on under another name while the key's path leads to a new
             // one. A watch tied only to the old folder could miss what is then written to the new
             // one.
             ASSERT_EQ(::rename(folder(root).c_str(), (folder(root) + "-old").c_str()), 0);
             put("threshold", 1);
         }},
        {"a folder on the way replaced", true,
         [](const fs::path& root) {
             // Software is two levels above the key, so nothing happens inside the Watched folder
             // itself. The watch has to notice changes to the folders that lead to the key too.
             ASSERT_EQ(::rename(software(root).c_str(), (software(root) + "-old").c_str()), 0);
             put("threshold", 1);
         }},
        {"the key made after arming", false, [](const fs::path&) { put("threshold", 1); }},
        {"the registry moved by the environment", true,
         [](const fs::path& root) { ::setenv("XDG_CONFIG_HOME", (root / "elsewhere").c_str(), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh root for each case keeps renamed folders and leftover values out of the next
        // one. The variable is set again each time as well, because the last case points it
        // elsewhere.
        TempDir root;
        ::setenv("XDG_CONFIG_HOME", root.path().c_str(), 1);
        // Where the key does not exist yet, arming must still give a watch, one that waits for the
        // key to appear.
        if (c.keyFirst)
            put("threshold", 64);
        std::optional<pf::KeyWatch> watch = armed();
        ASSERT_TRUE(watch);
        // Asking before the change rules out a watch that reports a change in any case, which
        // would pass the checks below.
        EXPECT_TRUE(watch->unchanged(kKey));
        c.change(root.path());
        EXPECT_FALSE(watch->unchanged(kKey));
        // The first call may have used up the notice, so the second shows that the watch remembers
        // its answer instead of going quiet again.
        EXPECT_FALSE(watch->unchanged(kKey)) << "once spoken it stays so";
    }
}

TEST_F(KeyWatches, StayQuietForChangesBesideTheKey) {
    put("threshold", 64);
    std::optional<pf::KeyWatch> watch = armed();
    ASSERT_TRUE(watch);
    // This adds a folder beside the key inside Maker, and the next line one inside Software. Both
    // are folders on the way to the key, so a watch over them has to tell the key's own path from
    // its neighbours.
    ASSERT_TRUE(pf::regSet("Software\\Maker\\Other", "x", pf::RegType::Dword, std::vector<std::uint8_t>{1}));
    ASSERT_TRUE(pf::regSet("Software\\Else", "x", pf::RegType::Dword, std::vector<std::uint8_t>{1}));
    writeBytes(m_dir.file("unrelated"), {1, 2, 3});
    ASSERT_EQ(pf::regQuery(kKey, "threshold")->data[0], 64) << "reading is no change";
    // Asked once after all the changes and the read, so a notice from any of them would show here.
    EXPECT_TRUE(watch->unchanged(kKey));
}

// Values whose file could change with no notice in the key's folder: those keys are read at
// every use.
TEST_F(KeyWatches, AreRefusedOverValuesThatAreLinks) {
    put("threshold", 64);
    writeBytes(m_dir.file("outside"), {4, 0, 0, 0, 1, 0, 0, 0});
    // Through the link the value can change by a write to the outside file, which touches no entry
    // of the key's folder.
    ASSERT_EQ(::symlink(m_dir.file("outside").c_str(), (folder(m_dir.path()) + "/rgb").c_str()), 0);
    EXPECT_FALSE(pf::KeyWatch::arm(kKey)) << "a symbolic link";
    // The name has to be free again, since link() fails when its target name exists.
    ASSERT_EQ(::unlink((folder(m_dir.path()) + "/rgb").c_str()), 0);
    // A hard link is an ordinary file by its type. Only its link count of 2 shows that it can also
    // be written through a name outside the folder.
    ASSERT_EQ(::link(m_dir.file("outside").c_str(), (folder(m_dir.path()) + "/rgb").c_str()), 0);
    EXPECT_FALSE(pf::KeyWatch::arm(kKey)) << "a second name";
}

// A forked child never reads the parent's queue (it would take the parent's notices away): it is
// told to read afresh, and the parent still hears of a change made after.
TEST_F(KeyWatches, AForkedChildLeavesTheParentsNotices) {
    put("threshold", 64);
    std::optional<pf::KeyWatch> watch = armed();
    ASSERT_TRUE(watch);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Asked before the child changes anything, so the answer can only come from being in a
        // forked child and not from the child's own write.
        const bool quiet = watch->unchanged(kKey);
        // The child then leaves through _exit, which runs no destructors or exit handlers. A
        // normal return would remove the parent's temporary folder and carry on with the remaining
        // tests in a second process.
        put("rgb", 2); // a change the child makes is the parent's notice to read
        ::_exit(quiet ? 1 : 0);
    }
    int status = 0;
    // Waiting for the child ensures that its write is done before the parent asks its watch.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child is told to read afresh";
    EXPECT_FALSE(watch->unchanged(kKey)) << "the parent hears of the child's change";
}

// The argument is one integer that carries either an open file or an address. Here it is a file
// descriptor, and reading must leave the caller's position where it was.
TEST(SupportHead, OpenHandleIsReadAndItsPositionRestored) {
    TempDir dir;
    std::string path = dir.file("f.bin");
    std::vector<std::uint8_t> bytes(5000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    writeBytes(path, bytes);
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // Starting at 100 tells a read at the position from a read at the start: byte 100 is 700 mod
    // 256 = 188, while byte 0 is 0.
    ASSERT_EQ(::lseek(fd, 100, SEEK_SET), 100);
    std::vector<std::uint8_t> head = spi::readSupportHead(static_cast<std::uintptr_t>(fd));
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 100) << "position restored";
    ASSERT_EQ(head.size(), spi::kSupportHeadSize);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin() + 100)) << "read at the position";
    // From 4000 only 1000 of the 5000 bytes are left, fewer than a full head. The result shrinks
    // to what is there instead of being padded, and the position is restored after the short read
    // too.
    ASSERT_EQ(::lseek(fd, 4000, SEEK_SET), 4000);
    EXPECT_EQ(spi::readSupportHead(static_cast<std::uintptr_t>(fd)).size(), 1000u) << "short near the end";
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 4000);
    ::close(fd);
}

// An address comes without a length, so the buffer behind it has to hold at least kSupportHeadSize
// bytes, which this one does exactly.
TEST(SupportHead, PointerIsTheFirstBytes) {
    std::vector<std::uint8_t> buffer(spi::kSupportHeadSize, 0xAB);
    buffer[0] = 1;
    std::vector<std::uint8_t> head = spi::readSupportHead(reinterpret_cast<std::uintptr_t>(buffer.data()));
    EXPECT_EQ(head, buffer);
}

// One request put to both copying rules. The results count characters without a terminator, while
// the stored views include it where one is written.
struct CopyCase {
    int number;
    int size;
    int exactResult;
    std::string_view exactStored; // bytes stored, a terminator only where shown
    int terminatedResult;
    std::string_view terminatedStored;
};

class CopyInfo : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyInfo, BothRules) {
    static constexpr std::string_view table[] = {"00IN", "PDT10 to BMP filter", "*.jpgm"};
    const CopyCase& c = GetParam();
    char exact[64];
    // The marker shows which bytes were left alone. The buffer is larger than the sizes asked for,
    // so a write past the limit lands on a marker and not outside the array.
    std::memset(exact, '#', sizeof exact);
    EXPECT_EQ(spi::copyInfoExact(table, c.number, exact, c.size), c.exactResult);
    EXPECT_EQ(std::string_view(exact, c.exactStored.size()), c.exactStored);
    EXPECT_EQ(exact[c.exactStored.size()], '#') << "nothing written past what the rule stores";
    char terminated[64];
    std::memset(terminated, '#', sizeof terminated);
    // This rule keeps one byte of the size for the terminator: "00IN" with size 4 stores three
    // characters and a zero and returns 3, where the exact rule stores all four and returns 4.
    EXPECT_EQ(spi::copyInfoTerminated(table, c.number, terminated, c.size), c.terminatedResult);
    EXPECT_EQ(std::string_view(terminated, c.terminatedStored.size()), c.terminatedStored);
    // With nothing to store, the comparison above is of empty text, and this check alone shows
    // that the first byte was not touched. It separates such a case from size 1, which also
    // returns 0 but does store a terminator.
    EXPECT_EQ(terminated[c.terminatedStored.size()], '#');
}

// The sv suffix keeps the written-out zero inside the view. A view made from a plain literal ends
// before the first zero, and the terminator would then go unchecked.
INSTANTIATE_TEST_SUITE_P(Rules, CopyInfo,
                         ::testing::Values(
                             // A text shorter than the size: copied with its terminator by both rules.
                             CopyCase{0, 10, 4, "00IN\0"sv, 4, "00IN\0"sv},
                             // Exactly as long as the size: the exact rule stores it unterminated.
                             CopyCase{0, 4, 4, "00IN", 3, "00I\0"sv},
                             CopyCase{1, 10, 10, "PDT10 to B", 9, "PDT10 to \0"sv},
                             CopyCase{2, 5, 5, "*.jpg", 4, "*.jp\0"sv}, CopyCase{2, 1, 1, "*", 0, "\0"sv},
                             // Size 0 or less, or no such entry: nothing.
                             CopyCase{0, 0, 0, "", 0, ""}, CopyCase{0, -1, 0, "", 0, ""}, CopyCase{3, 10, 0, "", 0, ""},
                             CopyCase{-1, 10, 0, "", 0, ""}));

// The inner block closes the file before its size is read. The size of 2 afterwards shows that the
// refused second attempt did not empty the file either.
TEST(Files, CreateNewNeverReplaces) {
    TempDir dir;
    std::string path = dir.file("out.bin");
    {
        auto f = pf::File::createNew(path.c_str());
        ASSERT_TRUE(f);
        EXPECT_TRUE(f->write(std::vector<std::uint8_t>{9, 9}));
    }
    EXPECT_FALSE(pf::File::createNew(path.c_str()));
    EXPECT_EQ(fs::file_size(path), 2u);
}

TEST(Libraries, OnlyFullPathsLoad) {
    EXPECT_FALSE(pf::Library::load("libspilocal.so")) << "a bare name would search the library path";
    EXPECT_FALSE(pf::Library::load("./libspilocal.so"));
    // The address of a function already in use leads to the folder of the library that holds it,
    // so the test needs no build path. The result ends in a separator, which is why the name is
    // appended directly.
    std::string dir = pf::moduleDirectory(reinterpret_cast<const void*>(&LocalAlloc));
    ASSERT_FALSE(dir.empty());
    auto lib = pf::Library::load(dir + "libspilocal.so");
    ASSERT_TRUE(lib);
    // Equal addresses show that loading the file again gives the copy already in the process, with
    // the same state, and not a second one.
    EXPECT_EQ(lib->symbol("LocalAlloc"), reinterpret_cast<void*>(&LocalAlloc));
    EXPECT_EQ(lib->symbol("NoSuchSymbol"), nullptr);
}

TEST(Text, Cp932RoundTrip) {
    // The first two characters have 0x5C, the backslash, as their second byte in code page 932.
    // Several of the others are missing from plain Shift-JIS or map differently there, so a
    // converter for the wrong table fails on them.
    const std::string utf8 = "表ソ～①髙∥";
    auto sjis = pf::utf8ToCp932(utf8);
    ASSERT_TRUE(sjis);
    EXPECT_EQ(sjis->substr(0, 4), std::string("\x95\x5C\x83\x5C", 4));
    EXPECT_EQ(pf::cp932ToUtf8(*sjis), utf8);
    EXPECT_FALSE(pf::cp932ToUtf8(std::string("\x81", 1))) << "a lone lead byte is invalid";
}

namespace {

// ---- wide text, names and records ----

struct Utf16Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

class Utf16Text : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Text, ConvertsBothWays) {
    const Utf16Case& c = GetParam();
    EXPECT_EQ(pf::utf8ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(pf::utf16ToUtf8(c.utf16), c.utf8);
}

// For U+20BB7, 0x10000 is taken off to leave 0x10BB7, whose upper bits 0x42 and lower ten bits
// 0x3B7 give the pair D842 DFB7. The three-byte case begins with 0xED, as encoded surrogates do,
// so it must not be refused for its first byte alone.
INSTANTIATE_TEST_SUITE_P(Cases, Utf16Text,
                         ::testing::Values(Utf16Case{"empty", "", u""}, Utf16Case{"ascii", "a.jpg", u"a.jpg"},
                                           Utf16Case{"two_byte", "\xC3\xA9", u"\u00E9"},
                                           Utf16Case{"three_byte", "\xED\x95\x9C", u"\uD55C"},
                                           // U+20BB7 needs a surrogate pair.
                                           Utf16Case{"four_byte", "\xF0\xA0\xAE\xB7", u"\U00020BB7"},
                                           Utf16Case{"mixed", "日本\xF0\xA0\xAE\xB7é한", u"日本\U00020BB7é한"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Text, RefusesIllFormedInput) {
    // In order: a continuation byte on its own, a slash spelled too long in two and in three
    // bytes, an encoded surrogate, a value just above U+10FFFF, and a three-byte character cut
    // after two.
    for (std::string bad : {"\x80"s, "\xC0\xAF"s, "\xE0\x80\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s, "\xE3\x81"s})
        EXPECT_FALSE(pf::utf8ToUtf16(bad)) << testing::PrintToString(bad);
    EXPECT_FALSE(pf::utf16ToUtf8(std::u16string(1, u'\xD800'))) << "a lone high surrogate";
    EXPECT_FALSE(pf::utf16ToUtf8(std::u16string(1, u'\xDC00'))) << "a lone low surrogate";
}

TEST(Cp932Utf16, RoundTripsAndRefusesWhatItCannotHold) {
    // The name has a real backslash between characters whose second byte is also 0x5C, so a
    // conversion that goes byte by byte would come out wrong.
    const std::string sjis = *pf::utf8ToCp932("表示\\ソース.jpg");
    std::optional<std::u16string> wide = pf::cp932ToUtf16(sjis);
    ASSERT_TRUE(wide);
    EXPECT_EQ(*wide, u"表示\\ソース.jpg");
    EXPECT_EQ(pf::utf16ToCp932(*wide), sjis);
    EXPECT_FALSE(pf::utf16ToCp932(u"\U00020BB7")) << "outside code page 932";
    EXPECT_FALSE(pf::utf16ToCp932(u"한"));
    EXPECT_FALSE(pf::utf16ToCp932(u"é")) << "no best-fit 'e'";
    EXPECT_FALSE(pf::cp932ToUtf16(std::string("\x81", 1)));
}

TEST(WideNames, MemberNamesComeBackAsCodePage932) {
    EXPECT_EQ(spi::memberNameFromWide(u"img\\b.pngm"), "img\\b.pngm");
    EXPECT_EQ(spi::memberNameFromWide(u"ソース.jpgc"), pf::utf8ToCp932("ソース.jpgc"));
    // One character outside the code page refuses the whole name; it is neither dropped nor
    // replaced. A null pointer, below, is no failure but an empty name.
    EXPECT_FALSE(spi::memberNameFromWide(u"日本\U00020BB7.jpg"));
    EXPECT_EQ(spi::memberNameFromWide(nullptr), "");
}

// Builds a record from code page 932 names. The path is copied whole, so callers must keep it
// within its field; the filename is clipped to its field and, when it fills it, has no terminator.
spi::fileInfo narrowRecord(std::string_view path, std::string_view filename) {
    // Zeroing the record supplies the terminators after the short texts copied below, which are
    // copied without their own.
    spi::fileInfo r{};
    std::memcpy(r.method, "sar", 3);
    r.position = 20;
    r.compsize = 7;
    r.filesize = 9;
    r.timestamp = -5;
    r.crc = 0xABCD;
    std::memcpy(r.path, path.data(), path.size());
    std::memcpy(r.filename, filename.data(), std::min(filename.size(), sizeof r.filename));
    return r;
}

TEST(WideRecords, KeepTheNumbersAndConvertTheNames) {
    const std::string dir = *pf::utf8ToCp932("表示\\"), file = *pf::utf8ToCp932("ソース.jpgm");
    spi::fileInfoW w;
    spi::toWideRecord(narrowRecord(dir, file), w);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.method)), "sar");
    EXPECT_EQ(w.position, 20u);
    EXPECT_EQ(w.compsize, 7u);
    EXPECT_EQ(w.filesize, 9u);
    EXPECT_EQ(w.timestamp, -5);
    EXPECT_EQ(w.crc, 0xABCDu);
    EXPECT_EQ(std::u16string(w.path), u"表示\\");
    EXPECT_EQ(std::u16string(w.filename), u"ソース.jpgm");
}

TEST(WideRecords, AFullFieldStaysFullAndBadBytesBecomeReplacementCharacters) {
    spi::fileInfoW w;
    spi::toWideRecord(narrowRecord("", std::string(200, 'n')), w);
    // The length is given because a full field has no terminator to stop at, and reading it as a
    // terminated string would run into the next field.
    EXPECT_EQ(std::u16string(w.filename, 200), std::u16string(200, u'n')) << "no terminator inside the field";
    EXPECT_EQ(w.crc, 0xABCDu);
    // A lead byte before a byte that cannot follow it, and one that ends the name.
    spi::toWideRecord(narrowRecord("", "a\x81 b.jpg\x81"), w);
    // The space after the first bad byte survives: only the lead byte is replaced, not the byte
    // that cannot follow it. The record still held 200 letters from the conversion before, so this
    // also needs a terminator newly written after the name.
    EXPECT_EQ(std::u16string(w.filename), u"a\uFFFD b.jpg\uFFFD");
}

TEST(WideRecords, ListIsConvertedUpToItsEndRecord) {
    testsupport::LocalMemoryGuard leaks("the narrow list is freed");
    // Four zeroed records are made and index 2 is left as it is, so it is the end record and the
    // one at index 3 lies behind it.
    pf::LocalBlock narrow = pf::LocalBlock::allocate(pf::kLocalFixed | pf::kLocalZeroInit, 4 * sizeof(spi::fileInfo));
    ASSERT_TRUE(narrow);
    auto* records = static_cast<spi::fileInfo*>(narrow.get());
    records[0] = narrowRecord("", "P.BMP");
    records[1] = narrowRecord("img\\", "b.png");
    records[3] = narrowRecord("", "after the end record");
    pf::LocalBlock wide;
    // The narrow list is handed over for good and must be freed during the call; the guard at the
    // top watches for that.
    ASSERT_EQ(spi::wideList(std::move(narrow), pf::kLocalMoveable, wide, spi::Result::MemoryError),
              spi::Result::Success);
    // Two records and the end record make three. Sizing the result by the narrow block would give
    // four and bring along the record behind the end.
    ASSERT_EQ(pf::localSize(wide.get()), 3 * sizeof(spi::fileInfoW));
    {
        // A movable block has an address only while locked. The inner braces end the lock before
        // the block is freed below.
        pf::LocalLockGuard lock(wide.get());
        const auto* w = lock.as<const spi::fileInfoW>();
        EXPECT_EQ(std::u16string(w[0].filename), u"P.BMP");
        EXPECT_EQ(std::u16string(w[1].path), u"img\\");
        EXPECT_EQ(w[2].method[0], 0) << "the end record";
    }
    wide.reset();
}

struct WideInfoCase {
    int size;
    // Both count UTF-16 code units without the terminator, as the narrow results count bytes.
    int exact, terminated;                    // results of the two rules
    std::u16string exactText, terminatedText; // what the buffer then holds
};

class WideInfoCopy : public ::testing::TestWithParam<WideInfoCase> {};

TEST_P(WideInfoCopy, FollowsTheNarrowRulesInCodeUnits) {
    // "ZEKO用" in code page 932: 6 bytes, 5 UTF-16 code units.
    constexpr std::string_view table[] = {"00AM", "ZEKO\x97\x70"};
    const WideInfoCase& c = GetParam();
    char16_t buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The size is in code units of the converted text, not in bytes of the table's: with size 5
    // the five units fit exactly although the entry has 6 bytes, and the exact rule stores them
    // all without a terminator.
    EXPECT_EQ(spi::copyInfoExactW(table, 1, buffer, c.size), c.exact);
    EXPECT_EQ(std::u16string(buffer, c.exactText.size()), c.exactText);
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(spi::copyInfoTerminatedW(table, 1, buffer, c.size), c.terminated);
    EXPECT_EQ(std::u16string(buffer, c.terminatedText.size()), c.terminatedText);
}

// The strings that contain a terminator are built with an explicit length, since they would
// otherwise stop before it. A # at the end of an expected text is the marker that must still stand
// behind what was stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideInfoCopy,
    ::testing::Values(WideInfoCase{16, 5, 5, std::u16string(u"ZEKO用\0", 6), std::u16string(u"ZEKO用\0", 6)},
                      WideInfoCase{5, 5, 4, u"ZEKO用#", std::u16string(u"ZEKO\0", 5)},
                      WideInfoCase{3, 3, 2, u"ZEK#", std::u16string(u"ZE\0", 3)}, WideInfoCase{0, 0, 0, u"#", u"#"}));

// Index 1 is one past the only entry and -1 lies before it; both are refused before the table is
// read.
TEST(WideInfoCopy, NoSuchEntryGivesZero) {
    constexpr std::string_view table[] = {"00AM"};
    char16_t buffer[8] = {};
    EXPECT_EQ(spi::copyInfoExactW(table, 1, buffer, 8), 0);
    EXPECT_EQ(spi::copyInfoTerminatedW(table, -1, buffer, 8), 0);
}

TEST(FilePaths, WideNamesOpenNothingOnLinux) {
    TempDir dir;
    std::string path = dir.file("a.bin");
    writeBytes(path, {1, 2, 3});
    EXPECT_TRUE(pf::File::openRead(path.c_str()));
    // The path exists, so the refusal comes from the name being wide and not from a missing file.
    EXPECT_FALSE(pf::File::openRead(u"/tmp")) << "wide names are a Windows convention";
    // The cast picks the narrow form, since a bare null could stand for either kind of name. A
    // null path simply opens nothing.
    EXPECT_FALSE(pf::File::openRead(pf::FilePath(static_cast<const char*>(nullptr))));
    EXPECT_TRUE(pf::removeFile(path.c_str()));
    EXPECT_FALSE(fs::exists(path));
}

TEST(FileReads, ReadAtTakesItsOffsetAndStopsAtTheEnd) {
    TempDir dir;
    std::string path = dir.file("ten.bin");
    writeBytes(path, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    std::uint64_t size = 0;
    std::optional<pf::File> file = pf::File::openRead(path.c_str(), &size);
    ASSERT_TRUE(file);
    EXPECT_EQ(size, 10u);
    struct Case {
        std::uint64_t offset;
        std::size_t asked;
        std::vector<std::uint8_t> got;
    };
    // Out of order on purpose: no read depends on where the one before it left off.
    const Case cases[] = {{7, 2, {7, 8}}, {0, 3, {0, 1, 2}}, {8, 5, {8, 9}}, {10, 4, {}}, {40, 1, {}}, {3, 0, {}}};
    for (const Case& c : cases) {
        // The buffer is cut to the returned count before it is compared, so a count that is too
        // high leaves 0xEE bytes in it and fails.
        std::vector<std::uint8_t> out(c.asked, 0xEE);
        const std::optional<std::size_t> n = file->readAt(c.offset, out);
        // Reading at or past the end succeeds with a count of zero; no value would mean an error.
        // At offset 8, five bytes are asked for and two come back.
        ASSERT_TRUE(n) << c.offset;
        out.resize(*n);
        EXPECT_EQ(out, c.got) << c.offset;
    }
}
// The folder a host looks in for the plug-ins beside it: the one that holds the running program,
// whatever the current folder, ending in its separator so that a name can be appended.
TEST(Libraries, TheProgramsFolderIsFound) {
    // Made absolute before the current folder changes, because the program may have been started
    // by a relative path.
    const fs::path started = fs::absolute(::testing::internal::GetArgvs().at(0));
    const fs::path before = fs::current_path();
    TempDir elsewhere;
    fs::current_path(elsewhere.path());
    const std::string dir = pf::executableDirectory();
    // The old folder is restored before the first check, so that a failed assertion cannot leave
    // later tests in a folder that is about to be removed.
    fs::current_path(before);
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // The two paths are compared as files and not as text, so a link or a dot segment in the path
    // used to start the program does not matter.
    EXPECT_TRUE(fs::equivalent(dir + started.filename().string(), started)) << dir;
}

} // namespace
