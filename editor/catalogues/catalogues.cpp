// Readers of the title data files (see catalogues.h and the header of each data file).
//
// Catalogue file: UTF-8, LF or CR LF line ends, an optional byte-order mark. A line whose first
// character is '#' is a comment; a line of nothing but blanks is skipped. Every other line is one
// row, in list order. Without a file table the whole line is the label, verbatim. With one the
// line is the file, one or more spaces or tabs, then the label (the rest of the line, verbatim):
// files never hold blanks, so the split cannot fall inside either part.
//
// Roster file: sections "[title]" and "[entry N]" holding "key = value" lines; comments and blank
// lines as above. Values are trimmed of white space; keys are fixed names, and an unknown key is an
// error so that a misspelt key does not silently leave a field empty.
#include "catalogues.h"

#include "catalogue_data.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <optional>

namespace quillet {

namespace {

// withFiles picks the row format in parseCatalogue, so it must agree with the data file of that
// name.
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

// Exact, case-sensitive match. The pointer leads into the constant table, so it stays valid; null
// means the name is not listed.
const CatalogueInfo* findCatalogue(std::string_view name) {
    for (const CatalogueInfo& c : kCatalogues)
        if (name == c.name)
            return &c;
    return nullptr;
}

// Narrower than isSpace on purpose of the file format: an ideographic space does not end the file
// part of a row and stays in the label.
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

// White space as Unicode counts it, the ideographic space included.
bool isSpace(char16_t c) {
    // All these characters are single UTF-16 units, so testing one unit at a time is enough.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into the caller's text, which must outlive it; text of nothing but white space
// gives an empty view.
std::u16string_view trimmed(std::u16string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Given both ends of both ranges, std::equal also compares the lengths, so a mere prefix does not
// match. The cast keeps a char above 0x7F from turning negative in the comparison.
bool equalsAscii(std::u16string_view s, std::string_view ascii) {
    return std::equal(s.begin(), s.end(), ascii.begin(), ascii.end(),
                      [](char16_t a, char b) { return a == static_cast<unsigned char>(b); });
}

bool startsWithAscii(std::u16string_view s, std::string_view ascii) {
    return s.size() >= ascii.size() && equalsAscii(s.substr(0, ascii.size()), ascii);
}

// Splits UTF-8 text into lines, dropping a byte-order mark and the CR of CR LF.
std::vector<std::u16string> splitLines(std::string_view text, std::string_view sourceName,
                                       std::vector<DataError>* errors) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    bool valid = true;
    const std::u16string decoded = utf16FromUtf8(text, &valid);
    if (!valid && errors)
        errors->push_back({std::string(sourceName), 0, "text is not valid UTF-8"});
    std::vector<std::u16string> lines;
    std::u16string_view rest = decoded;
    while (true) {
        const std::size_t end = rest.find(u'\n');
        std::u16string_view line = rest.substr(0, end);
        // Drops one CR at most, also on a last line that has no LF.
        if (!line.empty() && line.back() == u'\r')
            line.remove_suffix(1);
        if (end == std::u16string_view::npos) {
            // The last line end gives no further line.
            if (!rest.empty())
                lines.emplace_back(line);
            break;
        }
        lines.emplace_back(line);
        rest.remove_prefix(end + 1);
    }
    return lines;
}

// The '#' must be the very first character; after a blank it is ordinary text. An empty line is
// skipped too, since all_of holds for no characters.
bool isSkipped(std::u16string_view line) {
    if (!line.empty() && line.front() == u'#')
        return true;
    return std::all_of(line.begin(), line.end(), isBlank);
}

// Used by the load functions only; the read and parse functions hand their errors to the caller
// instead.
void report(const std::vector<DataError>& errors) {
    for (const DataError& e : errors)
        std::cerr << e.toString() << '\n';
}

// The view points at the bytes embedded in the program, so it needs no owner and stays valid while
// the program runs.
std::optional<std::string_view> readResource(std::string_view path, std::vector<DataError>* errors) {
    const std::optional<std::string_view> bytes = catalogue_data::find(path);
    if (!bytes && errors)
        errors->push_back({std::string(path), 0, "not built into the program"});
    return bytes;
}

// Sections of the roster file: a name ("title", "entry 3") and its key/value lines.
struct Section {
    std::u16string name;
    int line = 0;
    // In file order, with repeated keys kept; what a repeat means is left to the code that reads
    // the section.
    std::vector<std::pair<std::u16string, std::u16string>> values;
    // Runs parallel to values: valueLines[i] is the line of values[i], so the two must grow
    // together.
    std::vector<int> valueLines;
};

// A malformed line is reported and passed over, and the rest of the file is still read, so one
// pass finds every such error. Section names and keys are not judged here; parseRoster and
// parseTitleInfo do that.
std::vector<Section> parseSections(std::string_view text, std::string_view sourceName, std::vector<DataError>* errors) {
    std::vector<Section> sections;
    const std::vector<std::u16string> lines = splitLines(text, sourceName, errors);
    auto error = [&](int line, const char* message) {
        if (errors)
            errors->push_back({std::string(sourceName), line, message});
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        const int lineNo = static_cast<int>(i) + 1;
        if (isSkipped(line))
            continue;
        const std::u16string_view t = trimmed(line);
        if (t.front() == u'[') {
            if (t.back() != u']' || t.size() < 2) {
                error(lineNo, "section header without ']'");
                continue;
            }
            // The inner trim lets "[ entry 3 ]" count as "entry 3".
            sections.push_back({std::u16string(trimmed(t.substr(1, t.size() - 2))), lineNo, {}, {}});
            continue;
        }
        // The first '=' splits the line, so a value may hold others: "a = b=c" gives key a and
        // value b=c. As t is already trimmed, position 0 means that the key is missing. An empty
        // value passes here.
        const std::size_t eq = t.find(u'=');
        if (eq == std::u16string_view::npos || eq == 0) {
            error(lineNo, "expected \"key = value\"");
            continue;
        }
        if (sections.empty()) {
            error(lineNo, "value outside a section");
            continue;
        }
        sections.back().values.emplace_back(std::u16string(trimmed(t.substr(0, eq))),
                                            std::u16string(trimmed(t.substr(eq + 1))));
        sections.back().valueLines.push_back(lineNo);
    }
    return sections;
}

// A number of decimal digits only, or nothing.
std::optional<int> parseNumber(std::u16string_view s) {
    // Six digits keep n at 999999 or less, so the sum cannot overflow an int. Signs and inner
    // spaces are refused below, while leading zeros pass: "007" is 7.
    if (s.empty() || s.size() > 6)
        return std::nullopt;
    int n = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        n = n * 10 + (c - u'0');
    }
    return n;
}

} // namespace

// Decodes strictly and never stops early: each byte that starts no well-formed sequence becomes
// one U+FFFD. The flag is set to true or false whenever valid is given, so it needs no setting
// beforehand.
std::u16string utf16FromUtf8(std::string_view text, bool* valid) {
    std::u16string out;
    // Enough for any input: no sequence gives more UTF-16 units than it has bytes, and a bad byte
    // gives one.
    out.reserve(text.size());
    bool ok = true;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out += char16_t(b);
            ++i;
            continue;
        }
        std::size_t width = 0;
        char32_t c = 0;
        char32_t least = 0;
        // The lead byte gives the length, its payload bits and the least value that length may
        // encode. C0, C1 and bytes above F4 can start no valid sequence; like stray continuation
        // bytes they leave width at 0.
        if (b >= 0xC2 && b <= 0xDF) {
            width = 2, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            width = 3, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            width = 4, c = b & 0x07, least = 0x10000;
        }
        // Also refuses a sequence cut off by the end of the text, so the loop below never reads
        // past it.
        bool good = width != 0 && i + width <= n;
        for (std::size_t k = 1; good && k < width; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                good = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, values past U+10FFFF and encoded surrogates: E0 80 80 gives 0,
        // below 0x800, and ED A0 80 gives 0xD800.
        if (good && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
            good = false;
        if (!good) {
            out += char16_t(0xFFFD);
            ok = false;
            // Moves on by one byte rather than by width, so that a good character inside the
            // failed sequence is kept: E3 81 41 gives two U+FFFD and then 'A'.
            ++i;
            continue;
        }
        // Splits the 20 bits left after the subtraction into two halves: U+1F600 leaves 0xF600,
        // which gives D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += width;
    }
    if (valid)
        *valid = ok;
    return out;
}

// The reverse of utf16FromUtf8, but with no error flag: a surrogate without its partner is written
// as U+FFFD.
std::string utf8FromUtf16(std::u16string_view text) {
    std::string out;
    // Only a first guess, as one unit may need up to three bytes.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Joins the pair again; the ++i then passes over its second half, which would
            // otherwise be read as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // U+3042, for example, becomes E3 81 82.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Gives "roster.txt:12: message", or "roster.txt: message" when line is 0 because the error
// belongs to the whole file.
std::string DataError::toString() const {
    if (line > 0)
        return file + ":" + std::to_string(line) + ": " + message;
    return file + ": " + message;
}

std::vector<std::string> catalogueNames() {
    std::vector<std::string> names;
    for (const CatalogueInfo& c : kCatalogues)
        names.emplace_back(c.name);
    return names;
}

// False for an unknown name as well, so it cannot tell one from a catalogue without files.
bool catalogueHasFiles(std::string_view name) {
    const CatalogueInfo* c = findCatalogue(name);
    return c && c->withFiles;
}

// Only listed names give a path, "pose3" giving "pose3.txt"; for others the result is empty.
std::string catalogueResourcePath(std::string_view name) {
    if (!findCatalogue(name))
        return {};
    return std::string(name) + ".txt";
}

// Rows keep their line numbers. A bad row is reported, if errors is given, and left out, so later
// rows move up in the list.
Catalogue parseCatalogue(std::string_view text, bool withFiles, std::string_view sourceName,
                         std::vector<DataError>* errors) {
    Catalogue rows;
    const std::vector<std::u16string> lines = splitLines(text, sourceName, errors);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::u16string& line = lines[i];
        const int lineNo = static_cast<int>(i) + 1;
        if (isSkipped(line))
            continue;
        if (!withFiles) {
            rows.push_back({line, std::u16string(), lineNo});
            continue;
        }
        // Finds the two ends of the first run of blanks: in "a01  First day" split is 3 and
        // labelStart is 5. Blanks inside the label or after it are kept.
        std::size_t split = 0;
        while (split < line.size() && !isBlank(line[split]))
            ++split;
        std::size_t labelStart = split;
        while (labelStart < line.size() && isBlank(line[labelStart]))
            ++labelStart;
        // Either the line starts with a blank, so there is no file, or it ends before a label
        // begins.
        if (split == 0 || labelStart >= line.size()) {
            if (errors)
                errors->push_back({std::string(sourceName), lineNo, "expected a file, blanks, then a label"});
            continue;
        }
        rows.push_back({line.substr(labelStart), line.substr(0, split), lineNo});
    }
    return rows;
}

// An unknown name and a file that was not built in both give an empty catalogue, told apart only
// by the error. The path also serves as the source name in parse errors.
Catalogue readCatalogue(std::string_view name, std::vector<DataError>* errors) {
    const CatalogueInfo* c = findCatalogue(name);
    if (!c) {
        if (errors)
            errors->push_back({std::string(name), 0, "no such catalogue"});
        return {};
    }
    const std::string path = catalogueResourcePath(name);
    const std::optional<std::string_view> text = readResource(path, errors);
    if (!text)
        return {};
    return parseCatalogue(*text, c->withFiles, path, errors);
}

// Errors go to the error stream and do not stop the load: the rows that could be read are still
// returned.
Catalogue loadCatalogue(std::string_view name) {
    std::vector<DataError> errors;
    Catalogue c = readCatalogue(name, &errors);
    report(errors);
    return c;
}

std::vector<RosterEntry> parseRoster(std::string_view text, std::string_view sourceName,
                                     std::vector<DataError>* errors) {
    std::vector<RosterEntry> roster;
    const std::string source(sourceName);
    for (const Section& s : parseSections(text, sourceName, errors)) {
        // parseTitleInfo reads this section; here it is no error.
        if (equalsAscii(s.name, "title"))
            continue;
        if (!startsWithAscii(s.name, "entry ")) {
            if (errors)
                errors->push_back({source, s.line, "unknown section [" + utf8FromUtf16(s.name) + "]"});
            continue;
        }
        // 6 is the length of "entry "; the trim allows further spaces before the number.
        const std::optional<int> number = parseNumber(trimmed(std::u16string_view(s.name).substr(6)));
        if (!number || *number < 1 || *number > 10) {
            if (errors)
                errors->push_back({source, s.line, "roster entry number must be 1 to 10"});
            continue;
        }
        RosterEntry e;
        e.number = *number;
        e.line = s.line;
        e.poseCatalogue = "pose" + std::to_string(e.number);
        // Held as UTF-16 because the table below points only at such strings; it is converted to
        // UTF-8 once the entry is complete.
        std::u16string picture;
        // Every key a roster entry may have, where it goes, and whether the entry needs it.
        const struct {
            const char* key;
            // Points into e or at picture above, so the table is built anew for each section, and
            // e must not be moved until both loops over it are done.
            std::u16string* field;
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
        // A repeated key overwrites the earlier value, so the last one counts. An unknown key is
        // reported but does not cost the entry its place.
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            const auto& [key, value] = s.values[i];
            // The capture makes a name of its own for key, since C++17 does not let a lambda
            // capture a structured binding directly.
            auto known = std::find_if(std::begin(fields), std::end(fields),
                                      [&key = key](const auto& f) { return equalsAscii(key, f.key); });
            if (known == std::end(fields)) {
                if (errors)
                    errors->push_back({source, s.valueLines[i], "unknown key \"" + utf8FromUtf16(key) + "\""});
                continue;
            }
            *known->field = value;
        }
        // Goes through all the fields before giving up, so every missing one is reported at once.
        // A required key with an empty value counts as missing.
        bool complete = true;
        for (const auto& f : fields) {
            if (f.required && f.field->empty()) {
                complete = false;
                if (errors)
                    errors->push_back(
                        {source, s.line, "entry " + std::to_string(e.number) + " has no " + std::string(f.key)});
            }
        }
        if (!complete)
            continue;
        e.picture = utf8FromUtf16(picture);
        // Only an entry with a set_name gets event catalogues: number 4 gives event4_adult and
        // event4_allages. kCatalogues lists such pairs for 1, 4, 8, 9 and 10; for another number
        // readCatalogue would not know the names.
        if (!e.setName.empty()) {
            e.eventCatalogueAdult = "event" + std::to_string(e.number) + "_adult";
            e.eventCatalogueAllAges = "event" + std::to_string(e.number) + "_allages";
        }
        roster.push_back(std::move(e));
    }
    // Stable, so entries of equal number stay in file order and the check below reports the line
    // of the later one.
    std::stable_sort(roster.begin(), roster.end(),
                     [](const RosterEntry& a, const RosterEntry& b) { return a.number < b.number; });
    // Duplicates are side by side after the sort, so comparing neighbours finds them. They are
    // reported but both stay in the roster.
    for (std::size_t i = 1; i < roster.size(); ++i) {
        if (roster[i].number == roster[i - 1].number && errors)
            errors->push_back({source, roster[i].line, "entry " + std::to_string(roster[i].number) + " given twice"});
    }
    return roster;
}

// Passes over the other sections without complaint, since parseRoster checks those. Several
// [title] sections are merged, a later value replacing an earlier one. Missing keys are not
// reported; their fields keep their defaults.
TitleInfo parseTitleInfo(std::string_view text, std::string_view sourceName, std::vector<DataError>* errors) {
    TitleInfo info;
    bool found = false;
    for (const Section& s : parseSections(text, sourceName, errors)) {
        if (!equalsAscii(s.name, "title"))
            continue;
        found = true;
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            const auto& [key, value] = s.values[i];
            if (equalsAscii(key, "name"))
                info.name = value;
            else if (equalsAscii(key, "maker"))
                info.maker = value;
            else if (equalsAscii(key, "maker_logo"))
                info.makerLogoFile = value;
            else if (errors)
                errors->push_back(
                    {std::string(sourceName), s.valueLines[i], "unknown key \"" + utf8FromUtf16(key) + "\""});
        }
    }
    if (!found && errors)
        errors->push_back({std::string(sourceName), 0, "no [title] section"});
    return info;
}

// Returns an empty roster if the file is not built in, and otherwise the entries that passed
// parseRoster's checks; errors go to the error stream.
std::vector<RosterEntry> loadRoster() {
    std::vector<DataError> errors;
    const std::optional<std::string_view> text = readResource(kRosterResource, &errors);
    std::vector<RosterEntry> roster = text ? parseRoster(*text, kRosterResource, &errors) : std::vector<RosterEntry>();
    report(errors);
    return roster;
}

// Parses the whole roster file again for the title alone, so a malformed line is printed by this
// function and by loadRoster when both are called.
TitleInfo loadTitleInfo() {
    std::vector<DataError> errors;
    const std::optional<std::string_view> text = readResource(kRosterResource, &errors);
    TitleInfo info = text ? parseTitleInfo(*text, kRosterResource, &errors) : TitleInfo();
    report(errors);
    return info;
}

} // namespace quillet
