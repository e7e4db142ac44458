// The fragment builders, against the literal markup they must produce.
#include "core/fragments.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quillet;

namespace {

// Keeps empty parts, so n separators give n + 1 parts, and a text that ends with sep yields an
// empty last one. The separator must not be empty: find would then return start itself, and the
// loop would not move on.
std::vector<std::u16string> split(const std::u16string& text, std::u16string_view sep) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(sep, start);
        if (at == std::u16string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

TEST(Fragments, EditionValues) {
    EXPECT_EQ(editionValue(Edition::Adult), u"ORVIK");
    EXPECT_EQ(editionValue(Edition::AllAges), u"OrvikA");
}

TEST(Fragments, OpeningBlockIsExact) {
    // The uneven spacing is part of what is checked: COMMENT has no space after its equals sign,
    // and FOLDER follows the closing quote of SRC directly. Evening it out in the builder makes
    // this test fail.
    const std::u16string expected = u"<COVER\r\n"
                                    u" TITLE = \"任意のタイトル入力\"\r\n"
                                    u" AUTHOR = \"作者の名前\"\r\n"
                                    u" MAIL = \"メールアドレス\"\r\n"
                                    u" HP = \"ホームページ\"\r\n"
                                    u" DATE = \"製作日\"\r\n"
                                    u" GENRE = \"ORVIK\"\r\n"
                                    u" COMMENT =\"一言コメント\"\r\n"
                                    u">\r\n"
                                    u"\r\n"
                                    u"<INCLUDE SRC=\"環境設定.zeko\"FOLDER=\"PLAYER\">\r\n"
                                    u"<INCLUDE SRC=\"orvik\\テンプレート.zeko\"FOLDER=\"PLAYER\">\r\n"
                                    u"\r\n"
                                    u"<TITLE ALT=\"任意のタイトル\">\r\n"
                                    u"\r\n"
                                    u"<ENTER NAME=\"人\">\r\n";
    EXPECT_EQ(openingBlock(), expected);
    // The block ends with a line end, so split returns an empty part after it; taking 1 off leaves
    // the 16 lines.
    EXPECT_EQ(split(openingBlock(), u"\r\n").size() - 1, 16u);
}

TEST(Fragments, SpeakerLines) {
    // The caret is an offset into text, checked here by how many units follow it. For the indented
    // line that is 24 - 15 = 9, after the opening bracket and the 8 units of <INDENT>, just before
    // the closing bracket. For the plain line it is 5 - 4 = 1, between the two brackets.
    const CaretFragment indented = indentedSpeakerLine();
    EXPECT_EQ(indented.text, u"「<INDENT>」</INDENT><P>\r\n");
    EXPECT_EQ(indented.text.size(), 24u);
    EXPECT_EQ(indented.text.size() - indented.caret, 15u);
    const CaretFragment plain = plainSpeakerLine();
    EXPECT_EQ(plain.text, u"「」<P>");
    EXPECT_EQ(plain.text.size() - plain.caret, 4u);
}

struct SectionCase {
    const char* name;
    Section section;
    std::u16string expected;
};
void PrintTo(const SectionCase& c, std::ostream* os) {
    *os << c.name;
}
class SectionTemplates : public testing::TestWithParam<SectionCase> {};
TEST_P(SectionTemplates, AreExact) {
    EXPECT_EQ(sectionTemplate(GetParam().section), GetParam().expected);
}
// The three templates differ only in their comment line; the black background tag and both line
// ends are the same.
INSTANTIATE_TEST_SUITE_P(Sections, SectionTemplates,
                         testing::Values(SectionCase{"foreword", Section::Foreword,
                                                     u"<!-- 前書き -->\r\n<BACKGROUND COLOR=\"#000000\">\r\n"},
                                         SectionCase{"main story", Section::MainStory,
                                                     u"<!-- 本編 -->\r\n<BACKGROUND COLOR=\"#000000\">\r\n"},
                                         SectionCase{"afterword", Section::Afterword,
                                                     u"<!-- 後書き -->\r\n<BACKGROUND COLOR=\"#000000\">\r\n"}));

TEST(Fragments, TitleCall) {
    const std::u16string text = titleCallTemplate(u"鈴の\"曲\"");
    const std::vector<std::u16string> lines = split(text, u"\r\n");
    // ASSERT and not EXPECT, as the checks below index up to 12 and would read past the vector if
    // lines were missing.
    ASSERT_EQ(lines.size(), 14u); // 13 lines, each ended
    EXPECT_TRUE(lines.back().empty());
    EXPECT_EQ(lines[0], u"<!-- タイトル -->");
    // The name goes in as it is, its quotes included, so the tag here holds four quote characters.
    EXPECT_EQ(lines[1], u"<BGM SRC=\"鈴の\"曲\"\">");
    EXPECT_EQ(lines[2], u"<CURTAIN>");
    EXPECT_EQ(lines[3], u"<EXIT>");
    EXPECT_EQ(lines[4], u"<BACKGROUND COLOR=\"#FFFFFF\">");
    EXPECT_EQ(lines[5], u"</CURTAIN EFFECT=\"EF_NONE\">");
    EXPECT_EQ(lines[6], u"<ENTER NAME=\"ロゴ\">");
    EXPECT_EQ(lines[7], u"<ACT NAME=\"ロゴ\" SRC=\"PDT\\TITLE_LG.PDT\" FOLDER=\"ORVIK\">");
    EXPECT_EQ(lines[8], u"<BACKGROUND SRC=\"PDT\\TITLE_BG.PDT\" FOLDER=\"ORVIK\" EFFECT=\"EF_FADEIN\">");
    EXPECT_EQ(lines[9], u"<NL>");
    EXPECT_EQ(lines[10], u"    任意のタイトル  <P>");
    EXPECT_EQ(lines[11], u"<NL>");
    EXPECT_EQ(lines[12], u"    作者名  <P>");
}

enum class LabelKind { Bgm, Sound, Place };
// The field is used for each kind, but index and edition reach only placeFragment; in the Bgm and
// Sound rows they have no effect on the result.
struct LabelCase {
    const char* name;
    LabelKind kind;
    int index;
    std::u16string field;
    Edition edition;
    std::u16string expected;
};
void PrintTo(const LabelCase& c, std::ostream* os) {
    *os << c.name;
}
class LabelValued : public testing::TestWithParam<LabelCase> {};
TEST_P(LabelValued, WritesTheFieldVerbatim) {
    const LabelCase& c = GetParam();
    switch (c.kind) {
    case LabelKind::Bgm:
        EXPECT_EQ(bgmTag(c.field), c.expected);
        break;
    case LabelKind::Sound:
        EXPECT_EQ(soundTag(c.field), c.expected);
        break;
    case LabelKind::Place:
        EXPECT_EQ(placeFragment(c.index, c.field, c.edition), c.expected);
        break;
    }
}
// For places the index decides before the field does. Index 96 gives the black colour tag without
// a line end whatever the field says, while the same black label with index -1 is treated as a
// name and gives an SRC tag that ends its line. The folder follows the edition for places only:
// the sound row for all ages still expects ORVIK.
const LabelCase kLabelCases[] = {
    {"bgm", LabelKind::Bgm, 3, u"朝の光", Edition::Adult, u"<BGM SRC=\"朝の光\">\r\n"},
    {"bgm empty", LabelKind::Bgm, -1, u"", Edition::Adult, u"<BGM SRC=\"\">\r\n"},
    {"bgm quote verbatim", LabelKind::Bgm, -1, u"a\"b>", Edition::Adult, u"<BGM SRC=\"a\"b>\">\r\n"},
    {"sound adult", LabelKind::Sound, 0, u"目覚まし1", Edition::Adult,
     u"<SOUND SRC=\"目覚まし1\" FOLDER=\"ORVIK\">\r\n"},
    {"sound all-ages still ORVIK", LabelKind::Sound, 2, u"ぶつかる音", Edition::AllAges,
     u"<SOUND SRC=\"ぶつかる音\" FOLDER=\"ORVIK\">\r\n"},
    {"sound empty", LabelKind::Sound, -1, u"", Edition::Adult, u"<SOUND SRC=\"\" FOLDER=\"ORVIK\">\r\n"},
    {"place adult", LabelKind::Place, 0, u"自宅", Edition::Adult, u"<BACKGROUND SRC=\"自宅\" FOLDER=\"ORVIK\">\r\n"},
    {"place all-ages", LabelKind::Place, 36, u"教室夜", Edition::AllAges,
     u"<BACKGROUND SRC=\"教室夜\" FOLDER=\"OrvikA\">\r\n"},
    {"place black by index, no line end", LabelKind::Place, 96, u"黒(背景無し)", Edition::AllAges,
     u"<BACKGROUND COLOR=\"#000000\">"},
    {"place black by index whatever the field", LabelKind::Place, 96, u"何か", Edition::Adult,
     u"<BACKGROUND COLOR=\"#000000\">"},
    {"place black label typed", LabelKind::Place, -1, u"黒(背景無し)", Edition::Adult,
     u"<BACKGROUND SRC=\"黒(背景無し)\" FOLDER=\"ORVIK\">\r\n"},
    {"place empty", LabelKind::Place, -1, u"", Edition::Adult, u"<BACKGROUND SRC=\"\" FOLDER=\"ORVIK\">\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Labels, LabelValued, testing::ValuesIn(kLabelCases));

struct SlotCase {
    const char* name;
    std::vector<std::u16string> table;
    int index;
    std::u16string file;
};
void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << c.name;
}
class FileTableSlot : public testing::TestWithParam<SlotCase> {};
// An index outside the table, negative or too large, gives the first entry. For a table of two,
// index 2 is the first one too large. An empty table has no first entry and gives an empty string.
TEST_P(FileTableSlot, ChoosesByIndexOrFallsBack) {
    EXPECT_EQ(fileTableSlot(GetParam().table, GetParam().index), GetParam().file);
}
// Must stay above kSlotCases, which copies its strings: globals of one source file are initialised
// in the order they are written.
const std::vector<std::u16string> kTwo{u"PDT\\CGAB10.PDT", u"PDT\\CGAB11.PDT"};
const SlotCase kSlotCases[] = {
    {"index 0", kTwo, 0, kTwo[0]},        {"index 1", kTwo, 1, kTwo[1]},
    {"-1 falls back", kTwo, -1, kTwo[0]}, {"past the end falls back", kTwo, 2, kTwo[0]},
    {"far past", kTwo, 1000, kTwo[0]},    {"below -1", kTwo, -7, kTwo[0]},
    {"empty table", {}, 0, u""},
};
INSTANTIATE_TEST_SUITE_P(Slots, FileTableSlot, testing::ValuesIn(kSlotCases));

// shown becomes the text of the comment line, and speakerOn decides whether the speaker's name
// follows the tag. The picture file and the name are the same for each row, so they stand in the
// test body.
struct PoseCase {
    const char* name;
    std::u16string shown;
    Edition edition;
    bool speakerOn;
    std::u16string expected;
};
void PrintTo(const PoseCase& c, std::ostream* os) {
    *os << c.name;
}
class PoseBlock : public testing::TestWithParam<PoseCase> {};
TEST_P(PoseBlock, IsCommentTagAndName) {
    const PoseCase& c = GetParam();
    EXPECT_EQ(poseFragment(c.shown, u"PDT\\CGTM21BN.PDT", c.edition, c.speakerOn, u"ともえ"), c.expected);
}
// With the switch on, the block ends in the name and one space, with no line end, so text can
// follow on the same line. With it off, it ends in the tag's line end. An empty field leaves the
// two spaces around it side by side, and quotes or comment markers in the field are written
// unchanged.
const PoseCase kPoseCases[] = {
    {"adult, switch on", u"ともえ／パジャマ・正面・にっこり・暗", Edition::Adult, true,
     u"<!--- \" ともえ／パジャマ・正面・にっこり・暗 \" --->\r\n"
     u"<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" FOLDER=\"ORVIK\">\r\n"
     u"ともえ "},
    {"all-ages, switch off", u"x", Edition::AllAges, false,
     u"<!--- \" x \" --->\r\n"
     u"<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" FOLDER=\"OrvikA\">\r\n"},
    {"empty field", u"", Edition::Adult, false,
     u"<!--- \"  \" --->\r\n"
     u"<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" FOLDER=\"ORVIK\">\r\n"},
    {"comment markers verbatim", u"a\" ---> <b", Edition::Adult, true,
     u"<!--- \" a\" ---> <b \" --->\r\n"
     u"<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" FOLDER=\"ORVIK\">\r\n"
     u"ともえ "},
};
INSTANTIATE_TEST_SUITE_P(Poses, PoseBlock, testing::ValuesIn(kPoseCases));

// Like a pose but without a name: the comment line, then a BACKGROUND tag whose folder follows the
// edition. The block ends with a line end in both rows.
struct EventCase {
    const char* name;
    std::u16string shown;
    Edition edition;
    std::u16string expected;
};
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}
class EventPictureBlock : public testing::TestWithParam<EventCase> {};
TEST_P(EventPictureBlock, IsCommentAndTag) {
    const EventCase& c = GetParam();
    EXPECT_EQ(eventPictureFragment(c.shown, u"PDT\\BG110.PDT", c.edition), c.expected);
}
const EventCase kEventCases[] = {
    {"adult", u"日付１月１０日", Edition::Adult,
     u"<!--- \" 日付１月１０日 \" --->\r\n"
     u"<BACKGROUND SRC=\"PDT\\BG110.PDT\" FOLDER=\"ORVIK\">\r\n"},
    {"all-ages, empty field", u"", Edition::AllAges,
     u"<!--- \"  \" --->\r\n"
     u"<BACKGROUND SRC=\"PDT\\BG110.PDT\" FOLDER=\"OrvikA\">\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Events, EventPictureBlock, testing::ValuesIn(kEventCases));

} // namespace
