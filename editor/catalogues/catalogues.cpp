// Readers of the title data files (see catalogues.h and the header of each data file).
//
// Catalogue file: UTF-8, LF or CR LF line ends, an optional byte-order mark. A line whose first
// character is '#' is a comment; a line of nothing but blanks is skipped. Every other line is one
// row, in list order. Without a file table the whole line is the label, verbatim. With one the
// line is the file, one or more spaces or tabs, then the label (the rest of the line, verbatim):
// files never hold blanks, so the split cannot fall inside either part.
//
// Roster file: sections "[title]" and "[entry N]" holding "key = value" lines; comments and blank
// lines as above. Values are trimmed; keys are fixed names, and an unknown key is an error so
// that a misspelt key does not silently leave a field empty.
#include "catalogues.h"

#include <QFile>
#include <QStringDecoder>
#include <QtDebug>

#include <algorithm>
#include <iterator>

static void initCatalogueResources() {
    // The resources live in a static library; make sure the linker keeps them.
    static const bool done = [] {
        Q_INIT_RESOURCE(quillet_catalogue_data);
        Q_INIT_RESOURCE(quillet_catalogue_pictures);
        return true;
    }();
    (void)done;
}

namespace quillet {

namespace {

struct CatalogueInfo {
    const char* name;
    bool withFiles;
};

// The one list of catalogues: names, and whether each has a file table.
const CatalogueInfo kCatalogues[] = {
    {"music", false},         {"sound", false},        {"place", false},          {"pose1", true},
    {"pose2", true},          {"pose3", true},         {"pose4", true},           {"pose5", true},
    {"pose6", true},          {"pose7", true},         {"pose8", true},           {"pose9", true},
    {"pose10", true},         {"event1_adult", true},  {"event1_allages", true},  {"event4_adult", true},
    {"event4_allages", true}, {"event8_adult", true},  {"event8_allages", true},  {"event9_adult", true},
    {"event9_allages", true}, {"event10_adult", true}, {"event10_allages", true}, {"demo_adult", true},
    {"demo_allages", true},
};

const CatalogueInfo* findCatalogue(const QString& name) {
    for (const CatalogueInfo& c : kCatalogues)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

// Splits UTF-8 text into lines, dropping a byte-order mark and the CR of CR LF.
QStringList splitLines(const QByteArray& text, const QString& sourceName, QList<DataError>* errors) {
    QByteArray bytes = text;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(bytes);
    if (decoder.hasError() && errors)
        errors->append({sourceName, 0, QStringLiteral("text is not valid UTF-8")});
    QStringList lines = decoded.split(u'\n');
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool isSkipped(const QString& line) {
    if (line.startsWith(u'#'))
        return true;
    for (QChar c : line)
        if (!isBlank(c))
            return false;
    return true;
}

void report(const QList<DataError>& errors) {
    for (const DataError& e : errors)
        qWarning().noquote() << e.toString();
}

QByteArray readResource(const QString& path, QList<DataError>* errors) {
    initCatalogueResources();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (errors)
            errors->append({path, 0, QStringLiteral("cannot open: %1").arg(f.errorString())});
        return {};
    }
    return f.readAll();
}

// Sections of the roster file: a name ("title", "entry 3") and its key/value lines.
struct Section {
    QString name;
    int line = 0;
    QList<std::pair<QString, QString>> values;
    QList<int> valueLines;
};

QList<Section> parseSections(const QByteArray& text, const QString& sourceName, QList<DataError>* errors) {
    QList<Section> sections;
    const QStringList lines = splitLines(text, sourceName, errors);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int lineNo = i + 1;
        if (isSkipped(line))
            continue;
        const QString t = line.trimmed();
        if (t.startsWith(u'[')) {
            if (!t.endsWith(u']')) {
                if (errors)
                    errors->append({sourceName, lineNo, QStringLiteral("section header without ']'")});
                continue;
            }
            sections.append({t.mid(1, t.size() - 2).trimmed(), lineNo, {}, {}});
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        if (eq <= 0) {
            if (errors)
                errors->append({sourceName, lineNo, QStringLiteral("expected \"key = value\"")});
            continue;
        }
        if (sections.isEmpty()) {
            if (errors)
                errors->append({sourceName, lineNo, QStringLiteral("value outside a section")});
            continue;
        }
        sections.last().values.append({t.left(eq).trimmed(), t.mid(eq + 1).trimmed()});
        sections.last().valueLines.append(lineNo);
    }
    return sections;
}

QString pictureResource(const QString& file) {
    return QStringLiteral(":/quillet/pictures/") + file;
}

} // namespace

QString DataError::toString() const {
    if (line > 0)
        return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(message);
    return QStringLiteral("%1: %2").arg(file, message);
}

QStringList catalogueNames() {
    QStringList names;
    for (const CatalogueInfo& c : kCatalogues)
        names.append(QLatin1String(c.name));
    return names;
}

bool catalogueHasFiles(const QString& name) {
    const CatalogueInfo* c = findCatalogue(name);
    return c && c->withFiles;
}

QString catalogueResourcePath(const QString& name) {
    if (!findCatalogue(name))
        return {};
    return QStringLiteral(":/quillet/catalogues/%1.txt").arg(name);
}

Catalogue parseCatalogue(const QByteArray& text, bool withFiles, const QString& sourceName, QList<DataError>* errors) {
    Catalogue rows;
    const QStringList lines = splitLines(text, sourceName, errors);
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        const int lineNo = i + 1;
        if (isSkipped(line))
            continue;
        if (!withFiles) {
            rows.append({line, QString(), lineNo});
            continue;
        }
        qsizetype split = 0;
        while (split < line.size() && !isBlank(line[split]))
            ++split;
        qsizetype labelStart = split;
        while (labelStart < line.size() && isBlank(line[labelStart]))
            ++labelStart;
        if (split == 0 || labelStart >= line.size()) {
            if (errors)
                errors->append({sourceName, lineNo, QStringLiteral("expected a file, blanks, then a label")});
            continue;
        }
        rows.append({line.mid(labelStart), line.left(split), lineNo});
    }
    return rows;
}

Catalogue readCatalogue(const QString& name, QList<DataError>* errors) {
    const CatalogueInfo* c = findCatalogue(name);
    if (!c) {
        if (errors)
            errors->append({name, 0, QStringLiteral("no such catalogue")});
        return {};
    }
    const QString path = catalogueResourcePath(name);
    const QByteArray text = readResource(path, errors);
    return parseCatalogue(text, c->withFiles, path, errors);
}

Catalogue loadCatalogue(const QString& name) {
    QList<DataError> errors;
    Catalogue c = readCatalogue(name, &errors);
    report(errors);
    return c;
}

QList<RosterEntry> parseRoster(const QByteArray& text, const QString& sourceName, QList<DataError>* errors) {
    QList<RosterEntry> roster;
    const QList<Section> sections = parseSections(text, sourceName, errors);
    for (const Section& s : sections) {
        if (s.name == u"title")
            continue;
        if (!s.name.startsWith(QLatin1String("entry "))) {
            if (errors)
                errors->append({sourceName, s.line, QStringLiteral("unknown section [%1]").arg(s.name)});
            continue;
        }
        bool ok = false;
        const int number = s.name.mid(6).trimmed().toInt(&ok);
        if (!ok || number < 1 || number > 10) {
            if (errors)
                errors->append({sourceName, s.line, QStringLiteral("roster entry number must be 1 to 10")});
            continue;
        }
        RosterEntry e;
        e.number = number;
        e.line = s.line;
        e.poseCatalogue = QStringLiteral("pose%1").arg(number);
        QString picture;
        // Every key a roster entry may have, where it goes, and whether the entry needs it.
        const struct {
            const char* key;
            QString* field;
            bool required;
        } fields[] = {{"full_name", &e.fullName, true},
                      {"label_name", &e.labelName, true},
                      {"child_label_name", &e.childLabelName, false},
                      {"speaker_name", &e.speakerName, true},
                      {"code", &e.code, true},
                      {"child_code", &e.childCode, false},
                      {"set_name", &e.setName, false},
                      {"companion", &e.companion, false},
                      {"picture", &picture, true}};
        for (qsizetype i = 0; i < s.values.size(); ++i) {
            const auto& [key, value] = s.values[i];
            auto known = std::find_if(std::begin(fields), std::end(fields),
                                      [&key = key](const auto& f) { return key == QLatin1String(f.key); });
            if (known == std::end(fields)) {
                if (errors)
                    errors->append({sourceName, s.valueLines[i], QStringLiteral("unknown key \"%1\"").arg(key)});
                continue;
            }
            *known->field = value;
        }
        bool complete = true;
        for (const auto& f : fields) {
            if (f.required && f.field->isEmpty()) {
                complete = false;
                if (errors)
                    errors->append({sourceName, s.line, QStringLiteral("entry %1 has no %2").arg(number).arg(f.key)});
            }
        }
        if (!complete)
            continue;
        e.picture = pictureResource(picture);
        if (!e.setName.isEmpty()) {
            e.eventCatalogueAdult = QStringLiteral("event%1_adult").arg(number);
            e.eventCatalogueAllAges = QStringLiteral("event%1_allages").arg(number);
        }
        roster.append(e);
    }
    std::stable_sort(roster.begin(), roster.end(),
                     [](const RosterEntry& a, const RosterEntry& b) { return a.number < b.number; });
    for (qsizetype i = 1; i < roster.size(); ++i) {
        if (roster[i].number == roster[i - 1].number && errors)
            errors->append({sourceName, roster[i].line, QStringLiteral("entry %1 given twice").arg(roster[i].number)});
    }
    return roster;
}

TitleInfo parseTitleInfo(const QByteArray& text, const QString& sourceName, QList<DataError>* errors) {
    TitleInfo info;
    bool found = false;
    for (const Section& s : parseSections(text, sourceName, errors)) {
        if (s.name != u"title")
            continue;
        found = true;
        for (qsizetype i = 0; i < s.values.size(); ++i) {
            const auto& [key, value] = s.values[i];
            if (key == u"name")
                info.name = value;
            else if (key == u"maker")
                info.maker = value;
            else if (key == u"maker_logo")
                info.makerLogoFile = value;
            else if (errors)
                errors->append({sourceName, s.valueLines[i], QStringLiteral("unknown key \"%1\"").arg(key)});
        }
    }
    if (!found && errors)
        errors->append({sourceName, 0, QStringLiteral("no [title] section")});
    return info;
}

QList<RosterEntry> loadRoster() {
    QList<DataError> errors;
    const QByteArray text = readResource(kRosterResource, &errors);
    QList<RosterEntry> roster = text.isEmpty() ? QList<RosterEntry>() : parseRoster(text, kRosterResource, &errors);
    report(errors);
    return roster;
}

TitleInfo loadTitleInfo() {
    QList<DataError> errors;
    const QByteArray text = readResource(kRosterResource, &errors);
    TitleInfo info = text.isEmpty() ? TitleInfo() : parseTitleInfo(text, kRosterResource, &errors);
    report(errors);
    return info;
}

} // namespace quillet
