// The title data behind the editor's nineteen picker dialogs: the catalogues of labels (and, for
// the pose and event-picture pickers, the files beside them), the roster of the ten characters,
// the title's own names, the ten 32 x 32 character pictures and the window icon.
//
// Everything is plain UTF-8 text compiled in as Qt resources and parsed when a dialog loads, so a
// maintainer edits editor/catalogues/data/*.txt and rebuilds; the headers of those files describe
// their format. Catalogue order is list order: entry i is list position i and file-table slot i.
//
// Catalogue names (loadCatalogue), resource ":/quillet/catalogues/<name>.txt":
//   "music"              22 labels, no files (entry 11 is the title call's music)
//   "sound"              19 labels, no files
//   "place"              97 labels, no files (entry 96 is the black entry)
//   "pose1" .. "pose10"  pose catalogue of roster entry r (labels and files)
//   "event1_adult", "event1_allages", "event4_adult", "event4_allages", "event8_adult",
//   "event8_allages", "event9_adult", "event9_allages", "event10_adult", "event10_allages"
//                        event-picture catalogues of the five heroines, one per edition
//   "demo_adult", "demo_allages"
//                        the system, opening-demo and date pictures, one per edition
// An unknown name gives an empty catalogue.
//
// Pictures (Qt resources, PNG, white is the transparent colour of the character pictures):
//   ":/quillet/pictures/chara01.png" .. ":/quillet/pictures/chara10.png"   32 x 32, roster order
//   ":/quillet/pictures/window_icon.png"                                   the window icon
// RosterEntry::picture carries the character's path; kWindowIcon the icon's.
//
// The catalogues are QtCore only; nothing here needs a GUI.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillet {

struct CatalogueEntry {
    QString label;
    QString file; // empty where the catalogue has no file table
    int line = 0; // line of the row in its data file (1-based), for messages
};
using Catalogue = QList<CatalogueEntry>;

// Parses the compiled-in text file of that catalogue. A row that cannot be read is left out
// and reported through qWarning with its file and line; an unknown name gives an empty list.
Catalogue loadCatalogue(const QString& name);

// One problem found while reading a data file.
struct DataError {
    QString file; // resource path or file name the text came from
    int line = 0; // 1-based, 0 when the problem concerns the whole file
    QString message;
    QString toString() const; // "file:line: message"
};

// The parser itself, on any text: one catalogue file's bytes (UTF-8). withFiles says whether
// rows carry a file ("<file> <label>") or are a bare label. Bad rows are left out and listed in
// errors (when given). sourceName only labels the messages.
Catalogue parseCatalogue(const QByteArray& text, bool withFiles, const QString& sourceName,
                         QList<DataError>* errors = nullptr);

// Like loadCatalogue, but hands the problems back instead of logging them. An unknown name is
// one error.
Catalogue readCatalogue(const QString& name, QList<DataError>* errors);

// Every catalogue name above, in the order listed; whether a catalogue has a file table; where
// its text lives.
QStringList catalogueNames();
bool catalogueHasFiles(const QString& name);
QString catalogueResourcePath(const QString& name);

struct RosterEntry {
    int number = 0;                // 1..10
    QString fullName;              // tooltip of its button; followed by "選択", its pose dialog's caption
    QString labelName;             // prefix of its pose and event-picture labels
    QString childLabelName;        // "子供" + labelName for entries 1 and 4, empty otherwise
    QString speakerName;           // inserted after a pose tag while the speaker-name switch is on
    QString code;                  // two capital letters inside its file names
    QString childCode;             // "K" + code where there is a child version, empty otherwise
    QString setName;               // three capital letters of a heroine's opening set, empty otherwise
    QString companion;             // the companion mark word of its poses, empty when it has none
    QString picture;               // resource path of the 32x32 picture
    QString poseCatalogue;         // "pose<r>"
    QString eventCatalogueAdult;   // "event<r>_adult", empty for characters without event pictures
    QString eventCatalogueAllAges; // "event<r>_allages", likewise
    int line = 0;                  // line of its section in roster.txt
};
// The ten entries in roster order (entry r at index r - 1). Problems are reported through qWarning.
QList<RosterEntry> loadRoster();

// The title's own names, from the [title] section of roster.txt.
struct TitleInfo {
    QString name;          // the title's name as its logo label shows it
    QString maker;         // the maker's name
    QString makerLogoFile; // the maker's logo picture, "PDT\..."
};
TitleInfo loadTitleInfo();

// The parsers behind loadRoster and loadTitleInfo, on any text.
QList<RosterEntry> parseRoster(const QByteArray& text, const QString& sourceName, QList<DataError>* errors = nullptr);
TitleInfo parseTitleInfo(const QByteArray& text, const QString& sourceName, QList<DataError>* errors = nullptr);

inline const QString kRosterResource = QStringLiteral(":/quillet/catalogues/roster.txt");
inline const QString kDemoCatalogueAdult = QStringLiteral("demo_adult");
inline const QString kDemoCatalogueAllAges = QStringLiteral("demo_allages");
inline const QString kWindowIcon = QStringLiteral(":/quillet/pictures/window_icon.png");

} // namespace quillet
