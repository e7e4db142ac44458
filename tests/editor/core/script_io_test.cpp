// Open and Save against real files in a private folder: the bytes written, the reasons given, and
// that no failure ever costs the old file or leaves a stray file behind.
#include "core/script_io.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using quillet::LoadResult;
using quillet::loadScript;
using quillet::SaveResult;
using quillet::saveScript;

namespace {

// Goes through the path's UTF-8 form, so a file name can be compared with a plain string literal
// on any platform. The copy is needed because u8string yields char8_t units, which do not form a
// std::string by themselves.
std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return {s.begin(), s.end()};
}

// Gives each test an empty folder of its own. Because names() lists the whole folder, comparing it
// with an exact list catches a temporary file left behind as well as a target that is missing.
class ScriptIo : public testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        // create_directory returns false when the folder already exists, so a clash of random
        // names stops the test at the assertion instead of mixing two tests' files.
        m_dir = fs::temp_directory_path() / ("quillet-io-" + std::to_string(random()));
        ASSERT_TRUE(fs::create_directory(m_dir));
    }
    void TearDown() override {
        // Errors are collected here rather than checked, so trouble while cleaning up does not
        // count as a test failure.
        std::error_code ec;
        // Permissions come back before the removal, since a test may have made a file read-only
        // and that can block deletion on some platforms.
        for (const auto& entry : fs::recursive_directory_iterator(m_dir, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_dir, ec);
    }
    // Names are UTF-8 in the tests, whatever the platform's own form.
    fs::path file(const std::string& name) const { return m_dir / fs::path(std::u8string(name.begin(), name.end())); }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // the code under test sees all the bytes. Binary mode keeps CR LF from being translated.
    static void write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }
    // Returns the bytes untranslated. A file that cannot be opened reads as an empty string, so
    // callers compare with text that is not empty.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(m_dir))
            out.push_back(utf8(entry.path().filename()));
        // Directory iteration has no defined order, so the names are sorted to make the comparison
        // repeatable.
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path m_dir;
};

TEST_F(ScriptIo, SaveWritesTheTextAndOneLineEndThenOpenGivesItBack) {
    const fs::path p = file("日本語の名前.zeko");
    // The text has a line end in the middle but none at its end, which separates the line end that
    // belongs to the text from the one that saving adds.
    const std::u16string text = u"<ENTER NAME=\"人\">\r\n「」<P>";
    ASSERT_TRUE(saveScript(p, text).ok());
    // Code page 932 bytes: 人 is 90 6C, 「 is 81 75 and 」 is 81 76. The last CR LF is the added one,
    // and loading drops it again.
    EXPECT_EQ(read(p), "<ENTER NAME=\"\x90\x6c\">\r\n\x81\x75\x81\x76<P>\r\n");
    const LoadResult loaded = loadScript(p);
    ASSERT_EQ(loaded.status, LoadResult::Status::Ok);
    EXPECT_EQ(loaded.text, text);
    EXPECT_EQ(names(), std::vector<std::string>{"日本語の名前.zeko"});
}

TEST_F(ScriptIo, SaveReplacesAnExistingFileAndLeavesNothingElse) {
    const fs::path p = file("s.zeko");
    // The old content is far longer than the seven bytes that replace it, so a save that overwrote
    // without truncating would leave a tail of x.
    write(p, std::string(100000, 'x'));
    ASSERT_TRUE(saveScript(p, u"short").ok());
    EXPECT_EQ(read(p), "short\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"s.zeko"});
}

TEST_F(ScriptIo, UnencodableTextIsRefusedBeforeAnythingIsWritten) {
    const fs::path p = file("keep.zeko");
    write(p, "old\r\n");
    const SaveResult r = saveScript(p, u"a\r\nb€");
    EXPECT_EQ(r.status, SaveResult::Status::Unencodable);
    EXPECT_EQ(r.badCharacter, U'€');
    EXPECT_EQ(r.badLine, 2);
    EXPECT_EQ(r.badColumn, 2);
    EXPECT_EQ(read(p), "old\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"keep.zeko"});
    // checkScriptText gives the same verdict from the text alone, with no path involved.
    EXPECT_EQ(quillet::checkScriptText(u"a\r\nb€").status, SaveResult::Status::Unencodable);
    EXPECT_TRUE(quillet::checkScriptText(u"a\r\nb").ok());
}

TEST_F(ScriptIo, AReadOnlyFileIsNotReplaced) {
    const fs::path p = file("locked.zeko");
    write(p, "old\r\n");
    // On POSIX a rename over a file depends on the folder's permissions, not the file's. Replacing
    // this file could therefore succeed, and the read-only state has to be noticed separately.
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const SaveResult r = saveScript(p, u"new");
    EXPECT_EQ(r.status, SaveResult::Status::ReadOnly);
    EXPECT_EQ(read(p), "old\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"locked.zeko"});
}

TEST_F(ScriptIo, AMissingFolderIsReportedAndNothingIsMade) {
    // The parent folder does not exist. Saving must report that with an error set, and must not
    // create the folder to make the path work.
    const SaveResult r = saveScript(file("no such folder/x.zeko"), u"new");
    EXPECT_EQ(r.status, SaveResult::Status::CannotCreate);
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(names().empty());
}

TEST_F(ScriptIo, AFolderIsNeitherReplacedNorRead) {
    const fs::path p = file("folder.zeko");
    fs::create_directory(p);
    // A file inside shows that the folder's contents survive, not just its name.
    write(p / "inside.txt", "keep");
    EXPECT_FALSE(saveScript(p, u"new").ok());
    EXPECT_EQ(read(p / "inside.txt"), "keep");
    EXPECT_EQ(names(), std::vector<std::string>{"folder.zeko"});
    const LoadResult loaded = loadScript(p);
    // Platforms differ on whether a folder can be opened for reading at all, so failing at the
    // open and failing at the read are both accepted.
    EXPECT_TRUE(loaded.status == LoadResult::Status::CannotOpen || loaded.status == LoadResult::Status::CannotRead);
    EXPECT_TRUE(loaded.text.empty());
}

// One row of the load table. With exists false the bytes are never written and the path stays
// missing; invalidOffset is -1 where no invalid byte is expected.
struct LoadCase {
    const char* name;
    bool exists;
    std::string bytes;
    LoadResult::Status status;
    std::ptrdiff_t invalidOffset;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of dumping
// the struct.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}
// Adds the parameter to the existing fixture. TestWithParam would not do here, because it brings
// in a second testing::Test base.
class ScriptIoLoad : public ScriptIo, public testing::WithParamInterface<LoadCase> {};
TEST_P(ScriptIoLoad, GivesTheReason) {
    const LoadCase& c = GetParam();
    const fs::path p = file("in.zeko");
    if (c.exists)
        write(p, c.bytes);
    const LoadResult r = loadScript(p);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.invalidOffset, c.invalidOffset);
    // Whatever the failure, no partial text may come back.
    if (c.status != LoadResult::Status::Ok) {
        EXPECT_TRUE(r.text.empty());
    }
    if (c.status == LoadResult::Status::CannotOpen) {
        EXPECT_TRUE(r.error);
    }
}
// In the invalid case "ok" and CR LF fill offsets 0 to 3. The lead byte 0x81 at 4 is followed by a
// space, which cannot be a second byte, and the offset names the lead byte.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptIoLoad,
                         testing::Values(LoadCase{"missing file", false, "", LoadResult::Status::CannotOpen, -1},
                                         LoadCase{"empty file", true, "", LoadResult::Status::Empty, -1},
                                         LoadCase{"invalid bytes", true, "ok\r\n\x81\x20zz",
                                                  LoadResult::Status::Invalid, 4},
                                         LoadCase{"one line", true, "A\r\nB\r\n", LoadResult::Status::Ok, -1}));

#ifndef _WIN32
// A plain open of a pipe for reading waits for a writer, and /dev/zero never reaches an end. Both
// must be refused up front, or this test would hang instead of failing.
TEST_F(ScriptIo, APipeOrADeviceIsRefusedWithoutWaiting) {
    const fs::path pipe = file("pipe.zeko");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const fs::path& p : {pipe, fs::path("/dev/zero")}) {
        const LoadResult r = loadScript(p);
        EXPECT_EQ(r.status, LoadResult::Status::CannotOpen) << p;
        EXPECT_TRUE(r.error) << p;
    }
}

TEST_F(ScriptIo, SaveKeepsTheFilesPermissionsAndFollowsALink) {
    const fs::path real = file("real.zeko");
    write(real, "old\r\n");
    // The mode becomes exactly 0640, because permissions() replaces the old bits by default. A
    // newly created file would take its mode from its creation and the umask.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = file("link.zeko");
    fs::create_symlink(real, link);
    ASSERT_TRUE(saveScript(link, u"new").ok());
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave the target old, so both are checked.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(names(), (std::vector<std::string>{"link.zeko", "real.zeko"}));
}
#endif

} // namespace
