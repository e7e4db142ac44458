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
#include <string>
#include <string_view>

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
};
ScriptDecode scriptTextFromBytes(std::string_view bytes);
// The same, using the given bytes' own buffer for the line rules (no copy, as Open does).
ScriptDecode scriptTextTakingBytes(std::string&& bytes);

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
