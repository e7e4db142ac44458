// Fragment builders: literal pieces joined in a fixed order. See fragments.h for the rules.
#include "core/fragments.h"

#include <initializer_list>

namespace quillet {

namespace {

// Adds up the sizes first so that the text is allocated once. The pieces are only views, so their
// strings must live until the call returns.
std::u16string join(std::initializer_list<std::u16string_view> pieces) {
    std::size_t size = 0;
    for (std::u16string_view p : pieces)
        size += p.size();
    std::u16string text;
    text.reserve(size);
    for (std::u16string_view p : pieces)
        text += p;
    return text;
}

// Returns a view of a literal, which stays valid for the whole run of the program and can be
// handed on without a copy.
std::u16string_view editionView(Edition edition) {
    return edition == Edition::Adult ? u"ORVIK" : u"OrvikA";
}

} // namespace

std::u16string editionValue(Edition edition) {
    return std::u16string(editionView(edition));
}

// The empty entries become blank lines, since each entry gets its own CR LF, the last one
// included.
std::u16string openingBlock() {
    static constexpr std::u16string_view kLines[] = {
        u"<COVER",
        u" TITLE = \"任意のタイトル入力\"",
        u" AUTHOR = \"作者の名前\"",
        u" MAIL = \"メールアドレス\"",
        u" HP = \"ホームページ\"",
        u" DATE = \"製作日\"",
        u" GENRE = \"ORVIK\"",
        u" COMMENT =\"一言コメント\"",
        u">",
        u"",
        u"<INCLUDE SRC=\"環境設定.zeko\"FOLDER=\"PLAYER\">",
        u"<INCLUDE SRC=\"orvik\\テンプレート.zeko\"FOLDER=\"PLAYER\">",
        u"",
        u"<TITLE ALT=\"任意のタイトル\">",
        u"",
        u"<ENTER NAME=\"人\">",
    };
    std::u16string text;
    for (std::u16string_view line : kLines) {
        text += line;
        text += kCrLf;
    }
    return text;
}

// The caret index is the length of the part before it: the opening bracket and the eight
// characters of the tag make 9, so typing lands between the two halves.
CaretFragment indentedSpeakerLine() {
    constexpr std::u16string_view head = u"「<INDENT>";
    return {join({head, u"」</INDENT><P>", kCrLf}), head.size()};
}

// The caret index is 1, just after the opening bracket. Unlike the indented form this one adds no
// CR LF, so what is inserted next continues the line.
CaretFragment plainSpeakerLine() {
    constexpr std::u16string_view head = u"「";
    return {join({head, u"」<P>"}), head.size()};
}

// Gives two lines, a comment naming the section and a black background; only the word in the
// comment depends on the section.
std::u16string sectionTemplate(Section section) {
    std::u16string_view word;
    switch (section) {
    case Section::Foreword:
        word = u"前書き";
        break;
    case Section::MainStory:
        word = u"本編";
        break;
    case Section::Afterword:
        word = u"後書き";
        break;
    }
    return join({u"<!-- ", word, u" -->", kCrLf, u"<BACKGROUND COLOR=\"#000000\">", kCrLf});
}

std::u16string titleCallTemplate(std::u16string_view musicLabel) {
    // The logo and the title background always come from the adult edition's folder.
    const std::u16string bgm = join({u"<BGM SRC=\"", musicLabel, u"\">"});
    const std::u16string_view lines[] = {
        u"<!-- タイトル -->",
        bgm,
        u"<CURTAIN>",
        u"<EXIT>",
        u"<BACKGROUND COLOR=\"#FFFFFF\">",
        u"</CURTAIN EFFECT=\"EF_NONE\">",
        u"<ENTER NAME=\"ロゴ\">",
        u"<ACT NAME=\"ロゴ\" SRC=\"PDT\\TITLE_LG.PDT\" FOLDER=\"ORVIK\">",
        u"<BACKGROUND SRC=\"PDT\\TITLE_BG.PDT\" FOLDER=\"ORVIK\" EFFECT=\"EF_FADEIN\">",
        u"<NL>",
        u"    任意のタイトル  <P>",
        u"<NL>",
        u"    作者名  <P>",
    };
    std::u16string text;
    for (std::u16string_view line : lines) {
        text += line;
        text += kCrLf;
    }
    return text;
}

// The tag has no FOLDER attribute, unlike those for sounds, places and pictures.
std::u16string bgmTag(std::u16string_view fieldText) {
    return join({u"<BGM SRC=\"", fieldText, u"\">", kCrLf});
}

std::u16string soundTag(std::u16string_view fieldText) {
    // Sound effects exist only in the adult edition's folder, whichever edition is chosen.
    return join({u"<SOUND SRC=\"", fieldText, u"\" FOLDER=\"ORVIK\">", kCrLf});
}

// At index 96 both the field's text and the edition are ignored.
std::u16string placeFragment(int selectedIndex, std::u16string_view fieldText, Edition edition) {
    // The black background ends without a line end, so the next fragment continues its line.
    if (selectedIndex == kBlackPlaceIndex)
        return u"<BACKGROUND COLOR=\"#000000\">";
    return join({u"<BACKGROUND SRC=\"", fieldText, u"\" FOLDER=\"", editionView(edition), u"\">", kCrLf});
}

// The shown text stands between quotes with a space on each side, and the comment takes a line of
// its own.
std::u16string labelComment(std::u16string_view shownText) {
    return join({u"<!--- \" ", shownText, u" \" --->", kCrLf});
}

std::u16string fileTableSlot(const std::vector<std::u16string>& fileTable, int selectedIndex) {
    // The sign is tested before the cast, which would turn -1 into a huge index. In a table of
    // three, index 2 gives slot 2, while 3 and -1 give slot 0.
    if (selectedIndex >= 0 && static_cast<std::size_t>(selectedIndex) < fileTable.size())
        return fileTable[static_cast<std::size_t>(selectedIndex)];
    return fileTable.empty() ? std::u16string() : fileTable.front();
}

// Writes the label comment's line, then the tag's line. What the field shows goes only into the
// comment and the file only into the tag, so the two can differ.
std::u16string poseFragment(std::u16string_view shownText, std::u16string_view file, Edition edition,
                            bool speakerNameOn, std::u16string_view speakerName) {
    // The temporary string from labelComment() lives until the whole statement ends, so the view
    // of it is valid throughout join().
    std::u16string text = join({labelComment(shownText), u"<ACT NAME=\"人\" SRC=\"", file, u"\" FOLDER=\"",
                                editionView(edition), u"\">", kCrLf});
    // The name starts a new line after the tag and gets no CR LF, so a speaker line inserted next
    // follows it directly.
    if (speakerNameOn) {
        text += speakerName;
        text += u' ';
    }
    return text;
}

// The same two lines as a pose, but the tag sets a background and there is no speaker name.
std::u16string eventPictureFragment(std::u16string_view shownText, std::u16string_view file, Edition edition) {
    return join(
        {labelComment(shownText), u"<BACKGROUND SRC=\"", file, u"\" FOLDER=\"", editionView(edition), u"\">", kCrLf});
}

} // namespace quillet
