// The member-name rule (host/member_names.h): code page 932 names in, safe relative UTF-8 paths
// out, with every mend listed. Built natively and for Windows (run under Wine), so both
// platforms' code page 932 converters give the same paths.
#include "host/member_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// `what` becomes the test's name as it stands, so it must be unique and made of letters, digits
// and underscores.
struct NameCase {
    const char* what;
    std::string stored; // code page 932 bytes
    std::vector<std::string> parts;
    bool mended;
};

class MemberNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(MemberNames, SafeRelativePath) {
    const NameCase& c = GetParam();
    spi::SafeMemberPath p = spi::safeMemberPath(c.stored);
    EXPECT_EQ(p.parts, c.parts);
    // Only whether something was mended is compared, not which mends or how many.
    EXPECT_EQ(!p.mends.empty(), c.mended);
    // These hold for any name, whatever the table expects, so a wrong expectation cannot let an
    // unsafe part through.
    for (const std::string& part : p.parts) {
        EXPECT_FALSE(part.empty());
        EXPECT_NE(part, "..");
        // A search byte by byte is sound here because the parts are UTF-8, where bytes below 0x80
        // never occur inside a longer character, unlike in code page 932.
        EXPECT_EQ(part.find_first_of("\\/:<>\"|?*"), std::string::npos) << part;
        EXPECT_LE(part.size(), spi::kMaxComponentBytes);
    }
}

// 304 bytes in all. The table expects 251 of the x's and the 4 bytes of ".png", 255 together: the
// cut falls on the stem and the extension stays.
const std::string kLong = std::string(300, 'x') + ".png";

// Parent steps are dropped, not followed: "a\..\b" keeps "a". In "Aux." the mended dot already
// makes "Aux_", no device, so no underscore goes in front. An empty name gives no parts and no
// mend, while "." gives no parts but counts as mended. The control character's literal is split
// because "\x01b" would read the b as a hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberNames,
    ::testing::Values(
        NameCase{"plain", "a.bmp", {"a.bmp"}, false},
        NameCase{"folders", "bg\\night\\a.bmp", {"bg", "night", "a.bmp"}, false},
        NameCase{"slash_is_a_folder_too", "bg/a.bmp", {"bg", "a.bmp"}, false},
        // 表\ソ.png: 0x95 0x5C and 0x83 0x5C end in the byte of "\", which is no separator there.
        NameCase{
            "second_bytes_are_no_separators", "\x95\x5c\\\x83\x5c.png", {"\xE8\xA1\xA8", "\xE3\x82\xBD.png"}, false},
        NameCase{"half_width_katakana", "\xb1\\\xb2.txt", {"\xEF\xBD\xB1", "\xEF\xBD\xB2.txt"}, false},
        NameCase{"parent_steps_dropped", "..\\..\\evil.txt", {"evil.txt"}, true},
        NameCase{"parent_step_inside", "a\\..\\b", {"a", "b"}, true},
        NameCase{"absolute", "\\etc\\x", {"etc", "x"}, true}, NameCase{"absolute_slash", "/etc/x", {"etc", "x"}, true},
        NameCase{"drive_letter", "c:\\x", {"c_", "x"}, true}, NameCase{"stream", "x:stream", {"x_stream"}, true},
        NameCase{"reserved_characters", "a<b>?*|\".txt", {"a_b_____.txt"}, true},
        NameCase{"device", "CON", {"_CON"}, true},
        NameCase{"device_with_extension", "img\\nul.txt", {"img", "_nul.txt"}, true},
        NameCase{"device_numbered", "com1.jpg", {"_com1.jpg"}, true},
        NameCase{"device_console", "conout$", {"_conout$"}, true},
        NameCase{"only_resembles_a_device", "console.txt", {"console.txt"}, false},
        NameCase{"com10_is_no_device", "com10", {"com10"}, false},
        NameCase{"trailing_dot_of_a_device", "Aux.", {"Aux_"}, true}, NameCase{"trailing_space", "a ", {"a_"}, true},
        NameCase{"not_code_page_932", "\x82.txt", {"%82.txt"}, true},
        NameCase{"control_character",
                 "a\x01"
                 "b",
                 {"a%01b"},
                 true},
        NameCase{"empty", "", {}, false}, NameCase{"dot", ".", {}, true}, NameCase{"dot_dot", "..", {}, true},
        NameCase{"folder_only", "img\\", {"img"}, false},
        NameCase{"too_long", kLong, {std::string(251, 'x') + ".png"}, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(MemberNamesUtf8, SameRuleOnDecodedText) {
    spi::SafeMemberPath p = spi::safeMemberPathUtf8("\xE8\x83\x8C\xE6\x99\xAF\\..\\\xE5\xA4\x9C.bmp"); // 背景\..\夜.bmp
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(p.parts, (std::vector<std::string>{"\xE8\x83\x8C\xE6\x99\xAF", "\xE5\xA4\x9C.bmp"}));
    EXPECT_FALSE(p.mends.empty());
    // 0xFF occurs nowhere in valid UTF-8, so it is written out as "%FF", as undecodable bytes of
    // code page 932 are.
    spi::SafeMemberPath bad = spi::safeMemberPathUtf8("a\xFF.txt");
    EXPECT_EQ(bad.parts, std::vector<std::string>{"a%FF.txt"});
    EXPECT_FALSE(bad.mends.empty());
}

// The parts carry no separators themselves, so the caller chooses one when joining; the stored
// backslashes do not come back.
TEST(MemberNamesUtf8, JoinedWithASeparator) {
    EXPECT_EQ(spi::safeMemberPath("a\\b\\c.txt").joined('/'), "a/b/c.txt");
}

} // namespace
