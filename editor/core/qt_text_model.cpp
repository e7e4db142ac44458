// Script text <-> text-box paragraphs (see qt_text_model.h).
#include "core/qt_text_model.h"

namespace quillet {

// A lone CR also becomes a paragraph break, so it reads back as CR LF.
std::u16string editorTextFromScript(std::u16string_view script) {
    std::u16string out;
    out.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char16_t c = script[i];
        if (c == u'\r') {
            out += u'\n';
            // Skips the LF of a CR LF, which would otherwise add a line separator: "a\r\nb" gives
            // "a\nb".
            if (i + 1 < script.size() && script[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            out += kInLineFeed;
        } else {
            out += c;
        }
    }
    return out;
}

std::u16string scriptTextFromParagraphs(const std::vector<std::u16string>& paragraphs) {
    std::u16string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        // The break goes only between paragraphs, so {"a", ""} gives "a\r\n" and an empty list
        // gives empty text.
        if (i > 0)
            out += u"\r\n";
        for (char16_t c : paragraphs[i])
            out += c == kInLineFeed ? u'\n' : c;
    }
    return out;
}

std::size_t editorLength(std::u16string_view script) {
    return editorTextFromScript(script).size();
}

} // namespace quillet
