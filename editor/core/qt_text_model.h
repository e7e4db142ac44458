// The document's text as the Qt front end's text box (QPlainTextEdit) holds it, and back; the
// Windows front end keeps the script text as it is (win32_edit_buffer.h) and needs none of this.
//
// The script text ends its lines with CR LF and may keep a lone LF inside a line (a file read
// with one). That text box knows one kind of paragraph break, so a line end becomes a paragraph
// break and a lone LF becomes U+2028 LINE SEPARATOR, which stays inside its paragraph; reading
// the paragraphs back turns both into what they were. Positions differ accordingly: CR LF is two
// characters of script text but one position in the text box.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

inline constexpr char16_t kInLineFeed = 0x2028;

// Script text -> text for the text box's setPlainText/insertText (line ends as '\n').
std::u16string editorTextFromScript(std::u16string_view script);
// The text box's paragraphs -> script text (joined by CR LF, U+2028 back to LF).
std::u16string scriptTextFromParagraphs(const std::vector<std::u16string>& paragraphs);
// Number of text-box positions `script` occupies once inserted.
std::size_t editorLength(std::u16string_view script);

} // namespace quillet
