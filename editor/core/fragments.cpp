// Fragment builders: literal pieces joined in a fixed order. See fragments.h for the rules.
#include "core/fragments.h"

namespace quillet {

namespace {

const QChar kQuote = u'"';

QString quoted(const QString& value) {
    return kQuote + value + kQuote;
}

// The closing of every tag that names an edition folder: the folder value, the quote, '>', CR LF.
QString folderEnd(Edition edition) {
    return editionValue(edition) + kQuote + u'>' + kCrLf;
}

} // namespace

QString editionValue(Edition edition) {
    return edition == Edition::Adult ? QStringLiteral("ORVIK") : QStringLiteral("OrvikA");
}

QString openingBlock() {
    static const char16_t* const kLines[] = {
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
    QString text;
    for (const char16_t* line : kLines)
        text += QString::fromUtf16(line) + kCrLf;
    return text;
}

CaretFragment indentedSpeakerLine() {
    const QString head = QStringLiteral("「<INDENT>");
    return {head + QStringLiteral("」</INDENT><P>") + kCrLf, head.size()};
}

CaretFragment plainSpeakerLine() {
    const QString head = QStringLiteral("「");
    return {head + QStringLiteral("」<P>"), head.size()};
}

QString sectionTemplate(Section section) {
    QString word;
    switch (section) {
    case Section::Foreword:
        word = QStringLiteral("前書き");
        break;
    case Section::MainStory:
        word = QStringLiteral("本編");
        break;
    case Section::Afterword:
        word = QStringLiteral("後書き");
        break;
    }
    return QStringLiteral("<!-- ") + word + QStringLiteral(" -->") + kCrLf +
           QStringLiteral("<BACKGROUND COLOR=\"#000000\">") + kCrLf;
}

QString titleCallTemplate(const QString& musicLabel) {
    // The logo and the title background always come from the adult edition's folder.
    const QString lines[] = {
        QStringLiteral("<!-- タイトル -->"),
        QStringLiteral("<BGM SRC=") + quoted(musicLabel) + u'>',
        QStringLiteral("<CURTAIN>"),
        QStringLiteral("<EXIT>"),
        QStringLiteral("<BACKGROUND COLOR=\"#FFFFFF\">"),
        QStringLiteral("</CURTAIN EFFECT=\"EF_NONE\">"),
        QStringLiteral("<ENTER NAME=\"ロゴ\">"),
        QStringLiteral("<ACT NAME=\"ロゴ\" SRC=\"PDT\\TITLE_LG.PDT\" FOLDER=\"ORVIK\">"),
        QStringLiteral("<BACKGROUND SRC=\"PDT\\TITLE_BG.PDT\" FOLDER=\"ORVIK\" EFFECT=\"EF_FADEIN\">"),
        QStringLiteral("<NL>"),
        QStringLiteral("    任意のタイトル  <P>"),
        QStringLiteral("<NL>"),
        QStringLiteral("    作者名  <P>"),
    };
    QString text;
    for (const QString& line : lines)
        text += line + kCrLf;
    return text;
}

QString bgmTag(const QString& fieldText) {
    return QStringLiteral("<BGM SRC=") + quoted(fieldText) + u'>' + kCrLf;
}

QString soundTag(const QString& fieldText) {
    // Sound effects exist only in the adult edition's folder, whichever edition is chosen.
    return QStringLiteral("<SOUND SRC=") + quoted(fieldText) + QStringLiteral(" FOLDER=") +
           quoted(QStringLiteral("ORVIK")) + u'>' + kCrLf;
}

QString placeFragment(int selectedIndex, const QString& fieldText, Edition edition) {
    // The black background ends without a line end, so the next fragment continues its line.
    if (selectedIndex == kBlackPlaceIndex)
        return QStringLiteral("<BACKGROUND COLOR=\"#000000\">");
    return QStringLiteral("<BACKGROUND SRC=") + quoted(fieldText) + QStringLiteral(" FOLDER=") + kQuote +
           folderEnd(edition);
}

QString labelComment(const QString& shownText) {
    return QStringLiteral("<!--- \" ") + shownText + QStringLiteral(" \" --->") + kCrLf;
}

QString fileTableSlot(const QStringList& fileTable, int selectedIndex) {
    if (selectedIndex >= 0 && selectedIndex < fileTable.size())
        return fileTable.at(selectedIndex);
    return fileTable.isEmpty() ? QString() : fileTable.first();
}

QString poseFragment(const QString& shownText, const QString& file, Edition edition, bool speakerNameOn,
                     const QString& speakerName) {
    QString text = labelComment(shownText) + QStringLiteral("<ACT NAME=\"人\" SRC=") + quoted(file) +
                   QStringLiteral(" FOLDER=") + kQuote + folderEnd(edition);
    if (speakerNameOn)
        text += speakerName + u' ';
    return text;
}

QString eventPictureFragment(const QString& shownText, const QString& file, Edition edition) {
    return labelComment(shownText) + QStringLiteral("<BACKGROUND SRC=") + quoted(file) + QStringLiteral(" FOLDER=") +
           kQuote + folderEnd(edition);
}

} // namespace quillet
