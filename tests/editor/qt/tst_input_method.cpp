// Text1 with a real Japanese input method (run by input-method.sh: the X server, the daemon and
// its kana-kanji engine): romaji typed as keys on the X server become a composition drawn inline
// at the caret, converted in place, and committed there as one undo step, over the selection when
// there is one.
#include "main_window.h"
#include "scripted_prompts.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

using namespace quillet;

namespace {

// Keys as a person types them, through the X server to the focused window.
void typeKeys(const QStringList& arguments) {
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

QString composition(QPlainTextEdit* edit) {
    return edit->textCursor().block().layout()->preeditAreaText();
}

} // namespace

class TestInputMethod : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void compositionIsInlineAndCommitsAtTheCaret();
    void commitReplacesTheSelection();

private:
    QPlainTextEdit* text1() { return m_window->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
    void place(const QString& script, int start, int end);

    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<MainWindow> m_window;
};

void TestInputMethod::initTestCase() {
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "run by input-method.sh, on an X server");
    QVERIFY2(qEnvironmentVariable("QT_IM_MODULE") == QLatin1String("ibus"), "run by input-method.sh");
}

void TestInputMethod::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_window = std::make_unique<MainWindow>(*m_prompts);
    m_window->start();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_VERIFY(text1()->hasFocus());
}

void TestInputMethod::cleanup() {
    m_window.reset();
    m_prompts.reset();
}

void TestInputMethod::place(const QString& script, int start, int end) {
    m_window->setDocumentText(script);
    QTextCursor cursor = text1()->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    text1()->setTextCursor(cursor);
}

void TestInputMethod::compositionIsInlineAndCommitsAtTheCaret() {
    place(QStringLiteral("前後"), 1, 1);
    const QRect caret = text1()->cursorRect();
    const QImage before = text1()->viewport()->grab().toImage();

    typeKeys({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("nihongo")});
    QTRY_COMPARE_WITH_TIMEOUT(composition(text1()), QStringLiteral("にほんご"), 10000);
    // In Text1's own line at the caret, not yet part of the text.
    QCOMPARE(text1()->textCursor().block().layout()->preeditAreaPosition(), 1);
    QCOMPARE(m_window->documentText(), QStringLiteral("前後"));
    // Drawn where the caret was: the line from the caret on looks different now.
    const QRect drawn(caret.left(), caret.top(), text1()->fontMetrics().horizontalAdvance(QStringLiteral("にほんご")),
                      caret.height());
    const QImage during = text1()->viewport()->grab().toImage();
    QVERIFY(during.copy(drawn) != before.copy(drawn));

    typeKeys({QStringLiteral("key"), QStringLiteral("space")});
    QTRY_COMPARE_WITH_TIMEOUT(composition(text1()), QStringLiteral("日本語"), 10000);
    QCOMPARE(m_window->documentText(), QStringLiteral("前後"));
    const QString screenshot = qEnvironmentVariable("TEST_SCREENSHOT");
    if (!screenshot.isEmpty())
        QVERIFY(m_window->grab().save(screenshot));

    typeKeys({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_COMPARE_WITH_TIMEOUT(m_window->documentText(), QStringLiteral("前日本語後"), 10000);
    QCOMPARE(composition(text1()), QString());
    QCOMPARE(text1()->textCursor().position(), 4);
    QVERIFY(m_window->isModified());

    // The commit is one undo step.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("前後"));
}

void TestInputMethod::commitReplacesTheSelection() {
    place(QStringLiteral("前選択後"), 1, 3);
    typeKeys({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("kana")});
    QTRY_COMPARE_WITH_TIMEOUT(composition(text1()), QStringLiteral("かな"), 10000);
    typeKeys({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_COMPARE_WITH_TIMEOUT(m_window->documentText(), QStringLiteral("前かな後"), 10000);
    QCOMPARE(text1()->textCursor().position(), 3);
}

QTEST_MAIN(TestInputMethod)
#include "tst_input_method.moc"
