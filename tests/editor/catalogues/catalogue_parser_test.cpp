// The data-file parsers on small texts built here: rows, line numbers, blanks, comments, line
// ends, and the errors a maintainer's slip produces.
#include "catalogues.h"

#include "catalogue_data.h"

#include <gtest/gtest.h>

namespace {

struct CatalogueCase {
    const char* name;
    const char* text;
    bool withFiles;
    std::vector<std::tuple<const char*, const char*, int>> rows; // label, file, line
    std::vector<int> errorLines;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures;
// without it the struct would be dumped as raw bytes.
void PrintTo(const CatalogueCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseCatalogue : public testing::TestWithParam<CatalogueCase> {};

TEST_P(ParseCatalogue, GivesRowsAndErrors) {
    const CatalogueCase& c = GetParam();
    std::vector<quillet::DataError> errors;
    const quillet::Catalogue rows = quillet::parseCatalogue(c.text, c.withFiles, "t.txt", &errors);
    // Assert rather than expect: the loop below indexes rows up to the expected size, so a shorter
    // result must stop the test here.
    ASSERT_EQ(rows.size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, quillet::utf16FromUtf8(std::get<0>(c.rows[i]))) << i;
        EXPECT_EQ(rows[i].file, quillet::utf16FromUtf8(std::get<1>(c.rows[i]))) << i;
        EXPECT_EQ(rows[i].line, std::get<2>(c.rows[i])) << i;
    }
    ASSERT_EQ(errors.size(), c.errorLines.size());
    for (size_t i = 0; i < c.errorLines.size(); ++i) {
        EXPECT_EQ(errors[i].line, c.errorLines[i]);
        EXPECT_EQ(errors[i].file, "t.txt");
        // An error at a line reads "t.txt:2: ...", one for the whole file "t.txt: ...". The rfind
        // at position 0 tests that the text starts with this head.
        const std::string head = c.errorLines[i] > 0 ? "t.txt:" + std::to_string(c.errorLines[i]) + ": " : "t.txt: ";
        EXPECT_EQ(errors[i].toString().rfind(head, 0), 0u) << errors[i].toString();
    }
}

// Line numbers count skipped lines too: in the first case the labels sit at 2, 5 and 7 among
// comments and blanks. The byte-order mark is a literal of its own because a hex escape swallows
// the hex digits after it, and the label "a" is one. An invalid byte becomes U+FFFD, and its row
// stays beside the error.
const CatalogueCase kCatalogueCases[] = {
    {"labels keep inner blanks, comments and blank lines are skipped",
     "# head\n朝の光\n\n   \nSnowfall Waltz\n#x\n黒(背景無し)\n",
     false,
     {{"朝の光", "", 2}, {"Snowfall Waltz", "", 5}, {"黒(背景無し)", "", 7}},
     {}},
    {"CR LF line ends and a byte-order mark",
     "\xEF\xBB\xBF"
     "a\r\nb\r\n",
     false,
     {{"a", "", 1}, {"b", "", 2}},
     {}},
    {"last line without a line end", "a\nb", false, {{"a", "", 1}, {"b", "", 2}}, {}},
    {"file then blanks then label, tabs or spaces",
     "PDT\\A.PDT  x／y\nPDT\\B.PDT\t\tz 1\r\nPDT\\C.PDT \t w\n",
     true,
     {{"x／y", "PDT\\A.PDT", 1}, {"z 1", "PDT\\B.PDT", 2}, {"w", "PDT\\C.PDT", 3}},
     {}},
    {"a row without a label is an error, the others stay",
     "PDT\\A.PDT  a\nPDT\\B.PDT\nPDT\\C.PDT   \nPDT\\D.PDT d\n",
     true,
     {{"a", "PDT\\A.PDT", 1}, {"d", "PDT\\D.PDT", 4}},
     {2, 3}},
    {"a row starting with a blank has no file", "  PDT\\A.PDT  a\n", true, {}, {1}},
    {"empty text", "", true, {}, {}},
    {"invalid UTF-8 is reported for the whole file", "a\xFF\n", false, {{"a\xEF\xBF\xBD", "", 1}}, {0}},
};

INSTANTIATE_TEST_SUITE_P(Parser, ParseCatalogue, testing::ValuesIn(kCatalogueCases));

TEST(Catalogues, UnknownNameGivesAnEmptyListAndOneError) {
    EXPECT_TRUE(quillet::loadCatalogue("pose11").empty());
    std::vector<quillet::DataError> errors;
    EXPECT_TRUE(quillet::readCatalogue("nothing", &errors).empty());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(quillet::catalogueHasFiles("nothing"));
    EXPECT_TRUE(quillet::catalogueResourcePath("nothing").empty());
}

TEST(Catalogues, NamesAndFileTables) {
    const std::vector<std::string> names = quillet::catalogueNames();
    // Music, sound and place, ten pose catalogues, an adult and an all-ages event catalogue for
    // each of five heroines, and two demo catalogues: 3 + 10 + 10 + 2.
    EXPECT_EQ(names.size(), 25u);
    for (const char* n : {"music", "sound", "place"})
        EXPECT_FALSE(quillet::catalogueHasFiles(n)) << n;
    for (const std::string& n : names) {
        if (n.rfind("pose", 0) == 0 || n.rfind("event", 0) == 0 || n.rfind("demo", 0) == 0) {
            EXPECT_TRUE(quillet::catalogueHasFiles(n)) << n;
        }
    }
    // Every catalogue's data file is built in, under the name the parser asks for.
    EXPECT_EQ(quillet::catalogueResourcePath("pose3"), "pose3.txt");
    for (const std::string& n : names)
        EXPECT_TRUE(quillet::catalogue_data::find(quillet::catalogueResourcePath(n)).has_value()) << n;
    EXPECT_TRUE(quillet::catalogue_data::find(quillet::kRosterResource).has_value());
    EXPECT_FALSE(quillet::catalogue_data::find("nothing.txt").has_value());
}

// Entry 2 stands before entry 1, and blanks around keys and values vary, so the test exercises
// both sorting and trimming. Entry 2 leaves out set_name. Adding or removing a line above [entry
// 1] moves the line number the test expects.
const char kRoster[] = "# roster\n"
                       "[title]\n"
                       "name = 名\n"
                       "maker = 作\n"
                       "maker_logo = PDT\\M.PDT\n"
                       "\n"
                       "[entry 2]\n"
                       "full_name = 甲乙\n"
                       "label_name = 甲\n"
                       "speaker_name=乙\n"
                       "code = AB\n"
                       "picture = chara02.png\n"
                       "[entry 1]\n"
                       "  full_name =  丙丁  \n"
                       "label_name = 丁\n"
                       "speaker_name = 丁\n"
                       "code = CD\n"
                       "set_name = CDE\n"
                       "picture = chara01.png\n";

TEST(Roster, ParsesSectionsInNumberOrder) {
    std::vector<quillet::DataError> errors;
    const std::vector<quillet::RosterEntry> r = quillet::parseRoster(kRoster, "r.txt", &errors);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].toString());
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].number, 1);
    EXPECT_EQ(r[0].fullName, u"丙丁");
    // An entry's line is that of its section header, here the 13th line of the text, not that of
    // its first key.
    EXPECT_EQ(r[0].line, 13);
    EXPECT_EQ(r[0].picture, "chara01.png");
    // The text has no key for the pose or event catalogues; the parser derives these names.
    EXPECT_EQ(r[0].poseCatalogue, "pose1");
    EXPECT_EQ(r[0].eventCatalogueAdult, "event1_adult");
    EXPECT_EQ(r[0].eventCatalogueAllAges, "event1_allages");
    EXPECT_EQ(r[1].speakerName, u"乙");
    EXPECT_TRUE(r[1].eventCatalogueAdult.empty());
    EXPECT_TRUE(r[1].setName.empty());
    const quillet::TitleInfo t = quillet::parseTitleInfo(kRoster, "r.txt", &errors);
    EXPECT_EQ(t.name, u"名");
    EXPECT_EQ(t.maker, u"作");
    EXPECT_EQ(t.makerLogoFile, u"PDT\\M.PDT");
}

struct RosterCase {
    const char* name;
    const char* text;
    int entries;
    int errorLine;
};
void PrintTo(const RosterCase& c, std::ostream* os) {
    *os << c.name;
}
class RosterError : public testing::TestWithParam<RosterCase> {};

TEST_P(RosterError, IsReportedAtItsLine) {
    const RosterCase& c = GetParam();
    std::vector<quillet::DataError> errors;
    const std::vector<quillet::RosterEntry> r = quillet::parseRoster(c.text, "r.txt", &errors);
    EXPECT_EQ(r.size(), size_t(c.entries));
    ASSERT_FALSE(errors.empty());
    // Only the first error is compared, because one slip can bring more: [entry 11] is out of
    // range and lacks keys as well.
    EXPECT_EQ(errors[0].line, c.errorLine) << errors[0].toString();
}

#define ENTRY(n) "[entry " #n "]\nfull_name=a\nlabel_name=b\nspeaker_name=c\ncode=DE\npicture=p.png\n"
// A missing key is reported at the section header and drops the entry. A misspelt key is reported
// at its own line, and the entry stays because the right key follows. A repeated entry is reported
// at its second header, yet both copies are returned.
const RosterCase kRosterCases[] = {
    {"misspelt key", "[entry 1]\nfull_name=a\nlabel_nam=b\nlabel_name=b\nspeaker_name=c\ncode=DE\npicture=p\n", 1, 3},
    {"missing key", "[entry 1]\nfull_name=a\nlabel_name=b\ncode=DE\npicture=p\n", 0, 1},
    {"number out of range", "[entry 11]\nfull_name=a\n", 0, 1},
    {"number not a number", "[entry x]\n", 0, 1},
    {"unknown section", "[people]\n", 0, 1},
    {"value before any section", "code = AB\n", 0, 1},
    {"line without equals sign", ENTRY(1) "just text\n", 1, 7},
    {"section header without bracket", "[entry 1\n", 0, 1},
    {"entry given twice", ENTRY(3) ENTRY(3), 2, 7},
};
#undef ENTRY

INSTANTIATE_TEST_SUITE_P(Roster, RosterError, testing::ValuesIn(kRosterCases));

TEST(Roster, TitleSectionMissing) {
    std::vector<quillet::DataError> errors;
    const quillet::TitleInfo t = quillet::parseTitleInfo("[entry 1]\n", "r.txt", &errors);
    EXPECT_TRUE(t.name.empty());
    ASSERT_FALSE(errors.empty());
}

} // namespace
