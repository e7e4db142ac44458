// The fragment builders, against the literal markup they must produce.
#include "core/fragments.h"

#include <QTest>

using namespace quillet;

// QTest keeps column values in QVariant, which needs the enums registered as metatypes. The macro
// belongs at global scope, hence the qualified names.
Q_DECLARE_METATYPE(quillet::Edition)
Q_DECLARE_METATYPE(quillet::Section)

class TestFragments : public QObject {
    Q_OBJECT
private slots:
    // QTest runs the private slots as tests. A slot whose name ends in _data is not a test itself:
    // it fills the rows, and the slot with the same name without the suffix then runs once per
    // row.
    void editionValues();
    void openingBlockIsExact();
    void speakerLines();
    void sectionTemplates_data();
    void sectionTemplates();
    void titleCall();
    void labelValued_data();
    void labelValued();
    void fileTableSlot_data();
    void fileTableSlot();
    void poseBlock_data();
    void poseBlock();
    void eventPictureBlock_data();
    void eventPictureBlock();
};

void TestFragments::editionValues() {
    // The two values differ in letter case as well as in the final A. The same strings appear as
    // FOLDER values in the tags below, so a change here changes the generated markup.
    QCOMPARE(editionValue(Edition::Adult), QStringLiteral("ORVIK"));
    QCOMPARE(editionValue(Edition::AllAges), QStringLiteral("OrvikA"));
}

void TestFragments::openingBlockIsExact() {
    // Spacing is part of the contract: COMMENT has a space before its equals sign but none after,
    // and the INCLUDE tags have no space before FOLDER.
    const QString expected = QStringLiteral("<COVER\r\n"
                                            " TITLE = \"任意のタイトル入力\"\r\n"
                                            " AUTHOR = \"作者の名前\"\r\n"
                                            " MAIL = \"メールアドレス\"\r\n"
                                            " HP = \"ホームページ\"\r\n"
                                            " DATE = \"製作日\"\r\n"
                                            " GENRE = \"ORVIK\"\r\n"
                                            " COMMENT =\"一言コメント\"\r\n"
                                            ">\r\n"
                                            "\r\n"
                                            "<INCLUDE SRC=\"環境設定.zeko\"FOLDER=\"PLAYER\">\r\n"
                                            "<INCLUDE SRC=\"orvik\\テンプレート.zeko\"FOLDER=\"PLAYER\">\r\n"
                                            "\r\n"
                                            "<TITLE ALT=\"任意のタイトル\">\r\n"
                                            "\r\n"
                                            "<ENTER NAME=\"人\">\r\n");
    QCOMPARE(openingBlock(), expected);
    // Nine lines of COVER, two INCLUDE lines, the TITLE and ENTER lines and three blank lines make
    // 16. Counting the line ends also shows that the last line is ended.
    QCOMPARE(openingBlock().count(QStringLiteral("\r\n")), 16);
}

void TestFragments::speakerLines() {
    const CaretFragment indented = indentedSpeakerLine();
    QCOMPARE(indented.text, QStringLiteral("「<INDENT>」</INDENT><P>\r\n"));
    QCOMPARE(indented.text.size(), 24);
    // The caret is checked by its distance from the end: 」 is 1, the closing INDENT tag 9, the P
    // tag 3 and CR LF 2, together 15. That puts the caret at 9, right after the opening INDENT tag
    // and before 」.
    QCOMPARE(indented.text.size() - indented.caret, 15);
    const CaretFragment plain = plainSpeakerLine();
    QCOMPARE(plain.text, QStringLiteral("「」<P>"));
    // Here the text is five units with no line end, so four units after the caret put it at 1,
    // between the two brackets.
    QCOMPARE(plain.text.size() - plain.caret, 4);
}

void TestFragments::sectionTemplates_data() {
    // The sections differ only in the heading inside the comment. The black background line and
    // both line ends are the same in each.
    QTest::addColumn<Section>("section");
    QTest::addColumn<QString>("expected");
    QTest::newRow("foreword") << Section::Foreword
                              << QStringLiteral("<!-- 前書き -->\r\n<BACKGROUND COLOR=\"#000000\">\r\n");
    QTest::newRow("main story") << Section::MainStory
                                << QStringLiteral("<!-- 本編 -->\r\n<BACKGROUND COLOR=\"#000000\">\r\n");
    QTest::newRow("afterword") << Section::Afterword
                               << QStringLiteral("<!-- 後書き -->\r\n<BACKGROUND COLOR=\"#000000\">\r\n");
}

void TestFragments::sectionTemplates() {
    QFETCH(Section, section);
    QFETCH(QString, expected);
    QCOMPARE(sectionTemplate(section), expected);
}

void TestFragments::titleCall() {
    // The name contains quotes so that the test shows it is inserted as given, without escaping.
    const QString text = titleCallTemplate(QStringLiteral("鈴の\"曲\""));
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Splitting on the separator leaves an empty part after the final line end, which is why there
    // is one part more than there are lines.
    QCOMPARE(lines.size(), 14); // 13 lines, each ended
    QVERIFY(lines.last().isEmpty());
    QCOMPARE(lines.at(0), QStringLiteral("<!-- タイトル -->"));
    QCOMPARE(lines.at(1), QStringLiteral("<BGM SRC=\"鈴の\"曲\"\">"));
    QCOMPARE(lines.at(2), QStringLiteral("<CURTAIN>"));
    QCOMPARE(lines.at(3), QStringLiteral("<EXIT>"));
    QCOMPARE(lines.at(4), QStringLiteral("<BACKGROUND COLOR=\"#FFFFFF\">"));
    // The effect attribute sits on the closing tag, not on the opening one.
    QCOMPARE(lines.at(5), QStringLiteral("</CURTAIN EFFECT=\"EF_NONE\">"));
    QCOMPARE(lines.at(6), QStringLiteral("<ENTER NAME=\"ロゴ\">"));
    // titleCallTemplate takes no edition, so the folder in this line and the next is ORVIK.
    QCOMPARE(lines.at(7), QStringLiteral("<ACT NAME=\"ロゴ\" SRC=\"PDT\\TITLE_LG.PDT\" FOLDER=\"ORVIK\">"));
    QCOMPARE(lines.at(8),
             QStringLiteral("<BACKGROUND SRC=\"PDT\\TITLE_BG.PDT\" FOLDER=\"ORVIK\" EFFECT=\"EF_FADEIN\">"));
    QCOMPARE(lines.at(9), QStringLiteral("<NL>"));
    // The four leading spaces and the two before the P tag are part of the expected text.
    QCOMPARE(lines.at(10), QStringLiteral("    任意のタイトル  <P>"));
    QCOMPARE(lines.at(11), QStringLiteral("<NL>"));
    QCOMPARE(lines.at(12), QStringLiteral("    作者名  <P>"));
}

// Chooses which builder a row calls, so that three builders with similar output can share one
// table.
enum class LabelKind { Bgm, Sound, Place };
Q_DECLARE_METATYPE(LabelKind)

void TestFragments::labelValued_data() {
    // Every row fills all the columns, but index and edition reach only the Place builder. For Bgm
    // and Sound they show inputs that have no effect on the result.
    QTest::addColumn<LabelKind>("kind");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("field");
    QTest::addColumn<Edition>("edition");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bgm") << LabelKind::Bgm << 3 << QStringLiteral("朝の光") << Edition::Adult
                         << QStringLiteral("<BGM SRC=\"朝の光\">\r\n");
    QTest::newRow("bgm empty") << LabelKind::Bgm << -1 << QString() << Edition::Adult
                               << QStringLiteral("<BGM SRC=\"\">\r\n");
    // Quotes and angle brackets in the field go into the attribute unchanged, even though the tag
    // then contains an extra quote.
    QTest::newRow("bgm quote verbatim") << LabelKind::Bgm << -1 << QStringLiteral("a\"b>") << Edition::Adult
                                        << QStringLiteral("<BGM SRC=\"a\"b>\">\r\n");
    QTest::newRow("sound adult") << LabelKind::Sound << 0 << QStringLiteral("目覚まし1") << Edition::Adult
                                 << QStringLiteral("<SOUND SRC=\"目覚まし1\" FOLDER=\"ORVIK\">\r\n");
    // soundTag takes no edition, so the folder stays ORVIK even where a place would use OrvikA.
    QTest::newRow("sound all-ages still ORVIK")
        << LabelKind::Sound << 2 << QStringLiteral("ぶつかる音") << Edition::AllAges
        << QStringLiteral("<SOUND SRC=\"ぶつかる音\" FOLDER=\"ORVIK\">\r\n");
    QTest::newRow("sound empty") << LabelKind::Sound << -1 << QString() << Edition::Adult
                                 << QStringLiteral("<SOUND SRC=\"\" FOLDER=\"ORVIK\">\r\n");
    QTest::newRow("place adult") << LabelKind::Place << 0 << QStringLiteral("自宅") << Edition::Adult
                                 << QStringLiteral("<BACKGROUND SRC=\"自宅\" FOLDER=\"ORVIK\">\r\n");
    QTest::newRow("place all-ages") << LabelKind::Place << 36 << QStringLiteral("教室夜") << Edition::AllAges
                                    << QStringLiteral("<BACKGROUND SRC=\"教室夜\" FOLDER=\"OrvikA\">\r\n");
    // Index 96 selects the plain black background: a colour tag with no SRC, no FOLDER and, unlike
    // the other places, no line end.
    QTest::newRow("place black by index, no line end")
        << LabelKind::Place << 96 << QStringLiteral("黒(背景無し)") << Edition::AllAges
        << QStringLiteral("<BACKGROUND COLOR=\"#000000\">");
    // The index decides before the field is looked at, so the text beside it is ignored.
    QTest::newRow("place black by index whatever the field")
        << LabelKind::Place << 96 << QStringLiteral("何か") << Edition::Adult
        << QStringLiteral("<BACKGROUND COLOR=\"#000000\">");
    // The same label with index -1 is treated as an ordinary name. The black background is
    // recognised by index, not by its text.
    QTest::newRow("place black label typed")
        << LabelKind::Place << -1 << QStringLiteral("黒(背景無し)") << Edition::Adult
        << QStringLiteral("<BACKGROUND SRC=\"黒(背景無し)\" FOLDER=\"ORVIK\">\r\n");
    // An empty field still gives a complete tag with an empty SRC and a line end.
    QTest::newRow("place empty") << LabelKind::Place << -1 << QString() << Edition::Adult
                                 << QStringLiteral("<BACKGROUND SRC=\"\" FOLDER=\"ORVIK\">\r\n");
}

void TestFragments::labelValued() {
    QFETCH(LabelKind, kind);
    QFETCH(int, index);
    QFETCH(QString, field);
    QFETCH(Edition, edition);
    QFETCH(QString, expected);
    switch (kind) {
    case LabelKind::Bgm:
        // Only the field is passed on here.
        QCOMPARE(bgmTag(field), expected);
        break;
    case LabelKind::Sound:
        QCOMPARE(soundTag(field), expected);
        break;
    case LabelKind::Place:
        // The one builder that needs all three inputs: the index for the black entry, the field
        // for SRC and the edition for FOLDER.
        QCOMPARE(placeFragment(index, field, edition), expected);
        break;
    }
}

void TestFragments::fileTableSlot_data() {
    QTest::addColumn<QStringList>("table");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("file");
    // With two entries the valid indexes are 0 and 1. Anything else, below or above, gives entry
    // 0.
    const QStringList two{QStringLiteral("PDT\\CGAB10.PDT"), QStringLiteral("PDT\\CGAB11.PDT")};
    QTest::newRow("index 0") << two << 0 << two.at(0);
    QTest::newRow("index 1") << two << 1 << two.at(1);
    QTest::newRow("-1 falls back") << two << -1 << two.at(0);
    // Index 2 equals the size, the first value past the end, so it catches a bound that is off by
    // one.
    QTest::newRow("past the end falls back") << two << 2 << two.at(0);
    QTest::newRow("far past") << two << 1000 << two.at(0);
    QTest::newRow("below -1") << two << -7 << two.at(0);
    // With no entry 0 to fall back to, the result is an empty string, even though index 0 was
    // asked for.
    QTest::newRow("empty table") << QStringList() << 0 << QString();
}

void TestFragments::fileTableSlot() {
    QFETCH(QStringList, table);
    QFETCH(int, index);
    QFETCH(QString, file);
    // The qualification is required: inside the class the slot of the same name hides the free
    // function.
    QCOMPARE(quillet::fileTableSlot(table, index), file);
}

void TestFragments::poseBlock_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Edition>("edition");
    QTest::addColumn<bool>("speakerOn");
    QTest::addColumn<QString>("expected");
    // With the switch on, the speaker name and one space follow the ACT line without a line end.
    QTest::newRow("adult, switch on") << QStringLiteral("ともえ／パジャマ・正面・にっこり・暗") << Edition::Adult
                                      << true
                                      << QStringLiteral(
                                             "<!--- \" ともえ／パジャマ・正面・にっこり・暗 \" --->\r\n"
                                             "<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" FOLDER=\"ORVIK\">\r\n"
                                             "ともえ ");
    // With the switch off the fragment stops after the ACT line's end. The edition changes only
    // the FOLDER value.
    QTest::newRow("all-ages, switch off") << QStringLiteral("x") << Edition::AllAges << false
                                          << QStringLiteral("<!--- \" x \" --->\r\n"
                                                            "<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" "
                                                            "FOLDER=\"OrvikA\">\r\n");
    // An empty field leaves the two padding spaces next to each other between the quotes.
    QTest::newRow("empty field") << QString() << Edition::Adult << false
                                 << QStringLiteral("<!--- \"  \" --->\r\n"
                                                   "<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" FOLDER=\"ORVIK\">\r\n");
    // A closing marker in the field is neither escaped nor removed, so the field's text appears in
    // the comment line exactly as typed.
    QTest::newRow("comment markers verbatim")
        << QStringLiteral("a\" ---> <b") << Edition::Adult << true
        << QStringLiteral("<!--- \" a\" ---> <b \" --->\r\n"
                          "<ACT NAME=\"人\" SRC=\"PDT\\CGTM21BN.PDT\" FOLDER=\"ORVIK\">\r\n"
                          "ともえ ");
}

void TestFragments::poseBlock() {
    QFETCH(QString, shown);
    QFETCH(Edition, edition);
    QFETCH(bool, speakerOn);
    QFETCH(QString, expected);
    // The picture file and speaker name are the same for every row. The speaker name shows up only
    // as trailing text, while the tag's NAME stays 人.
    QCOMPARE(poseFragment(shown, QStringLiteral("PDT\\CGTM21BN.PDT"), edition, speakerOn, QStringLiteral("ともえ")),
             expected);
}

void TestFragments::eventPictureBlock_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<Edition>("edition");
    QTest::addColumn<QString>("expected");
    // The shown label goes only into the comment line. The tag takes its SRC from the file
    // argument, so the two are independent.
    QTest::newRow("adult") << QStringLiteral("日付１月１０日") << Edition::Adult
                           << QStringLiteral("<!--- \" 日付１月１０日 \" --->\r\n"
                                             "<BACKGROUND SRC=\"PDT\\BG110.PDT\" FOLDER=\"ORVIK\">\r\n");
    QTest::newRow("all-ages, empty field")
        << QString() << Edition::AllAges
        << QStringLiteral("<!--- \"  \" --->\r\n"
                          "<BACKGROUND SRC=\"PDT\\BG110.PDT\" FOLDER=\"OrvikA\">\r\n");
}

void TestFragments::eventPictureBlock() {
    QFETCH(QString, shown);
    QFETCH(Edition, edition);
    QFETCH(QString, expected);
    QCOMPARE(eventPictureFragment(shown, QStringLiteral("PDT\\BG110.PDT"), edition), expected);
}

// The builders need no window system, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestFragments)
#include "tst_fragments.moc"
