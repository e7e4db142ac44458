// The nineteen picker dialogs driven through the real main window and their real widgets: the
// dialog pattern (load once, placement, non-blocking, at most one of each, insertion at the caret
// of the moment, the close box) and every family's fragment, in tables over all nineteen.
#include "main_window.h"
#include "qt_data.h"
#include "scripted_prompts.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

#include <memory>

using namespace quillet;

namespace {

// Which family a dialog belongs to decides its catalogue, its caption and the markup it must
// write. catalogueName, expectedCaption and expectedFragment each switch over these values, so a
// new family needs a case in all three; otherwise they fall through to an empty string.
enum class Family { Music, Place, Sound, Pose, Event };

// Each dialog as the user meets it: how it is opened, what it is called, what it lists.
struct DialogRow {
    int form;
    Family family;
    const char* launcher; // objectName of the button or menu item that opens it
    int rosterEntry;      // 0 for music, place, sound and the demo pictures
};
// The tests look dialogs up here by form number, 2 to 20. For the event dialogs the roster entry
// follows no formula (Form17 has 4, Form19 has 10, Form20 has 9), and the pose launchers are out
// of order too, so both are spelled out.
const DialogRow kDialogs[] = {
    {2, Family::Music, "Command14", 0},         {3, Family::Place, "Command15", 0},
    {4, Family::Sound, "Command16", 0},         {5, Family::Pose, "Command1", 1},
    {6, Family::Pose, "Command7", 2},           {7, Family::Pose, "Command3", 3},
    {8, Family::Pose, "Command2", 4},           {9, Family::Pose, "Command10", 5},
    {10, Family::Pose, "Command8", 6},          {11, Family::Pose, "Command5", 7},
    {12, Family::Pose, "Command9", 8},          {13, Family::Pose, "Command6", 9},
    {14, Family::Pose, "Command4", 10},         {15, Family::Event, "mnu_event_Form15", 1},
    {16, Family::Event, "mnu_demo", 0},         {17, Family::Event, "mnu_event_Form17", 4},
    {18, Family::Event, "mnu_event_Form18", 8}, {19, Family::Event, "mnu_event_Form19", 10},
    {20, Family::Event, "mnu_event_Form20", 9},
};

// Returns a reference into the static table, so callers may keep it for the whole test.
const DialogRow& row(int form) {
    for (const DialogRow& r : kDialogs)
        if (r.form == form)
            return r;
    // qFatal ends the program, so a form number missing from the table stops the run here and no
    // return value is needed after it.
    qFatal("no dialog %d", form);
}

// Roster entries count from 1 while the list counts from 0: entry 5 is element 4. Entry 0 must not
// get here, which is why the event branches test for 0 before calling this.
QtRosterEntry roster(int r) {
    return qtRoster().at(r - 1);
}

// Only the event family has a separate catalogue per edition. Form17 in the adult edition gives
// "event4_adult", Form16 in the other one "demo_allages", and Form5 gives "pose1" in both.
QString catalogueName(const DialogRow& d, Edition edition) {
    switch (d.family) {
    case Family::Music:
        return QStringLiteral("music");
    case Family::Place:
        return QStringLiteral("place");
    case Family::Sound:
        return QStringLiteral("sound");
    case Family::Pose:
        return QStringLiteral("pose%1").arg(d.rosterEntry);
    case Family::Event:
        if (d.rosterEntry == 0)
            return edition == Edition::Adult ? QStringLiteral("demo_adult") : QStringLiteral("demo_allages");
        return QStringLiteral("event%1_%2").arg(d.rosterEntry).arg(edition == Edition::Adult ? "adult" : "allages");
    }
    return QString();
}

// The edition plays no part in a caption, so one expected string per dialog holds for both.
QString expectedCaption(const DialogRow& d) {
    switch (d.family) {
    case Family::Music:
        return QStringLiteral("音楽選択");
    case Family::Place:
        return QStringLiteral("場所選択");
    case Family::Sound:
        return QStringLiteral("効果音選択");
    case Family::Pose:
        return roster(d.rosterEntry).fullName + QStringLiteral("選択");
    case Family::Event:
        if (d.rosterEntry == 0)
            return QStringLiteral("デモCG他選択");
        return roster(d.rosterEntry).fullName + QStringLiteral("(イベントCG)選択");
    }
    return QString();
}

QString folder(Edition edition) {
    return edition == Edition::Adult ? QStringLiteral("ORVIK") : QStringLiteral("OrvikA");
}

// The markup the dialog must write: `shown` is the field's text, `file` the file-table slot.
QString expectedFragment(const DialogRow& d, const QString& shown, int index, const QString& file, Edition edition,
                         bool speakerOn) {
    // Not every parameter matters to every family: the index counts only for places, the file only
    // for poses and event pictures, the speaker switch only for poses. Callers that typed their
    // text pass index -1 together with the first entry's file, which is the slot the dialog falls
    // back to.
    switch (d.family) {
    case Family::Music:
        return QStringLiteral("<BGM SRC=\"%1\">\r\n").arg(shown);
    // The folder is a fixed part of the sound tag, so switching the edition must leave this
    // fragment as it is.
    case Family::Sound:
        return QStringLiteral("<SOUND SRC=\"%1\" FOLDER=\"ORVIK\">\r\n").arg(shown);
    case Family::Place:
        // The index alone picks this form of the tag, never the text. The same label with index -1
        // takes the SRC form below. This fragment also has no line break, so whatever is inserted
        // next continues on the same line.
        if (index == 96)
            return QStringLiteral("<BACKGROUND COLOR=\"#000000\">");
        return QStringLiteral("<BACKGROUND SRC=\"%1\" FOLDER=\"%2\">\r\n").arg(shown, folder(edition));
    case Family::Pose:
        // Passing all the strings to one arg() call fills the places in a single pass, so a
        // percent sign and digit inside the shown text would not be taken for a place marker.
        return QStringLiteral("<!--- \" %1 \" --->\r\n<ACT NAME=\"人\" SRC=\"%2\" FOLDER=\"%3\">\r\n")
                   .arg(shown, file, folder(edition)) +
               (speakerOn ? roster(d.rosterEntry).speakerName + u' ' : QString());
    case Family::Event:
        return QStringLiteral("<!--- \" %1 \" --->\r\n<BACKGROUND SRC=\"%2\" FOLDER=\"%3\">\r\n")
            .arg(shown, file, folder(edition));
    }
    return QString();
}

// Keeps the catalogue's order, because the tests compare this list with the combo box entry by
// entry.
QStringList labels(const QtCatalogue& c) {
    QStringList out;
    for (const QtCatalogueEntry& e : c)
        out.append(e.label);
    return out;
}

} // namespace

Q_DECLARE_METATYPE(quillet::Edition)

class TestPickers : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // QtTest finds a test's rows through a slot with the same name plus "_data". These one-line
    // slots all hand over to everyDialog_data, so the test runs once per row of kDialogs.
    void shapeAndOkAtOnce_data() { everyDialog_data(); }
    void shapeAndOkAtOnce();
    void chosenEntry_data() { everyDialog_data(); }
    void chosenEntry();
    void typedText_data() { everyDialog_data(); }
    void typedText();
    void emptyField_data() { everyDialog_data(); }
    void emptyField();
    void typedLabelStillFallsBack_data();
    void typedLabelStillFallsBack();
    void blackEntry();
    void editionSwitchedWhileOpen_data();
    void editionSwitchedWhileOpen();
    void eventCatalogueFollowsTheEditionAtLoad_data();
    void eventCatalogueFollowsTheEditionAtLoad();
    void speakerNameSwitchOff();
    void rosterEntryFiveHasTwoPoses();
    void openingAgainKeepsTheDialog();
    void twoDialogsAtOnce();
    void caretMovedMeanwhile();
    void selectionReplaced();
    void closeBoxInsertsNothing();
    void dialogsCloseWithTheMainWindow();
    void typedLabelThenOkClicked_data();
    void typedLabelThenOkClicked();
    void focusBackToTheDocument_data();
    void focusBackToTheDocument();

private:
    static void everyDialog_data();
    QPlainTextEdit* text1() { return m_window->findChild<QPlainTextEdit*>(QStringLiteral("Text1")); }
    PickerDialog* open(int form);
    static PickerDialog* visibleDialog(int form);
    void choose(PickerDialog* d, int index);
    void type(PickerDialog* d, const QString& text);
    void pressOk(PickerDialog* d);
    // As a person clicks OK: the press moves the focus from the field to the button (the field
    // reports its editing finished), the release clicks it.
    void clickOkMovingTheFocus(PickerDialog* d);
    // Places the caret at the end of the document and returns the document.
    QString caretAtEnd();
    // The edition items share one object name and are told apart by their position in the result:
    // 0 is the adult edition, 1 the all-ages one.
    void selectEdition(int index) {
        m_window->findChildren<QAction*>(QStringLiteral("mnu_insto_type")).at(index)->trigger();
    }

    // Declared before the window because the window is built on a reference to it. Members are
    // destroyed in reverse order, so the window goes first even if cleanup() has not run.
    std::unique_ptr<ScriptedPrompts> m_prompts;
    std::unique_ptr<MainWindow> m_window;
};

// Runs before every test function and again before every data row, so each one begins with a new
// window, an empty set of open pickers and the starting edition and speaker switch. When the check
// here fails, QtTest skips the test itself.
void TestPickers::init() {
    m_prompts = std::make_unique<ScriptedPrompts>();
    m_window = std::make_unique<MainWindow>(*m_prompts);
    QVERIFY(testwindow::startAndActivate(*m_window));
}

// The window has to go before the prompts it was given a reference to.
void TestPickers::cleanup() {
    testwindow::close(m_window);
    m_prompts.reset();
}

// Pickers have no parent, so they cannot be found as children of the main window and are looked
// for among the application's top-level widgets. Null means that none is visible, that two are, or
// that the widget found is not a PickerDialog.
PickerDialog* TestPickers::visibleDialog(int form) {
    const QString name = QStringLiteral("Form%1").arg(form);
    PickerDialog* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The visibility test leaves out a dialog that has been closed but whose deletion is still
        // pending.
        if (w->objectName() == name && w->isVisible()) {
            if (found)
                return nullptr; // two of one kind would be a fault
            found = qobject_cast<PickerDialog*>(w);
        }
    }
    return found;
}

// Buttons are tried first, then menu items. The search covers only the main window's children, so
// "Command1" here is the launcher of Form5 and not the OK button of the same name inside a
// parentless picker.
PickerDialog* TestPickers::open(int form) {
    const QString launcher = QString::fromLatin1(row(form).launcher);
    if (auto* button = m_window->findChild<QPushButton*>(launcher))
        QTest::mouseClick(button, Qt::LeftButton);
    else if (auto* item = m_window->findChild<QAction*>(launcher))
        item->trigger();
    else
        qWarning("no launcher %s", qPrintable(launcher));
    // The lookup follows straight after the click, so a dialog has to be showing by the time its
    // launcher returns. An unknown launcher only warns; the caller's QVERIFY on the result is what
    // fails the test.
    return visibleDialog(form);
}

// Steps one entry per key press, so going from entry 0 to entry 2 sends Down twice. The index must
// be one the list has: past the last entry the current index stops changing and the second loop
// would not end.
void TestPickers::choose(PickerDialog* d, int index) {
    // As a user does: from the shown entry, arrow keys on the field.
    QComboBox* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
    combo->setFocus();
    while (combo->currentIndex() > index)
        QTest::keyClick(combo, Qt::Key_Up);
    while (combo->currentIndex() < index)
        QTest::keyClick(combo, Qt::Key_Down);
}

// Replaces the field's text the way a user would, without setting it from code. An empty string
// just clears the field, which is how emptyField() uses it.
void TestPickers::type(PickerDialog* d, const QString& text) {
    QLineEdit* field = d->findChild<QComboBox*>(QStringLiteral("Combo1"))->lineEdit();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    // ASCII through the keyboard, Japanese as an input method commits it.
    for (const QChar c : text) {
        // This range is the printable ASCII characters, space to tilde. Everything else, such as
        // 彼, arrives as a commit event of its own.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
            QTest::keyClick(field, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(field, &commit);
        }
    }
    // A failed QCOMPARE in a helper leaves only the helper. The test is marked as failed, but the
    // caller carries on with its next line.
    QCOMPARE(field->text(), text);
}

// After this call the dialog is expected to be destroyed, so the caller's plain pointer must not
// be used again. Tests that check the destruction hold a QPointer.
void TestPickers::pressOk(PickerDialog* d) {
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    // A deleteLater() normally waits for the event loop, which does not run here. Asking for the
    // DeferredDelete events by type carries the deletion out now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestPickers::clickOkMovingTheFocus(PickerDialog* d) {
    auto* ok = d->findChild<QPushButton*>(QStringLiteral("Command1"));
    QLineEdit* field = d->findChild<QComboBox*>(QStringLiteral("Combo1"))->lineEdit();
    // The spy has to exist before the press, because the signal it counts is sent while the focus
    // leaves the field.
    QSignalSpy finished(field, &QLineEdit::editingFinished);
    d->activateWindow();
    // Focus changes reach widgets only in the active window, so without this wait the field might
    // never lose the focus and the test would prove nothing.
    QVERIFY(QTest::qWaitForWindowActive(d));
    QVERIFY(field->hasFocus());
    QTest::mousePress(ok, Qt::LeftButton);
    if (!ok->hasFocus())
        ok->setFocus(Qt::MouseFocusReason); // what the window system does on the press
    QVERIFY(ok->hasFocus());
    // Checked between press and release: the field has reported its end of editing, and whatever
    // reacts to that has run, before the click is complete. That is the moment at which a matching
    // entry could wrongly be picked up.
    QCOMPARE(finished.count(), 1);
    QTest::mouseRelease(ok, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The returned text is the part before the insertion, so a test can expect exactly this string
// followed by the fragment.
QString TestPickers::caretAtEnd() {
    QTextCursor c = text1()->textCursor();
    c.movePosition(QTextCursor::End);
    text1()->setTextCursor(c);
    return m_window->documentText();
}

// The row names are the dialogs' object names, so a single dialog can be run alone, for example
// with chosenEntry:Form5 on the command line.
void TestPickers::everyDialog_data() {
    QTest::addColumn<int>("form");
    for (const DialogRow& d : kDialogs)
        QTest::addRow("Form%d", d.form) << d.form;
}

// Checks one dialog from opening to OK with nothing chosen or typed. The expected list, file and
// folder are the adult ones because a new window starts in that edition.
void TestPickers::shapeAndOkAtOnce() {
    QFETCH(int, form);
    const DialogRow& r = row(form);
    const QtCatalogue catalogue = qtCatalogue(catalogueName(r, Edition::Adult));
    QVERIFY(!catalogue.isEmpty());
    const QString before = caretAtEnd();

    // The QPointer turns null when the dialog is destroyed, which lets the test tell an unloaded
    // dialog from a hidden one further down.
    QPointer<PickerDialog> d = open(form);
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), expectedCaption(r));
    QVERIFY(d->parentWidget() == nullptr); // no owner
    QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(d->minimumSize(), d->maximumSize()); // fixed frame
    // Sizes are checked as ranges because the outcome may differ a little between styles and
    // platforms, while the combo box height and the button height are exact.
    QVERIFY(d->width() >= 528 && d->width() <= 545);
    QVERIFY(d->height() >= 24 && d->height() <= 26);
    QCOMPARE(d->pos(), m_window->pos());
    QTRY_VERIFY(d->isActiveWindow()); // shown in front

    auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
    auto* ok = d->findChild<QPushButton*>(QStringLiteral("Command1"));
    QVERIFY(combo && ok);
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(combo->height(), 24);
    QVERIFY(combo->width() >= 449 && combo->width() <= 465);
    QCOMPARE(combo->font().pointSize(), 12);
    QVERIFY(combo->font().bold());
    QCOMPARE(combo->font().families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items.append(combo->itemText(i));
    QCOMPARE(items, labels(catalogue));
    QCOMPARE(combo->currentText(), catalogue.at(0).label);
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QCOMPARE(ok->height(), 25);
    QVERIFY(ok->width() >= 65 && ok->width() <= 81);
    // The button overlaps the combo box by one pixel. With a combo box 465 wide the button starts
    // at 464, and at 81 wide it ends at 545, the upper limit allowed for the dialog's width.
    QCOMPARE(ok->x(), combo->x() + combo->width() - 1);
    // A default or auto-default button would be clicked by Enter in the field, which the key press
    // below shows must not happen.
    QVERIFY(!ok->isDefault() && !ok->autoDefault());
    QVERIFY(combo->hasFocus() || combo->lineEdit()->hasFocus()); // first in the tab order
    // An editable combo box is two widgets, the box and its line edit, so the button may follow
    // either of them in the chain and still be the next stop for the user.
    QCOMPARE(combo->nextInFocusChain()->isAncestorOf(ok) || combo->nextInFocusChain() == ok ||
                 combo->lineEdit()->nextInFocusChain() == ok,
             true);

    // Enter in the field is not OK.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // The null check comes first because a dialog that took Enter for OK could already be gone.
    QVERIFY(d && d->isVisible());
    QCOMPARE(m_window->documentText(), before);

    pressOk(d);
    QVERIFY(d.isNull()); // unloaded
    // With no choice made, the first entry counts as selected: index 0, its label and its file.
    // Speaker names are on in a new window, so pose dialogs add theirs.
    const QString fragment = expectedFragment(r, catalogue.at(0).label, 0, catalogue.at(0).file, Edition::Adult, true);
    QCOMPARE(m_window->documentText(), before + fragment);
    QTRY_VERIFY(text1()->hasFocus()); // activating the main window is asynchronous
    QVERIFY(m_window->isModified());
    QVERIFY(!visibleDialog(form));
}

// Choosing far down the list shows that label and file come from the chosen entry and not from the
// first. If the place list ends with its black entry at 96, it has 97 entries and the index used
// is 97 - 2 = 95.
void TestPickers::chosenEntry() {
    QFETCH(int, form);
    const DialogRow& r = row(form);
    const QtCatalogue catalogue = qtCatalogue(catalogueName(r, Edition::Adult));
    // The last entry (for the place dialog one before its black entry).
    const int index = int(catalogue.size()) - (r.family == Family::Place ? 2 : 1);
    const QString before = caretAtEnd();
    PickerDialog* d = open(form);
    QVERIFY(d);
    choose(d, index);
    QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText(), catalogue.at(index).label);
    pressOk(d);
    QCOMPARE(m_window->documentText(), before + expectedFragment(r, catalogue.at(index).label, index,
                                                                 catalogue.at(index).file, Edition::Adult, true));
}

void TestPickers::typedText() {
    QFETCH(int, form);
    const DialogRow& r = row(form);
    const QtCatalogue catalogue = qtCatalogue(catalogueName(r, Edition::Adult));
    // The quotes, the comment end and the tag are there on purpose: the field's text must reach
    // the document unchanged, with nothing escaped or cut off.
    const QString typed = QStringLiteral("彼は\"やあ\" ---> <P>と言った");
    const QString before = caretAtEnd();
    PickerDialog* d = open(form);
    QVERIFY(d);
    choose(d, int(catalogue.size()) - 1); // a choice first, then typing over it
    type(d, typed);
    // Typing must undo the earlier choice. If the last entry's index survived, its file would be
    // written in place of the first entry's.
    QCOMPARE(d->selectedIndex(), -1);
    pressOk(d);
    QCOMPARE(m_window->documentText(),
             before + expectedFragment(r, typed, -1, catalogue.at(0).file, Edition::Adult, true));
}

// An empty field does not stop OK. The tag is still written, with an empty name for music, places
// and sounds, and with the first entry's file for poses and event pictures.
void TestPickers::emptyField() {
    QFETCH(int, form);
    const DialogRow& r = row(form);
    const QtCatalogue catalogue = qtCatalogue(catalogueName(r, Edition::Adult));
    const QString before = caretAtEnd();
    PickerDialog* d = open(form);
    QVERIFY(d);
    type(d, QString());
    pressOk(d);
    const QString expected = expectedFragment(r, QString(), -1, catalogue.at(0).file, Edition::Adult, true);
    QCOMPARE(m_window->documentText(), before + expected);
    // The two spaces are those that normally surround the label, now with nothing between them.
    if (r.family == Family::Pose || r.family == Family::Event)
        QVERIFY(expected.startsWith(QStringLiteral("<!--- \"  \" --->\r\n")));
}

void TestPickers::typedLabelStillFallsBack_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("label");  // the catalogue entry whose label is typed
    QTest::addColumn<bool>("enter"); // Enter pressed in the field after typing
    QTest::newRow("pose") << 5 << 1 << false;
    QTest::newRow("event") << 17 << 1 << false;
    QTest::newRow("demo") << 16 << 1 << false;
    QTest::newRow("pose, Enter") << 5 << 1 << true;
    QTest::newRow("event, Enter") << 15 << 2 << true;
    QTest::newRow("place black label, Enter") << 3 << 96 << true;
}

// An editable QComboBox can adopt the item that matches its text once editing ends. Here that
// would turn index -1 into, say, 1 and write the second entry's file, so the test expects the
// typed label together with the first entry's file.
void TestPickers::typedLabelStillFallsBack() {
    QFETCH(int, form);
    QFETCH(int, label);
    QFETCH(bool, enter);
    const DialogRow& r = row(form);
    const QtCatalogue catalogue = qtCatalogue(catalogueName(r, Edition::Adult));
    // Keeps at(label) in range should a catalogue become shorter than the row assumes.
    QVERIFY(catalogue.size() > label);
    const QString before = caretAtEnd();
    PickerDialog* d = open(form);
    QVERIFY(d);
    type(d, catalogue.at(label).label); // equal to a label, yet typed: no entry is selected
    if (enter) {
        // Enter neither presses OK nor chooses the entry the text happens to match.
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
        // Both Enter keys are tried, the main one sent to the combo box and the keypad one sent to
        // its line edit, since either widget could react.
        QTest::keyClick(combo, Qt::Key_Return);
        QTest::keyClick(combo->lineEdit(), Qt::Key_Enter);
        QCOMPARE(d->selectedIndex(), -1);
        QCOMPARE(m_window->documentText(), before);
    }
    pressOk(d); // the click also moves the focus off the field
    QCOMPARE(m_window->documentText(),
             before + expectedFragment(r, catalogue.at(label).label, -1, catalogue.at(0).file, Edition::Adult, true));
}

// Covers the one place entry that writes a colour in place of a picture, chosen first and typed
// later. The edition switched in between stays switched to the end, so the last fragment names
// OrvikA while the sound tag keeps ORVIK.
void TestPickers::blackEntry() {
    const QString before = caretAtEnd();
    PickerDialog* place = open(3);
    QVERIFY(place);
    choose(place, 96);
    QCOMPARE(place->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText(), QStringLiteral("黒(背景無し)"));
    selectEdition(1); // the black entry names no folder at all
    pressOk(place);
    QCOMPARE(m_window->documentText(), before + QStringLiteral("<BACKGROUND COLOR=\"#000000\">"));
    // characterCount() includes the document's final paragraph mark, so the last caret position is
    // one less. The caret must be there, right after the tag, for the next insertion to follow it.
    QCOMPARE(text1()->textCursor().position(), text1()->document()->characterCount() - 1);

    PickerDialog* sound = open(4);
    QVERIFY(sound);
    pressOk(sound);
    QCOMPARE(m_window->documentText(),
             before + QStringLiteral("<BACKGROUND COLOR=\"#000000\"><SOUND SRC=\"目覚まし1\" FOLDER=\"ORVIK\">\r\n"));

    // Typed rather than chosen, the black label is just a place name.
    place = open(3);
    type(place, QStringLiteral("黒(背景無し)"));
    // Taken without moving the caret, because the previous insertion has left it at the end of the
    // document.
    const QString typedBefore = m_window->documentText();
    pressOk(place);
    QCOMPARE(m_window->documentText(),
             typedBefore + QStringLiteral("<BACKGROUND SRC=\"黒(背景無し)\" FOLDER=\"OrvikA\">\r\n"));
}

void TestPickers::editionSwitchedWhileOpen_data() {
    QTest::addColumn<int>("form");
    QTest::newRow("place") << 3;
    QTest::newRow("sound") << 4;
    QTest::newRow("pose") << 8;
    QTest::newRow("event") << 15;
    QTest::newRow("demo") << 16;
}

// Two things are fixed at different times. The list, and with it label and file, dates from when
// the dialog was loaded, while the folder is read when OK is pressed. The result therefore mixes
// adult entries with the all-ages folder.
void TestPickers::editionSwitchedWhileOpen() {
    QFETCH(int, form);
    const DialogRow& r = row(form);
    const QtCatalogue adult = qtCatalogue(catalogueName(r, Edition::Adult));
    const QString before = caretAtEnd();
    PickerDialog* d = open(form);
    QVERIFY(d);
    const int index = int(adult.size()) - (r.family == Family::Place ? 2 : 1);
    choose(d, index);
    selectEdition(1);
    // The list stays the one loaded; the folder is the one current at OK.
    QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("Combo1"))->count(), adult.size());
    pressOk(d);
    QCOMPARE(m_window->documentText(),
             before + expectedFragment(r, adult.at(index).label, index, adult.at(index).file, Edition::AllAges, true));
}

void TestPickers::eventCatalogueFollowsTheEditionAtLoad_data() {
    QTest::addColumn<int>("form");
    for (int form : {15, 16, 17, 18, 19, 20})
        QTest::addRow("Form%d", form) << form;
}

// Goes through a dialog's whole life: loaded under all-ages, launched again while open after a
// switch to adult, confirmed, then loaded anew. Only the last step may show the adult list.
void TestPickers::eventCatalogueFollowsTheEditionAtLoad() {
    QFETCH(int, form);
    const DialogRow& r = row(form);
    const QtCatalogue adult = qtCatalogue(catalogueName(r, Edition::Adult));
    const QtCatalogue allAges = qtCatalogue(catalogueName(r, Edition::AllAges));
    auto listed = [](PickerDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out.append(combo->itemText(i));
        return out;
    };

    selectEdition(1);
    PickerDialog* d = open(form);
    QVERIFY(d);
    QCOMPARE(listed(d), labels(allAges));
    selectEdition(0);
    QCOMPARE(listed(open(form)), labels(allAges)); // opened again: not reloaded
    // The last entry of the all-ages list, chosen after switching to the adult edition.
    const int last = int(allAges.size()) - 1;
    // d still points to the dialog opened first, because launching it again brought back the same
    // one. After pressOk() it no longer does, so it is assigned again before its next use.
    choose(d, last);
    const QString before = caretAtEnd();
    pressOk(d);
    QCOMPARE(m_window->documentText(),
             before + expectedFragment(r, allAges.at(last).label, last, allAges.at(last).file, Edition::Adult, true));

    d = open(form); // closed and opened again: the adult list
    QVERIFY(d);
    QCOMPARE(listed(d), labels(adult));
    d->close();
}

// The button toggles the switch, which starts as on: the first click turns speaker names off and
// the second turns them on again.
void TestPickers::speakerNameSwitchOff() {
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command13")), Qt::LeftButton);
    const QtCatalogue poses = qtCatalogue(QStringLiteral("pose1"));
    const QString before = caretAtEnd();
    PickerDialog* d = open(5);
    QVERIFY(d);
    pressOk(d);
    const QString block = QStringLiteral("<!--- \" %1 \" --->\r\n<ACT NAME=\"人\" SRC=\"%2\" FOLDER=\"ORVIK\">\r\n")
                              .arg(poses.at(0).label, poses.at(0).file);
    QCOMPARE(m_window->documentText(), before + block);
    // One line break ends the comment and one ends the tag. A third would mean that something was
    // still written where the speaker name goes.
    QCOMPARE(m_window->documentText().mid(before.size()).count(QStringLiteral("\r\n")), 2);

    // Switched on again: the speaker name and one space follow, and the caret stays after them.
    QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("Command13")), Qt::LeftButton);
    const QString again = caretAtEnd();
    d = open(5);
    pressOk(d);
    QCOMPARE(m_window->documentText(), again + block + roster(1).speakerName + u' ');
}

void TestPickers::rosterEntryFiveHasTwoPoses() {
    const QtCatalogue poses = qtCatalogue(QStringLiteral("pose5"));
    QCOMPARE(poses.size(), 2);
    // The file expected for each way of filling in the field: the second pose gives the second
    // file, while the first pose and free text both give the first. Form 9 is the dialog of this
    // roster entry.
    const struct {
        int choice; // -1: typed
        QString file;
    } cases[] = {{1, poses.at(1).file}, {0, poses.at(0).file}, {-1, poses.at(0).file}};
    for (const auto& c : cases) {
        const QString before = caretAtEnd();
        PickerDialog* d = open(9);
        QVERIFY(d);
        QString shown;
        if (c.choice >= 0) {
            choose(d, c.choice);
            shown = poses.at(c.choice).label;
        } else {
            shown = QStringLiteral("自由入力");
            type(d, shown);
        }
        pressOk(d);
        QCOMPARE(m_window->documentText(),
                 before + expectedFragment(row(9), shown, c.choice, c.file, Edition::Adult, true));
    }
}

void TestPickers::openingAgainKeepsTheDialog() {
    PickerDialog* d = open(2);
    QVERIFY(d);
    type(d, QStringLiteral("途中"));
    // Moved away on purpose, so that the position check below shows that launching an open dialog
    // again puts it back at the main window's corner.
    d->move(m_window->pos() + QPoint(120, 80));
    QCOMPARE(open(2), d); // the same dialog, not reloaded
    QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText(), QStringLiteral("途中"));
    QCOMPARE(d->pos(), m_window->pos());
    int visible = 0;
    // Counted by hand because visibleDialog() returns null for two dialogs as well as for none.
    for (QWidget* w : QApplication::topLevelWidgets())
        visible += w->objectName() == u"Form2" && w->isVisible();
    QCOMPARE(visible, 1);
}

// Neither dialog blocks the other or the main window. They are confirmed in the opposite order to
// their opening, and the text must follow the order of the OK clicks.
void TestPickers::twoDialogsAtOnce() {
    const QString before = caretAtEnd();
    PickerDialog* music = open(2);
    PickerDialog* pose = open(14);
    QVERIFY(music && pose);
    QVERIFY(music->isVisible() && pose->isVisible());
    QVERIFY(visibleDialog(2) && visibleDialog(14));
    pressOk(pose);
    pressOk(music);
    const QtCatalogue poses = qtCatalogue(QStringLiteral("pose10"));
    const QString musicLabel = qtCatalogue(QStringLiteral("music")).at(0).label;
    // The pose fragment ends with the speaker name and a space, not with a line break, so the
    // music tag continues on that line.
    QCOMPARE(m_window->documentText(),
             before + expectedFragment(row(14), poses.at(0).label, 0, poses.at(0).file, Edition::Adult, true) +
                 QStringLiteral("<BGM SRC=\"%1\">\r\n").arg(musicLabel));
}

void TestPickers::caretMovedMeanwhile() {
    m_window->setDocumentText(QStringLiteral("AB\r\nCD"));
    PickerDialog* d = open(4);
    QVERIFY(d);
    QTextCursor c = text1()->textCursor();
    // A line break takes one caret position, although the text holds CR and LF: A is 0, B is 1,
    // the break is 2, C is 3, and position 4 lies before D.
    c.setPosition(4); // between C and D
    text1()->setTextCursor(c);
    pressOk(d);
    QCOMPARE(m_window->documentText(), QStringLiteral("AB\r\nC<SOUND SRC=\"目覚まし1\" FOLDER=\"ORVIK\">\r\nD"));
}

void TestPickers::selectionReplaced() {
    m_window->setDocumentText(QStringLiteral("keep[old]keep"));
    PickerDialog* d = open(2);
    QVERIFY(d);
    QTextCursor c = text1()->textCursor();
    // The anchor goes to 4 and the caret to 9, which selects the five characters "[old]". This
    // happens after the dialog opens, so the selection replaced is the one found at OK.
    c.setPosition(4);
    c.setPosition(9, QTextCursor::KeepAnchor);
    text1()->setTextCursor(c);
    pressOk(d);
    const QString tag = QStringLiteral("<BGM SRC=\"%1\">\r\n").arg(qtCatalogue(QStringLiteral("music")).at(0).label);
    QCOMPARE(m_window->documentText(), QStringLiteral("keep") + tag + QStringLiteral("keep"));
    QVERIFY(!text1()->textCursor().hasSelection());
    QCOMPARE(text1()->textCursor().position(), 4 + tag.size() - 1); // CR LF is one position
}

// A choice is made before closing, so that the test would notice if the close box acted as OK. The
// document must keep both its text and its unmodified state.
void TestPickers::closeBoxInsertsNothing() {
    const QString before = m_window->documentText();
    QPointer<PickerDialog> d = open(5);
    QVERIFY(d);
    choose(d, 2);
    QVERIFY(d->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(d.isNull()); // unloaded with its catalogue
    QCOMPARE(m_window->documentText(), before);
    QVERIFY(!m_window->isModified());
    // Opened again, it is loaded afresh.
    d = open(5);
    QVERIFY(d);
    QCOMPARE(d->findChild<QComboBox*>(QStringLiteral("Combo1"))->currentText(),
             qtCatalogue(QStringLiteral("pose1")).at(0).label);
}

// The pickers have no parent, so Qt does not destroy them along with the main window; closing the
// window has to see to them. The window object itself lives on in m_window, which is why its text
// can still be read afterwards.
void TestPickers::dialogsCloseWithTheMainWindow() {
    QPointer<PickerDialog> a = open(3);
    QPointer<PickerDialog> b = open(19);
    QVERIFY(a && b);
    const QString before = m_window->documentText();
    QVERIFY(m_window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(a.isNull() && b.isNull());
    QCOMPARE(m_window->documentText(), before);
}

void TestPickers::typedLabelThenOkClicked_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<int>("label"); // the catalogue entry whose label is typed
    QTest::newRow("place, the black entry's label") << 3 << 96;
    QTest::newRow("pose, the second entry's label") << 5 << 1;
    QTest::newRow("pose of roster entry 5, its second pose") << 9 << 1;
    QTest::newRow("event picture, the third entry's label") << 15 << 2;
    QTest::newRow("demo picture, a date card") << 16 << 45;
}

// Unlike typedLabelStillFallsBack(), this goes through clickOkMovingTheFocus(), which makes sure
// that the field really reports its end of editing before the button is clicked.
void TestPickers::typedLabelThenOkClicked() {
    // Typing exactly a label and clicking OK is typing, not choosing: the index stays -1 however
    // the field loses the focus.
    QFETCH(int, form);
    QFETCH(int, label);
    const DialogRow& r = row(form);
    const QtCatalogue catalogue = qtCatalogue(catalogueName(r, Edition::Adult));
    QVERIFY(catalogue.size() > label);
    const QString before = caretAtEnd();
    PickerDialog* d = open(form);
    QVERIFY(d);
    type(d, catalogue.at(label).label);
    QCOMPARE(d->selectedIndex(), -1);
    clickOkMovingTheFocus(d);
    QCOMPARE(m_window->documentText(),
             before + expectedFragment(r, catalogue.at(label).label, -1, catalogue.at(0).file, Edition::Adult, true));
}

void TestPickers::focusBackToTheDocument_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("closeBox"); // closed with its close box, or with OK
    QTest::newRow("pose, close box") << 5 << true;
    QTest::newRow("music, close box") << 2 << true;
    QTest::newRow("event picture, close box") << 15 << true;
    QTest::newRow("pose, OK") << 5 << false;
}

void TestPickers::focusBackToTheDocument() {
    // However a picker closes, typing goes on in Text1 at once.
    QFETCH(int, form);
    QFETCH(bool, closeBox);
    // Called only to move the caret; the text it returns is not needed here.
    caretAtEnd();
    QPointer<PickerDialog> d = open(form);
    QVERIFY(d);
    // The picker must be the active window first. Otherwise the main window might have kept the
    // keyboard all along, and the checks after closing would show nothing.
    QVERIFY(QTest::qWaitForWindowActive(d.data()));
    if (closeBox)
        QVERIFY(d->close());
    else
        pressOk(d);
    // Needed for the close box, since close() alone leaves the deletion pending. After pressOk()
    // there is nothing left to deliver.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(d.isNull());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(QApplication::focusWidget(), text1());
    const QString before = m_window->documentText();
    // The keys go to whichever widget has the focus, not to Text1 by name, so they land where a
    // user's typing would.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("abc"));
    QCOMPARE(m_window->documentText(), before + QStringLiteral("abc"));
}

QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
