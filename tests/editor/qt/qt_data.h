// The core's title data and fragments as QtCore values, so that the widget tests compare what the
// widgets show with what the data says in the widgets' own types.
#pragma once

#include "catalogues/catalogues.h"
#include "qt_text.h"

#include <QList>
#include <QString>

namespace quillet {

struct QtCatalogueEntry {
    QString label;
    QString file;
};
using QtCatalogue = QList<QtCatalogueEntry>;

inline QtCatalogue qtCatalogue(const QString& name) {
    QtCatalogue out;
    for (const CatalogueEntry& e : loadCatalogue(name.toStdString()))
        out.append({toQString(e.label), toQString(e.file)});
    return out;
}

struct QtRosterEntry {
    int number = 0;
    QString fullName;
    QString speakerName;
};

inline QList<QtRosterEntry> qtRoster() {
    QList<QtRosterEntry> out;
    for (const RosterEntry& e : loadRoster())
        out.append({e.number, toQString(e.fullName), toQString(e.speakerName)});
    return out;
}

} // namespace quillet
