// Script text <-> text-box paragraphs (see text_model.h).
#include "core/text_model.h"

namespace quillet {

QString editorTextFromScript(QStringView script) {
    QString out;
    out.reserve(script.size());
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        // A lone CR ends a line too, so a, CR, LF, b and a, CR, b both come out as three
        // characters.
        if (c == u'\r') {
            out.append(u'\n');
            if (i + 1 < script.size() && script.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            out.append(kInLineFeed);
        } else {
            out.append(c);
        }
    }
    return out;
}

QString scriptTextFromParagraphs(const QStringList& paragraphs) {
    QString out;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        // The separator goes before each paragraph but the first, so no CR LF follows the last.
        if (i > 0)
            out += QStringLiteral("\r\n");
        QString paragraph = paragraphs.at(i);
        paragraph.replace(kInLineFeed, u'\n');
        out += paragraph;
    }
    return out;
}

// Counts by converting, so both follow the same rules, at the cost of a temporary copy.
qsizetype editorLength(QStringView script) {
    return editorTextFromScript(script).size();
}

} // namespace quillet
