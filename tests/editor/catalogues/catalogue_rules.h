// The rules every row of the title data must obey, written down a second time, independently of
// the parser: counts, label grammar, files derived from labels, order, prefixes, fixed rows.
// Each check returns its violations as "editor/catalogues/data/<name>.txt:<line>: <what>", so a
// bad row in a data file is reported where a maintainer can fix it.
#pragma once

#include "catalogues.h"

#include <QMap>
#include <QStringList>

namespace rules {

// Everything the checks look at: the catalogues by name, the roster and the title.
struct TitleData {
    QMap<QString, quillet::Catalogue> catalogues;
    QList<quillet::RosterEntry> roster;
    quillet::TitleInfo title;
};

// Loads the compiled-in data; loading problems become violations.
TitleData loadTitleData(QStringList* violations);

// "editor/catalogues/data/<file>:<line>" (without the line when it is 0).
QString where(const QString& file, int line);

// Every rule below, over the whole title data.
QStringList checkAll(const TitleData& data);

// The single families (checkAll runs them all).
QStringList checkCommon(const QString& name, const quillet::Catalogue& rows, bool withFiles);
QStringList checkMusic(const quillet::Catalogue& rows);
QStringList checkSound(const quillet::Catalogue& rows);
QStringList checkPlace(const quillet::Catalogue& rows, const QList<quillet::RosterEntry>& roster);
QStringList checkRoster(const QList<quillet::RosterEntry>& roster, const quillet::TitleInfo& title);
QStringList checkPoses(int entry, const quillet::Catalogue& rows, const QList<quillet::RosterEntry>& roster);
QStringList checkEvents(int entry, const quillet::Catalogue& adult, const quillet::Catalogue& allAges,
                        const QList<quillet::RosterEntry>& roster);
QStringList checkDemo(const quillet::Catalogue& adult, const quillet::Catalogue& allAges,
                      const QList<quillet::RosterEntry>& roster, const quillet::TitleInfo& title);

// The heroines with event pictures, in roster order.
inline constexpr int kHeroines[] = {1, 4, 8, 9, 10};

} // namespace rules
