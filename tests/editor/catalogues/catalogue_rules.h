// The rules every row of the title data must obey, written down a second time, independently of
// the parser: counts, label grammar, files derived from labels, order, prefixes, fixed rows.
// Each check returns its violations as "editor/catalogues/data/<name>.txt:<line>: <what>", so a
// bad row in a data file is reported where a maintainer can fix it. The checks work on QtCore
// copies of the parser's rows (its regular expressions and sets); pictures are read from the
// source tree ($TOOLKIT_SOURCE).
#pragma once

#include "catalogues.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace rules {

// The parser's records as QtCore strings.
struct CatalogueEntry {
    QString label;
    QString file;
    int line = 0;
};
using Catalogue = QList<CatalogueEntry>;
struct RosterEntry {
    int number = 0;
    QString fullName, labelName, childLabelName, speakerName, code, childCode, setName, companion;
    QString picture; // file name in editor/catalogues/pictures
    QString poseCatalogue, eventCatalogueAdult, eventCatalogueAllAges;
    int line = 0;
};
struct TitleInfo {
    QString name, maker, makerLogoFile;
};
Catalogue fromCore(const quillet::Catalogue& rows);
QList<RosterEntry> fromCore(const std::vector<quillet::RosterEntry>& roster);
TitleInfo fromCore(const quillet::TitleInfo& title);
QString qs(std::u16string_view text);
QString qs(std::string_view utf8);
// The catalogue names as QtCore strings.
QStringList catalogueNames();

// Everything the checks look at: the catalogues by name, the roster and the title.
struct TitleData {
    QMap<QString, Catalogue> catalogues;
    QList<RosterEntry> roster;
    TitleInfo title;
};

// Loads the compiled-in data; loading problems become violations.
TitleData loadTitleData(QStringList* violations);

// "editor/catalogues/data/<file>:<line>" (without the line when it is 0).
QString where(const QString& file, int line);

// Every rule below, over the whole title data.
QStringList checkAll(const TitleData& data);

// The single families (checkAll runs them all).
QStringList checkCommon(const QString& name, const Catalogue& rows, bool withFiles);
QStringList checkMusic(const Catalogue& rows);
QStringList checkSound(const Catalogue& rows);
QStringList checkPlace(const Catalogue& rows, const QList<RosterEntry>& roster);
QStringList checkRoster(const QList<RosterEntry>& roster, const TitleInfo& title);
QStringList checkPoses(int entry, const Catalogue& rows, const QList<RosterEntry>& roster);
QStringList checkEvents(int entry, const Catalogue& adult, const Catalogue& allAges, const QList<RosterEntry>& roster);
QStringList checkDemo(const Catalogue& adult, const Catalogue& allAges, const QList<RosterEntry>& roster,
                      const TitleInfo& title);

// The heroines with event pictures, in roster order.
inline constexpr int kHeroines[] = {1, 4, 8, 9, 10};

} // namespace rules
