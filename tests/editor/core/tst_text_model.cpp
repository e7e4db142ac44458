// Script text <-> the text box's paragraphs.
#include "core/text_model.h"

#include <QTest>

// Each mapping row is used twice, once from script to editor text and once from paragraphs to
// script. The paragraphs are written out by hand, so an error in one direction cannot hide an
// error in the other.
class TestTextModel : public QObject {
    Q_OBJECT
private slots:
    void mapsBothWays_data();
    void mapsBothWays();
    void lengthCountsLineEndOnce();
};

void TestTextModel::mapsBothWays_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QStringList>("paragraphs");
    QTest::newRow("one line") << QStringLiteral("abc") << QStringLiteral("abc") << QStringList{"abc"};
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << QStringLiteral("a\nb\n") << QStringList{"a", "b", ""};
    // U+2028 breaks the line without starting a paragraph, which keeps a lone LF distinct from CR
    // LF on the way back.
    QTest::newRow("lone LF") << QStringLiteral("a\nb") << QString::fromUtf16(u"a\u2028b")
                             << QStringList{QString::fromUtf16(u"a\u2028b")};
    // The list holds one empty string; it is not an empty list.
    QTest::newRow("empty") << QString() << QString() << QStringList{""};
}

void TestTextModel::mapsBothWays() {
    QFETCH(QString, script);
    QFETCH(QString, editor);
    QFETCH(QStringList, paragraphs);
    QCOMPARE(quillet::editorTextFromScript(script), editor);
    QCOMPARE(quillet::scriptTextFromParagraphs(paragraphs), script);
}

void TestTextModel::lengthCountsLineEndOnce() {
    QCOMPARE(quillet::editorLength(u"「<INDENT>」</INDENT><P>\r\n"), qsizetype(23));
    // A lone CR or LF takes one position, just as a CR LF pair does.
    QCOMPARE(quillet::editorLength(u"a\rb"), qsizetype(3));
    QCOMPARE(quillet::editorLength(u"a\nb"), qsizetype(3));
}

QTEST_GUILESS_MAIN(TestTextModel)
#include "tst_text_model.moc"
