// ReadSettings and writeSettings against the registry layer (a private folder per test).
#include "registry_env.h"
#include "settings.h"

#include <gtest/gtest.h>

namespace {

using namespace pictorn;
using namespace pictorn_test;
namespace pf = spi::platform;

// Checks that settings read from the registry layer get their defaults, limits and size rules
// right, and that writing stores the expected types and bytes. A StoredCase lists raw values and
// the settings they must give; two parameterised tests store them in a fresh RegistryEnv and read
// them back, one through ReadSettings and one through readPictureSettings. The plain tests cover
// what the table cannot: a missing key, reading without the path, and writing.
struct StoredCase {
    const char* name;
    // Values to store: name, type, bytes.
    std::vector<std::tuple<std::string, pf::RegType, std::vector<std::uint8_t>>> values;
    std::uint32_t use_bg, threshold, rgb;
    std::string bg_file;
};

std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
// With terminated false the bytes end at the last character, as a registry value may; the cases
// use this to show that a missing zero neither shortens nor lengthens the path.
std::vector<std::uint8_t> text(const std::string& s, bool terminated = true) {
    std::vector<std::uint8_t> b(s.begin(), s.end());
    if (terminated)
        b.push_back(0);
    return b;
}

class ReadSettingsCases : public ::testing::TestWithParam<StoredCase> {
protected:
    // The case's values, beside one the plug-in does not take (so an empty case's key exists but
    // holds nothing it reads).
    static void storeCase(const StoredCase& c) {
        // This write is what creates the key. Without it the EmptyKey case would have no key at
        // all, and reading would return 0 instead of 1.
        RegistryEnv::set("unrelated", pf::RegType::Dword, le32(7));
        for (const auto& [name, type, data] : c.values)
            RegistryEnv::set(name, type, data);
    }
};

TEST_P(ReadSettingsCases, AppliesDefaultsAndFallbacks) {
    RegistryEnv env;
    const StoredCase& c = GetParam();
    storeCase(c);
    PluginSettings s;
    s.use_bg = 99; // stale contents are cleared
    std::memset(s.bg_file, 'x', sizeof s.bg_file);
    // 1 reports that the key exists, even when none of its values is usable; a missing key gives
    // 0.
    EXPECT_EQ(ReadSettings(s, true), 1);
    EXPECT_EQ(s.use_bg, c.use_bg);
    EXPECT_EQ(s.threshold, c.threshold);
    EXPECT_EQ(s.rgb, c.rgb);
    EXPECT_EQ(std::string(s.backgroundPath()), c.bg_file);
    // The buffer was filled with 'x', so a zero in this last place was put there by the call.
    EXPECT_EQ(s.bg_file[kMaxBackgroundPath], '\0');
}

// A picture reads the path only when use_bg is set; everything else as ReadSettings reads it.
TEST_P(ReadSettingsCases, PictureSettingsTakeThePathOnlyWhenUsed) {
    RegistryEnv env;
    const StoredCase& c = GetParam();
    storeCase(c);
    PluginSettings s;
    // Stale text shows that an unused path is emptied and not merely left alone.
    std::memset(s.bg_file, 'x', sizeof s.bg_file);
    EXPECT_EQ(readPictureSettings(s), 1);
    EXPECT_EQ(s.use_bg, c.use_bg);
    EXPECT_EQ(s.threshold, c.threshold);
    EXPECT_EQ(s.rgb, c.rgb);
    // For PathOf260 use_bg stays 0, so the stored path must come back empty here although
    // ReadSettings returns it.
    EXPECT_EQ(std::string(s.backgroundPath()), c.use_bg ? c.bg_file : "");
    EXPECT_EQ(s.bg_file[kMaxBackgroundPath], '\0');
}

// The longest path the cases expect to be kept. One more character, as in k260 + "q", makes the
// whole path come back empty instead of cut to 260.
const std::string k260(260, 'p');

// The expected numbers are use_bg, threshold and rgb. Size decides, not type: threshold needs four
// bytes, so {10, 0} falls back to 64 while four Binary bytes give 100. use_bg also takes fewer,
// {1} giving 1, but five bytes give 0. A threshold above 255 is replaced by 64, not clamped. The
// junk case passes a length of 10 because the string constructor would otherwise stop at the inner
// zero.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadSettingsCases,
    ::testing::Values(
        StoredCase{"EmptyKey", {}, 0, 64, 0xFF00, ""},
        StoredCase{"AllSet",
                   {{"use_bg", pf::RegType::Dword, le32(1)},
                    {"threshold", pf::RegType::Dword, le32(128)},
                    {"rgb", pf::RegType::Dword, le32(0x123456)},
                    {"bg_file", pf::RegType::Sz, text("C:\\pics\\bg.bmp")}},
                   1,
                   128,
                   0x123456,
                   "C:\\pics\\bg.bmp"},
        StoredCase{"Threshold300", {{"threshold", pf::RegType::Dword, le32(300)}}, 0, 64, 0xFF00, ""},
        StoredCase{"Threshold255", {{"threshold", pf::RegType::Dword, le32(255)}}, 0, 255, 0xFF00, ""},
        StoredCase{"Threshold0", {{"threshold", pf::RegType::Dword, le32(0)}}, 0, 0, 0xFF00, ""},
        StoredCase{"ThresholdTwoBytes", {{"threshold", pf::RegType::Binary, {10, 0}}}, 0, 64, 0xFF00, ""},
        StoredCase{
            "ThresholdEightBytes", {{"threshold", pf::RegType::Binary, {10, 0, 0, 0, 0, 0, 0, 0}}}, 0, 64, 0xFF00, ""},
        StoredCase{"ThresholdAsBinary", {{"threshold", pf::RegType::Binary, le32(100)}}, 0, 100, 0xFF00, ""},
        StoredCase{"RgbRed", {{"rgb", pf::RegType::Dword, le32(0xFF0000)}}, 0, 64, 0xFF0000, ""},
        StoredCase{"RgbThreeBytes", {{"rgb", pf::RegType::Binary, {0, 0, 0xFF}}}, 0, 64, 0xFF00, ""},
        StoredCase{"UseBgAnyNonzero", {{"use_bg", pf::RegType::Dword, le32(7)}}, 7, 64, 0xFF00, ""},
        StoredCase{"UseBgOneByte", {{"use_bg", pf::RegType::Binary, {1}}}, 1, 64, 0xFF00, ""},
        StoredCase{"UseBgTooLong", {{"use_bg", pf::RegType::Binary, {1, 0, 0, 0, 0}}}, 0, 64, 0xFF00, ""},
        StoredCase{"NamesIgnoreCase", {{"USE_BG", pf::RegType::Dword, le32(1)}}, 1, 64, 0xFF00, ""},
        StoredCase{"PathOf260", {{"bg_file", pf::RegType::Sz, text(k260)}}, 0, 64, 0xFF00, k260},
        StoredCase{"PathOf260Unterminated", {{"bg_file", pf::RegType::Sz, text(k260, false)}}, 0, 64, 0xFF00, k260},
        StoredCase{"PathOf261", {{"bg_file", pf::RegType::Sz, text(k260 + "q")}}, 0, 64, 0xFF00, ""},
        StoredCase{"PathOf261Unterminated", {{"bg_file", pf::RegType::Sz, text(k260 + "q", false)}}, 0, 64, 0xFF00, ""},
        StoredCase{"PathMuchTooLong", {{"bg_file", pf::RegType::Sz, text(std::string(1000, 'z'))}}, 0, 64, 0xFF00, ""},
        StoredCase{"PathEndsAtFirstZero",
                   {{"bg_file", pf::RegType::Binary, text(std::string("a.bmp\0junk", 10))}},
                   0,
                   64,
                   0xFF00,
                   "a.bmp"},
        StoredCase{"PathEmpty", {{"bg_file", pf::RegType::Sz, {}}}, 0, 64, 0xFF00, ""},
        StoredCase{"UsedPathOf260",
                   {{"use_bg", pf::RegType::Dword, le32(1)}, {"bg_file", pf::RegType::Sz, text(k260)}},
                   1,
                   64,
                   0xFF00,
                   k260},
        StoredCase{"UsedPathOf261",
                   {{"use_bg", pf::RegType::Dword, le32(1)}, {"bg_file", pf::RegType::Sz, text(k260 + "q", false)}},
                   1,
                   64,
                   0xFF00,
                   ""},
        StoredCase{
            "UsedPathMuchTooLong",
            {{"use_bg", pf::RegType::Dword, le32(1)}, {"bg_file", pf::RegType::Sz, text(std::string(5000, 'z'))}},
            1,
            64,
            0xFF00,
            ""},
        StoredCase{"UsedPathNamedInCapitals",
                   {{"use_bg", pf::RegType::Dword, le32(1)}, {"BG_FILE", pf::RegType::Sz, text("a.bmp")}},
                   1,
                   64,
                   0xFF00,
                   "a.bmp"},
        StoredCase{"ThresholdMuchTooLong",
                   {{"threshold", pf::RegType::Binary, std::vector<std::uint8_t>(3000, 1)}},
                   0,
                   64,
                   0xFF00,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The private folder is new and nothing is stored, so the key does not exist. The result is 0, yet
// the settings are still filled in: the stale threshold 5 becomes 64 and the stale path is
// emptied.
TEST(ReadSettings, NoKeyGivesDefaultsAndZero) {
    RegistryEnv env;
    PluginSettings s;
    s.threshold = 5;
    s.bg_file[0] = 'x';
    EXPECT_EQ(ReadSettings(s, true), 0);
    EXPECT_EQ(s.use_bg, 0u);
    EXPECT_EQ(s.threshold, 64u);
    EXPECT_EQ(s.rgb, 0xFF00u);
    EXPECT_EQ(s.backgroundPath(), "");
}

// The path is stored and use_bg is 1, so only the false argument can be the reason for the empty
// path.
TEST(ReadSettings, WithoutFileLeavesThePathEmpty) {
    RegistryEnv env;
    RegistryEnv::sz("bg_file", "bg.pdt");
    RegistryEnv::dword("use_bg", 1);
    PluginSettings s;
    EXPECT_EQ(ReadSettings(s, false), 1);
    EXPECT_EQ(s.use_bg, 1u);
    EXPECT_EQ(s.backgroundPath(), "");
}

// The second call replaces both values: switching off is written as a Dword 0 and an empty path as
// a single zero byte, not by deleting the values.
TEST(writeSettings, WritesDwordAndTerminatedText) {
    RegistryEnv env;
    ASSERT_TRUE(writeSettings(true, "D:\\bg.bmp"));
    auto use = pf::regQuery(kKey, "use_bg");
    auto file = pf::regQuery(kKey, "bg_file");
    // Both lookups are optional and are dereferenced below, so the test stops here if one found
    // nothing.
    ASSERT_TRUE(use && file);
    EXPECT_EQ(use->type, pf::RegType::Dword);
    EXPECT_EQ(use->data, le32(1));
    EXPECT_EQ(file->type, pf::RegType::Sz);
    EXPECT_EQ(file->data, text("D:\\bg.bmp"));
    ASSERT_TRUE(writeSettings(false, ""));
    EXPECT_EQ(pf::regQuery(kKey, "use_bg")->data, le32(0));
    EXPECT_EQ(pf::regQuery(kKey, "bg_file")->data, text(""));
    // threshold and rgb are never written.
    EXPECT_FALSE(pf::regQuery(kKey, "threshold"));
    EXPECT_FALSE(pf::regQuery(kKey, "rgb"));
}

TEST(writeSettings, ReportsAKeyThatCannotBeCreated) {
    RegistryEnv env;
    // A file where the registry's folder would go: nothing can be created under it.
    writeFile(env.dir() / "spi-registry", {1});
    EXPECT_FALSE(writeSettings(true, "x"));
}

} // namespace
