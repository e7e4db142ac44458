// Script files (.zeko) as bytes and as the document's text.
//
// A file is code page 932 text without a byte-order mark or header. In the document a line ends
// with CR LF. Reading: CR LF or a lone CR ends a line, a lone LF stays inside its line, and a line
// end at the very end of the file gives no further empty line; the lines are joined with CR LF
// and none after the last. Writing: the text, then one CR LF. So writing and reading again gives
// the same text back.
//
// Both directions are strict: bytes that are not code page 932 and characters code page 932
// cannot represent are reported, never replaced, so a file is never silently altered.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

struct ScriptDecode {
    enum class Status {
        Ok,      // `text` holds the document text
        Empty,   // the file holds no line at all; the document keeps its text
        Invalid, // not code page 932; `invalidOffset` is the first byte that cannot be read
    };
    Status status = Status::Empty;
    std::u16string text;
    std::ptrdiff_t invalidOffset = -1;
    // Where the lines of `text` start (0, and after each CR LF), when the reader found them on the
    // way (ScriptTextReader); otherwise empty.
    std::vector<std::size_t> lineStarts;
};
ScriptDecode scriptTextFromBytes(std::string_view bytes);
// The same, using the given bytes' own buffer for the line rules (no copy).
ScriptDecode scriptTextTakingBytes(std::string&& bytes);

// The same for bytes handed over a piece at a time (as Open reads a file): each piece is converted
// as it comes, straight into the text's own storage, so no copy of the whole file is ever held.
// Only where the code page reads by a table (cp932::decodesByTable()). finish() gives what
// scriptTextFromBytes gives for all the pieces one after another, wherever they were cut, and the
// lines' starts besides, found on the way (so the text box need not look for them again).
class ScriptTextReader {
public:
    ScriptTextReader();
    ~ScriptTextReader();
    ScriptTextReader(const ScriptTextReader&) = delete;
    ScriptTextReader& operator=(const ScriptTextReader&) = delete;

    // Before the first piece: room for the text of about `sizeHint` bytes (more if more come).
    // For a large file the room's pages are got ready on a thread of its own from the first piece
    // on, ahead of the conversion (see PageWarmer in script_file.cpp).
    void start(std::size_t sizeHint);
    void take(std::string_view piece);
    ScriptDecode finish();

private:
    class PageWarmer;

    // The text's size made at least `units` (its storage grows by doubling past what start made).
    void grow(std::size_t units);
    void startWarmer();

    std::u16string m_text; // [0, m_used) written; the rest room, zeroed
    std::size_t m_used = 0;
    std::size_t m_offset = 0; // bytes taken so far
    std::size_t m_sizeHint = 0;
    char m_lead = 0; // a lead byte the last piece ended with
    bool m_hasLead = false;
    bool m_crLast = false; // the last unit written is a CR; what follows is not known yet
    std::ptrdiff_t m_invalidOffset = -1;
    std::vector<std::size_t> m_loneCrs; // of the piece being taken
    std::vector<std::size_t> m_lineStarts{0};
    std::unique_ptr<PageWarmer> m_warmer; // while the room's pages are got ready
};

struct ScriptEncode {
    bool ok = false;
    std::string bytes;
    // When !ok: the first character code page 932 lacks, and where it is (1-based line, and
    // column in characters of that line).
    char32_t badCharacter = 0;
    std::ptrdiff_t badLine = 0;
    std::ptrdiff_t badColumn = 0;
};
ScriptEncode scriptBytesFromText(std::u16string_view text);

} // namespace quillet
