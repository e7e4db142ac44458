// The data-file parsers on small texts built here: rows, line numbers, blanks, comments, line
// ends, and the errors a maintainer's slip produces.
#include "catalogues.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct CatalogueCase {
    const char* name;
    const char* text;
    bool withFiles;
    std::vector<std::tuple<const char*, const char*, int>> rows; // label, file, line
    std::vector<int> errorLines;
};

void PrintTo(const CatalogueCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseCatalogue : public testing::TestWithParam<CatalogueCase> {};

TEST_P(ParseCatalogue, GivesRowsAndErrors) {
    const CatalogueCase& c = GetParam();
    QList<quillet::DataError> errors;
    const quillet::Catalogue rows = quillet::parseCatalogue(QByteArray(c.text), c.withFiles, "t.txt", &errors);
    ASSERT_EQ(rows.size(), qsizetype(c.rows.size()));
    for (size_t i = 0; i < c.rows.size(); ++i) {
        EXPECT_EQ(rows[i].label, QString::fromUtf8(std::get<0>(c.rows[i]))) << i;
        EXPECT_EQ(rows[i].file, QString::fromUtf8(std::get<1>(c.rows[i]))) << i;
        EXPECT_EQ(rows[i].line, std::get<2>(c.rows[i])) << i;
    }
    ASSERT_EQ(errors.size(), qsizetype(c.errorLines.size()));
    for (size_t i = 0; i < c.errorLines.size(); ++i) {
        EXPECT_EQ(errors[i].line, c.errorLines[i]);
        EXPECT_EQ(errors[i].file, u"t.txt");
        const QString head = c.errorLines[i] > 0 ? QStringLiteral("t.txt:%1: ").arg(c.errorLines[i]) : u"t.txt: "_s;
        EXPECT_TRUE(errors[i].toString().startsWith(head)) << errors[i].toString().toStdString();
    }
}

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
    EXPECT_TRUE(quillet::loadCatalogue("pose11").isEmpty());
    QList<quillet::DataError> errors;
    EXPECT_TRUE(quillet::readCatalogue("nothing", &errors).isEmpty());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_FALSE(quillet::catalogueHasFiles("nothing"));
    EXPECT_TRUE(quillet::catalogueResourcePath("nothing").isEmpty());
}

TEST(Catalogues, NamesAndFileTables) {
    const QStringList names = quillet::catalogueNames();
    EXPECT_EQ(names.size(), 25);
    for (const char* n : {"music", "sound", "place"})
        EXPECT_FALSE(quillet::catalogueHasFiles(n)) << n;
    for (const QString& n : names) {
        if (n.startsWith(u"pose") || n.startsWith(u"event") || n.startsWith(u"demo")) {
            EXPECT_TRUE(quillet::catalogueHasFiles(n)) << n.toStdString();
        }
    }
    EXPECT_EQ(quillet::catalogueResourcePath("pose3"), u":/quillet/catalogues/pose3.txt");
}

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
    QList<quillet::DataError> errors;
    const QList<quillet::RosterEntry> r = quillet::parseRoster(kRoster, "r.txt", &errors);
    EXPECT_TRUE(errors.isEmpty()) << (errors.isEmpty() ? "" : errors[0].toString().toStdString());
    ASSERT_EQ(r.size(), 2);
    EXPECT_EQ(r[0].number, 1);
    EXPECT_EQ(r[0].fullName, u"丙丁");
    EXPECT_EQ(r[0].line, 13);
    EXPECT_EQ(r[0].picture, u":/quillet/pictures/chara01.png");
    EXPECT_EQ(r[0].poseCatalogue, u"pose1");
    EXPECT_EQ(r[0].eventCatalogueAdult, u"event1_adult");
    EXPECT_EQ(r[0].eventCatalogueAllAges, u"event1_allages");
    EXPECT_EQ(r[1].speakerName, u"乙");
    EXPECT_TRUE(r[1].eventCatalogueAdult.isEmpty());
    EXPECT_TRUE(r[1].setName.isEmpty());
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
    QList<quillet::DataError> errors;
    const QList<quillet::RosterEntry> r = quillet::parseRoster(c.text, "r.txt", &errors);
    EXPECT_EQ(r.size(), c.entries);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors[0].line, c.errorLine) << errors[0].toString().toStdString();
}

#define ENTRY(n) "[entry " #n "]\nfull_name=a\nlabel_name=b\nspeaker_name=c\ncode=DE\npicture=p.png\n"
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
    QList<quillet::DataError> errors;
    const quillet::TitleInfo t = quillet::parseTitleInfo("[entry 1]\n", "r.txt", &errors);
    EXPECT_TRUE(t.name.isEmpty());
    ASSERT_FALSE(errors.isEmpty());
}

} // namespace
