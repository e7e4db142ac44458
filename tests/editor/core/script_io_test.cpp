// Open and Save against real files in a private folder: the bytes written, the reasons given, and
// that no failure ever costs the old file or leaves a stray file behind.
#include "core/script_io.h"

#include "core/platform/file_platform.h"
#include "core/script_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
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

struct LoadCase {
    const char* name;
    bool exists;
    std::string bytes;
    LoadResult::Status status;
    std::ptrdiff_t invalidOffset;
};
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}
class ScriptIoLoad : public ScriptIo, public testing::WithParamInterface<LoadCase> {};
TEST_P(ScriptIoLoad, GivesTheReason) {
    const LoadCase& c = GetParam();
    const fs::path p = file("in.zeko");
    if (c.exists)
        write(p, c.bytes);
    const LoadResult r = loadScript(p);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.invalidOffset, c.invalidOffset);
    if (c.status != LoadResult::Status::Ok) {
        EXPECT_TRUE(r.text.empty());
    }
    if (c.status == LoadResult::Status::CannotOpen) {
        EXPECT_TRUE(r.error);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, ScriptIoLoad,
                         testing::Values(LoadCase{"missing file", false, "", LoadResult::Status::CannotOpen, -1},
                                         LoadCase{"empty file", true, "", LoadResult::Status::Empty, -1},
                                         LoadCase{"invalid bytes", true, "ok\r\n\x81\x20zz",
                                                  LoadResult::Status::Invalid, 4},
                                         LoadCase{"one line", true, "A\r\nB\r\n", LoadResult::Status::Ok, -1}));

// A file that keeps growing while it is read (a log, a device that looks like a file): the read
// stops once the limit is passed, and the buffer never outgrows the limit by more than one byte,
// wherever the size the file gave at first lies.
struct GrowingCase {
    const char* name;
    std::uintmax_t sizeHint;
    std::uintmax_t bytesInFile; // what the reads give in all; UINTMAX_MAX never ends
    bool ok;
};
void PrintTo(const GrowingCase& c, std::ostream* os) {
    *os << c.name;
}
class ReadLoop : public testing::TestWithParam<GrowingCase> {};
TEST_P(ReadLoop, StopsAtTheLimitWhateverTheFileDoes) {
    constexpr std::uintmax_t kLimit = 1000000;
    const GrowingCase& c = GetParam();
    std::string out;
    quillet::platform::ReadFailure failure{};
    std::uintmax_t given = 0;
    const bool ok = quillet::platform::readAllOf(
        c.sizeHint, kLimit, out, failure, [&](char* data, std::size_t room) -> std::optional<std::size_t> {
            // What was read and the room offered now: never more than the limit and one byte.
            EXPECT_LE(given + room, kLimit + 1);
            EXPECT_LE(out.capacity(), std::max<std::size_t>(kLimit + 1, c.sizeHint + c.sizeHint / 16 + 64));
            const std::size_t n = std::size_t(std::min<std::uintmax_t>(room, c.bytesInFile - given));
            std::memset(data, 'x', n);
            given += n;
            return n;
        });
    EXPECT_EQ(ok, c.ok);
    EXPECT_LE(given, kLimit + 1);
    if (ok) {
        EXPECT_EQ(out, std::string(std::size_t(c.bytesInFile), 'x'));
    } else {
        EXPECT_EQ(failure.step, quillet::platform::ReadStep::TooLarge);
        EXPECT_TRUE(out.empty());
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, ReadLoop,
                         testing::Values(GrowingCase{"endless from empty", 0, UINTMAX_MAX, false},
                                         GrowingCase{"endless from a third of the limit", 333333, UINTMAX_MAX, false},
                                         GrowingCase{"endless from just below the limit", 999999, UINTMAX_MAX, false},
                                         GrowingCase{"endless from the limit", 1000000, UINTMAX_MAX, false},
                                         GrowingCase{"grows to one past the limit", 600000, 1000001, false},
                                         GrowingCase{"grows to the limit", 600000, 1000000, true},
                                         GrowingCase{"grows within the limit", 10, 300000, true},
                                         GrowingCase{"shrinks", 5000, 100, true}));

// The same for the loop that hands the bytes over a piece at a time.
class CountingPieces final : public quillet::platform::PieceReader {
public:
    void start(std::uintmax_t sizeHint) override { started = sizeHint; }
    void take(std::string_view piece) override {
        taken += piece.size();
        EXPECT_LE(piece.size(), quillet::platform::kReadPiece);
        EXPECT_EQ(piece.find_first_not_of('x'), std::string_view::npos);
    }
    std::uintmax_t started = UINTMAX_MAX;
    std::uintmax_t taken = 0;
};
TEST_P(ReadLoop, PiecesStopAtTheLimitWhateverTheFileDoes) {
    constexpr std::uintmax_t kLimit = 1000000;
    const GrowingCase& c = GetParam();
    CountingPieces pieces;
    quillet::platform::ReadFailure failure{};
    std::uintmax_t given = 0;
    const bool ok = quillet::platform::readPiecesOf(
        c.sizeHint, kLimit, pieces, failure, [&](char* data, std::size_t room) -> std::optional<std::size_t> {
            EXPECT_LE(given + room, kLimit + 1);
            const std::size_t n = std::size_t(std::min<std::uintmax_t>(room, c.bytesInFile - given));
            std::memset(data, 'x', n);
            given += n;
            return n;
        });
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(pieces.started, c.sizeHint);
    EXPECT_LE(given, kLimit + 1);
    EXPECT_LE(pieces.taken, kLimit); // what comes past the limit is never handed over
    if (ok)
        EXPECT_EQ(pieces.taken, c.bytesInFile);
    else
        EXPECT_EQ(failure.step, quillet::platform::ReadStep::TooLarge);
}

// Getting pages ready for a writer on another thread never changes what they hold, whether the
// system offers a way or not: neither the part written before nor the fresh part after it.
TEST(BringInPages, LeavesWhatThePagesHold) {
    constexpr std::size_t kBytes = std::size_t(1) << 21;
    std::vector<char> memory(kBytes);
    for (std::size_t i = 0; i < kBytes / 2; ++i)
        memory[i] = char(i * 7 + 1);
    for (std::size_t at = 0; at < kBytes; at += std::size_t(1) << 16)
        quillet::platform::bringInPages(memory.data() + at + 3,
                                        std::min<std::size_t>(std::size_t(1) << 16, kBytes - at - 3));
    for (std::size_t i = 0; i < kBytes; ++i)
        ASSERT_EQ(memory[i], i < kBytes / 2 ? char(i * 7 + 1) : char(0)) << "at " << i;
    EXPECT_FALSE(quillet::platform::bringInPages(memory.data(), 0));
}

// Files longer than one piece of the read: a character, a CR LF or a lone CR across the cut, a
// refusal on either side of it; Open gives what the bytes read to all at once.
struct AcrossCase {
    const char* name;
    std::string atCut; // placed so that the cut falls after its first byte
};
void PrintTo(const AcrossCase& c, std::ostream* os) {
    *os << c.name;
}
class ScriptIoAcross : public ScriptIo, public testing::WithParamInterface<AcrossCase> {};
TEST_P(ScriptIoAcross, ReadsAsTheBytesDoAllAtOnce) {
    constexpr std::size_t kCut = quillet::platform::kReadPiece;
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < kCut - 1; ++i)
        bytes += i % 3 == 0 ? "\x93\xfa\x96\x7b" : i % 3 == 1 ? "<P>\r\n" : "a\rb";
    bytes.resize(kCut - 1, 'a');
    bytes += GetParam().atCut;
    bytes += "\r\n\x8c\xea tail\r";
    const fs::path p = file("long.zeko");
    write(p, bytes);
    const LoadResult r = loadScript(p);
    const quillet::ScriptDecode whole = quillet::scriptTextFromBytes(bytes);
    switch (whole.status) {
    case quillet::ScriptDecode::Status::Ok:
        ASSERT_EQ(r.status, LoadResult::Status::Ok);
        EXPECT_EQ(r.text, whole.text);
        if (!r.lineStarts.empty()) { // found on the way: 0 and one after each CR LF
            std::vector<std::size_t> starts{0};
            for (std::size_t i = 0; i + 1 < r.text.size(); ++i)
                if (r.text[i] == u'\r' && r.text[i + 1] == u'\n')
                    starts.push_back(++i + 1);
            EXPECT_EQ(r.lineStarts, starts);
        }
        break;
    case quillet::ScriptDecode::Status::Invalid:
        ASSERT_EQ(r.status, LoadResult::Status::Invalid);
        EXPECT_EQ(r.invalidOffset, whole.invalidOffset);
        EXPECT_TRUE(r.text.empty());
        break;
    case quillet::ScriptDecode::Status::Empty:
        FAIL() << "the file is not empty";
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, ScriptIoAcross,
                         testing::Values(AcrossCase{"a double-byte character", "\x93\xfa"}, AcrossCase{"CR LF", "\r\n"},
                                         AcrossCase{"a lone CR", "\rX"}, AcrossCase{"two lone CRs", "\r\r"},
                                         AcrossCase{"a CR then a double-byte character", "\r\x93\xfa"},
                                         AcrossCase{"a lead byte then a bad second byte", "\x81\x7f"},
                                         AcrossCase{"a bad pair right after the cut", "a\x85\x40"},
                                         AcrossCase{"a lead byte right after the cut, then a CR", "\x40\x85"}));

// What a save that was killed left beside the script: removed by the next save of that script,
// and only that; a file of that form that a running save still holds stays.
TEST_F(ScriptIo, SaveRemovesWhatAKilledSaveOfTheSameFileLeft) {
    const fs::path p = file("s.zeko");
    write(p, "old\r\n");
    for (const char* name :
         {".s.zeko.saving-123", ".s.zeko.saving-9876543210", ".s.zeko.saving-abc", ".s.zeko.saving-",
          ".t.zeko.saving-1", "s.zeko.saving-1", ".s.zeko.saving-1.bak", ".s.zeko.saving-7", ".S.ZEKO.saving-5"}) {
        write(file(name), "half a save");
    }
    // A save in progress holds its file.
#ifdef _WIN32
    HANDLE running = CreateFileW(file(".s.zeko.saving-7").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(running, INVALID_HANDLE_VALUE);
#else
    const int running = ::open(file(".s.zeko.saving-7").c_str(), O_WRONLY);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);
#endif
    ASSERT_TRUE(saveScript(p, u"new").ok());
#ifdef _WIN32
    CloseHandle(running);
#else
    ::close(running);
#endif
    EXPECT_EQ(read(p), "new\r\n");
    std::vector<std::string> left = {".s.zeko.saving-",    ".s.zeko.saving-1.bak", ".s.zeko.saving-7",
                                     ".s.zeko.saving-abc", ".t.zeko.saving-1",     "s.zeko",
                                     "s.zeko.saving-1"};
#ifndef _WIN32
    left.insert(left.begin(), ".S.ZEKO.saving-5"); // another script's, where names have case
#endif
    EXPECT_EQ(names(), left);
    const LoadResult loaded = loadScript(p);
    ASSERT_EQ(loaded.status, LoadResult::Status::Ok);
    EXPECT_EQ(loaded.text, u"new");
}

// The first save of a new script killed midway: Open of the script finds no script, and never
// takes the half-written file in its place.
TEST_F(ScriptIo, OpenNeverReadsWhatAKilledSaveLeft) {
    write(file(".n.zeko.saving-1"), "half\r\n");
    const LoadResult r = loadScript(file("n.zeko"));
    EXPECT_EQ(r.status, LoadResult::Status::CannotOpen);
    EXPECT_TRUE(r.text.empty());
}

TEST(SavingName, IsTheDotTheNameAndDigits) {
    using quillet::platform::isSavingName;
    EXPECT_TRUE(isSavingName<char>(".a.zeko.saving-0", "a.zeko"));
    EXPECT_TRUE(isSavingName<wchar_t>(L".a.zeko.saving-42", L"a.zeko"));
    EXPECT_FALSE(isSavingName<char>(".a.zeko.saving-", "a.zeko"));
    EXPECT_FALSE(isSavingName<char>(".a.zeko.saving-4x", "a.zeko"));
    EXPECT_FALSE(isSavingName<char>(".ab.zeko.saving-4", "a.zeko"));
    EXPECT_FALSE(isSavingName<char>("a.zeko", "a.zeko"));
    EXPECT_FALSE(isSavingName<char>(".a.zeko", "a.zeko"));
}

#ifdef _WIN32
// A named pipe whose writer never writes and a device: refused at once, before any read (a read of
// either would wait, or run on up to the size limit).
TEST_F(ScriptIo, APipeOrADeviceIsRefusedWithoutWaiting) {
    std::random_device random;
    const std::wstring pipeName = L"\\\\.\\pipe\\quillet-io-" + std::to_wstring(random());
    HANDLE server =
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    std::vector<fs::path> refused = {fs::path(pipeName), fs::path(L"NUL"), fs::path(L"\\\\.\\NUL")};
    // Wine shows the Unix root as Z:.
    if (GetFileAttributesW(L"Z:\\dev\\zero") != INVALID_FILE_ATTRIBUTES)
        refused.push_back(fs::path(L"Z:\\dev\\zero"));
    for (const fs::path& p : refused) {
        const LoadResult r = loadScript(p);
        EXPECT_EQ(r.status, LoadResult::Status::CannotOpen) << p;
        EXPECT_TRUE(r.error) << p;
        EXPECT_TRUE(r.text.empty()) << p;
    }
    CloseHandle(server);
}
#else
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
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = file("link.zeko");
    fs::create_symlink(real, link);
    ASSERT_TRUE(saveScript(link, u"new").ok());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read(real), "new\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names(), (std::vector<std::string>{"link.zeko", "real.zeko"}));
}

// A link whose file does not exist yet (a new script named by a link made in advance), alone and
// at the end of a chain, relative and absolute: the links stay and the file is made.
TEST_F(ScriptIo, SaveThroughALinkToAMissingFileMakesTheFile) {
    fs::create_directory(file("sub"));
    fs::create_symlink("sub/new.zeko", file("relative.zeko"));
    fs::create_symlink("relative.zeko", file("chain.zeko"));
    fs::create_symlink(file("absolute-target.zeko"), file("absolute.zeko"));
    ASSERT_TRUE(saveScript(file("chain.zeko"), u"one").ok());
    ASSERT_TRUE(saveScript(file("absolute.zeko"), u"two").ok());
    for (const char* link : {"relative.zeko", "chain.zeko", "absolute.zeko"})
        EXPECT_TRUE(fs::is_symlink(file(link))) << link;
    EXPECT_EQ(read(file("sub/new.zeko")), "one\r\n");
    EXPECT_EQ(read(file("absolute-target.zeko")), "two\r\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"absolute-target.zeko", "absolute.zeko", "chain.zeko", "relative.zeko",
                                                 "sub"}));
    // Saving again replaces the file the link names.
    ASSERT_TRUE(saveScript(file("chain.zeko"), u"three").ok());
    EXPECT_EQ(read(file("sub/new.zeko")), "three\r\n");
    EXPECT_TRUE(fs::is_symlink(file("chain.zeko")));
}

TEST_F(ScriptIo, ALoopOfLinksIsRefused) {
    fs::create_symlink("b.zeko", file("a.zeko"));
    fs::create_symlink("a.zeko", file("b.zeko"));
    EXPECT_FALSE(saveScript(file("a.zeko"), u"x").ok());
    EXPECT_TRUE(fs::is_symlink(file("a.zeko")));
    EXPECT_TRUE(fs::is_symlink(file("b.zeko")));
}
#endif

// A save of a large text in another process, killed from outside while it writes: forked on
// POSIX; on Windows this test program again, running only ScriptIoChild.SavesALargeText.
constexpr std::size_t kLargeSave = std::size_t(32) << 20; // UTF-16 units: it takes a while
#ifdef _WIN32
constexpr wchar_t kChildTarget[] = L"QUILLET_TEST_SAVE_TARGET";

TEST(ScriptIoChild, SavesALargeText) {
    wchar_t target[32768];
    if (GetEnvironmentVariableW(kChildTarget, target, 32768) == 0)
        GTEST_SKIP() << "the saving process of TheNextSaveRemovesTheFileOfAKilledSave";
    quillet::saveScript(fs::path(target), std::u16string(kLargeSave, u'x'));
}

class SavingProcess {
public:
    explicit SavingProcess(const fs::path& target) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=ScriptIoChild.SavesALargeText";
        SetEnvironmentVariableW(kChildTarget, target.c_str());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        m_started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &m_process) != FALSE;
        SetEnvironmentVariableW(kChildTarget, nullptr);
    }
    ~SavingProcess() {
        if (m_started) {
            CloseHandle(m_process.hThread);
            CloseHandle(m_process.hProcess);
        }
    }
    bool started() const { return m_started; }
    // True when it was still running.
    bool kill() {
        const bool running = WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, INFINITE);
        return running;
    }

private:
    PROCESS_INFORMATION m_process{};
    bool m_started = false;
};
#else
class SavingProcess {
public:
    explicit SavingProcess(const fs::path& target) {
        m_child = ::fork();
        if (m_child == 0) {
            quillet::saveScript(target, std::u16string(kLargeSave, u'x'));
            ::_exit(0);
        }
    }
    bool started() const { return m_child > 0; }
    bool kill() {
        ::kill(m_child, SIGKILL);
        int status = 0;
        return ::waitpid(m_child, &status, 0) == m_child && WIFSIGNALED(status);
    }

private:
    pid_t m_child = -1;
};
#endif

// The script stays as it was, the file the save was writing stays behind, and the next save of
// the script removes it.
TEST_F(ScriptIo, TheNextSaveRemovesTheFileOfAKilledSave) {
    const fs::path p = file("s.zeko");
    write(p, "old\r\n");
    SavingProcess saving(p);
    ASSERT_TRUE(saving.started());
    bool writing = false;
    for (int poll = 0; poll < 100000 && !writing; ++poll) {
        for (const std::string& name : names())
            writing = writing || name.rfind(".s.zeko.saving-", 0) == 0;
        if (!writing)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const bool killedWhileSaving = saving.kill();
    ASSERT_TRUE(writing) << "the save never began writing";
    ASSERT_TRUE(killedWhileSaving) << "the save ended before it was killed";
    EXPECT_EQ(read(p), "old\r\n");
    EXPECT_EQ(names().size(), 2u);

    ASSERT_TRUE(saveScript(p, u"new").ok());
    EXPECT_EQ(read(p), "new\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"s.zeko"});
}

} // namespace
