// The title data's rules (see catalogue_rules.h). Deliberately written from the rules, not from
// the parser or the data: fixed rows are spelt out, derived rows are rebuilt from the roster.
#include "catalogue_rules.h"

#include "catalogue_data.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace rules {

namespace {

// The roster goes through here as well: "roster" becomes "roster.txt".
QString fileOf(const QString& catalogue) {
    return catalogue + QStringLiteral(".txt");
}

QString at(const QString& catalogue, int line, const QString& what) {
    return where(fileOf(catalogue), line) + QStringLiteral(": ") + what;
}

// Where a problem concerns a missing or surplus row, the last row of the file is the place.
int lastLine(const Catalogue& rows) {
    // An empty catalogue has no last row; 0 makes where() name the file alone.
    return rows.isEmpty() ? 0 : rows.last().line;
}

// Returns a pointer into the caller's list, valid only while that list lives unchanged. With a
// repeated number the first entry wins; callers must handle null.
const RosterEntry* rosterEntry(const QList<RosterEntry>& roster, int number) {
    for (const RosterEntry& e : roster)
        if (e.number == number)
            return &e;
    return nullptr;
}

// Printable ASCII only, from the blank at 0x20 to the tilde at 0x7E. An empty string passes, so
// callers needing text must test for that themselves.
bool isAscii(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; });
}

// Full-width digits for the date cards.
QString fullWidth(int n) {
    // Shifts each digit from U+0030 onwards to U+FF10 onwards: 12 has the digits 0x31 and 0x32,
    // which become 0xFF11 and 0xFF12, "１２".
    QString s = QString::number(n);
    for (QChar& c : s)
        c = QChar(c.unicode() - u'0' + 0xFF10);
    return s;
}

// A one-to-one correspondence between two values of each row (outfit word and letter, pose key
// and pose number): the first row that breaks it is reported, naming the row it conflicts with.
class OneToOne {
public:
    // The two names only word the messages; the values compared come through add().
    OneToOne(QString catalogue, QString leftName, QString rightName)
        : m_catalogue(std::move(catalogue)), m_leftName(std::move(leftName)), m_rightName(std::move(rightName)) {}
    // Checks the pair in both directions and records it only if neither conflicts. A rejected pair
    // is not stored, so later rows are still measured against the first accepted pair and its
    // line.
    void add(const QString& left, const QString& right, int line, QStringList* out) {
        const auto l = m_byLeft.constFind(left);
        if (l != m_byLeft.constEnd() && l->first != right) {
            out->append(at(m_catalogue, line,
                           QStringLiteral("%1 \"%2\" goes with %3 \"%4\" here but \"%5\" at line %6")
                               .arg(m_leftName, left, m_rightName, right, l->first)
                               .arg(l->second)));
            return;
        }
        const auto r = m_byRight.constFind(right);
        // Catches two left values sharing one right value. After ("制服", "A"), the pair ("私服", "A")
        // passes the first test because 私服 is new, and fails here because A already goes with 制服.
        if (r != m_byRight.constEnd() && r->first != left) {
            out->append(at(m_catalogue, line,
                           QStringLiteral("%1 \"%2\" goes with %3 \"%4\" here but \"%5\" at line %6")
                               .arg(m_rightName, right, m_leftName, left, r->first)
                               .arg(r->second)));
            return;
        }
        // Both maps hold the same pairs, one keyed from each side. Each iterator is tested before
        // its own map is changed, since an insert may invalidate iterators into that map.
        if (l == m_byLeft.constEnd())
            m_byLeft.insert(left, {right, line});
        if (r == m_byRight.constEnd())
            m_byRight.insert(right, {left, line});
    }

private:
    QString m_catalogue, m_leftName, m_rightName;
    QHash<QString, std::pair<QString, int>> m_byLeft, m_byRight;
};

// ---- poses ----

struct PoseRule {
    // The key checkPoses searches by, so the order of the table's rows does not matter.
    int entry;
    // All rows of the catalogue, the child's included.
    int count;
    // How many of those rows show the character as a child; 0 where there is no child version.
    int child;
    QString letters; // outfit letters used
    // An inclusive range. A file outside it is a violation, and so is a group inside it that no
    // file uses.
    int firstGroup, lastGroup;
    QString marks; // mark letters used, in alphabetical order
};

// Read the first row as: entry 1 has 110 poses, 20 of them as a child, outfit letters A and B,
// pose groups 1 to 3 and the mark N. Letters and marks are compared as sorted strings, so "AB"
// must not be written "BA". Empty letters mean a single outfit, which labels must not name.
const PoseRule kPoseRules[] = {
    {1, 110, 20, "AB", 1, 3, "N"}, {2, 6, 0, "", 1, 1, ""},     {3, 12, 0, "A", 1, 1, ""}, {4, 70, 4, "AB", 1, 3, "N"},
    {5, 2, 0, "", 1, 1, "N"},      {6, 17, 0, "", 1, 2, "N"},   {7, 13, 0, "B", 1, 1, ""}, {8, 68, 0, "A", 1, 4, "NS"},
    {9, 56, 0, "B", 1, 3, "CN"},   {10, 31, 0, "B", 1, 3, "N"},
};

// The two lists share no word, which lets checkPoses tell outfit from orientation by the word
// alone.
const QStringList kOutfits = {"コート", "セーター", "パジャマ", "制服", "私服", "体操着", "寝巻", "ドレス"};
const QStringList kOrientations = {"少し横向", "正面", "横向き", "斜め", "背中向け", "後姿"};

// A QSet iterates in no fixed order, so the letters are sorted before being compared with a rule:
// N and C give "CN" whichever was inserted first.
QString sortedLetters(const QSet<QChar>& set) {
    QString s;
    for (QChar c : set)
        s.append(c);
    std::sort(s.begin(), s.end());
    return s;
}

// ---- event pictures ----

struct EventRule {
    int entry;
    // Rows in each edition, rows whose file appears in both, and the size of the larger edition.
    // For entry 1, 31 adult rows with 26 shared leave 5 adult-only, 34 all-ages rows leave 8 of
    // their own, and the larger count, 34, is fileSlots.
    int adult, allAges, shared, fileSlots;
};

const EventRule kEventRules[] = {
    {1, 31, 34, 26, 34}, {4, 29, 30, 26, 30}, {8, 27, 31, 23, 31}, {10, 28, 29, 24, 29}, {9, 19, 23, 16, 23},
};

// The parts of an event picture's file name after the character's code: "052B" is scene 5,
// sub-scene "2", variant "B", while "05" is scene 5 with both strings empty.
struct EventFile {
    int scene = -1;  // the two-digit scene number
    QString sub;     // the sub-scene digit, empty when the scene is not split
    QString variant; // A-E, empty for a single picture
};

} // namespace

QString where(const QString& file, int line) {
    const QString path = QStringLiteral("editor/catalogues/data/") + file;
    return line > 0 ? QStringLiteral("%1:%2").arg(path).arg(line) : path;
}

// Copies the code units, so the result outlives the view. The cast works because QChar and
// char16_t are both one 16-bit unit.
QString qs(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// The explicit length means the view need not end in NUL. Invalid UTF-8 turns into U+FFFD instead
// of failing.
QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Moves the parser's rows into the rules' own Qt types. The line number travels along so that each
// violation can point at its row.
Catalogue fromCore(const quillet::Catalogue& rows) {
    Catalogue out;
    for (const quillet::CatalogueEntry& e : rows)
        out.append({qs(e.label), qs(e.file), e.line});
    return out;
}

// The values are matched to the fields by position, and nearly all are strings, so a swapped pair
// would still compile. Keep this order in step with the declaration of RosterEntry.
QList<RosterEntry> fromCore(const std::vector<quillet::RosterEntry>& roster) {
    QList<RosterEntry> out;
    for (const quillet::RosterEntry& e : roster)
        out.append({e.number, qs(e.fullName), qs(e.labelName), qs(e.childLabelName), qs(e.speakerName), qs(e.code),
                    qs(e.childCode), qs(e.setName), qs(e.companion), qs(e.picture), qs(e.poseCatalogue),
                    qs(e.eventCatalogueAdult), qs(e.eventCatalogueAllAges), e.line});
    return out;
}

TitleInfo fromCore(const quillet::TitleInfo& title) {
    return {qs(title.name), qs(title.maker), qs(title.makerLogoFile)};
}

QStringList catalogueNames() {
    QStringList names;
    for (const std::string& n : quillet::catalogueNames())
        names.append(qs(n));
    return names;
}

// Reads the catalogues, the roster and the title, and appends parse errors to violations, which
// must not be null. Rows that did parse are kept even when others failed, so the rule checks can
// still run on them.
TitleData loadTitleData(QStringList* violations) {
    TitleData data;
    for (const QString& name : catalogueNames()) {
        // A fresh list for each catalogue, so an error is reported once and under the name of the
        // catalogue it came from.
        std::vector<quillet::DataError> errors;
        data.catalogues.insert(name, fromCore(quillet::readCatalogue(name.toStdString(), &errors)));
        for (const quillet::DataError& e : errors)
            violations->append(at(name, e.line, qs(e.message)));
    }
    const std::optional<std::string_view> text = quillet::catalogue_data::find(quillet::kRosterResource);
    // Without the roster text the catalogues are still returned, with an empty roster and title;
    // checkRoster then reports the missing entries.
    if (!text) {
        violations->append(where(QStringLiteral("roster.txt"), 0) + QStringLiteral(": not built in"));
        return data;
    }
    std::vector<quillet::DataError> errors;
    data.roster = fromCore(quillet::parseRoster(*text, "roster", &errors));
    data.title = fromCore(quillet::parseTitleInfo(*text, "roster", &errors));
    // Uses the bare message rather than toString(), because at() already puts the place in front.
    for (const quillet::DataError& e : errors)
        violations->append(at(QStringLiteral("roster"), e.line, qs(e.message)));
    return data;
}

// The rules shared by all catalogues: clean label text, labels that can be written in Shift-JIS,
// no repeated label, and a well-formed, unrepeated file where the catalogue has a file table. One
// row can yield several violations.
QStringList checkCommon(const QString& name, const Catalogue& rows, bool withFiles) {
    QStringList out;
    QStringEncoder encoder("CP932");
    QStringDecoder decoder("CP932");
    // Which codecs Qt offers beyond its built-in ones depends on how it was built. Without this
    // one the check reports that single fact instead of blaming each label.
    if (!encoder.isValid() || !decoder.isValid()) {
        out.append(QStringLiteral("no CP932 codec to check the labels with"));
        return out;
    }
    QHash<QString, int> labels, files;
    for (const CatalogueEntry& row : rows) {
        const QString& label = row.label;
        // The empty test comes first because front() and back() need at least one character.
        if (label.isEmpty())
            out.append(at(name, row.line, QStringLiteral("empty label")));
        else if (label.front().isSpace() || label.back().isSpace())
            out.append(at(name, row.line, QStringLiteral("label \"%1\" begins or ends with a blank").arg(label)));
        for (QChar c : label)
            if (c.category() == QChar::Other_Control)
                out.append(at(name, row.line, QStringLiteral("control character in the label")));
        // Scripts are saved in Shift-JIS: every label must survive the round trip.
        const QByteArray bytes = encoder.encode(label);
        const QString back = decoder.decode(bytes);
        // hasError() catches a character that CP932 has no code for; the comparison also catches
        // one that comes back as a different character.
        if (encoder.hasError() || back != label) {
            out.append(at(name, row.line, QStringLiteral("label \"%1\" cannot be written in Shift-JIS").arg(label)));
            // The encoder keeps its error flag between calls. Without the reset, one bad label
            // would make the rows after it look bad too.
            encoder.resetState();
        }
        if (labels.contains(label))
            out.append(
                at(name, row.line, QStringLiteral("label \"%1\" also at line %2").arg(label).arg(labels.value(label))));
        labels.insert(label, row.line);
        // Rows without a file table must leave the file empty, and the file rules below do not
        // apply to them.
        if (!withFiles) {
            if (!row.file.isEmpty())
                out.append(at(name, row.line, QStringLiteral("this catalogue has no file table")));
            continue;
        }
        // The blank is tested apart because isAscii lets 0x20 through. The comparisons are
        // case-sensitive, so "pdt\a.pdt" fails.
        if (!isAscii(row.file) || !row.file.startsWith(QStringLiteral("PDT\\")) ||
            !row.file.endsWith(QStringLiteral(".PDT")) || row.file.contains(u' '))
            out.append(at(name, row.line, QStringLiteral("file \"%1\" is not PDT\\<name>.PDT").arg(row.file)));
        if (files.contains(row.file))
            out.append(at(name, row.line,
                          QStringLiteral("file \"%1\" also at line %2").arg(row.file).arg(files.value(row.file))));
        files.insert(row.file, row.line);
    }
    return out;
}

// Sorts each label into one of two kinds, then checks the total and the split, 17 + 5 = 22. A
// label of neither kind counts for neither, so it also shows up in the split.
QStringList checkMusic(const Catalogue& rows) {
    const QString name = QStringLiteral("music");
    QStringList out;
    if (rows.size() != 22)
        out.append(at(name, lastLine(rows), QStringLiteral("%1 labels, expected 22").arg(rows.size())));
    // Words joined by single blanks, with none at either end. "Snowfall Waltz" matches, and its 14
    // characters fall within the 10 to 22 asked for below.
    static const QRegularExpression ascii(QStringLiteral("^[A-Za-z0-9]+( [A-Za-z0-9]+)*$"));
    int japanese = 0, latin = 0;
    for (const CatalogueEntry& row : rows) {
        const QString& l = row.label;
        // True when no character is ASCII or a blank; the full-width blank is a space too and is
        // refused. all_of is true for an empty range, hence the isEmpty test.
        const bool allWide =
            !l.isEmpty() && std::all_of(l.begin(), l.end(), [](QChar c) { return c.unicode() > 0x7F && !c.isSpace(); });
        if (allWide && l.size() >= 2 && l.size() <= 12) {
            ++japanese;
        } else if (ascii.match(l).hasMatch() && l.size() >= 10 && l.size() <= 22) {
            ++latin;
        } else {
            out.append(at(name, row.line,
                          QStringLiteral("\"%1\" is neither Japanese of 2 to 12 characters nor ASCII letters, "
                                         "digits and single spaces of 10 to 22 characters")
                              .arg(l)));
        }
    }
    if (japanese != 17 || latin != 5)
        out.append(at(name, lastLine(rows),
                      QStringLiteral("%1 Japanese and %2 ASCII labels, expected 17 and 5").arg(japanese).arg(latin)));
    return out;
}

// The order is part of the rule: entry i must equal kSound[i], counted from 0.
QStringList checkSound(const Catalogue& rows) {
    static const QStringList kSound = {"目覚まし1",  "目覚まし2", "ぶつかる音", "チャイム",  "ドンドン",
                                       "ドアベル",   "ドア閉",    "ドア開",     "鉄の扉",    "ガラガラ",
                                       "噴水音",     "階段音",    "カーテン",   "ノック",    "コショウ",
                                       "廊下走り音", "電話",      "雪歩く音",   "雪落ちる音"};
    const QString name = QStringLiteral("sound");
    QStringList out;
    if (rows.size() != kSound.size())
        out.append(
            at(name, lastLine(rows), QStringLiteral("%1 labels, expected %2").arg(rows.size()).arg(kSound.size())));
    // Compares only the positions both lists have. One row inserted near the top shifts the rest,
    // so expect a violation for most rows after it.
    for (qsizetype i = 0; i < std::min(rows.size(), kSound.size()); ++i)
        if (rows[i].label != kSound[i])
            out.append(at(name, rows[i].line,
                          QStringLiteral("entry %1 is \"%2\", expected \"%3\"").arg(i).arg(rows[i].label, kSound[i])));
    return out;
}

// Most rows are compared with a fixed table by position. The three gaps in it, at 14 to 16, 56 to
// 57 and 70 to 72, are rebuilt from the roster or from the first row of their own group.
QStringList checkPlace(const Catalogue& rows, const QList<RosterEntry>& roster) {
    // Fixed labels; empty strings stand for the groups that are title data, checked below.
    static const QStringList kPlace = {"自宅",
                                       "自宅曇り",
                                       "自宅夜",
                                       "自宅夕方",
                                       "ダイニング",
                                       "ダイニング点灯",
                                       "ダイニング夜",
                                       "自室荷無し",
                                       "自室荷無し夜点灯",
                                       "自室荷無し夜",
                                       "自室",
                                       "自室夜点灯",
                                       "自室夜",
                                       "自室夕方",
                                       "",
                                       "",
                                       "",
                                       "客間",
                                       "客間夜点灯",
                                       "客間夜",
                                       "客間布団",
                                       "客間布団夜点灯",
                                       "客間布団夜",
                                       "二階廊下",
                                       "二階廊下夜点灯",
                                       "二階廊下夜",
                                       "一階廊下",
                                       "一階廊下夜点灯",
                                       "一階廊下夜",
                                       "リビング",
                                       "リビング夜点灯",
                                       "リビング夜",
                                       "教室",
                                       "教室授業中教師",
                                       "教室休み時間",
                                       "教室授業中",
                                       "教室夜",
                                       "教室夕方",
                                       "学校一階廊下",
                                       "学校二階廊下",
                                       "学校一階廊下曇り",
                                       "学校一階廊下夜",
                                       "学校二階廊下夜",
                                       "学校階段",
                                       "学校階段夜",
                                       "学食客あり",
                                       "学食客なし",
                                       "中庭",
                                       "中庭曇り",
                                       "中庭夜",
                                       "中庭夕方",
                                       "校舎",
                                       "校舎春",
                                       "校舎曇り",
                                       "校舎夜",
                                       "校舎夕方",
                                       "",
                                       "",
                                       "昇降口",
                                       "昇降口夜",
                                       "昇降口夕方",
                                       "並木道",
                                       "並木道夜",
                                       "噴水",
                                       "噴水夜水あり",
                                       "噴水夜水なし",
                                       "商店街",
                                       "商店街曇り",
                                       "商店街夜",
                                       "商店街夕方",
                                       "",
                                       "",
                                       "",
                                       "森切り株",
                                       "森切り株夜",
                                       "森切り株夕方",
                                       "森",
                                       "森夜",
                                       "森夕方",
                                       "通学路",
                                       "通学路曇り",
                                       "通学路夜",
                                       "通学路夕方",
                                       "喫茶店",
                                       "駅前",
                                       "駅前春",
                                       "駅前曇り",
                                       "駅前夜",
                                       "駅前夕方",
                                       "ベランダ夜",
                                       "青空",
                                       "夕焼け",
                                       "曇り空",
                                       "雪空",
                                       "夜空",
                                       "夜空雪",
                                       "黒(背景無し)"};
    const QString name = QStringLiteral("place");
    QStringList out;
    // Guards the table itself: the positions used below are counted in it, so an entry added or
    // dropped by mistake should be noticed here first.
    if (kPlace.size() != 97)
        out.append(QStringLiteral("the rules' own place table is wrong"));
    // Stops here because the code below indexes rows by fixed positions up to 96.
    if (rows.size() != 97) {
        out.append(at(name, lastLine(rows), QStringLiteral("%1 labels, expected 97").arg(rows.size())));
        return out;
    }
    for (qsizetype i = 0; i < 97; ++i)
        if (!kPlace[i].isEmpty() && rows[i].label != kPlace[i])
            out.append(at(name, rows[i].line,
                          QStringLiteral("entry %1 is \"%2\", expected \"%3\"").arg(i).arg(rows[i].label, kPlace[i])));
    // Compares one row, counted from 0, with a label worked out at run time; the messages have the
    // same form as those for the fixed rows.
    const auto expect = [&](int i, const QString& label) {
        if (rows[i].label != label)
            out.append(at(name, rows[i].line,
                          QStringLiteral("entry %1 is \"%2\", expected \"%3\"").arg(i).arg(rows[i].label, label)));
    };
    // The room of roster entry 4.
    if (const RosterEntry* e = rosterEntry(roster, 4)) {
        // With the label name 丁 the three rows must be 丁の部屋, 丁の部屋夜点灯 and 丁の部屋夜.
        const QString room = e->labelName + QStringLiteral("の部屋");
        expect(14, room);
        expect(15, room + QStringLiteral("夜点灯"));
        expect(16, room + QStringLiteral("夜"));
    } else {
        out.append(at(name, rows[14].line, QStringLiteral("no roster entry 4 to name the room after")));
    }
    // The ballroom: a place word, then the same without people.
    const QString ball = rows[56].label;
    // Row 56 is free title data and the source for row 57, so it can only be tested for shape.
    // Ending in 人なし would mean that the variant stands where the plain place word belongs.
    if (ball.isEmpty() || ball.endsWith(QStringLiteral("人なし")))
        out.append(at(name, rows[56].line, QStringLiteral("the ballroom's place word is missing")));
    expect(57, ball + QStringLiteral("人なし"));
    // The hill: its name, at night, in the evening.
    const QString hill = rows[70].label;
    // The plain name comes first and the two variants are built from it. A name 丘 needs 丘夜 and 丘夕方
    // next; a first row that already ends in one of these suffixes is a variant out of place.
    if (hill.isEmpty() || hill.endsWith(u'夜') || hill.endsWith(QStringLiteral("夕方")))
        out.append(at(name, rows[70].line, QStringLiteral("the hill's name is missing")));
    expect(71, hill + QStringLiteral("夜"));
    expect(72, hill + QStringLiteral("夕方"));
    return out;
}

// Checks the title, then each entry's fields against its number, then the picture files on disk.
// Other checks build on these fields: pose labels, file names and the demo table are all derived
// from them.
QStringList checkRoster(const QList<RosterEntry>& roster, const TitleInfo& title) {
    const QString name = QStringLiteral("roster");
    QStringList out;
    static const QRegularExpression code(QStringLiteral("^[A-Z]{2}$"));
    static const QRegularExpression set(QStringLiteral("^[A-Z]{3}$"));
    // Four backslashes in the source are two in the pattern, which match the single backslash in
    // the path.
    static const QRegularExpression logo(QStringLiteral("^PDT\\\\[A-Z0-9_]+\\.PDT$"));
    if (title.name.isEmpty() || title.maker.isEmpty())
        out.append(at(name, 0, QStringLiteral("the title's name or the maker's name is missing")));
    if (!logo.match(title.makerLogoFile).hasMatch())
        out.append(at(name, 0, QStringLiteral("maker_logo \"%1\" is not PDT\\<NAME>.PDT").arg(title.makerLogoFile)));
    for (int r = 1; r <= 10; ++r)
        if (!rosterEntry(roster, r))
            out.append(at(name, 0, QStringLiteral("roster entry %1 is missing").arg(r)));
    // The loop above finds gaps; this finds surplus. Entry 3 given twice beside the other nine
    // passes the loop and fails here with 11.
    if (roster.size() != 10)
        out.append(at(name, 0, QStringLiteral("%1 roster entries, expected 10").arg(roster.size())));
    // Codes and child codes share one map, and so do label names and child label names, so a
    // child's value may not repeat any character's value either.
    QHash<QString, int> codes, fullNames, labelNames, sets;
    // Reports a value already seen and records the current line. Empty values are skipped, since
    // optional fields such as the child code are blank for most entries and would otherwise
    // collide.
    const auto unique = [&](QHash<QString, int>& seen, const QString& value, const char* what, int line) {
        if (value.isEmpty())
            return;
        if (seen.contains(value))
            out.append(at(name, line, QStringLiteral("%1 \"%2\" also at line %3").arg(what, value).arg(seen[value])));
        seen.insert(value, line);
    };
    for (const RosterEntry& e : roster) {
        const int line = e.line;
        const bool heroine = std::find(std::begin(kHeroines), std::end(kHeroines), e.number) != std::end(kHeroines);
        const bool child = e.number == 1 || e.number == 4;
        if (!code.match(e.code).hasMatch())
            out.append(at(name, line, QStringLiteral("code \"%1\" is not two capital letters").arg(e.code)));
        unique(codes, e.code, "code", line);
        unique(codes, e.childCode, "code", line);
        unique(fullNames, e.fullName, "full name", line);
        unique(labelNames, e.labelName, "label name", line);
        unique(labelNames, e.childLabelName, "label name", line);
        if (e.fullName.isEmpty() || e.labelName.isEmpty() || e.speakerName.isEmpty())
            out.append(at(name, line, QStringLiteral("a name is missing")));
        // checkPoses cuts a label at the first ／ and splits the rest at ・, so a name holding
        // either would be taken apart in the wrong place.
        if (e.labelName.contains(u'／') || e.labelName.contains(u'・'))
            out.append(at(name, line, QStringLiteral("the label name holds a separator")));
        if (child) {
            // Both child fields follow from the adult ones: label name 丁 and code CD require 子供丁
            // and KCD.
            if (e.childLabelName != QStringLiteral("子供") + e.labelName)
                out.append(at(name, line, QStringLiteral("child label name must be 子供%1").arg(e.labelName)));
            if (e.childCode != QStringLiteral("K") + e.code)
                out.append(at(name, line, QStringLiteral("child code must be K%1").arg(e.code)));
        } else if (!e.childLabelName.isEmpty() || !e.childCode.isEmpty()) {
            out.append(at(name, line, QStringLiteral("only entries 1 and 4 appear as a child")));
        }
        if (heroine) {
            // The three-letter set name goes into the demo pictures' file names, which checkDemo
            // rebuilds from it.
            if (!set.match(e.setName).hasMatch())
                out.append(
                    at(name, line, QStringLiteral("set name \"%1\" is not three capital letters").arg(e.setName)));
            if (e.eventCatalogueAdult != QStringLiteral("event%1_adult").arg(e.number) ||
                e.eventCatalogueAllAges != QStringLiteral("event%1_allages").arg(e.number))
                out.append(at(name, line, QStringLiteral("event-picture catalogue names are wrong")));
        } else if (!e.setName.isEmpty() || !e.eventCatalogueAdult.isEmpty()) {
            out.append(at(name, line, QStringLiteral("only the five heroines have a set and event pictures")));
        }
        unique(sets, e.setName, "set name", line);
        // With the full name 甲乙, the label name 甲 and the speaker name 乙 pass: one begins the full
        // name, the other ends it, and they differ.
        if (e.number == 2) {
            // Entry 2 is labelled by the family name and speaks by the given name.
            if (e.labelName == e.speakerName || !e.fullName.startsWith(e.labelName) ||
                !e.fullName.endsWith(e.speakerName))
                out.append(at(name, line,
                              QStringLiteral("entry 2: label name must be the family name and the "
                                             "speaker name the given name of the full name")));
        }
        // Fails when the two sides disagree, so entry 9 without a companion is a violation just as
        // another entry with one is.
        if ((e.number == 9) != !e.companion.isEmpty())
            out.append(at(name, line, QStringLiteral("only entry 9 has a companion")));
        if (e.poseCatalogue != QStringLiteral("pose%1").arg(e.number))
            out.append(at(name, line, QStringLiteral("pose catalogue name is wrong")));
        // The number is padded to two digits: entry 2 needs chara02.png and entry 10 chara10.png.
        if (e.picture != QStringLiteral("chara%1.png").arg(e.number, 2, 10, QChar(u'0')))
            out.append(
                at(name, line, QStringLiteral("picture \"%1\" is not chara%2.png").arg(e.picture).arg(e.number)));
    }
    // Pictures: PNG files of the stated size (read from the PNG header, without an image library).
    const auto pngSize = [](const QString& file) -> std::optional<std::pair<quint32, quint32>> {
        // TOOLKIT_SOURCE must name the root of the source tree. If it is unset the path starts at
        // "/editor", the file normally does not open, and the picture is reported as wrong.
        QFile f(qEnvironmentVariable("TOOLKIT_SOURCE") + QStringLiteral("/editor/catalogues/pictures/") + file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray head = f.read(24);
        // A PNG starts with an 8-byte signature, then the first chunk's 4-byte length and its
        // type, IHDR, at offset 12. The length test comes first because the lambda below indexes
        // up to byte 23.
        if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
            return std::nullopt;
        // PNG stores numbers with the high byte first: 00 00 00 20 is 32. The quint8 cast stops
        // bytes from 0x80 up being sign-extended where char is signed.
        const auto be32 = [&](int o) {
            return quint32(quint8(head[o])) << 24 | quint32(quint8(head[o + 1])) << 16 |
                   quint32(quint8(head[o + 2])) << 8 | quint32(quint8(head[o + 3]));
        };
        // Width is at offset 16 and height at 20, directly after the chunk type.
        return std::pair{be32(16), be32(20)};
    };
    for (const RosterEntry& e : roster) {
        const auto size = pngSize(e.picture);
        if (!size || size->first != 32 || size->second != 32)
            out.append(at(name, e.line, QStringLiteral("picture %1 is not a 32 x 32 PNG").arg(e.picture)));
    }
    // The icon may have any size from 16 up as long as it is square. It is looked up in the same
    // pictures directory.
    const auto icon = pngSize(qs(quillet::kWindowIcon));
    if (!icon || icon->first != icon->second || icon->first < 16)
        out.append(QStringLiteral("%1 is not a square PNG icon").arg(qs(quillet::kWindowIcon)));
    return out;
}

// Takes each label apart, derives from it what the file name must say, and compares the two. Facts
// about the whole catalogue, such as letters, groups and marks used, are gathered on the way and
// compared with the rule after the loop.
QStringList checkPoses(int entry, const Catalogue& rows, const QList<RosterEntry>& roster) {
    const QString name = QStringLiteral("pose%1").arg(entry);
    QStringList out;
    const PoseRule* rule = nullptr;
    for (const PoseRule& r : kPoseRules)
        if (r.entry == entry)
            rule = &r;
    const RosterEntry* who = rosterEntry(roster, entry);
    // Both are needed below: the rule gives the counts and permitted letters, the roster entry the
    // names and codes.
    if (!rule || !who) {
        out.append(at(name, 0, QStringLiteral("no roster entry %1").arg(entry)));
        return out;
    }
    if (rows.size() != rule->count)
        out.append(at(name, lastLine(rows), QStringLiteral("%1 poses, expected %2").arg(rows.size()).arg(rule->count)));

    // Matches what follows the character's code: "12ASN.PDT" is group 1, expression 2, outfit
    // letter A, and the marks S and N. The marks have a fixed order, so "NS" fails.
    static const QRegularExpression fileTail(QStringLiteral("^([1-4])([0-9])([AB]?)(C?)(S?)(N?)\\.PDT$"));
    // A word with at most one detail, which must come last and in ASCII parentheses: 笑顔(小) passes,
    // 笑顔（小） and (小)笑顔 do not.
    static const QRegularExpression detail(QStringLiteral("^[^()（）・／]+(\\([^()]+\\))?$"));
    // The child version is a character of its own code, with outfits of its own.
    OneToOne outfits(name, QStringLiteral("outfit"), QStringLiteral("outfit letter"));
    OneToOne childOutfits(name, QStringLiteral("child's outfit"), QStringLiteral("outfit letter"));
    OneToOne poses(name, QStringLiteral("pose"), QStringLiteral("pose number"));
    int children = 0;
    bool namedOutfit = false;
    QSet<QChar> letters, marks, groups;
    for (const CatalogueEntry& row : rows) {
        // Only records the violation. Where the rest of the row depends on what failed, the caller
        // adds its own continue.
        const auto bad = [&](const QString& what) { out.append(at(name, row.line, what)); };
        // Label: label name (or the child's), "／", segments.
        const qsizetype slash = row.label.indexOf(u'／');
        const QString prefix = row.label.left(slash);
        const bool child = !who->childLabelName.isEmpty() && prefix == who->childLabelName;
        // The slash test is needed by itself: without a slash, left(-1) returns the whole label,
        // which could equal the label name.
        if (slash < 0 || (prefix != who->labelName && !child)) {
            bad(QStringLiteral("label \"%1\" does not begin with \"%2／\"").arg(row.label, who->labelName));
            continue;
        }
        // Counted before the remaining tests, so a child row with a bad file still counts as a
        // child pose.
        children += child;
        // split keeps empty parts, so "a・・b" gives three segments, and nothing after the ／ gives
        // one empty segment. The test for empty segments below relies on this.
        const QStringList segs = row.label.mid(slash + 1).split(u'・');
        if (segs.size() < 1 || segs.size() > 5) {
            bad(QStringLiteral("%1 segments, expected 1 to 5").arg(segs.size()));
            continue;
        }
        if (segs.contains(QString())) {
            bad(QStringLiteral("empty segment in \"%1\"").arg(row.label));
            continue;
        }
        // i and end close in on the middle from both sides. For 制服・正面・笑顔・暗, the outfit and
        // orientation move i to 2, the mark moves end to 3, and 笑顔 is left between them.
        qsizetype i = 0;
        QString outfit, orientation, mark;
        if (kOutfits.contains(segs[i]))
            outfit = segs[i++];
        if (i < segs.size() && kOrientations.contains(segs[i]))
            orientation = segs[i++];
        qsizetype end = segs.size();
        // Snow, dark, and both together. Entry 9's companion can stand in the same last place.
        const QStringList markWords = {QStringLiteral("雪"), QStringLiteral("暗"), QStringLiteral("雪暗")};
        if (end > i &&
            (markWords.contains(segs[end - 1]) || (!who->companion.isEmpty() && segs[end - 1] == who->companion)))
            mark = segs[--end];
        const QStringList middle = segs.mid(i, end - i);
        // Reported without leaving the row, because the segments can still be judged one by one.
        if (middle.size() > 3)
            bad(QStringLiteral("%1 posture and expression segments, at most 3").arg(middle.size()));
        bool middleOk = true;
        // A known outfit, orientation or mark word left in the middle stands in the wrong place.
        // In 正面・制服 the orientation is taken first, so 制服 ends up here.
        for (const QString& m : middle) {
            if (kOutfits.contains(m) || kOrientations.contains(m) || markWords.contains(m) ||
                (!who->companion.isEmpty() && m == who->companion)) {
                bad(QStringLiteral("\"%1\" is out of place: outfit first, orientation first or after the outfit, "
                                   "a mark last")
                        .arg(m));
                middleOk = false;
            } else if (!detail.match(m).hasMatch()) {
                bad(QStringLiteral("segment \"%1\" is not a word with an optional detail in ASCII parentheses").arg(m));
                middleOk = false;
            }
        }
        // A label that was not understood cannot predict its file name, so the file tests are
        // skipped to avoid follow-on violations.
        if (!middleOk)
            continue;
        // If the outfit and the mark account for all segments, nothing describes the pose: 制服・暗
        // has 2 segments and 1 + 1 = 2.
        if (segs.size() == (outfit.isEmpty() ? 0 : 1) + (mark.isEmpty() ? 0 : 1)) {
            bad(QStringLiteral("label \"%1\" names no orientation, posture or expression").arg(row.label));
            continue;
        }
        // File: derived from the label.
        const QString head = QStringLiteral("PDT\\CG") + (child ? who->childCode : who->code);
        // The match may run before the prefix is known to be right: mid() past the end gives an
        // empty string, which does not match, and the next test looks at both.
        const QRegularExpressionMatch m = fileTail.match(row.file.mid(head.size()));
        if (!row.file.startsWith(head) || !m.hasMatch()) {
            bad(QStringLiteral("file \"%1\" is not %2<group><expression>[A|B][C][S][N].PDT").arg(row.file, head));
            continue;
        }
        // The pose number includes its group, so expression 2 of group 1, "12", and expression 2
        // of group 3, "32", are different poses.
        const QString group = m.captured(1), number = m.captured(1) + m.captured(2), letter = m.captured(3);
        const bool c = !m.captured(4).isEmpty(), s = !m.captured(5).isEmpty(), n = !m.captured(6).isEmpty();
        // The isEmpty test matters because most entries have an empty companion, and an empty mark
        // would equal it and wrongly demand the letter C.
        const bool wantC = !mark.isEmpty() && mark == who->companion;
        const bool wantS = mark == QStringLiteral("雪") || mark == QStringLiteral("雪暗");
        const bool wantN = mark == QStringLiteral("暗") || mark == QStringLiteral("雪暗");
        // The file must carry exactly the label's marks: 雪 is S, 暗 is N, 雪暗 is both, and the
        // companion is C.
        if (c != wantC || s != wantS || n != wantN)
            bad(QStringLiteral("file \"%1\" has the mark letters \"%2\" but the label's mark is \"%3\"")
                    .arg(row.file, m.captured(4) + m.captured(5) + m.captured(6), mark));
        if (!letter.isEmpty() && !rule->letters.contains(letter))
            bad(QStringLiteral("outfit letter %1: this character's outfit letters are \"%2\"")
                    .arg(letter, rule->letters));
        if (group.toInt() < rule->firstGroup || group.toInt() > rule->lastGroup)
            bad(QStringLiteral("pose group %1: this character's groups are %2 to %3")
                    .arg(group)
                    .arg(rule->firstGroup)
                    .arg(rule->lastGroup));
        // Separate from the comparison above: label and file may agree on a mark that this
        // character does not have.
        for (QChar ch : m.captured(4) + m.captured(5) + m.captured(6))
            if (!rule->marks.contains(ch))
                bad(QStringLiteral("mark letter %1: this character's marks are \"%2\"").arg(ch).arg(rule->marks));
        (child ? childOutfits : outfits)
            .add(outfit.isEmpty() ? QStringLiteral("(none)") : outfit,
                 letter.isEmpty() ? QStringLiteral("(default)") : letter, row.line, &out);
        // Outfit and mark are left out of the key, so 制服・正面・笑顔 and 私服・正面・笑顔・暗 both give 正面|笑顔 and
        // must share one pose number. The child prefix on both sides keeps the child's numbering
        // apart from the adult's.
        const QString key = (child ? QStringLiteral("child:") : QString()) + orientation + u'|' + middle.join(u'・');
        poses.add(key, (child ? QStringLiteral("child ") : QString()) + number, row.line, &out);
        namedOutfit |= !outfit.isEmpty();
        // Only rows that got past each continue above reach this point, so a broken row can also
        // cause a "used" mismatch after the loop.
        if (!letter.isEmpty())
            letters.insert(letter[0]);
        groups.insert(group[0]);
        for (QChar ch : m.captured(4) + m.captured(5) + m.captured(6))
            marks.insert(ch);
    }
    if (children != rule->child)
        out.append(
            at(name, lastLine(rows), QStringLiteral("%1 child poses, expected %2").arg(children).arg(rule->child)));
    // Equality works in both directions: an expected letter that no file uses is reported here,
    // while an unexpected one was already reported at its row.
    if (sortedLetters(letters) != rule->letters)
        out.append(at(
            name, lastLine(rows),
            QStringLiteral("outfit letters \"%1\" used, expected \"%2\"").arg(sortedLetters(letters), rule->letters)));
    // The one-to-one check would accept one outfit word paired with "(default)" throughout, so a
    // needlessly named outfit has to be caught separately.
    if (rule->letters.isEmpty() && namedOutfit)
        out.append(at(name, lastLine(rows), QStringLiteral("a character with a single outfit names none")));
    // Spells out the range as sortedLetters would: groups 1 to 3 become "123".
    QString wantGroups;
    for (int g = rule->firstGroup; g <= rule->lastGroup; ++g)
        wantGroups += QChar(u'0' + g);
    if (sortedLetters(groups) != wantGroups)
        out.append(
            at(name, lastLine(rows),
               QStringLiteral("pose groups \"%1\" used, expected \"%2\"").arg(sortedLetters(groups), wantGroups)));
    if (sortedLetters(marks) != rule->marks)
        out.append(
            at(name, lastLine(rows),
               QStringLiteral("mark letters \"%1\" used, expected \"%2\"").arg(sortedLetters(marks), rule->marks)));
    return out;
}

// Checks each edition by itself through one(), then compares the two by file name. A picture is
// shared when the same file stands in both catalogues, whatever its labels say.
QStringList checkEvents(int entry, const Catalogue& adult, const Catalogue& allAges, const QList<RosterEntry>& roster) {
    const QString adultName = QStringLiteral("event%1_adult").arg(entry);
    const QString allName = QStringLiteral("event%1_allages").arg(entry);
    QStringList out;
    const EventRule* rule = nullptr;
    for (const EventRule& r : kEventRules)
        if (r.entry == entry)
            rule = &r;
    const RosterEntry* who = rosterEntry(roster, entry);
    if (!rule || !who) {
        out.append(at(adultName, 0, QStringLiteral("no heroine %1").arg(entry)));
        return out;
    }
    // Built for each call, unlike the static patterns, because it contains the character's code.
    const QRegularExpression file(QStringLiteral("^PDT\\\\FG%1([0-9]{2})([0-9]?)([A-E]?)\\.PDT$").arg(who->code));
    // The editions differ in the detail's parentheses: full-width in the adult catalogue, ASCII in
    // the all-ages one. Either way there is at most one detail, and it stands last.
    static const QRegularExpression adultLabel(QStringLiteral("^[^()（）]+(（[^()（）]+）)?$"));
    static const QRegularExpression allLabel(QStringLiteral("^[^()（）]+(\\([^()（）]+\\))?$"));

    // Rows of one edition: grammar, order, variants and sub-scenes; the parsed files by name.
    const auto one = [&](const QString& name, const Catalogue& rows, bool isAdult, int count) {
        QHash<QString, EventFile> parsed;
        if (rows.size() != count)
            out.append(at(name, lastLine(rows), QStringLiteral("%1 entries, expected %2").arg(rows.size()).arg(count)));
        QHash<QString, QList<std::pair<QString, int>>> byScene; // "<scene><sub>" -> variants and lines
        QHash<int, QSet<bool>> split;                           // scene -> whether its files carry a sub-scene digit
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const CatalogueEntry& row = rows[i];
            const auto bad = [&](const QString& what) { out.append(at(name, row.line, what)); };
            const QString prefix = who->labelName + u'／';
            if (!row.label.startsWith(prefix) || row.label.size() == prefix.size())
                bad(QStringLiteral("label \"%1\" does not begin with \"%2\" and a scene").arg(row.label, prefix));
            else if (!(isAdult ? adultLabel : allLabel).match(row.label.mid(prefix.size())).hasMatch())
                bad(QStringLiteral("label \"%1\": the detail goes last, in %2 parentheses")
                        .arg(row.label, isAdult ? QStringLiteral("full-width") : QStringLiteral("ASCII")));
            // Compares with the row directly above, by character code. Equal names fail too, so a
            // repeated file is found here as well.
            if (i > 0 && QString::compare(rows[i - 1].file, row.file, Qt::CaseSensitive) >= 0)
                bad(QStringLiteral("file \"%1\" is not above \"%2\" of line %3: files must ascend")
                        .arg(row.file, rows[i - 1].file)
                        .arg(rows[i - 1].line));
            const QRegularExpressionMatch m = file.match(row.file);
            if (!m.hasMatch()) {
                bad(QStringLiteral("file \"%1\" is not PDT\\FG%2<scene>[<sub>][A-E].PDT").arg(row.file, who->code));
                continue;
            }
            EventFile f{m.captured(1).toInt(), m.captured(2), m.captured(3)};
            parsed.insert(row.file, f);
            byScene[m.captured(1) + f.sub].append({f.variant, row.line});
            // Collects true for a file with a sub-scene digit and false for one without. A scene
            // that ends up with both values is mixed, which the last loop reports.
            split[f.scene].insert(!f.sub.isEmpty());
        }
        for (auto it = byScene.constBegin(); it != byScene.constEnd(); ++it) {
            // Variant letters depend on how many pictures share a scene and sub-scene: "05" alone
            // carries no letter, while two pictures must be something like "05A" and "05B".
            const bool single = it.value().size() == 1;
            for (const auto& [variant, line] : it.value()) {
                if (single && !variant.isEmpty())
                    out.append(at(name, line,
                                  QStringLiteral("scene %1 has a single picture: no variant letter").arg(it.key())));
                if (!single && variant.isEmpty())
                    out.append(
                        at(name, line,
                           QStringLiteral("scene %1 has several pictures: each needs a variant letter").arg(it.key())));
            }
        }
        for (auto it = split.constBegin(); it != split.constEnd(); ++it)
            if (it.value().size() > 1)
                out.append(at(name, lastLine(rows),
                              QStringLiteral("scene %1 is both whole and split into sub-scenes").arg(it.key())));
        return parsed;
    };
    // From here on, a holds the adult files and g the all-ages files.
    const QHash<QString, EventFile> a = one(adultName, adult, true, rule->adult);
    const QHash<QString, EventFile> g = one(allName, allAges, false, rule->allAges);
    // Looks at the actual row counts, not those in the rule, so a short larger edition is reported
    // as an unfilled table too.
    if (std::max(adult.size(), allAges.size()) != rule->fileSlots)
        out.append(at(allName, lastLine(allAges),
                      QStringLiteral("the larger edition must fill the %1 file-table slots").arg(rule->fileSlots)));

    // Entries in both editions: their number, files, relative order and the first entry.
    QStringList sharedInAdult, sharedInAll;
    // Each list keeps the row order of its own catalogue. Comparing the two lists below therefore
    // tests both membership and relative order.
    for (const CatalogueEntry& row : adult)
        if (g.contains(row.file))
            sharedInAdult.append(row.file);
    for (const CatalogueEntry& row : allAges)
        if (a.contains(row.file))
            sharedInAll.append(row.file);
    if (sharedInAdult.size() != rule->shared)
        out.append(
            at(allName, lastLine(allAges),
               QStringLiteral("%1 entries in both editions, expected %2").arg(sharedInAdult.size()).arg(rule->shared)));
    if (sharedInAdult != sharedInAll)
        out.append(at(allName, lastLine(allAges),
                      QStringLiteral("the entries of both editions are not in the same relative order")));
    // The first row must be the same picture in both editions; the shared order alone would still
    // allow an unshared row in front of it.
    if (!adult.isEmpty() && !allAges.isEmpty() && adult.first().file != allAges.first().file)
        out.append(at(allName, allAges.first().line,
                      QStringLiteral("entry 0 \"%1\" is not the adult edition's \"%2\"")
                          .arg(allAges.first().file, adult.first().file)));

    // Adult-only scenes: whole scenes, 3 to 5 of them. All-ages-only scenes: above every adult scene.
    QSet<int> sharedScenes, adultOnly;
    // Stays at -1 when no adult file could be parsed; any all-ages scene then counts as above.
    int topAdult = -1;
    for (const EventFile& f : a)
        topAdult = std::max(topAdult, f.scene);
    // This pass must finish before the next one, since a scene's shared picture may stand below
    // its adult-only one.
    for (const CatalogueEntry& row : adult)
        if (a.contains(row.file) && g.contains(row.file))
            sharedScenes.insert(a[row.file].scene);
    for (const CatalogueEntry& row : adult) {
        if (!a.contains(row.file) || g.contains(row.file))
            continue;
        // An edition drops a scene as a whole: once one picture of a scene is shared, its other
        // adult pictures must be shared too.
        const int scene = a[row.file].scene;
        adultOnly.insert(scene);
        if (sharedScenes.contains(scene))
            out.append(
                at(adultName, row.line,
                   QStringLiteral("adult-only picture in scene %1, which the all-ages edition shares").arg(scene)));
    }
    // Counts scene numbers, not pictures: three variants of one scene add one.
    if (adultOnly.size() < 3 || adultOnly.size() > 5)
        out.append(at(adultName, lastLine(adult),
                      QStringLiteral("%1 adult-only scene numbers, expected 3 to 5").arg(adultOnly.size())));
    for (const CatalogueEntry& row : allAges) {
        if (!g.contains(row.file) || a.contains(row.file))
            continue;
        // Strictly above: with adult scenes up to 12, an all-ages scene of its own starts at 13 or
        // later.
        if (g[row.file].scene <= topAdult)
            out.append(at(allName, row.line,
                          QStringLiteral("all-ages-only scene %1 is not above the adult scenes (up to %2)")
                              .arg(g[row.file].scene)
                              .arg(topAdult)));
    }
    return out;
}

// Builds the complete expected table for each edition from the roster and title, then compares it
// row by row, so a change in the roster changes what is expected here.
QStringList checkDemo(const Catalogue& adult, const Catalogue& allAges, const QList<RosterEntry>& roster,
                      const TitleInfo& title) {
    QStringList out;
    // One expected row: the file, and the label (exact), or only its prefix where the label is
    // a free scene description.
    struct Want {
        QString file;
        QString label;
        // When false, label is only the required beginning and some further text must follow it.
        bool exact = true;
    };
    // Both editions come to 67 rows: 1 title logo, 5 CGM pictures, 3 further system pictures, 15
    // heroine pictures, 4 WAKI, 5 DEMO, 3 HANE, 6 TATE and 25 date cards. They differ in label
    // wording and in where the _03 pictures stand.
    const auto build = [&](bool isAdult) {
        QList<Want> w;
        const QString sys = QStringLiteral("システム・");
        const QString demo = isAdult ? QStringLiteral("デモ・") : QStringLiteral("ＯＰ・");
        // A missing entry becomes an empty one, so the expected rows lose their names and show up
        // as mismatches while the table keeps its length.
        const auto who = [&](int r) {
            const RosterEntry* e = rosterEntry(roster, r);
            return e ? *e : RosterEntry();
        };
        const auto third = [&](int r) {
            return Want{QStringLiteral("PDT\\%1_03.PDT").arg(who(r).setName),
                        demo + who(r).labelName + (isAdult ? QStringLiteral("重ね合わせ用") : QStringLiteral("背景"))};
        };
        // The CGM rows use another sequence of the same five entries, so the two lists must not be
        // merged.
        const int order[] = {4, 8, 9, 10, 1};
        w.append({QStringLiteral("PDT\\TITLE_LG.PDT"), sys + title.name + QStringLiteral("ロゴ")});
        for (int r : {1, 9, 10, 4, 8})
            w.append({QStringLiteral("PDT\\CGM_%1.PDT").arg(who(r).setName),
                      sys + QStringLiteral("浮き出し") + who(r).labelName});
        // The adult table lists the five _03 pictures together here; the all-ages table puts each
        // one right after its heroine's _02 picture.
        if (isAdult)
            for (int r : order)
                w.append(third(r));
        w.append({title.makerLogoFile, sys + title.maker + QStringLiteral("ロゴ")});
        w.append({QStringLiteral("PDT\\TITLE_BG.PDT"), sys + QStringLiteral("タイトル画面")});
        w.append({QStringLiteral("PDT\\CGM_BG.PDT"), sys + QStringLiteral("木目")});
        for (int r : order) {
            w.append({QStringLiteral("PDT\\%1_01.PDT").arg(who(r).setName),
                      demo + who(r).labelName + QStringLiteral("線画")});
            w.append({QStringLiteral("PDT\\%1_02.PDT").arg(who(r).setName),
                      demo + who(r).labelName + u'「' + who(r).fullName + u'」'});
            if (!isAdult)
                w.append(third(r));
        }
        // WAKI files are numbered by place in this list, not by roster number: entry 6 is WAKI_01,
        // 7 is 02, 2 is 03 and 3 is 04.
        int n = 1;
        for (int r : {6, 7, 2, 3})
            w.append({QStringLiteral("PDT\\WAKI_%1.PDT").arg(n++, 2, 10, QChar(u'0')), demo + who(r).fullName});
        for (int i = 1; i <= 5; ++i)
            w.append({QStringLiteral("PDT\\DEMO_%1.PDT").arg(i, 2, 10, QChar(u'0')), demo, false});
        for (int i = 1; i <= 3; ++i)
            w.append({QStringLiteral("PDT\\HANE_%1.PDT").arg(i, 2, 10, QChar(u'0')), demo, false});
        for (int i = 1; i <= 3; ++i)
            w.append(
                {QStringLiteral("PDT\\TATE_%1.PDT").arg(i), demo + QStringLiteral("街並縦スクロール") + fullWidth(i)});
        for (int i = 1; i <= 3; ++i)
            w.append({QStringLiteral("PDT\\TATE_%1Y.PDT").arg(i),
                      demo + QStringLiteral("街並縦スクロール夕焼") + fullWidth(i)});
        // The cards run from the 7th to the 31st. Day 7 is PDT\BG107.PDT with the label 日付１月７日:
        // two ASCII digits in the file, unpadded full-width ones in the label.
        for (int d = 7; d <= 31; ++d)
            w.append({QStringLiteral("PDT\\BG1%1.PDT").arg(d, 2, 10, QChar(u'0')),
                      QStringLiteral("日付１月") + fullWidth(d) + u'日'});
        return w;
    };
    const auto compare = [&](const QString& name, const Catalogue& rows, const QList<Want>& want) {
        // Tests the rule table itself, so a slip while editing build() is not mistaken for a fault
        // in the data.
        if (want.size() != 67)
            out.append(QStringLiteral("the rules' own demo table has %1 rows").arg(want.size()));
        if (rows.size() != want.size())
            out.append(at(name, lastLine(rows), QStringLiteral("%1 entries, expected 67").arg(rows.size())));
        for (qsizetype i = 0; i < std::min(rows.size(), want.size()); ++i) {
            const CatalogueEntry& row = rows[i];
            if (row.file != want[i].file)
                out.append(
                    at(name, row.line,
                       QStringLiteral("entry %1 names \"%2\", expected \"%3\"").arg(i).arg(row.file, want[i].file)));
            if (want[i].exact && row.label != want[i].label)
                out.append(
                    at(name, row.line,
                       QStringLiteral("entry %1 is \"%2\", expected \"%3\"").arg(i).arg(row.label, want[i].label)));
            // A free description must add something to the prefix and must not repeat an edition
            // prefix: デモ・ alone fails, and so does デモ・ＯＰ・ with any text after it.
            if (!want[i].exact && (!row.label.startsWith(want[i].label) || row.label.size() == want[i].label.size() ||
                                   row.label.mid(want[i].label.size()).startsWith(QStringLiteral("デモ・")) ||
                                   row.label.mid(want[i].label.size()).startsWith(QStringLiteral("ＯＰ・"))))
                out.append(at(name, row.line,
                              QStringLiteral("entry %1 \"%2\" is not \"%3\" and a scene description")
                                  .arg(i)
                                  .arg(row.label, want[i].label)));
        }
    };
    compare(QStringLiteral("demo_adult"), adult, build(true));
    compare(QStringLiteral("demo_allages"), allAges, build(false));
    return out;
}

// Runs the shared rules on each catalogue, then the particular rules. Errors found while loading
// are not in the result; they come through the list given to loadTitleData.
QStringList checkAll(const TitleData& d) {
    QStringList out;
    // value() gives an empty catalogue for a name that was not loaded, so the checks for a fixed
    // number of rows report it as 0 rows.
    for (const QString& name : catalogueNames())
        out += checkCommon(name, d.catalogues.value(name), quillet::catalogueHasFiles(name.toStdString()));
    out += checkMusic(d.catalogues.value(QStringLiteral("music")));
    out += checkSound(d.catalogues.value(QStringLiteral("sound")));
    out += checkPlace(d.catalogues.value(QStringLiteral("place")), d.roster);
    out += checkRoster(d.roster, d.title);
    for (int r = 1; r <= 10; ++r)
        out += checkPoses(r, d.catalogues.value(QStringLiteral("pose%1").arg(r)), d.roster);
    // Each number in kHeroines needs a row in kEventRules, or checkEvents reports that there is no
    // such heroine.
    for (int r : kHeroines)
        out += checkEvents(r, d.catalogues.value(QStringLiteral("event%1_adult").arg(r)),
                           d.catalogues.value(QStringLiteral("event%1_allages").arg(r)), d.roster);
    out += checkDemo(d.catalogues.value(QStringLiteral("demo_adult")),
                     d.catalogues.value(QStringLiteral("demo_allages")), d.roster, d.title);
    return out;
}

} // namespace rules
