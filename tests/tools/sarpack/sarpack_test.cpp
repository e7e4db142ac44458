// sarpack: the archive layout it writes, the names it gives a folder's files, the limits it keeps,
// and the tool itself (built in TOOLKIT_DIST) read back through Kistel.so.
#include "host/platform/platform.h"
#include "host/susie.h"
#include "plugin_under_test.h"
#include "sar_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace pf = spi::platform;
using Bytes = std::vector<std::uint8_t>;

// Checks archive building at three levels: functions that lay out archives in memory, the scan
// that turns a folder into named members, and the finished tool run as a child process. The
// in-memory tests compare bytes or errors directly. The folder and tool tests write their input
// below the fixture's "in" folder, then inspect the collected names or the file the tool produced.
// The round trip also loads a plug-in and extracts through it, so writer and reader are held to
// the same format. The fixture must have made its folder before a test writes input, and removes
// it afterwards.
void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Bytes readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// value() insists on a result, so pass text that has a code page 932 form.
std::string sjis(const char* utf8) {
    return pf::utf8ToCp932(utf8).value();
}

class SarpackTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and the test's name both go into the path, so test programs running at
        // the same time do not delete each other's input.
        dir = fs::temp_directory_path() / ("sarpack-test-" + std::to_string(::getpid())) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Process ids are reused: a folder left by an earlier run that ended early would otherwise
        // add its files to this test.
        fs::remove_all(dir);
        fs::create_directories(dir / "in");
    }
    void TearDown() override {
        // With an error code the removal reports failure instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
        fs::remove(dir.parent_path(), ec); // the run's folder, once it is empty
    }
    // Runs the built tool; its exit status.
    int runTool(const fs::path& in, const fs::path& out) {
        // Without TOOLKIT_DIST the tool is looked for in the current folder.
        const char* dist = std::getenv("TOOLKIT_DIST");
        std::string tool = std::string(dist ? dist : ".") + "/sarpack";
        pid_t pid = fork();
        if (pid == 0) {
            // The child's output is discarded, so the messages of runs that are meant to fail stay
            // out of the test log; the tests judge by exit status.
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl(tool.c_str(), tool.c_str(), in.c_str(), out.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // copied from the parent, which could otherwise write the test program's pending
            // output twice. 127 is also the shell's status for a command it cannot find.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A tool ended by a signal gives -1, which no exit status (0 to 255) can equal, so a crash
        // is not taken for the expected failure status 1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SarpackTest, LayoutOfTwoMembers) {
    Bytes got = sarpack::buildArchive(
        {sarpack::memoryMember("a.jpg", "JPEGDATA"), sarpack::memoryMember("img\\b.png", "PNG!")});
    // Header: 2 members, data at 6 + (5 + 9) + (9 + 9) = 38; then each name, its zero byte, its
    // start in the data area and its length; then the bytes in record order.
    Bytes expected = {0, 2, 0, 0, 0, 38};
    // Appends the characters alone. A name's closing zero is the first byte of the nine that
    // follow it.
    auto put = [&](std::string_view s) { expected.insert(expected.end(), s.begin(), s.end()); };
    put("a.jpg");
    // One closing zero, then start 0 and length 8, each as four bytes with the highest first.
    expected.insert(expected.end(), {0, 0, 0, 0, 0, 0, 0, 0, 8});
    put("img\\b.png");
    // Start 8, because the first member's 8 bytes come before it in the data area; length 4.
    expected.insert(expected.end(), {0, 0, 0, 0, 8, 0, 0, 0, 4});
    put("JPEGDATA");
    put("PNG!");
    EXPECT_EQ(got, expected);
}

// The name is a borrowed pointer, so the long names below are namespace-scope strings that outlive
// the tests.
struct NameCase {
    const char* name;
    bool ok;
};
class SarpackName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SarpackName, KeepsWhatKistelCanList) {
    // checkName gives a value when it objects; no value means the name is accepted.
    EXPECT_EQ(!sarpack::checkName(GetParam().name).has_value(), GetParam().ok) << GetParam().name;
}

// Names around the length limit: 198 bytes pass, 199 do not. kFolder198 is 2 + 197 = 199 bytes
// with its folder and still passes, so the limit is not on the whole name.
const std::string k199(199, 'x'), k198(198, 'x'), k200(200, 'x'), kFolder198 = "d\\" + std::string(197, 'x');
INSTANTIATE_TEST_SUITE_P(Names, SarpackName,
                         ::testing::Values(NameCase{"a", true}, NameCase{k198.c_str(), true},
                                           NameCase{kFolder198.c_str(), true}, NameCase{k199.c_str(), false},
                                           NameCase{k200.c_str(), false}, NameCase{"", false}, NameCase{"dir\\", false},
                                           // 表 ends in 0x5C: still a file name, not a folder.
                                           NameCase{"\x95\x5c", true}));

// The member count is a 16-bit field, so 65535 is the most it can hold. An archive with no members
// is refused too.
TEST_F(SarpackTest, MemberCountLimits) {
    EXPECT_FALSE(sarpack::layoutArchive({}).error.empty());
    std::vector<sarpack::Member> many(65536, sarpack::memoryMember("a", ""));
    EXPECT_FALSE(sarpack::layoutArchive(many).error.empty());
    // Down to 65535 members, which the directory's first two bytes store as FF FF.
    many.pop_back();
    sarpack::Layout layout = sarpack::layoutArchive(many);
    EXPECT_TRUE(layout.error.empty());
    EXPECT_EQ(layout.directory[0], 0xFF);
    EXPECT_EQ(layout.directory[1], 0xFF);
}

TEST_F(SarpackTest, SizesMustFitThirtyTwoBits) {
    sarpack::Member big;
    big.name = "big";
    // The directory takes 6 + (3 + 9) = 18 bytes, and 0xFFFFFFF0 + 18 = 0x100000002 no longer fits
    // in 32 bits. The size is set by hand, so no file of that length is needed.
    big.size = 0xFFFFFFF0ull;
    big.source = "/dev/null";
    EXPECT_FALSE(sarpack::layoutArchive({big}).error.empty()) << "directory + data past 4 GiB";
    // 0xFFFFFF00 + 18 = 0xFFFFFF12, which still fits.
    big.size = 0xFFFFFF00ull;
    EXPECT_TRUE(sarpack::layoutArchive({big}).error.empty());
}

TEST_F(SarpackTest, FolderNamesAreCodePage932WithBackslashes) {
    // Written out of order, so that the expected order has to come from sorting.
    writeText(dir / "in" / "b.txt", "B");
    writeText(dir / "in" / "a" / "z.txt", "Z");
    // Both 表 (95 5C) and ソ (83 5C) end in the byte of a backslash; treating the name byte by byte
    // would see folders that are not there.
    writeText(dir / "in" / "表" / "ソース.jpg", "J");
    writeText(dir / "in" / "a.txt", "A");
    // A folder without files must leave no member behind.
    fs::create_directories(dir / "in" / "empty-folder");
    sarpack::Collected c = sarpack::collectFolder(dir / "in");
    ASSERT_TRUE(c.error.empty()) << c.error;
    std::vector<std::string> names;
    for (const auto& m : c.members)
        names.push_back(m.name);
    // Byte order of the code page 932 names: "." (0x2E) before "\" (0x5C), ASCII before 0x95.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "a\\z.txt", "b.txt", sjis("表\\ソース.jpg")}));
}

TEST_F(SarpackTest, FolderErrors) {
    EXPECT_FALSE(sarpack::collectFolder(dir / "missing").error.empty());
    // Linux allows a backslash in a file name, but in the archive it would read as a folder "a"
    // holding "b.txt".
    writeText(dir / "in" / "a\\b.txt", "backslash in a Linux name");
    EXPECT_FALSE(sarpack::collectFolder(dir / "in").error.empty());
    // Removed first, so that the next error can come only from the next file.
    fs::remove(dir / "in" / "a\\b.txt");
    writeText(dir / "in" / "\xF0\x9F\x98\x80.txt", "no code page 932 form");
    EXPECT_FALSE(sarpack::collectFolder(dir / "in").error.empty());
}

// A character outside ASCII that the converter would turn into an ASCII byte: "¥" into the byte of
// "\" (a folder "a" and a file "b.txt" that were never there), "‾" into "~". Refused, never stored.
TEST_F(SarpackTest, NoCharacterBecomesAFolderSeparator) {
    // The literal is split because "b" is a hexadecimal digit and would be read as part of the
    // escape \xA5.
    for (const char* name : {"a\xC2\xA5"
                             "b.txt",
                             "\xE2\x80\xBE.txt"}) {
        // Clears the previous name's file; writeText makes the folder again.
        fs::remove_all(dir / "in");
        writeText(dir / "in" / name, "x");
        sarpack::Collected c = sarpack::collectFolder(dir / "in");
        // The message is checked as well, so a refusal for some other reason does not pass.
        EXPECT_NE(c.error.find("no code page 932 form"), std::string::npos) << name << ": " << c.error;
        EXPECT_TRUE(c.members.empty()) << name;
    }
}

TEST_F(SarpackTest, ToolRoundTripsThroughKistel) {
    // The pattern runs through all 256 byte values, since 7 is odd, so zero bytes and line ends
    // are covered too.
    std::string big(300000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + 3);
    writeText(dir / "in" / "a.jpg", big);
    writeText(dir / "in" / "img" / "b.png", "PNG");
    // A member of length zero has to survive the round trip as well.
    writeText(dir / "in" / "empty", "");
    fs::path out = dir / "out.sar";
    ASSERT_EQ(runTool(dir / "in", out), 0);
    // Kept before the second run overwrites the same file.
    Bytes first = readAll(out);
    ASSERT_EQ(runTool(dir / "in", out), 0);
    EXPECT_EQ(readAll(out), first) << "the same folder gives the same archive";

    const spi::PluginExports& kistel = testsupport::pluginUnderTest("Kistel");
    auto getArchiveInfo = kistel.GetArchiveInfo;
    auto getFile = kistel.GetFile;
    ASSERT_TRUE(getArchiveInfo && getFile);
    spi::Handle h = nullptr;
    ASSERT_EQ(getArchiveInfo(out.c_str(), 0, 0, &h), 0);
    const auto* list = static_cast<const spi::fileInfo*>(h);
    std::vector<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; list[i].method[0]; i += 3) {
        seen.emplace_back(list[i].path, list[i].filename);
        // A folder of its own for the extracted file, so it cannot be mixed up with another
        // entry's.
        fs::path folder = dir / ("x" + std::to_string(i));
        fs::create_directory(folder);
        std::string dest = folder.string();
        // The entry's position tells the plug-in which member to extract; it goes into the folder
        // under the listed file name.
        ASSERT_EQ(getFile(out.c_str(), static_cast<spi::Length>(list[i].position), dest.data(), 0, nullptr, 0), 0);
        std::string expected = std::string(list[i].filename) == "a.jpg"   ? big
                               : std::string(list[i].filename) == "b.png" ? "PNG"
                                                                          : "";
        EXPECT_EQ(readAll(folder / list[i].filename), Bytes(expected.begin(), expected.end()));
    }
    // The list belongs to the caller. The pairs in `seen` are string copies, so they can still be
    // compared after it is freed.
    pf::localFree(h);
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, std::string>>{{"", "a.jpg"}, {"", "empty"}, {"img\\", "b.png"}}));
}

TEST_F(SarpackTest, ToolLeavesNoArchiveOnFailure) {
    fs::path out = dir / "out.sar";
    EXPECT_EQ(runTool(dir / "in", out), 1) << "an empty folder makes no archive";
    EXPECT_FALSE(fs::exists(out));
    // Neither the finished name nor the one with ".part" may stay behind.
    EXPECT_FALSE(fs::exists(dir / "out.sar.part"));
    EXPECT_EQ(runTool(dir / "missing", out), 1);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(SarpackTest, ToolSkipsItsOwnOutput) {
    writeText(dir / "in" / "a.txt", "A");
    fs::path out = dir / "in" / "self.sar";
    ASSERT_EQ(runTool(dir / "in", out), 0);
    // The second run matters here: self.sar now lies in the input folder from the start.
    ASSERT_EQ(runTool(dir / "in", out), 0);
    Bytes bytes = readAll(out);
    ASSERT_GE(bytes.size(), 2u);
    // Byte 1 is the low half of the member count. Packing a.txt and the old archive would give 2.
    EXPECT_EQ(bytes[1], 1) << "one member: the archive does not pack itself";
}

} // namespace
