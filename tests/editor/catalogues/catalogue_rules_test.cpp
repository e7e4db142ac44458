// The compiled-in title data against its rules (catalogue_rules.h), and the rules themselves
// against rows broken on purpose: each broken row must be reported with its file and line.
#include "catalogue_rules.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>

using rules::Catalogue;

namespace {

// Loaded once, on the first call from whichever test runs first, so a loading violation fails that
// one test and is not repeated by later ones. The data is returned even with violations, which
// lets the rule tests still report on the rows that did load. Tests that change rows must work on
// a copy.
const rules::TitleData& titleData() {
    static const rules::TitleData data = [] {
        QStringList violations;
        rules::TitleData d = rules::loadTitleData(&violations);
        for (const QString& v : violations)
            ADD_FAILURE() << v.toStdString();
        return d;
    }();
    return data;
}

std::string joined(const QStringList& list) {
    return list.join(u'\n').toStdString();
}

// No violations; any found are printed one per line, readable.
#define EXPECT_CLEAN(violations)                                                                                       \
    do {                                                                                                               \
        const QStringList found_ = (violations);                                                                       \
        EXPECT_TRUE(found_.isEmpty()) << joined(found_);                                                               \
    } while (false)

// An independent reading of a data file: every line that is neither a comment nor blank is a row;
// with a file table the file is everything up to the first blank, the label what follows the blanks.
struct RawRow {
    // Counts from 1 and includes comment and blank lines, so it compares directly with the
    // parser's line.
    int line;
    QString label, file;
};
// Returns nullopt when the file cannot be opened or when a row that needs a file column has no
// blank or tab. A readable file without rows gives an empty list instead, so the caller can tell
// failure from emptiness.
std::optional<QList<RawRow>> readRaw(const QString& file, bool withFiles) {
    // With TOOLKIT_SOURCE unset the path starts at /editor, so the open normally fails and the
    // caller's assertion stops the test.
    QFile f(qEnvironmentVariable("TOOLKIT_SOURCE") + QStringLiteral("/editor/catalogues/data/") + file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QList<RawRow> rows;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray l = lines[i];
        // Tolerates CRLF checkouts: a carriage return left here would become part of the label and
        // break the comparison.
        if (l.endsWith('\r'))
            l.chop(1);
        // A # marks a comment only in the first column; an indented one counts as a row. The empty
        // piece that split leaves after a final newline is dropped here too.
        if (l.trimmed().isEmpty() || l.startsWith('#'))
            continue;
        if (!withFiles) {
            rows.append({int(i + 1), QString::fromUtf8(l), QString()});
            continue;
        }
        // The cut is at whichever comes first, space or tab. For "AB<tab>C D" the space is at 4
        // and the tab at 2, so the cut is 2, the file is "AB" and the label "C D". Cutting bytes
        // is sound because UTF-8 never uses the space or tab byte inside a multi-byte character.
        const qsizetype blank = l.indexOf(' ') < 0 ? l.indexOf('\t') : l.indexOf(' ');
        const qsizetype tab = l.indexOf('\t');
        const qsizetype cut = (tab >= 0 && (blank < 0 || tab < blank)) ? tab : blank;
        if (cut < 0)
            return std::nullopt;
        QByteArray rest = l.mid(cut);
        // Strips the leading separators only; blanks at the end of a label stay, so the comparison
        // with the parser covers them.
        while (!rest.isEmpty() && (rest[0] == ' ' || rest[0] == '\t'))
            rest.remove(0, 1);
        rows.append({int(i + 1), QString::fromUtf8(rest), QString::fromUtf8(l.left(cut))});
    }
    return rows;
}

// The parameter is a catalogue name, and both tests below run once for each name.
class EveryCatalogue : public testing::TestWithParam<QString> {};

TEST_P(EveryCatalogue, ParserSeesExactlyTheRowsOfTheFile) {
    const QString name = GetParam();
    std::vector<quillet::DataError> errors;
    // Parse errors are reported without stopping, so a bad row also shows up in the comparison
    // with the raw reading.
    const Catalogue parsed = rules::fromCore(quillet::readCatalogue(name.toStdString(), &errors));
    for (const quillet::DataError& e : errors)
        ADD_FAILURE() << e.toString();
    const auto raw = readRaw(rules::qs(quillet::catalogueResourcePath(name.toStdString())),
                             quillet::catalogueHasFiles(name.toStdString()));
    ASSERT_TRUE(raw.has_value()) << name.toStdString();
    // Must stop the test on a mismatch, since the loop indexes both lists with the same i.
    ASSERT_EQ(parsed.size(), raw->size()) << name.toStdString();
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const RawRow& r = (*raw)[i];
        EXPECT_EQ(parsed[i].line, r.line) << name.toStdString();
        EXPECT_EQ(parsed[i].label, r.label) << rules::where(name + ".txt", r.line).toStdString();
        // In a catalogue without files the raw side is a null QString, which Qt treats as equal to
        // an empty one.
        EXPECT_EQ(parsed[i].file, r.file) << rules::where(name + ".txt", r.line).toStdString();
    }
    // What the dialogs call gives the same rows.
    EXPECT_EQ(qsizetype(quillet::loadCatalogue(name.toStdString()).size()), parsed.size());
}

TEST_P(EveryCatalogue, RowsAreCleanAndWritableInShiftJis) {
    const QString name = GetParam();
    // value() gives an empty catalogue for an unknown name and, unlike operator[], adds nothing to
    // the shared map.
    EXPECT_CLEAN(
        rules::checkCommon(name, titleData().catalogues.value(name), quillet::catalogueHasFiles(name.toStdString())));
}

// The catalogue name becomes the test name suffix, so names must be unique and hold only ASCII
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(TitleData, EveryCatalogue, testing::ValuesIn(rules::catalogueNames()),
                         [](const testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

TEST(TitleData, MusicSoundAndPlace) {
    const rules::TitleData& d = titleData();
    EXPECT_CLEAN(rules::checkMusic(d.catalogues.value("music")));
    EXPECT_CLEAN(rules::checkSound(d.catalogues.value("sound")));
    EXPECT_CLEAN(rules::checkPlace(d.catalogues.value("place"), d.roster));
}

TEST(TitleData, RosterTitleAndPictures) {
    const rules::TitleData& d = titleData();
    EXPECT_CLEAN(rules::checkRoster(d.roster, d.title));
    // The public loaders give the same as the parsers the rules read.
    const QList<rules::RosterEntry> roster = rules::fromCore(quillet::loadRoster());
    // Stops the test on another size, because the loop below reads entries 0 to 9.
    ASSERT_EQ(roster.size(), 10);
    for (int i = 0; i < 10; ++i) {
        // Roster numbers follow position, starting at 1; the pose and event tests build catalogue
        // names from the same numbers.
        EXPECT_EQ(roster[i].number, i + 1);
        EXPECT_EQ(roster[i].fullName, d.roster[i].fullName);
    }
    EXPECT_EQ(rules::qs(quillet::loadTitleInfo().maker), d.title.maker);
}

class PoseCatalogue : public testing::TestWithParam<int> {};
TEST_P(PoseCatalogue, FollowsTheGrammarAndComposition) {
    const rules::TitleData& d = titleData();
    EXPECT_CLEAN(rules::checkPoses(GetParam(), d.catalogues.value(QStringLiteral("pose%1").arg(GetParam())), d.roster));
}
// Range excludes its end, so this runs 1 to 10, from pose1 to pose10.
INSTANTIATE_TEST_SUITE_P(TitleData, PoseCatalogue, testing::Range(1, 11));

class EventCatalogue : public testing::TestWithParam<int> {};
TEST_P(EventCatalogue, FollowsTheGrammarAndEditions) {
    const rules::TitleData& d = titleData();
    // One number selects both editions' catalogues and is also passed to the check as the roster
    // entry: 4 reads event4_adult and event4_allages.
    const int r = GetParam();
    EXPECT_CLEAN(rules::checkEvents(r, d.catalogues.value(QStringLiteral("event%1_adult").arg(r)),
                                    d.catalogues.value(QStringLiteral("event%1_allages").arg(r)), d.roster));
}
INSTANTIATE_TEST_SUITE_P(TitleData, EventCatalogue, testing::ValuesIn(rules::kHeroines));

TEST(TitleData, DemoPictures) {
    const rules::TitleData& d = titleData();
    EXPECT_CLEAN(
        rules::checkDemo(d.catalogues.value("demo_adult"), d.catalogues.value("demo_allages"), d.roster, d.title));
}

TEST(TitleData, DateCardNamesItsDay) {
    // A direct look-up, as the demo dialog's user would do it.
    const quillet::Catalogue demo = quillet::loadCatalogue(quillet::kDemoCatalogueAllAges);
    const auto it = std::find_if(demo.begin(), demo.end(),
                                 [](const quillet::CatalogueEntry& e) { return e.label == u"日付１月１０日"; });
    // Has to be fatal, as the next line dereferences the iterator.
    ASSERT_NE(it, demo.end());
    EXPECT_EQ(it->file, u"PDT\\BG110.PDT");
}

// ---- the rules catch broken rows ----

struct Breakage {
    const char* what;
    const char* catalogue;
    int index;         // row to change; -1 swaps rows `swap` and `swap + 1` instead
    const char* label; // new label, or nullptr to keep it
    const char* file;  // new file, or nullptr to keep it
    // Decides the kind of breakage: at 0 or above two neighbouring rows are swapped and index,
    // label and file are ignored. The default lets plain edits leave it out.
    int swap = -1;
};

// GoogleTest finds this by argument-dependent lookup and prints the description for a failing
// case. The instantiation below has no name generator, so the cases themselves are only numbered.
void PrintTo(const Breakage& b, std::ostream* os) {
    *os << b.what;
}

class BrokenRow : public testing::TestWithParam<Breakage> {};

TEST_P(BrokenRow, IsReportedWithFileAndLine) {
    const Breakage& b = GetParam();
    // A private copy: Qt's containers share their data until written, so the non-const access
    // below detaches it and the shared title data stays intact for other tests.
    rules::TitleData d = titleData();
    Catalogue& rows = d.catalogues[QString::fromUtf8(b.catalogue)];
    const int index = b.swap >= 0 ? b.swap : b.index;
    // Checks the last row touched, which for a swap is the second one: swap 95 needs at least 97
    // rows. A misspelt catalogue name also ends here, since operator[] inserts an empty catalogue.
    ASSERT_LT(index + (b.swap >= 0 ? 1 : 0), rows.size());
    int line = rows[index].line;
    if (b.swap >= 0) {
        // Only label and file trade places; each row keeps its line, as if the text had been
        // exchanged in the data file. The report is then expected at the later of the two rows.
        std::swap(rows[b.swap].label, rows[b.swap + 1].label);
        std::swap(rows[b.swap].file, rows[b.swap + 1].file);
        line = rows[b.swap + 1].line;
    } else {
        if (b.label)
            rows[b.index].label = QString::fromUtf8(b.label);
        if (b.file)
            rows[b.index].file = QString::fromUtf8(b.file);
    }
    const QString place = rules::where(QString::fromUtf8(b.catalogue) + ".txt", line) + ':';
    // Runs every family rather than the one aimed at, so other reports may appear as well; the
    // test needs just one that points at the broken row.
    const QStringList found = rules::checkAll(d);
    ASSERT_FALSE(found.isEmpty()) << "nothing reported";
    // Either at the row itself, or at a row it conflicts with, naming it.
    const QString file = rules::where(QString::fromUtf8(b.catalogue) + ".txt", 0) + ':';
    const QString named = QStringLiteral("at line %1").arg(line);
    EXPECT_TRUE(
        std::any_of(found.begin(), found.end(),
                    [&](const QString& v) { return v.startsWith(place) || (v.startsWith(file) && v.endsWith(named)); }))
        << "expected a report at " << place.toStdString() << ", got:\n"
        << joined(found);
}

// The rows are indices into the committed data (0 is the first row of the file).
const Breakage kBreakages[] = {
    {"pose outfit letter that the outfit does not have", "pose1", 0, nullptr, "PDT\\CGTM10A.PDT"},
    {"pose with a mark before the expression", "pose1", 0, "ともえ／制服・暗・少し横向・普通", nullptr},
    {"pose of another character's code", "pose2", 1, nullptr, "PDT\\CGKS11.PDT"},
    {"pose label naming another character", "pose3", 0, "槙野／制服・正面・普通", nullptr},
    {"pose dark variant without N", "pose5", 1, nullptr, "PDT\\CGSG11.PDT"},
    {"pose in a group the character does not use", "pose6", 0, nullptr, "PDT\\CGRH30.PDT"},
    {"pose with its expression in full-width parentheses", "pose4", 22, "なずな／私服・斜め・普通（口開）", nullptr},
    {"companion pose without C", "pose9", 10, nullptr, "PDT\\CGSY10.PDT"},
    {"two poses sharing a number", "pose10", 1, nullptr, "PDT\\CGMI10.PDT"},
    {"event pictures out of order", "event1_adult", 0, nullptr, nullptr, 3},
    {"all-ages label with full-width parentheses", "event4_allages", 1, "なずな／寝坊した朝（寝ぐせ）", nullptr},
    {"adult label with ASCII parentheses", "event8_adult", 1, "しずく／噴水のほとり(雪)", nullptr},
    {"event picture of another heroine", "event9_adult", 0, nullptr, "PDT\\FGMI01.PDT"},
    {"all-ages-only scene below the adult scenes", "event10_allages", 24, nullptr, "PDT\\FGMI185.PDT"},
    {"variant letter on a single picture", "event1_adult", 0, nullptr, "PDT\\FGTM01A.PDT"},
    {"date card naming the wrong day", "demo_allages", 45, nullptr, "PDT\\BG111.PDT"},
    {"demo label with the other edition's prefix", "demo_adult", 20, "ＯＰ・なずな線画", nullptr},
    {"black entry not last", "place", -1, nullptr, nullptr, 95},
    {"music label too long", "music", 3, "放課後の中庭で待ち合わせした日", nullptr},
    {"sound label changed", "sound", 0, "目覚まし１", nullptr},
    {"label that Shift-JIS cannot hold", "music", 0, "朝の光♫", nullptr},
    {"label with a trailing blank", "place", 0, "自宅 ", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Rules, BrokenRow, testing::ValuesIn(kBreakages));

} // namespace
