// Script file bytes <-> document text: the line rules, code page 932 and strictness.
#include "core/script_file.h"

#include <QTest>

using quillet::scriptBytesFromText;
using quillet::ScriptDecode;
using quillet::scriptTextFromBytes;

// Reading and writing are checked apart, then together. Writing adds one CR LF after the text and
// reading drops one final line end, so the two cancel out; changing either rule alone breaks the
// round trips.
class TestScriptFile : public QObject {
    Q_OBJECT
private slots:
    void readsLines_data();
    void readsLines();
    void emptyFileHoldsNoLine();
    void writesTextAndOneLineEnd_data();
    void writesTextAndOneLineEnd();
    void roundTripsCodePage932Extensions_data();
    void roundTripsCodePage932Extensions();
    void writeThenReadGivesTextBack_data();
    void writeThenReadGivesTextBack();
    void refusesInvalidBytes_data();
    void refusesInvalidBytes();
    void refusesUnencodableCharacter_data();
    void refusesUnencodableCharacter();
};

void TestScriptFile::readsLines_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // This row and the next give the same text: a file that lacks its final line end reads just
    // like one that has it.
    QTest::newRow("last line without end") << QByteArray("A\r\nB") << QStringLiteral("A\r\nB");
    QTest::newRow("last line with end") << QByteArray("A\r\nB\r\n") << QStringLiteral("A\r\nB");
    // Only one line end is dropped at the end of the file. The other stays and means an empty last
    // line.
    QTest::newRow("two line ends at the end") << QByteArray("A\r\nB\r\n\r\n") << QStringLiteral("A\r\nB\r\n");
    // A lone CR is turned into CR LF in the text, so such a file is not written back byte for
    // byte.
    QTest::newRow("lone CR ends a line") << QByteArray("A\rB\r") << QStringLiteral("A\r\nB");
    QTest::newRow("lone LF stays in its line") << QByteArray("A\nB\r\nC") << QStringLiteral("A\nB\r\nC");
    QTest::newRow("LF CR is LF then a line end") << QByteArray("A\n\rB") << QStringLiteral("A\n\r\nB");
    // One empty line: the status is Ok with empty text, unlike a file of zero bytes.
    QTest::newRow("only a line end") << QByteArray("\r\n") << QString();
    QTest::newRow("empty lines kept") << QByteArray("\r\n\r\nX") << QStringLiteral("\r\n\r\nX");
    // The first CR is not followed by LF and ends a line alone; the second forms a pair with the
    // LF. That leaves an empty line between A and B.
    QTest::newRow("CR CR LF") << QByteArray("A\r\r\nB") << QStringLiteral("A\r\n\r\nB");
    QTest::newRow("Japanese") << QByteArray("\x93\xfa\x96\x7b\x8c\xea\r\n") << QStringLiteral("日本語");
    // 0x5C is the second byte of "表"; it is no line end and no escape.
    QTest::newRow("trail byte 0x5C") << QByteArray("\x95\x5c\r\n") << QStringLiteral("表");
}

void TestScriptFile::readsLines() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const ScriptDecode decoded = scriptTextFromBytes(bytes);
    QCOMPARE(decoded.status, ScriptDecode::Status::Ok);
    QCOMPARE(decoded.text, text);
}

void TestScriptFile::emptyFileHoldsNoLine() {
    // Zero bytes get a status of their own, so a caller can tell them from a file holding one
    // empty line.
    QCOMPARE(scriptTextFromBytes(QByteArray()).status, ScriptDecode::Status::Empty);
}

void TestScriptFile::writesTextAndOneLineEnd_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Empty text still gets its line end, so writing never produces the zero-byte file that
    // reading reports as Empty.
    QTest::newRow("empty") << QString() << QByteArray("\r\n");
    QTest::newRow("two lines") << QStringLiteral("A\r\nB") << QByteArray("A\r\nB\r\n");
    // The added line end does not depend on how the text ends, so text that already ends with one
    // gets a second.
    QTest::newRow("ends with a line end") << QStringLiteral("A\r\n") << QByteArray("A\r\n\r\n");
    QTest::newRow("lone LF") << QStringLiteral("A\nB") << QByteArray("A\nB\r\n");
    QTest::newRow("Japanese, no byte-order mark")
        << QStringLiteral("「人」") << QByteArray("\x81\x75\x90\x6c\x81\x76\r\n");
    // Both must come out as the single bytes 0x5C and 0x7E, since script paths contain
    // backslashes.
    QTest::newRow("backslash and tilde stay ASCII") << QStringLiteral("PDT\\A~") << QByteArray("PDT\\A~\r\n");
}

void TestScriptFile::writesTextAndOneLineEnd() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const quillet::ScriptEncode encoded = scriptBytesFromText(text);
    QVERIFY(encoded.ok);
    QCOMPARE(encoded.bytes, bytes);
}

void TestScriptFile::roundTripsCodePage932Extensions_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("bytes");
    // Characters of code page 932 that plain Shift-JIS lacks or maps elsewhere.
    QTest::newRow("fullwidth tilde") << QStringLiteral("～") << QByteArray("\x81\x60");
    QTest::newRow("parallel to") << QStringLiteral("∥") << QByteArray("\x81\x61");
    QTest::newRow("circled one") << QStringLiteral("①") << QByteArray("\x87\x40");
    QTest::newRow("ladder-high taka") << QStringLiteral("髙") << QByteArray("\xfb\xfc");
    QTest::newRow("fullwidth minus") << QStringLiteral("－") << QByteArray("\x81\x7c");
    // The fullwidth form has its own two bytes and must not collapse into the ASCII backslash.
    QTest::newRow("fullwidth reverse solidus") << QStringLiteral("＼") << QByteArray("\x81\x5f");
}

void TestScriptFile::roundTripsCodePage932Extensions() {
    QFETCH(QString, character);
    QFETCH(QByteArray, bytes);
    // The line end makes this a file that writing could have produced, so the final comparison can
    // demand identical bytes.
    const QByteArray file = bytes + "\r\n";
    const ScriptDecode decoded = scriptTextFromBytes(file);
    QCOMPARE(decoded.status, ScriptDecode::Status::Ok);
    QCOMPARE(decoded.text, character);
    const quillet::ScriptEncode encoded = scriptBytesFromText(decoded.text);
    QVERIFY(encoded.ok);
    QCOMPARE(encoded.bytes, file);
}

void TestScriptFile::writeThenReadGivesTextBack_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("opening-like") << QStringLiteral("<COVER\r\n TITLE = \"題\"\r\n>\r\n\r\n<ENTER NAME=\"人\">\r\n");
    QTest::newRow("lone LF inside") << QStringLiteral("a\nb\r\nc");
    // Three line ends become four in the file and three again after reading.
    QTest::newRow("trailing empty lines") << QStringLiteral("x\r\n\r\n\r\n");
    // These are single bytes above 0x7F in code page 932, so a high byte is not always a lead
    // byte.
    QTest::newRow("halfwidth katakana") << QStringLiteral("ｱｲｳ");
}

void TestScriptFile::writeThenReadGivesTextBack() {
    QFETCH(QString, text);
    const quillet::ScriptEncode encoded = scriptBytesFromText(text);
    QVERIFY(encoded.ok);
    const ScriptDecode decoded = scriptTextFromBytes(encoded.bytes);
    QCOMPARE(decoded.status, ScriptDecode::Status::Ok);
    QCOMPARE(decoded.text, text);
}

void TestScriptFile::refusesInvalidBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("offset");
    // The literal is split because a hex escape takes every hex digit that follows, and c would be
    // read as part of it.
    QTest::newRow("undefined single byte 0xA0") << QByteArray("ab\xa0"
                                                              "c")
                                                << qsizetype(2);
    QTest::newRow("lead byte then space") << QByteArray("x\r\n\x81 y") << qsizetype(3);
    // The data ends where the second byte should be. The offset is that of the lead byte, not of
    // the end.
    QTest::newRow("lead byte cut by the end") << QByteArray("abc\x81") << qsizetype(3);
    QTest::newRow("0xFF") << QByteArray("\xff") << qsizetype(0);
    // 88 9F is a valid character. 85 40 has the form of a double byte but no character assigned,
    // so the error is at 2.
    QTest::newRow("unassigned double byte") << QByteArray("\x88\x9f\x85\x40") << qsizetype(2);
    // E3 81 at offsets 3 and 4 happens to be a valid pair. Decoding first fails at 5, where 82 is
    // followed by CR.
    QTest::newRow("UTF-8 text") << QByteArray("ok \xe3\x81\x82\r\n") << qsizetype(5);
}

void TestScriptFile::refusesInvalidBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, offset);
    const ScriptDecode decoded = scriptTextFromBytes(bytes);
    QCOMPARE(decoded.status, ScriptDecode::Status::Invalid);
    QVERIFY(decoded.text.isEmpty());
    QCOMPARE(decoded.invalidOffset, offset);
}

void TestScriptFile::refusesUnencodableCharacter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("character");
    QTest::addColumn<qsizetype>("line");
    QTest::addColumn<qsizetype>("column");
    QTest::newRow("euro sign on line 2") << QStringLiteral("abc\r\nx€y") << uint(0x20AC) << qsizetype(2)
                                         << qsizetype(2);
    QTest::newRow("emoji after a lone LF")
        << QStringLiteral("a\nb\r\n\r\n😀") << uint(0x1F600) << qsizetype(3) << qsizetype(1);
    // Neither character can be encoded; the first one is reported.
    QTest::newRow("first of two") << QStringLiteral("ä€") << uint(0xE4) << qsizetype(1) << qsizetype(1);
    // A surrogate without its partner is reported by its own value.
    QTest::newRow("lone surrogate") << QString::fromUtf16(u"ok\xd800") << uint(0xD800) << qsizetype(1) << qsizetype(3);
}

void TestScriptFile::refusesUnencodableCharacter() {
    QFETCH(QString, text);
    QFETCH(uint, character);
    QFETCH(qsizetype, line);
    QFETCH(qsizetype, column);
    const quillet::ScriptEncode encoded = scriptBytesFromText(text);
    QVERIFY(!encoded.ok);
    // No partly encoded output is handed back on failure.
    QVERIFY(encoded.bytes.isEmpty());
    QCOMPARE(uint(encoded.badCharacter), character);
    QCOMPARE(encoded.badLine, line);
    QCOMPARE(encoded.badColumn, column);
}

QTEST_GUILESS_MAIN(TestScriptFile)
#include "tst_script_file.moc"
