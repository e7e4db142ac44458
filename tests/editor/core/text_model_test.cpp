// Script text <-> the text box's paragraphs.
#include "core/qt_text_model.h"

#include <gtest/gtest.h>

namespace {

// Checks the mapping between script text and the text box's text in both directions, and the
// length count. Each MapCase pairs one script with the editor string it must become and the
// paragraphs that must join back into it. CR LF parts paragraphs, while a lone LF stays inside one
// as U+2028.
struct MapCase {
    const char* name;
    std::u16string script;
    std::u16string editor;
    std::vector<std::u16string> paragraphs;
};
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}
class TextModel : public testing::TestWithParam<MapCase> {};

TEST_P(TextModel, MapsBothWays) {
    const MapCase& c = GetParam();
    EXPECT_EQ(quillet::editorTextFromScript(c.script), c.editor);
    EXPECT_EQ(quillet::scriptTextFromParagraphs(c.paragraphs), c.script);
}

INSTANTIATE_TEST_SUITE_P(Cases, TextModel,
                         testing::Values(MapCase{"one line", u"abc", u"abc", {u"abc"}},
                                         MapCase{"CR LF", u"a\r\nb\r\n", u"a\nb\n", {u"a", u"b", u""}},
                                         MapCase{"lone LF", u"a\nb", u"a\u2028b", {u"a\u2028b"}},
                                         MapCase{"empty", u"", u"", {u""}}));

TEST(TextModelLength, CountsLineEndOnce) {
    // 1 + 8 + 1 + 9 + 3 characters, and one for the CR LF: 23.
    EXPECT_EQ(quillet::editorLength(u"「<INDENT>」</INDENT><P>\r\n"), 23u);
    EXPECT_EQ(quillet::editorLength(u"a\rb"), 3u);
    EXPECT_EQ(quillet::editorLength(u"a\nb"), 3u);
}

} // namespace
