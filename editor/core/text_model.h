// The document's text as the editor's text box holds it, and back.
//
// The script text ends its lines with CR LF and may keep a lone LF inside a line (a file read
// with one). The text box knows one kind of paragraph break, so a line end becomes a paragraph
// break and a lone LF becomes U+2028 LINE SEPARATOR, which stays inside its paragraph; reading
// the paragraphs back turns both into what they were. Positions differ accordingly: CR LF is two
// characters of script text but one position in the text box.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace quillet {

inline constexpr QChar kInLineFeed = QChar(0x2028);

// Script text -> text for the text box's setPlainText/insertText (line ends as '\n').
QString editorTextFromScript(QStringView script);
// The text box's paragraphs -> script text (joined by CR LF, U+2028 back to LF).
QString scriptTextFromParagraphs(const QStringList& paragraphs);
// Number of text-box positions `script` occupies once inserted.
qsizetype editorLength(QStringView script);

} // namespace quillet
