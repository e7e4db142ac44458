// The title data behind the editor's nineteen picker dialogs: the catalogues of labels (and, for
// the pose and event-picture pickers, the files beside them), the roster of the ten characters and
// the title's own names.
//
// Everything is plain UTF-8 text built into the program (catalogue_data.h) and parsed when a
// dialog loads, so a maintainer edits editor/catalogues/data/*.txt and rebuilds; the headers of
// those files describe their format. Catalogue order is list order: entry i is list position i
// and file-table slot i. Text is UTF-16 as the text box holds it; names and messages are UTF-8.
//
// Catalogue names (loadCatalogue), data file "<name>.txt":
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
// Pictures: RosterEntry::picture names the character's 32 x 32 picture in pictures/ ("chara01.png"
// .. "chara10.png", roster order, white is the transparent colour); kWindowIcon names the window
// icon. Each front end builds the pictures in in its own form and finds them by these names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct CatalogueEntry {
    std::u16string label;
    std::u16string file; // empty where the catalogue has no file table
    int line = 0;        // line of the row in its data file (1-based), for messages
};
using Catalogue = std::vector<CatalogueEntry>;

// Parses the built-in text file of that catalogue. A row that cannot be read is left out and
// reported on the standard error stream with its file and line; an unknown name gives an empty list.
Catalogue loadCatalogue(std::string_view name);

// One problem found while reading a data file.
struct DataError {
    std::string file; // data file name or the name the text was given
    int line = 0;     // 1-based, 0 when the problem concerns the whole file
    std::string message;
    std::string toString() const; // "file:line: message"
};

// The parser itself, on any text: one catalogue file's bytes (UTF-8). withFiles says whether
// rows carry a file ("<file> <label>") or are a bare label. Bad rows are left out and listed in
// errors (when given). sourceName only labels the messages.
Catalogue parseCatalogue(std::string_view text, bool withFiles, std::string_view sourceName,
                         std::vector<DataError>* errors = nullptr);

// Like loadCatalogue, but hands the problems back instead of logging them. An unknown name is
// one error.
Catalogue readCatalogue(std::string_view name, std::vector<DataError>* errors);

// Every catalogue name above, in the order listed; whether a catalogue has a file table; the name
// of its data file ("pose3.txt"), empty for an unknown name.
std::vector<std::string> catalogueNames();
bool catalogueHasFiles(std::string_view name);
std::string catalogueResourcePath(std::string_view name);

struct RosterEntry {
    int number = 0;                    // 1..10
    std::u16string fullName;           // tooltip of its button; followed by "選択", its pose dialog's caption
    std::u16string labelName;          // prefix of its pose and event-picture labels
    std::u16string childLabelName;     // "子供" + labelName for entries 1 and 4, empty otherwise
    std::u16string speakerName;        // inserted after a pose tag while the speaker-name switch is on
    std::u16string code;               // two capital letters inside its file names
    std::u16string childCode;          // "K" + code where there is a child version, empty otherwise
    std::u16string setName;            // three capital letters of a heroine's opening set, empty otherwise
    std::u16string companion;          // the companion mark word of its poses, empty when it has none
    std::string picture;               // file name of the 32x32 picture in pictures/
    std::string poseCatalogue;         // "pose<r>"
    std::string eventCatalogueAdult;   // "event<r>_adult", empty for characters without event pictures
    std::string eventCatalogueAllAges; // "event<r>_allages", likewise
    int line = 0;                      // line of its section in roster.txt
};
// The ten entries in roster order (entry r at index r - 1). Problems go to the standard error stream.
std::vector<RosterEntry> loadRoster();

// The title's own names, from the [title] section of roster.txt.
struct TitleInfo {
    std::u16string name;          // the title's name as its logo label shows it
    std::u16string maker;         // the maker's name
    std::u16string makerLogoFile; // the maker's logo picture, "PDT\..."
};
TitleInfo loadTitleInfo();

// The parsers behind loadRoster and loadTitleInfo, on any text.
std::vector<RosterEntry> parseRoster(std::string_view text, std::string_view sourceName,
                                     std::vector<DataError>* errors = nullptr);
TitleInfo parseTitleInfo(std::string_view text, std::string_view sourceName, std::vector<DataError>* errors = nullptr);

inline constexpr std::string_view kRosterResource = "roster.txt";
inline constexpr std::string_view kDemoCatalogueAdult = "demo_adult";
inline constexpr std::string_view kDemoCatalogueAllAges = "demo_allages";
inline constexpr std::string_view kWindowIcon = "window_icon.png";

// UTF-8 -> UTF-16; each byte that starts no valid sequence becomes U+FFFD and makes `valid` false.
std::u16string utf16FromUtf8(std::string_view text, bool* valid = nullptr);
// UTF-16 -> UTF-8, for messages; a lone surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

} // namespace quillet
