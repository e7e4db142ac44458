// Names of things that are not regular files (a FIFO with no writer, a character device, a
// folder) given to the plug-ins' file inputs: every plug-in answers at once, with the code it
// gives for a file that does not exist, instead of waiting for a writer.
#include "host/platform/platform.h"
#include "host/susie.h"
#include "plugin_under_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace pf = spi::platform;
namespace fs = std::filesystem;

namespace {

// A call that blocks fails the whole program after this long, instead of hanging ctest.
constexpr unsigned kSecondsAllowed = 20;

// Supplies the hostile files and a time limit to its own test and, by inheritance, to
// HostilePaths. The set-up runs once for each of the two suites, so each works in a folder of its
// own.
class Paths : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Has to be a writable array, since mkdtemp puts the chosen name in place of the X's.
        char pattern[] = "/tmp/hostile-paths-XXXXXX";
        s_dir = ::mkdtemp(pattern);
        s_fifo = s_dir + "/pipe.pdt";
        // Opening such a pipe for reading normally waits until someone opens it for writing, and
        // here nobody does.
        ASSERT_EQ(::mkfifo(s_fifo.c_str(), 0600), 0);
        fs::create_directory(s_dir + "/folder.pdt");
        // Only write and _Exit are used, as a signal may arrive in the middle of any library call,
        // where printing or a normal exit could itself hang.
        std::signal(SIGALRM, [](int) {
            static const char msg[] = "hostile_paths_test: a call blocked\n";
            (void)!::write(2, msg, sizeof msg - 1);
            std::_Exit(1);
        });
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }
    // The limit is set anew for each test and cancelled after it, so a long run of quick tests
    // does not add up to a timeout.
    void SetUp() override { ::alarm(kSecondsAllowed); }
    void TearDown() override { ::alarm(0); }

    static std::string s_dir, s_fifo;
};
std::string Paths::s_dir, Paths::s_fifo;

TEST_F(Paths, OpenReadRefusesWhatIsNotARegularFile) {
    EXPECT_FALSE(pf::File::openRead(s_fifo.c_str()));
    EXPECT_FALSE(pf::File::openRead("/dev/null"));
    EXPECT_FALSE(pf::File::openRead((s_dir + "/folder.pdt").c_str()));
    const std::string plain = s_dir + "/plain.bin";
    // The File returned is a temporary that closes at the end of this statement. What stays is an
    // empty regular file, and opening it shows that being empty is no reason to be refused.
    ASSERT_TRUE(pf::File::createNew(plain.c_str()));
    EXPECT_TRUE(pf::File::openRead(plain.c_str()));
}

struct Call {
    const char* name;
    const char* plugin; // name in TOOLKIT_DIST, without its extension
    int (*call)(const spi::PluginExports&, const char* path);
};

int pictureInfo(const spi::PluginExports& e, const char* path) {
    spi::PictureInfo info{};
    return e.GetPictureInfo(path, 0, 0, &info);
}
// Success must come with both handles, and the caller then owns them; the two LocalBlocks free
// them on leaving the inner scope.
int picture(const spi::PluginExports& e, const char* path) {
    spi::Handle info = nullptr, bits = nullptr;
    const int code = e.GetPicture(path, 0, 0, &info, &bits, nullptr, 0);
    EXPECT_TRUE(code != 0 || (info && bits));
    if (code == 0) {
        pf::LocalBlock a(info), b(bits);
    }
    return code;
}
int archiveInfo(const spi::PluginExports& e, const char* path) {
    spi::Handle list = nullptr;
    const int code = e.GetArchiveInfo(path, 0, 0, &list);
    pf::LocalBlock owned(list);
    return code;
}
// The output argument is the address of a handle, cast to the type that otherwise carries a path.
// `out` starts as null, so after a failed call there is nothing for the owner to free.
int fileToMemory(const spi::PluginExports& e, const char* path) {
    spi::Handle out = nullptr;
    const int code = e.GetFile(path, 1, reinterpret_cast<char*>(&out), 0x0100, nullptr, 0);
    pf::LocalBlock owned(out);
    return code;
}

class HostilePaths : public Paths, public ::testing::WithParamInterface<Call> {};

// The expected code is taken from the plug-in itself, since different plug-ins may answer a
// missing file with different codes. It must not be 0, or a plug-in that accepted everything would
// pass.
TEST_P(HostilePaths, AnswerAtOnceAsForAMissingFile) {
    const Call& c = GetParam();
    const spi::PluginExports& e = testsupport::pluginUnderTest(c.plugin);
    const std::string missing = s_dir + "/missing.pdt";
    const int expected = c.call(e, missing.c_str());
    EXPECT_NE(expected, 0);
    EXPECT_EQ(c.call(e, s_fifo.c_str()), expected) << "a FIFO";
    EXPECT_EQ(c.call(e, "/dev/null"), expected) << "a character device";
    EXPECT_EQ(c.call(e, (s_dir + "/folder.pdt").c_str()), expected) << "a folder";
}

// The first name labels the test and has to be unique and free of punctuation; the second selects
// the plug-in to load.
INSTANTIATE_TEST_SUITE_P(
    Plugins, HostilePaths,
    ::testing::Values(Call{"PictornPictureInfo", "Pictorn", pictureInfo}, Call{"PictornPicture", "Pictorn", picture},
                      Call{"PlexarArchiveInfo", "Plexar", archiveInfo}, Call{"PlexarFile", "Plexar", fileToMemory},
                      Call{"KistelArchiveInfo", "Kistel", archiveInfo},
                      Call{"OndelvaPictureInfo", "Ondelva", pictureInfo}, Call{"OndelvaPicture", "Ondelva", picture},
                      Call{"IfjpegPicture", "ifjpeg", picture},
                      Call{"TestPluginPictureInfo", "TestPlugin", pictureInfo}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
