// The main window Form1 driven through its real widgets, found by objectName: controls and
// menus, start-up, layout, the modified flag, the insertion commands, the edition menu, the
// close/exit/open questions, and Open and Save on real files.
#include "core/fragments.h"
#include "main_window.h"
#include "qt_data.h"
#include "scripted_prompts.h"
#include "translations.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

using namespace quillet;

namespace {

// Drives the editor window from outside with real key presses, clicks and menu triggers, then
// compares the document text, the caret, the modified flag, the files on disk and the recorded
// prompts. Every test starts from the fresh window, prompts and temporary folder that init makes,
// and cleanup takes them down again. A test with a _data partner runs once for each row of its
// table, with init and cleanup around each run. Answers and file names have to be queued in
// m_prompts before the action that uses them up. Texts and carets in the tables are in script
// form, which toPosition and caretOffset convert to and from the text box's own positions.
const QString kCrLf = QStringLiteral("\r\n");

// Script offsets (CR LF counts two) <-> text-box positions, computed from the text box itself.
int caretOffset(QPlainTextEdit* edit) {
    // A cursor made on the document starts at position 0, so moving it to the caret with
    // KeepAnchor selects all the text before the caret. The length of that text, once its
    // separators are back in script form, is the offset. With the caret at the end of "ab\r\n" the
    // selection holds 3 characters and the result is 4.
    QTextCursor c(edit->document());
    c.setPosition(edit->textCursor().position(), QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    // selectedText marks a paragraph break with one U+2029; the script has two characters there,
    // so each replacement adds one to the count.
    s.replace(QChar::ParagraphSeparator, kCrLf);
    // One character for one: this restores the script's lone LF and leaves the count as it was.
    s.replace(QChar::LineSeparator, u'\n');
    return int(s.size());
}

// Each CR LF before the offset is two script characters but one position, so one is taken off for
// each. For "xy\r\nzw" and offset 5, left(5) holds one CR LF and the position is 4. An offset
// between CR and LF sees no whole pair and lands on the start of the next line, just as the offset
// after the LF does.
int toPosition(const QString& script, int offset) {
    return offset - int(script.left(offset).count(kCrLf));
}

// Opened without text mode, so that CR LF arrives as the bytes on disk. A file that cannot be
// opened gives a marker text, which a comparison can tell from the result for an empty file.
QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// WriteOnly empties a file that is already there. The count is compared because a write can stop
// short. The file is closed when f goes out of scope, so the window can read it as soon as this
// returns.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. It treats init, cleanup and the
// names that end in _data specially, so a helper without parameters belongs in the plain private
// section below, or it would run as a test.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyNameIsFound();
    void window();
    void buttonRow_data();
    void buttonRow();
    void tabOrder();
    void textBox();
    void menus_data();
    void menus();
    void startUp();
    void layoutRule();
    void modifiedFlag();
    void typedLineBreaksAreLineEnds();
    void undoStepsAndRedoKeys_data();
    void undoStepsAndRedoKeys();
    void anInsertionIsAnUndoStepOfItsOwn_data();
    void anInsertionIsAnUndoStepOfItsOwn();
    void speakerLines_data();
    void speakerLines();
    void templates_data();
    void templates();
    void titleCallEndsAtTheEnd();
    void speakerNameSwitch();
    void editionMenu();
    void closeQuestion_data();
    void closeQuestion();
    void exitRunsTheCloseRequest();
    void openAsksBeforeDiscarding();
    void openFiles_data();
    void openFiles();
    void openPathAsksForNoName();
    void openRefusesBadFiles_data();
    void openRefusesBadFiles();
    void saveWritesCodePage932();
    void saveRoundTripsBytes_data();
    void saveRoundTripsBytes();
    void saveRefusesUnencodable_data();
    void saveRefusesUnencodable();
    void saveFailuresKeepEverything_data();
    void saveFailuresKeepEverything();
    void questionsAfterSaveAndOpen();
    void closingQuestionTakesOnlyYesOrNo_data();
    void closingQuestionTakesOnlyYesOrNo();
    void standardDialogsSpeakJapanese();

private:
    template <typename T> T* find(const QString& name) {
        // The search goes through the whole tree below the window, so a test does not depend on
        // which parent holds the widget. A miss returns null, and the warning tells which name it
        // was.
        T* child = m_window->findChild<T*>(name);
        if (!child)
            qWarning("no %s", qPrintable(name));
        return child;
    }
    QPlainTextEdit* text1() { return find<QPlainTextEdit>(QStringLiteral("Text1")); }
    QAction* action(const QString& name) { return find<QAction>(name); }
    void setText(const QString& script, int selStart, int selEnd);

    // The window is constructed on the prompts. Members are destroyed in reverse order, so with
    // this order the window goes before the prompts even if cleanup did not run.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<MainWindow> m_window;
    // Deletes its folder with everything in it when it is destroyed, so files of one test cannot
    // reach the next.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The prompts come first because the window's constructor takes a reference to them. A QVERIFY
// that fails here returns at once, and Qt Test then leaves out the test function.
void TestMainWindow::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_window = std::make_unique<MainWindow>(*m_prompts);
    QVERIFY(testwindow::startAndActivate(*m_window));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// The window is closed while the prompts it was constructed on still exist.
void TestMainWindow::cleanup() {
    testwindow::close(m_window);
    m_prompts.reset();
    m_dir.reset();
}

// Replaces the document and selects from selStart to selEnd, both script offsets. Equal offsets
// give a bare caret.
void TestMainWindow::setText(const QString& script, int selStart, int selEnd) {
    m_window->setDocumentText(script);
    QTextCursor c = text1()->textCursor();
    c.setPosition(toPosition(script, selStart));
    // The first setPosition moved anchor and caret together; KeepAnchor now moves the caret alone,
    // so it stands at selEnd. For "one\r\ntwo\r\nthree" with 2 and 10 the selection runs from
    // position 2 to 8, the start of "three".
    c.setPosition(toPosition(script, selEnd), QTextCursor::KeepAnchor);
    // textCursor returned a copy, so the selection shows in the widget only after it is handed
    // back.
    text1()->setTextCursor(c);
}

void TestMainWindow::everyNameIsFound() {
    QCOMPARE(m_window->objectName(), QStringLiteral("Form1"));
    // Looked up as plain QWidget, so this checks the names alone; the tests below ask for the
    // concrete classes. The numbering goes from Command10 to Command12.
    const QStringList widgets{"Text1",     "Command1",  "Command2",  "Command3",  "Command4",  "Command5",
                              "Command6",  "Command7",  "Command8",  "Command9",  "Command10", "Command12",
                              "Command13", "Command14", "Command15", "Command16", "Command17"};
    for (const QString& name : widgets)
        QVERIFY2(m_window->findChild<QWidget*>(name), qPrintable(name));
    const QStringList menus{"mnu_file", "mnu_type", "mnu_sengen", "mnu_event_cg"};
    for (const QString& name : menus)
        QVERIFY2(m_window->findChild<QMenu*>(name), qPrintable(name));
    const QStringList actions{"mnu_open",       "mnu_save",   "mnu_ber1",    "mnu_exit", "mnu_maegaki",
                              "mnu_taitlecall", "mnu_honpen", "mnu_atogaki", "mnu_demo", "ber2"};
    for (const QString& name : actions)
        QVERIFY2(m_window->findChild<QAction*>(name), qPrintable(name));
    // Both edition items carry the same name. findChild would return only one of them, which is
    // why the tests take this pair with findChildren and an index.
    QCOMPARE(m_window->findChildren<QAction*>(QStringLiteral("mnu_insto_type")).size(), 2);
}

void TestMainWindow::window() {
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillet(ORVIK)"));
    // The size from which layoutRule starts its own sums.
    QCOMPARE(m_window->centralWidget()->size(), QSize(656, 526));
    QVERIFY(!m_window->windowIcon().isNull());
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(m_window->minimumSize() != m_window->maximumSize()); // sizeable
}

void TestMainWindow::buttonRow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("width");
    // Counted from 1 as an index into the roster; 0 means the button stands for no roster entry
    // and has a caption instead.
    QTest::addColumn<int>("rosterEntry");
    QTest::addColumn<QString>("caption");
    // The rows follow the left edges, not the button numbers. The first nine buttons join without
    // a gap, 32 pixels each, up to 288.
    QTest::newRow("Command1") << "Command1" << 0 << 32 << 1 << QString();
    QTest::newRow("Command2") << "Command2" << 32 << 32 << 4 << QString();
    QTest::newRow("Command9") << "Command9" << 64 << 32 << 8 << QString();
    QTest::newRow("Command4") << "Command4" << 96 << 32 << 10 << QString();
    QTest::newRow("Command6") << "Command6" << 128 << 32 << 9 << QString();
    QTest::newRow("Command3") << "Command3" << 160 << 32 << 3 << QString();
    QTest::newRow("Command5") << "Command5" << 192 << 32 << 7 << QString();
    QTest::newRow("Command8") << "Command8" << 224 << 32 << 6 << QString();
    QTest::newRow("Command7") << "Command7" << 256 << 32 << 2 << QString();
    QTest::newRow("Command10") << "Command10" << 288 << 33 << 5 << QString();
    // Command10 ends at 288 + 33 = 321, so 7 pixels stay free before this group. Inside it
    // neighbours overlap by one pixel: 328 + 41 = 369, while the next begins at 368.
    QTest::newRow("Command14") << "Command14" << 328 << 41 << 0 << QStringLiteral("音楽挿入");
    QTest::newRow("Command15") << "Command15" << 368 << 41 << 0 << QStringLiteral("場所挿入");
    QTest::newRow("Command16") << "Command16" << 408 << 49 << 0 << QStringLiteral("効果音挿入");
    // The second gap: Command16 ends at 408 + 49 = 457 and this one begins at 464.
    QTest::newRow("Command12") << "Command12" << 464 << 65 << 0 << QStringLiteral("<INDENT>「」付挿入");
    QTest::newRow("Command17") << "Command17" << 528 << 49 << 0 << QStringLiteral("「」<P>挿入");
    QTest::newRow("Command13") << "Command13" << 576 << 49 << 0 << QStringLiteral("人物名表示");
}

void TestMainWindow::buttonRow() {
    QFETCH(QString, name);
    QFETCH(int, left);
    QFETCH(int, width);
    QFETCH(int, rosterEntry);
    QFETCH(QString, caption);
    auto* button = find<QPushButton>(name);
    QVERIFY(button);
    QCOMPARE(button->geometry(), QRect(left, 0, width, 33));
    // Roster buttons must have no text at all, since they show an icon and keep the name in the
    // tool tip.
    QCOMPARE(button->text(), caption);
    if (rosterEntry != 0) {
        const QList<QtRosterEntry> roster = qtRoster();
        // The table counts from 1 and the list from 0: Command2 has 4 and reads at(3).
        QCOMPARE(button->toolTip(), roster.at(rosterEntry - 1).fullName);
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->iconSize(), QSize(32, 32));
    }
    // The colour of the switch in its starting state, which is on; speakerNameSwitch checks the
    // other one.
    if (name == u"Command13")
        QCOMPARE(button->palette().color(QPalette::Button), QColor(192, 192, 255));
}

void TestMainWindow::tabOrder() {
    // Text1 comes after the ten roster buttons and before the insertion buttons, so the order
    // differs from the order on screen.
    const QStringList expected{"Command1",  "Command2",  "Command3",  "Command4",  "Command5", "Command6",
                               "Command7",  "Command8",  "Command9",  "Command10", "Text1",    "Command12",
                               "Command13", "Command14", "Command15", "Command16", "Command17"};
    QStringList seen;
    QWidget* w = find<QWidget>(QStringLiteral("Command1"));
    // The focus chain is a ring that also passes through widgets not listed here. The loop ends
    // when every expected name has been met; if one is missing, the guard stops it after 500 steps
    // and the comparison below shows the names that were found.
    for (int guard = 0; w && guard < 500 && seen.size() < expected.size(); ++guard) {
        // Widgets outside the list are passed over, and a name met again on a second round is not
        // added twice.
        if (expected.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen.append(w->objectName());
        w = w->nextInFocusChain();
    }
    QCOMPARE(seen, expected);
}

void TestMainWindow::textBox() {
    QPlainTextEdit* t = text1();
    QCOMPARE(t->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(t->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(t->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The order counts: Qt tries the first family and goes on to the second where the first is not
    // installed.
    QCOMPARE(t->font().families(), QStringList({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")}));
    QCOMPARE(t->font().pointSize(), 12);
    QVERIFY(t->font().bold());
}

void TestMainWindow::menus_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items"); // "-" for a separator
    QTest::newRow("file") << "mnu_file" << QStringLiteral("ファイル(&F)")
                          << QStringList{QStringLiteral("開く(&O)"), QStringLiteral("保存(&S)"), "-",
                                         QStringLiteral("終了(&X)")};
    QTest::newRow("type") << "mnu_type" << QStringLiteral("インストールタイプ(&I)")
                          << QStringList{QStringLiteral("18禁(&K)"), QStringLiteral("全年齢(&Z)")};
    QTest::newRow("sengen") << "mnu_sengen" << QStringLiteral("文頭宣言(&H)")
                            << QStringList{QStringLiteral("前書き(&X)"), QStringLiteral("タイトルコール(&Q)"),
                                           QStringLiteral("本編(&M)"), QStringLiteral("後書き(&N)")};
    const QList<QtRosterEntry> roster = qtRoster();
    // Takes roster numbers counted from 1, as buttonRow_data does.
    auto name = [&](int r) { return roster.at(r - 1).fullName; };
    // The five names after the separator are those of the first five buttons in the row, in the
    // same order: entries 1, 4, 8, 10 and 9.
    QTest::newRow("event") << "mnu_event_cg" << QStringLiteral("イベントCG挿入(&E)")
                           << QStringList{QStringLiteral("デモCG他(&D)"),
                                          "-",
                                          name(1) + "(&T)",
                                          name(4) + "(&N)",
                                          name(8) + "(&S)",
                                          name(10) + "(&M)",
                                          name(9) + "(&S)"};
}

void TestMainWindow::menus() {
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, items);
    auto* m = find<QMenu>(menu);
    QVERIFY(m);
    QCOMPARE(m->title(), title);
    QStringList seen;
    // Separators are actions too, so they are written as "-" to let one list comparison check both
    // the items and where the lines stand.
    for (QAction* a : m->actions())
        seen.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    QCOMPARE(seen, items);
    // The first item starts checked and the second does not, which agrees with the Adult edition
    // that editionMenu finds at the start.
    if (menu == u"mnu_type") {
        const QList<QAction*> types = m->actions();
        QVERIFY(types.at(0)->isCheckable() && types.at(0)->isChecked());
        QVERIFY(types.at(1)->isCheckable() && !types.at(1)->isChecked());
        QCOMPARE(types.at(0)->objectName(), QStringLiteral("mnu_insto_type"));
        QCOMPARE(types.at(1)->objectName(), QStringLiteral("mnu_insto_type"));
    }
    if (menu == u"mnu_file") {
        QCOMPARE(action("mnu_open")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(action("mnu_save")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    }
}

void TestMainWindow::startUp() {
    const QString block = m_window->documentText();
    // The window starts with the opening block rather than an empty text, so the tests that type
    // without setText add to this block.
    QCOMPARE(block, toQString(openingBlock()));
    QCOMPARE(text1()->document()->blockCount(), 17); // 16 lines and the empty 17th
    // The caret stands at the very end. Text typed by the other tests is therefore appended, and
    // they rely on that when they check how a text or a file ends.
    QCOMPARE(caretOffset(text1()), block.size());
    QVERIFY(!text1()->textCursor().hasSelection());
    QVERIFY(text1()->hasFocus());
    QVERIFY(!m_window->isModified());
    const QRect screen = m_window->screen()->geometry();
    // Measured on the frame with its title bar and borders, not on the client area.
    const QPoint offset = m_window->frameGeometry().center() - screen.center();
    // One pixel of play, because center() rounds down to whole pixels: a frame 657 wide on a
    // screen 1280 wide has its centre either on the screen's own or one beside it.
    QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
             qPrintable(QStringLiteral("frame %1,%2 %3x%4 on screen %5x%6")
                            .arg(m_window->frameGeometry().x())
                            .arg(m_window->frameGeometry().y())
                            .arg(m_window->frameGeometry().width())
                            .arg(m_window->frameGeometry().height())
                            .arg(screen.width())
                            .arg(screen.height())));
    // Kept to the end, since the checks above need a visible window.
    QVERIFY(m_window->close()); // a fresh start closes without asking
    QVERIFY(m_prompts->questions.isEmpty());
}

// Follows the text box through window sizes above, below and exactly at the height of the button
// row. It takes the full client width and whatever height is left under the 33 pixels of buttons,
// and it keeps its old rectangle when the client is lower than the row.
void TestMainWindow::layoutRule() {
    QWidget* client = m_window->centralWidget();
    QCOMPARE(text1()->geometry(), QRect(0, 33, 656, 526 - 33));
    m_window->resize(m_window->size() + QSize(100, 50));
    // A new size may reach the widgets only after the window system has answered, so this waits
    // for it. The text box is compared only after the client area has the size 656 + 100 by 526 +
    // 50.
    QTRY_COMPARE(client->size(), QSize(756, 576));
    QCOMPARE(text1()->geometry(), QRect(0, 33, 756, 576 - 33));

    const QRect before = text1()->geometry();
    // What the window needs above and below the client area. Adding it to a wanted client height
    // gives the window height to ask for, and the waits below confirm that the client really got
    // that height.
    const int menuHeight = m_window->height() - client->height();
    m_window->resize(500, menuHeight + 20);
    QTRY_COMPARE(client->height(), 20);
    QCOMPARE(text1()->geometry(), before); // lower than the button row: nothing moves
    // The row does not follow the width either: this button ends at 625, beyond the 500 pixels the
    // window was asked to take.
    QCOMPARE(find<QPushButton>("Command13")->geometry(), QRect(576, 0, 49, 33));

    // The boundary case: at exactly 33 the rule applies again, so the width follows to 600 and the
    // height becomes 0.
    m_window->resize(600, menuHeight + 33);
    QTRY_COMPARE(client->height(), 33);
    QCOMPARE(text1()->geometry(), QRect(0, 33, 600, 0));
    m_window->resize(640, menuHeight + 300);
    QTRY_COMPARE(client->height(), 300);
    // 300 - 33 = 267.
    QCOMPARE(text1()->geometry(), QRect(0, 33, 640, 267));
}

void TestMainWindow::modifiedFlag() {
    QVERIFY(!m_window->isModified());
    QTest::keyClicks(text1(), QStringLiteral("a"));
    QVERIFY(m_window->isModified());

    // Clear through a save, then each kind of change sets it again.
    m_prompts->fileNames = {m_dir->filePath("a.zeko")};
    // Each save takes one name from the queue, so a new one is set before every save in this test.
    // Saving clears the flag but must keep the undo history, because the next step undoes the "a"
    // typed before it.
    QVERIFY(m_window->saveFile());
    QVERIFY(!m_window->isModified());
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier); // undo
    // The text is back to the opening block, yet it now differs from the file just saved, so the
    // window counts as modified.
    QVERIFY(m_window->isModified());
    QCOMPARE(m_window->documentText(), toQString(openingBlock()));

    m_prompts->fileNames = {m_dir->filePath("b.zeko")};
    QVERIFY(m_window->saveFile());
    // Brings the "a" back after b.zeko was saved without it, so the flag has to be set once more.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); // redo
    QVERIFY(m_window->isModified());

    m_prompts->fileNames = {m_dir->filePath("c.zeko")};
    QVERIFY(m_window->saveFile());
    QApplication::clipboard()->setText(QStringLiteral("貼り付け"));
    text1()->paste();
    QVERIFY(m_window->isModified());
    // The redo left the caret at the end, so the pasted text becomes the end of the document.
    QVERIFY(m_window->documentText().endsWith(QStringLiteral("貼り付け")));

    m_prompts->fileNames = {m_dir->filePath("d.zeko")};
    QVERIFY(m_window->saveFile());
    QTest::mouseClick(find<QPushButton>("Command13"), Qt::LeftButton); // the switch is no text change
    QVERIFY(!m_window->isModified());
    // A template put in from the menu counts as a change just as typing does.
    action("mnu_honpen")->trigger();
    QVERIFY(m_window->isModified());
}

void TestMainWindow::typedLineBreaksAreLineEnds() {
    // The caret stands between a and b, so both breaks fall in the middle of a line.
    setText(QStringLiteral("ab"), 1, 1);
    QTest::keyClick(text1(), Qt::Key_Return);
    QTest::keyClick(text1(), Qt::Key_Return, Qt::ShiftModifier); // no lone LF from the keyboard
    // Shift+Return has to give the same CR LF as Return. Kept as a line separator inside the
    // paragraph, it would read here as "a\r\n\nb".
    QCOMPARE(m_window->documentText(), QStringLiteral("a\r\n\r\nb"));
    // 1 for the a and 2 for each CR LF.
    QCOMPARE(caretOffset(text1()), 5);
}

// The rows reach the same paste by different ways, two key combinations and a direct call of the
// slot. Each must leave the same undo steps.
void TestMainWindow::undoStepsAndRedoKeys_data() {
    QTest::addColumn<QString>("paste");
    QTest::newRow("Ctrl+V") << QStringLiteral("ctrl-v");
    QTest::newRow("Shift+Insert") << QStringLiteral("shift-insert");
    QTest::newRow("the menu's Paste") << QStringLiteral("slot");
}

// Typing, a paste, typing: three undo steps, each undone and redone alone, by Ctrl+Y as well as
// Ctrl+Shift+Z; moving the caret between the paste and the typing changes nothing.
void TestMainWindow::undoStepsAndRedoKeys() {
    QFETCH(QString, paste);
    setText(QStringLiteral("ab"), 2, 2);
    QTest::keyClicks(text1(), QStringLiteral("cd"));
    QApplication::clipboard()->setText(QStringLiteral("貼付"));
    if (paste == QLatin1String("ctrl-v"))
        QTest::keyClick(text1(), Qt::Key_V, Qt::ControlModifier);
    else if (paste == QLatin1String("shift-insert"))
        QTest::keyClick(text1(), Qt::Key_Insert, Qt::ShiftModifier);
    else
        text1()->paste();
    // Left and then Right bring the caret back to where the paste left it, so "ef" still goes
    // behind the pasted text.
    QTest::keyClick(text1(), Qt::Key_Left);
    QTest::keyClick(text1(), Qt::Key_Right);
    QTest::keyClicks(text1(), QStringLiteral("ef"));
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd貼付ef"));

    // The steps come off in reverse, one for each key press: first "ef", then the paste, then
    // "cd". What remains is the text that setText put in.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd貼付"));
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd"));
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("ab"));

    QTest::keyClick(text1(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd"));
    QTest::keyClick(text1(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd貼付"));
    // The redo keys are mixed on purpose: Ctrl+Shift+Z has to carry on in the same history where
    // Ctrl+Y stopped.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd貼付ef"));
    QTest::keyClick(text1(), Qt::Key_Y, Qt::ControlModifier); // nothing left to redo
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd貼付ef"));
}

// What a button, a menu or a picker puts in (each through insertAtCaret), then typing right after
// it: separate undo steps, as with a paste, whether the insertion is one line or several.
void TestMainWindow::anInsertionIsAnUndoStepOfItsOwn_data() {
    QTest::addColumn<QString>("insertion");
    QTest::newRow("a tag") << QStringLiteral("<BACKGROUND SRC=\"黒\">");
    // Holds a line end, so the insertion makes a second paragraph and must still be undone in one
    // step.
    QTest::newRow("lines") << QStringLiteral("<P>\r\n<P>");
}

void TestMainWindow::anInsertionIsAnUndoStepOfItsOwn() {
    QFETCH(QString, insertion);
    setText(QStringLiteral("ab"), 2, 2);
    QTest::keyClicks(text1(), QStringLiteral("cd"));
    // Called directly with the text, so the test needs no button or picker for it.
    m_window->insertAtCaret(toU16(insertion));
    QTest::keyClicks(text1(), QStringLiteral("ef"));
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd") + insertion + QStringLiteral("ef"));
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd") + insertion);
    // Must take out the whole insertion, including the line end in the second row, and leave the
    // "cd" typed before it.
    QTest::keyClick(text1(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(m_window->documentText(), QStringLiteral("abcd"));
}

void TestMainWindow::speakerLines_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caret");
    // The caret belongs directly behind the opening tag: one character for 「 and eight for
    // <INDENT> make the 9 that the rows below add to selStart.
    const QString indented = QStringLiteral("「<INDENT>」</INDENT><P>\r\n");
    QTest::newRow("indented at the end") << "Command12" << QStringLiteral("ab\r\n") << 4 << 4
                                         << QStringLiteral("ab\r\n") + indented << 4 + 9;
    // Offset 5 lies behind the z, so the line is split: the inserted text ends in its own CR LF
    // and the w starts the next line.
    QTest::newRow("indented mid-line") << "Command12" << QStringLiteral("xy\r\nzw") << 5 << 5
                                       << QStringLiteral("xy\r\nz") + indented + QStringLiteral("w") << 5 + 9;
    // The selection from 2 to 10 holds "e\r\ntwo\r\n". With it gone, "on" and "three" stand around
    // the new line.
    QTest::newRow("indented replaces a selection across lines")
        << "Command12" << QStringLiteral("one\r\ntwo\r\nthree") << 2 << 10
        << QStringLiteral("on") + indented + QStringLiteral("three") << 2 + 9;
    // The plain form brings no line end, and the caret goes between the two brackets: 1 + 1 = 2.
    QTest::newRow("plain mid-line") << "Command17" << QStringLiteral("前後") << 1 << 1 << QStringLiteral("前「」<P>後")
                                    << 2;
    QTest::newRow("plain replaces a selection")
        << "Command17" << QStringLiteral("abcdef") << 1 << 4 << QStringLiteral("a「」<P>ef") << 2;
    // Offset 3 is the first place after the CR LF. The caret ends at 3 + 1 = 4, which comes out
    // right only if the line end counts as two.
    QTest::newRow("plain at the start of a later line")
        << "Command17" << QStringLiteral("a\r\nb") << 3 << 3 << QStringLiteral("a\r\n「」<P>b") << 4;
}

void TestMainWindow::speakerLines() {
    QFETCH(QString, button);
    QFETCH(QString, before);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, after);
    QFETCH(int, caret);
    setText(before, selStart, selEnd);
    // Moves the focus off the text box first. Otherwise the check at the end would hold even if
    // the click did not bring the focus back.
    find<QPushButton>("Command1")->setFocus();
    QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton);
    QCOMPARE(m_window->documentText(), after);
    QCOMPARE(caretOffset(text1()), caret);
    QVERIFY(!text1()->textCursor().hasSelection());
    QVERIFY(text1()->hasFocus());
    QVERIFY(m_window->isModified());
}

void TestMainWindow::templates_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<int>("selEnd");
    QTest::addColumn<QString>("after");
    // The line that each of the three templates has after its comment line.
    const QString black = QStringLiteral("<BACKGROUND COLOR=\"#000000\">\r\n");
    // Offset 3 is the start of the second line, so the B must follow the block's last line end
    // directly.
    QTest::newRow("foreword mid-text") << "mnu_maegaki" << QStringLiteral("A\r\nB") << 3 << 3
                                       << QStringLiteral("A\r\n<!-- 前書き -->\r\n") + black + QStringLiteral("B");
    QTest::newRow("main story replaces a selection")
        << "mnu_honpen" << QStringLiteral("xSELy") << 1 << 4
        << QStringLiteral("x<!-- 本編 -->\r\n") + black + QStringLiteral("y");
    QTest::newRow("afterword at the end")
        << "mnu_atogaki" << QStringLiteral("z") << 1 << 1 << QStringLiteral("z<!-- 後書き -->\r\n") + black;
}

void TestMainWindow::templates() {
    QFETCH(QString, item);
    QFETCH(QString, before);
    QFETCH(int, selStart);
    QFETCH(int, selEnd);
    QFETCH(QString, after);
    setText(before, selStart, selEnd);
    find<QPushButton>("Command13")->setFocus();
    action(item)->trigger();
    QCOMPARE(m_window->documentText(), after);
    // The length of the block, worked out from the texts: the growth of the document plus the
    // selection that was replaced. In the main story row this is 45 - 5 + 3 = 43, and the caret is
    // due at 1 + 43 = 44.
    const int inserted = int(after.size() - before.size() + (selEnd - selStart));
    QCOMPARE(caretOffset(text1()), selStart + inserted); // directly after the block
    QVERIFY(!text1()->textCursor().hasSelection());
    // In contrast to the speaker line buttons and the title call, a template leaves the focus
    // where it was.
    QVERIFY(find<QPushButton>("Command13")->hasFocus()); // the focus is not moved
    QVERIFY(m_window->isModified());
}

void TestMainWindow::titleCallEndsAtTheEnd() {
    // With the all-ages edition checked the block still names the adult folder.
    m_window->findChildren<QAction*>(QStringLiteral("mnu_insto_type")).at(1)->trigger();
    const QString before = QStringLiteral("head\r\nSEL\r\ntail");
    // "head\r\n" takes offsets 0 to 5, so 6 to 9 selects exactly "SEL".
    setText(before, 6, 9);
    action("mnu_taitlecall")->trigger();
    // The title call uses the twelfth entry of the music catalogue. The label is read from the
    // data, so the test holds when the entry's wording changes, but not when the entries are put
    // in another order.
    const QString music = qtCatalogue(QStringLiteral("music")).at(11).label;
    const QString block = QStringLiteral("<!-- タイトル -->\r\n<BGM SRC=\"") + music +
                          QStringLiteral("\">\r\n<CURTAIN>\r\n<EXIT>\r\n<BACKGROUND COLOR=\"#FFFFFF\">\r\n"
                                         "</CURTAIN EFFECT=\"EF_NONE\">\r\n<ENTER NAME=\"ロゴ\">\r\n"
                                         "<ACT NAME=\"ロゴ\" SRC=\"PDT\\TITLE_LG.PDT\" FOLDER=\"ORVIK\">\r\n"
                                         "<BACKGROUND SRC=\"PDT\\TITLE_BG.PDT\" FOLDER=\"ORVIK\" "
                                         "EFFECT=\"EF_FADEIN\">\r\n<NL>\r\n    任意のタイトル  <P>\r\n<NL>\r\n"
                                         "    作者名  <P>\r\n");
    // The block brings its own final CR LF and the one that stood after the selection stays, so an
    // empty line remains before "tail".
    const QString after = QStringLiteral("head\r\n") + block + QStringLiteral("\r\ntail");
    QCOMPARE(m_window->documentText(), after);
    QCOMPARE(caretOffset(text1()), after.size()); // the very end, not after the block
    QVERIFY(!text1()->textCursor().hasSelection());
    QVERIFY(text1()->hasFocus());
}

// One click has to change caption, colour and speakerNameOn together, and a second click has to
// bring all three back. The caption tells the present state, not what a click would do.
void TestMainWindow::speakerNameSwitch() {
    auto* button = find<QPushButton>("Command13");
    QVERIFY(m_window->speakerNameOn());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("人物名非表示"));
    QCOMPARE(button->palette().color(QPalette::Button), QColor(255, 192, 255));
    QVERIFY(!m_window->speakerNameOn());
    // The button keeps the focus here, while a speaker line button gives it to the text box.
    QVERIFY(button->hasFocus());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->text(), QStringLiteral("人物名表示"));
    QCOMPARE(button->palette().color(QPalette::Button), QColor(192, 192, 255));
    QVERIFY(m_window->speakerNameOn());
    // The switch by itself puts nothing into the document.
    QCOMPARE(m_window->documentText(), toQString(openingBlock()));
}

// The two items behave as a pair in which exactly one is checked, and edition() follows the
// checked one. Index 0 is Adult and index 1 is AllAges.
void TestMainWindow::editionMenu() {
    const QList<QAction*> type = m_window->findChildren<QAction*>(QStringLiteral("mnu_insto_type"));
    QCOMPARE(m_window->edition(), Edition::Adult);
    type.at(1)->trigger();
    QVERIFY(!type.at(0)->isChecked());
    QVERIFY(type.at(1)->isChecked());
    QCOMPARE(m_window->edition(), Edition::AllAges);
    // A checkable action that stood alone would be unchecked by this second trigger.
    type.at(1)->trigger(); // the checked item stays checked
    QVERIFY(!type.at(0)->isChecked());
    QVERIFY(type.at(1)->isChecked());
    QCOMPARE(m_window->edition(), Edition::AllAges);
    type.at(0)->trigger();
    QVERIFY(type.at(0)->isChecked());
    QVERIFY(!type.at(1)->isChecked());
    QCOMPARE(m_window->edition(), Edition::Adult);
    // The title stays the same after both changes of edition.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillet(ORVIK)"));
}

// How the save goes that a No leads to. NotAsked means that no file dialog may appear at all.
enum class SaveOutcome { NotAsked, Cancelled, Saved, Fails };
// Qt Test keeps its table values as QVariant, which needs this before the enum can be a column.
Q_DECLARE_METATYPE(SaveOutcome)

void TestMainWindow::closeQuestion_data() {
    QTest::addColumn<bool>("edit");
    QTest::addColumn<int>("answer"); // -1 not asked, 0 Yes, 1 No
    QTest::addColumn<SaveOutcome>("save");
    QTest::addColumn<bool>("closes");
    QTest::newRow("unchanged closes at once") << false << -1 << SaveOutcome::NotAsked << true;
    // The question asks whether to quit although nothing was saved. Yes therefore throws the
    // changes away without a dialog, and No leads to a save first.
    QTest::newRow("changed, Yes discards") << true << 0 << SaveOutcome::NotAsked << true;
    QTest::newRow("changed, No, save cancelled stays") << true << 1 << SaveOutcome::Cancelled << false;
    QTest::newRow("changed, No, saved closes") << true << 1 << SaveOutcome::Saved << true;
    // With No the window may close only after the file is really written. A cancelled or failed
    // save keeps it open with the text in it.
    QTest::newRow("changed, No, save fails stays") << true << 1 << SaveOutcome::Fails << false;
}

void TestMainWindow::closeQuestion() {
    QFETCH(bool, edit);
    QFETCH(int, answer);
    QFETCH(SaveOutcome, save);
    QFETCH(bool, closes);
    if (edit)
        QTest::keyClicks(text1(), QStringLiteral("x"));
    // Taken after the key press, so the rows in which the window stays open are compared with the
    // edited text.
    const QString typed = m_window->documentText();
    if (answer >= 0)
        m_prompts->answers = {answer == 0 ? Prompts::Answer::Yes : Prompts::Answer::No};
    // Computed for every row, but offered to the dialog only in the Saved row. In the others the
    // file must not exist afterwards.
    const QString target = m_dir->filePath("out.zeko");
    if (save == SaveOutcome::Cancelled)
        m_prompts->fileNames = {std::nullopt};
    if (save == SaveOutcome::Saved)
        m_prompts->fileNames = {target};
    // The dialog returns this name like any other; only writing it fails, because the folder is
    // not there.
    if (save == SaveOutcome::Fails)
        m_prompts->fileNames = {m_dir->filePath("no such folder/out.zeko")};

    QCOMPARE(m_window->close(), closes);
    QCOMPARE(m_window->isVisible(), !closes);
    // The question may come once at most, and for an unchanged text not at all.
    QCOMPARE(m_prompts->questions.size(), answer >= 0 ? 1 : 0);
    if (answer >= 0) {
        QCOMPARE(m_prompts->questions.at(0).title, QStringLiteral("終了確認"));
        QCOMPARE(m_prompts->questions.at(0).text, QStringLiteral("保存していませんが\n終了しても宜しいですか?"));
    }
    // A failed save has shown its dialog as well, so it counts like a cancelled or a good one.
    QCOMPARE(m_prompts->dialogs.size(), save == SaveOutcome::NotAsked ? 0 : 1);
    QCOMPARE(QFile::exists(target), save == SaveOutcome::Saved);
    if (save == SaveOutcome::Saved)
        QVERIFY(readAll(target).startsWith("<COVER"));
    if (!closes) {
        QCOMPARE(m_window->documentText(), typed);
        QVERIFY(m_window->isModified());
    }
    // Only a failure is reported. Cancelling was the user's own choice and gets no message.
    QCOMPARE(m_prompts->messages.size(), save == SaveOutcome::Fails ? 1 : 0);
}

// The menu item has to take the same way as closing the window, with the same question and the
// same chance to save.
void TestMainWindow::exitRunsTheCloseRequest() {
    action("mnu_exit")->trigger(); // unchanged: ends without a question
    QVERIFY(!m_window->isVisible());
    QVERIFY(m_prompts->questions.isEmpty());

    // Shows the window again after it was closed, so the test goes on with the same object.
    m_window->start();
    QTest::keyClicks(text1(), QStringLiteral("y"));
    m_prompts->answers = {Prompts::Answer::No};
    m_prompts->fileNames = {std::nullopt};
    action("mnu_exit")->trigger();
    QCOMPARE(m_prompts->questions.size(), 1);
    QVERIFY(m_window->isVisible()); // the save was cancelled: nothing is lost
    // The first answer was used up, and the text is still unsaved, so the question comes a second
    // time and needs a new answer.
    m_prompts->answers = {Prompts::Answer::Yes};
    action("mnu_exit")->trigger();
    QVERIFY(!m_window->isVisible());
}

void TestMainWindow::openAsksBeforeDiscarding() {
    const QString file = m_dir->filePath("in.zeko");
    QVERIFY(writeAll(file, "loaded\r\n"));
    QTest::keyClicks(text1(), QStringLiteral("z"));
    const QString typed = m_window->documentText();

    // No file name is queued here. If the dialog came up in spite of the No, the prompts would
    // fail the test by themselves.
    m_prompts->answers = {Prompts::Answer::No};
    action("mnu_open")->trigger();
    QCOMPARE(m_prompts->questions.size(), 1);
    QVERIFY(m_prompts->dialogs.isEmpty()); // No cancels before the dialog
    QCOMPARE(m_window->documentText(), typed);
    QVERIFY(m_window->isModified());

    m_prompts->answers = {Prompts::Answer::Yes};
    m_prompts->fileNames = {file};
    action("mnu_open")->trigger();
    // The file's final CR LF is taken as the end of its last line and does not appear in the
    // document.
    QCOMPARE(m_window->documentText(), QStringLiteral("loaded"));
    QVERIFY(!m_window->isModified());

    // Unchanged: no question at all; a cancelled dialog changes nothing and says nothing.
    m_prompts->fileNames = {std::nullopt};
    QVERIFY(!m_window->openFile());
    // Still the two questions from the steps above: the file just opened is unchanged, so this
    // Open had nothing to ask.
    QCOMPARE(m_prompts->questions.size(), 2);
    QCOMPARE(m_window->documentText(), QStringLiteral("loaded"));
    QVERIFY(m_prompts->messages.isEmpty());
    QCOMPARE(m_prompts->filters.last(), QStringLiteral("ZEKO書庫(*.zeko)"));
}

// Gives file bytes and the text they must become. One CR LF at the very end is dropped, and one
// only.
void TestMainWindow::openFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // Of the two line ends at the close one is dropped, so the document still ends in an empty
    // line.
    QTest::newRow("ends in two CR LF") << QByteArray("A\r\nB\r\n\r\n") << QStringLiteral("A\r\nB\r\n");
    QTest::newRow("no final line end") << QByteArray("A\r\nB") << QStringLiteral("A\r\nB");
    // A lone CR becomes a full line end, while the lone LF in the next row stays a character
    // inside its line.
    QTest::newRow("lone CR") << QByteArray("A\rB\r\n") << QStringLiteral("A\r\nB");
    QTest::newRow("lone LF") << QByteArray("A\nB\r\n") << QStringLiteral("A\nB");
    // Dropping the one line end leaves an empty document, and the open still succeeds. A file with
    // no bytes is refused instead, as openRefusesBadFiles shows.
    QTest::newRow("only a line end") << QByteArray("\r\n") << QString();
    // Includes ① and 髙, which plain Shift_JIS lacks and code page 932 adds.
    QTest::newRow("code page 932") << QByteArray("\x81\x60\x81\x61\x87\x40\xfb\xfc\r\n") << QStringLiteral("～∥①髙");
}

void TestMainWindow::openFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const QString file = m_dir->filePath("in.zeko");
    QVERIFY(writeAll(file, bytes));
    m_prompts->fileNames = {file};
    QVERIFY(m_window->openFile());
    QCOMPARE(m_window->documentText(), text);
    // An opened file shows its beginning, whereas the opening block at start-up has the caret at
    // its end.
    QCOMPARE(caretOffset(text1()), 0);
    QVERIFY(!m_window->isModified());
    QVERIFY(m_prompts->messages.isEmpty());
    // The document shows a lone LF inside its line, not as a line of its own.
    QCOMPARE(text1()->document()->blockCount(), int(text.count(QStringLiteral("\r\n"))) + 1);
}

// The file given on the command line (or by the desktop's Open With) is read as Open reads the
// chosen file, without a file dialog; one that cannot be read leaves the opening block and says why.
void TestMainWindow::openPathAsksForNoName() {
    const QString file = m_dir->filePath("given.zeko");
    // The g ends the escape before it, since it is no hex digit. A word that began with a letter
    // from a to f would be drawn into the escape.
    QVERIFY(writeAll(file, QByteArray("\x82\xa0given\r\n")));
    QVERIFY(m_window->openPath(file));
    QCOMPARE(m_window->documentText(), QStringLiteral("あgiven"));
    QVERIFY(!m_window->isModified());
    QVERIFY(m_prompts->dialogs.isEmpty());
    QVERIFY(m_prompts->messages.isEmpty());

    // The text of the file opened above; the failed open has to leave this in place.
    const QString before = m_window->documentText();
    QVERIFY(!m_window->openPath(m_dir->filePath("missing.zeko")));
    QCOMPARE(m_window->documentText(), before);
    QCOMPARE(m_prompts->messages.size(), 1);
    QVERIFY(m_prompts->dialogs.isEmpty());
}

void TestMainWindow::openRefusesBadFiles_data() {
    QTest::addColumn<QByteArray>("bytes"); // empty name = no file at all
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("name");
    // Refused without a word: openFile returns false and no message appears. The other rows all
    // expect one.
    QTest::newRow("empty file changes nothing") << QByteArray() << true << false << "bad.zeko";
    // \x81 opens a two-byte character, and \x20 cannot be its second byte. The good line before it
    // must not be loaded on its own.
    QTest::newRow("invalid bytes") << QByteArray("ok\r\n\x81\x20zz") << true << true << "bad.zeko";
    // \xe3\x81 could pass for one two-byte character, but \x82 then needs a second byte and meets
    // \r instead.
    QTest::newRow("UTF-8 file") << QByteArray("\xe3\x81\x82\r\n") << true << true << "bad.zeko";
    QTest::newRow("missing file") << QByteArray() << false << true << "bad.zeko";
    // The message names the file as it is, whatever its name holds.
    QTest::newRow("invalid bytes, percent signs in the name")
        << QByteArray("\x81\x20") << true << true << "bad %1 %2.zeko";
    // A message put together by chained arg calls could take the %2 in the name for a place still
    // to be filled.
    QTest::newRow("missing file, percent signs in the name") << QByteArray() << false << true << "gone %2.zeko";
}

void TestMainWindow::openRefusesBadFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(bool, message);
    QFETCH(QString, name);
    const QString file = m_dir->filePath(name);
    if (exists)
        QVERIFY(writeAll(file, bytes));
    // Two passes in one window: first with the untouched opening block, then with an edit. The
    // second shows that a failed open does not clear the flag even after the user agreed to
    // discard the changes.
    for (const bool modified : {false, true}) {
        if (modified) {
            QTest::keyClicks(text1(), QStringLiteral("q"));
            // The edited text brings up the question before the file dialog, so the second pass
            // needs an answer and the first does not.
            m_prompts->answers = {Prompts::Answer::Yes};
        }
        const QString before = m_window->documentText();
        // The record grows over both passes and is emptied so that the count below is that of one
        // attempt.
        m_prompts->messages.clear();
        m_prompts->fileNames = {file};
        QVERIFY(!m_window->openFile());
        QCOMPARE(m_window->documentText(), before);
        QCOMPARE(m_window->isModified(), modified); // the flag stays as it was
        QCOMPARE(m_prompts->messages.size(), message ? 1 : 0);
        if (message)
            QVERIFY2(m_prompts->messages.at(0).text.contains(QDir::toNativeSeparators(file)),
                     qPrintable(m_prompts->messages.at(0).text));
    }
}

void TestMainWindow::saveWritesCodePage932() {
    const QString file = m_dir->filePath("block.zeko");
    m_prompts->fileNames = {file};
    action("mnu_save")->trigger();
    QCOMPARE(m_prompts->dialogs, QStringList{"save"});
    QCOMPARE(m_prompts->filters.at(0), QStringLiteral("ZEKO書庫(*.zeko)"));
    const QByteArray bytes = readAll(file);
    QStringEncoder encoder("Shift_JIS");
    // Built from the block and the one CR LF that saving adds, the counterpart to the one that
    // opening drops.
    const QByteArray expected = encoder.encode(toQString(openingBlock()) + QStringLiteral("\r\n"));
    QCOMPARE(bytes, expected);
    // The first CR LF belongs to the block's last line and the second is the added one.
    QVERIFY(bytes.endsWith("<ENTER NAME=\"\x90\x6c\">\r\n\r\n")); // 16 lines and one extra CR LF
    // The file must not begin with the UTF-8 byte order mark.
    QVERIFY(!bytes.startsWith("\xef\xbb\xbf"));
    QVERIFY(!m_window->isModified());

    // Saving over an existing file replaces it, and nothing else is left in the folder.
    QTest::keyClicks(text1(), QStringLiteral("x"));
    m_prompts->fileNames = {file};
    QVERIFY(m_window->saveFile());
    // The x stands on the block's empty last line, and the added line end follows it.
    QVERIFY(readAll(file).endsWith("\r\nx\r\n"));
    // Also shows that the save left no second file beside the target.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"block.zeko"});
}

// Every row ends in CR LF. Opening drops one and saving adds one, so a file without it would come
// back two bytes longer.
void TestMainWindow::saveRoundTripsBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("lone LF") << QByteArray("A\nB\r\nC\r\n");
    QTest::newRow("code page 932 extensions") << QByteArray("\x81\x60 \x87\x40 \xfb\xfc \x81\x61\r\n");
    // Loaded as "A\r\n" and written with one more line end, which gives the same bytes again.
    QTest::newRow("ends in an empty line") << QByteArray("A\r\n\r\n");
}

void TestMainWindow::saveRoundTripsBytes() {
    QFETCH(QByteArray, bytes);
    const QString in = m_dir->filePath("in.zeko");
    const QString out = m_dir->filePath("out.zeko");
    QVERIFY(writeAll(in, bytes));
    // The first name goes to the open dialog and the second to the save dialog, in the order of
    // the calls below.
    m_prompts->fileNames = {in, out};
    QVERIFY(m_window->openFile());
    QVERIFY(m_window->saveFile());
    QCOMPARE(readAll(out), bytes);
}

void TestMainWindow::saveRefusesUnencodable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named"); // how the message names the character and its line
    // Lines and characters are counted from 1: the sign is the third character of "th€ree" in the
    // third line.
    QTest::newRow("euro sign") << QStringLiteral("one\r\ntwo\r\nth€ree")
                               << QStringLiteral("3行目の3文字目の文字「€」(U+20AC)");
    QTest::newRow("small letter, named as it is")
        << QStringLiteral("x\r\ncaf\u00e9") << QStringLiteral("2行目の4文字目の文字「\u00e9」(U+00E9)");
    QTest::newRow("sharp s") << QStringLiteral("a\r\nStra\u00dfe")
                             << QStringLiteral("2行目の5文字目の文字「\u00df」(U+00DF)");
}

void TestMainWindow::saveRefusesUnencodable() {
    QFETCH(QString, text);
    QFETCH(QString, named);
    const QString file = m_dir->filePath("euro.zeko");
    setText(text, 0, 0);
    // Makes the text modified. The letter goes to the start of the first line, while the refused
    // characters stand in later lines, so the positions in the message do not shift.
    QTest::keyClicks(text1(), QStringLiteral("a"));
    // No name is queued, so a file dialog would fail the test at once.
    QVERIFY(!m_window->saveFile());
    QCOMPARE(m_prompts->messages.size(), 1);
    const QString message = m_prompts->messages.at(0).text;
    QVERIFY2(message.contains(named), qPrintable(message));
    QVERIFY(!QFile::exists(file));
    QVERIFY(m_prompts->dialogs.isEmpty()); // refused before a name is asked for
    QVERIFY(m_window->isModified());
}

void TestMainWindow::saveFailuresKeepEverything_data() {
    QTest::addColumn<bool>("readOnlyFile");
    QTest::newRow("read-only target") << true;
    QTest::newRow("missing folder") << false;
}

void TestMainWindow::saveFailuresKeepEverything() {
    QFETCH(bool, readOnlyFile);
    // The target for the second row. The first row replaces it with a file that exists but may not
    // be written.
    QString target = m_dir->filePath("no such folder/x.zeko");
    if (readOnlyFile) {
        target = m_dir->filePath("locked.zeko");
        QVERIFY(writeAll(target, "old\r\n"));
        // Set after the old contents are written, since writing needs the permission that is taken
        // away here.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    }
    QTest::keyClicks(text1(), QStringLiteral("new"));
    const QString typed = m_window->documentText();
    m_prompts->fileNames = {target};
    QVERIFY(!m_window->saveFile());
    QCOMPARE(m_prompts->messages.size(), 1);
    // The message has to give the path in the platform's own notation.
    QVERIFY(m_prompts->messages.at(0).text.contains(QDir::toNativeSeparators(target)));
    QVERIFY(m_window->isModified());
    QCOMPARE(m_window->documentText(), typed);
    if (readOnlyFile) {
        // A failed save must leave the old contents whole, not cut short or emptied.
        QCOMPARE(readAll(target), QByteArray("old\r\n"));
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"locked.zeko"});
        // Gives the permission back, so that removing the temporary folder does not meet a
        // write-protected file.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

void TestMainWindow::questionsAfterSaveAndOpen() {
    const QString file = m_dir->filePath("s.zeko");
    QTest::keyClicks(text1(), QStringLiteral("s"));
    m_prompts->fileNames = {file};
    QVERIFY(m_window->saveFile());
    QVERIFY(m_window->close()); // saved: no question
    QVERIFY(m_prompts->questions.isEmpty());

    // The closed window is shown again and used further. The file written above now serves as the
    // one to open.
    m_window->start();
    m_prompts->fileNames = {file};
    QVERIFY(m_window->openFile());
    QVERIFY(m_window->close()); // opened: no question
    QVERIFY(m_prompts->questions.isEmpty());

    m_window->start();
    m_prompts->fileNames = {file};
    QVERIFY(m_window->openFile());
    QTest::keyClicks(text1(), QStringLiteral("e"));
    m_prompts->answers = {Prompts::Answer::Yes};
    // The flag that opening cleared is set again by the edit, so of the three closes only this one
    // asks.
    QVERIFY(m_window->close()); // opened and edited: asks
    QCOMPARE(m_prompts->questions.size(), 1);
}

void TestMainWindow::closingQuestionTakesOnlyYesOrNo_data() {
    QTest::addColumn<bool>("yes"); // the button finally clicked
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
}

void TestMainWindow::closingQuestionTakesOnlyYesOrNo() {
    // The real question, as the program shows it: Escape and closing the window do nothing; only
    // a click on Yes or No answers.
    QFETCH(bool, yes);
    // Built directly, because ScriptedPrompts answers by itself and would never show this box.
    YesNoBox box(m_window.get(), QStringLiteral("終了確認"),
                 QStringLiteral("保存していませんが\n終了しても宜しいですか?"));
    QCOMPARE(box.windowTitle(), QStringLiteral("終了確認"));
    QCOMPARE(box.icon(), QMessageBox::NoIcon);
    QCOMPARE(box.buttons().size(), 2);
    // Without the hint the title bar offers no close button.
    QVERIFY(!(box.windowFlags() & Qt::WindowCloseButtonHint));
    QSignalSpy finished(&box, &QDialog::finished);
    // open returns at once and leaves the box on screen, where exec would wait here for an answer
    // that the test has yet to give.
    box.open();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::keyClick(&box, Qt::Key_Escape);
    // Sent to the box above and here to the widget that has the focus, since a real key press
    // arrives there first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(box.isVisible());
    // close returns false when the dialog turns the request down.
    QVERIFY(!box.close());
    QVERIFY(box.isVisible());
    QCOMPARE(finished.count(), 0);
    QVERIFY(box.clickedButton() == nullptr);
    QTest::mouseClick(box.button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
    // Exactly one signal for the whole sequence: the refused Escape and close must not have
    // counted as an end.
    QCOMPARE(finished.count(), 1);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.standardButton(box.clickedButton()), yes ? QMessageBox::Yes : QMessageBox::No);
}

void TestMainWindow::standardDialogsSpeakJapanese() {
    // The toolkit's own Japanese is loaded whatever the locale: the buttons of the questions and
    // the file dialogs are Japanese.
    QVERIFY(installToolkitTranslations(*QCoreApplication::instance()));
    // translate returns the source text when it finds no entry, so without the translations this
    // would still be "&Yes".
    const QString yes = QCoreApplication::translate("QPlatformTheme", "&Yes");
    const QString no = QCoreApplication::translate("QPlatformTheme", "&No");
    QVERIFY2(yes.contains(QStringLiteral("はい")), qPrintable(yes));
    QVERIFY2(no.contains(QStringLiteral("いいえ")), qPrintable(no));
    // Made after the translations are installed, to show that they reach a real button and not
    // only the lookup.
    YesNoBox box(m_window.get(), QStringLiteral("t"), QStringLiteral("q"));
    QVERIFY(box.button(QMessageBox::Yes)->text().contains(QStringLiteral("はい")));
    const QString open = QCoreApplication::translate("QFileDialog", "&Open");
    // Any text other than the source proves that an entry was found; the wording itself is left
    // open.
    QVERIFY2(open != QStringLiteral("&Open"), qPrintable(open));
}

// Supplies main with a QApplication, which the widgets need. The include below it brings in the
// meta-object code, required because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
