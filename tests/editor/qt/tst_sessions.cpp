// The editing sessions of tests/editor/sessions, shared with the Windows front end, run with the
// Qt front end: the real main window and pickers driven as a person does (mouse clicks that move
// the focus, keys typed into whatever has the focus), the real Yes/No box for the questions, and
// the session's answers for the file dialogs. Each session's save must write its .zeko exactly.
#include "main_window.h"
#include "qt_text.h"
#include "sessions/session_steps.h"
#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>

#include <memory>

using namespace quillet;
using quillet::sessions::Action;
using quillet::sessions::Step;

namespace {

// The sources are found through an environment variable. If it is not set, the path starts at
// "/tests", and session_data() reports that folder when it finds no sessions there.
QString sessionFolder() {
    return qEnvironmentVariable("TOOLKIT_SOURCE") + QStringLiteral("/tests/editor/sessions");
}

// Gives the session file and line, such as "name.session:12", so that a failure points to the step
// in the script and not to the C++ code.
QString where(const QString& session, const Step& step) {
    return QStringLiteral("%1.session:%2").arg(session).arg(step.line);
}

// A mouse click as a person makes it: the press gives the widget the focus when it takes the
// focus by clicking, the release clicks.
void clickMovingTheFocus(QWidget* w) {
    w->window()->activateWindow();
    QTest::mousePress(w, Qt::LeftButton);
    // The policy is a set of bits. StrongFocus (11) contains ClickFocus (2) and passes this test,
    // while TabFocus (1) and NoFocus (0) do not, so such widgets are clicked without taking the
    // focus.
    if (w->focusPolicy() & Qt::ClickFocus)
        w->setFocus(Qt::MouseFocusReason);
    // If the click opens a question or a file dialog, SessionPrompts answers it within this call,
    // and the release returns only afterwards.
    QTest::mouseRelease(w, Qt::LeftButton);
}

// Keys into the focused widget: ASCII as keys, "\n" Enter, "\b" Backspace, anything else as an
// input method commits it.
void typeInto(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        if (c == u'\n')
            QTest::keyClick(w, Qt::Key_Return);
        else if (c == u'\b')
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
            QTest::keyClick(w, char(c.unicode()));
        else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QCoreApplication::sendEvent(w, &commit);
        }
    }
}

// The questions, messages and file dialogs of one session, answered by the steps that follow the
// step that opened them. Questions are the real Yes/No box, driven by its keys and buttons.
class SessionPrompts final : public Prompts {
public:
    SessionPrompts(const QString& session, const std::vector<Step>& steps, const QString& saved)
        : m_session(session), m_steps(steps), m_saved(saved) {}

    // Shared with the loop in session(), which moves it past a step before running that step. A
    // dialog opened meanwhile takes the steps that follow: if step 3 closes the window and two
    // answers come next, the loop goes on at step 6.
    std::size_t next = 0; // the next step to run
    // The window's own code calls these prompts, so a test macro could not end the test from here.
    // Faults are collected, and session() checks the list after each step.
    QStringList failures;

    // open() returns at once, unlike exec(), so the loop can drive the box from the script. Escape
    // and the close box must leave it open, so a question may use up several steps before a yes or
    // no ends it.
    Answer askYesNo(QWidget* parent, const QString& title, const QString& text) override {
        YesNoBox box(parent, title, text);
        box.open();
        while (box.clickedButton() == nullptr) {
            const Step* step = take(Action::Answer, title);
            // The fault is already recorded by take(). Returning an answer ends the loop, which
            // would otherwise wait for a click that no step provides.
            if (!step)
                return Answer::Yes;
            const QString how = QString::fromStdString(step->name);
            if (how == u"escape") {
                QTest::keyClick(&box, Qt::Key_Escape);
                expectOpen(box, *step);
            } else if (how == u"closebox") {
                box.close();
                expectOpen(box, *step);
            } else if (how == u"yes" || how == u"no") {
                QTest::mouseClick(box.button(how == u"yes" ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
            } else {
                fail(*step, QStringLiteral("a question takes yes, no, escape or closebox"));
                return Answer::Yes;
            }
        }
        return box.standardButton(box.clickedButton()) == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }

    // No box is shown for a message; its title is compared with the step's text, and the only
    // answer it takes is "ok".
    void tell(QWidget*, const QString& title, const QString&) override {
        const Step* step = take(Action::Answer, title);
        if (step && step->name != "ok")
            fail(*step, QStringLiteral("a message takes ok"));
    }

    std::optional<QString> openFileName(QWidget*, const QString&, const QString&) override { return fileStep(); }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return fileStep();
    }

private:
    // A step that answers no dialog is reported but left in place, because it belongs to the main
    // loop. An answer of the wrong kind is used up and reported. A wrong title is reported too,
    // yet the step is still returned so that the dialog gets its answer.
    const Step* take(Action action, const QString& title) {
        if (next >= m_steps.size() || !m_steps[next].answersADialog()) {
            failures.append(QStringLiteral("%1: a dialog \"%2\" opened that no step answers")
                                .arg(next < m_steps.size() ? where(m_session, m_steps[next]) : m_session, title));
            return nullptr;
        }
        const Step& step = m_steps[next++];
        if (step.action != action) {
            fail(step, QStringLiteral("expected here: the dialog \"%1\"").arg(title));
            return nullptr;
        }
        if (action == Action::Answer && toQString(step.text) != title)
            fail(step, QStringLiteral("the dialog open is \"%1\"").arg(title));
        return &step;
    }

    // A nullopt means that the user cancelled, and it also stands in when no step fits, in which
    // case the fault is recorded as well. Steps that do not fit are not used up.
    std::optional<QString> fileStep() {
        if (next >= m_steps.size() ||
            (m_steps[next].action != Action::File && m_steps[next].action != Action::Cancel)) {
            failures.append(QStringLiteral("%1: a file dialog opened that no step answers").arg(m_session));
            return std::nullopt;
        }
        const Step& step = m_steps[next++];
        if (step.action == Action::Cancel)
            return std::nullopt;
        // "@saved" stands for the file in the temporary folder that the test compares at the end.
        // Any other name is a file beside the sessions.
        if (step.name == "@saved")
            return m_saved;
        return sessionFolder() + u'/' + QString::fromStdString(step.name);
    }

    void expectOpen(const YesNoBox& box, const Step& step) {
        if (!box.isVisible() || box.clickedButton())
            fail(step, QStringLiteral("the question must stay open"));
    }

    void fail(const Step& step, const QString& what) {
        failures.append(where(m_session, step) + QStringLiteral(": ") + what);
    }

    QString m_session;
    // Only a reference, so the parsed session must outlive this object. In session() it is
    // declared earlier and is therefore destroyed later.
    const std::vector<Step>& m_steps;
    QString m_saved;
};

} // namespace

class TestSessions : public QObject {
    Q_OBJECT
private slots:
    void session_data();
    void session();
};

void TestSessions::session_data() {
    QTest::addColumn<QString>("name");
    const QStringList files = QDir(sessionFolder()).entryList({QStringLiteral("*.session")}, QDir::Files, QDir::Name);
    // Without this check a wrong folder would give a test with no rows instead of a clear failure.
    QVERIFY2(!files.isEmpty(), qPrintable(sessionFolder()));
    for (const QString& file : files) {
        // Drops the eight characters of ".session"; what is left names both the row and the
        // matching .zeko file.
        const QString name = file.chopped(int(QStringLiteral(".session").size()));
        QTest::newRow(qPrintable(name)) << name;
    }
}

// The loop runs the script's steps, and the dialogs they open take their answers from the same
// list through the shared counter. The locals are declared in the order they depend on each other:
// steps, prompts, window. They are destroyed in reverse.
void TestSessions::session() {
    QFETCH(QString, name);
    const std::optional<std::string> text =
        sessions::readFile((sessionFolder() + u'/' + name + ".session").toStdString());
    QVERIFY(text);
    const sessions::Session parsed = sessions::parseSession(*text);
    QVERIFY2(parsed.error.empty(), parsed.error.c_str());
    QFile expectedFile(sessionFolder() + u'/' + name + ".zeko");
    // Opened without text mode, as is the saved file later, so line endings are compared as they
    // are stored.
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QByteArray expected = expectedFile.readAll();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString saved = dir.filePath(name + ".zeko");
    SessionPrompts prompts(name, parsed.steps, saved);
    auto window = std::make_unique<MainWindow>(prompts);
    QVERIFY(testwindow::startAndActivate(*window));
    auto* text1 = window->findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    // Failing inside the lambda only records the fault and returns null. The QVERIFY(d) after each
    // call is what leaves the test.
    auto picker = [&](const Step& step) -> QWidget* {
        QWidget* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QString::fromStdString(step.name) && w->isVisible())
                d = w;
        if (!d)
            QTest::qFail(qPrintable(where(name, step) + ": no such picker open"), __FILE__, __LINE__);
        return d;
    };

    while (prompts.next < parsed.steps.size()) {
        const Step& step = parsed.steps[prompts.next++];
        const QString at = where(name, step);
        switch (step.action) {
        case Action::Click: {
            auto* button = window->findChild<QPushButton*>(QString::fromStdString(step.name));
            QVERIFY2(button, qPrintable(at));
            clickMovingTheFocus(button);
            break;
        }
        case Action::Menu: {
            QString item = QString::fromStdString(step.name);
            int index = 0;
            // An item that shares its name with others carries a position. For "mnu_insto_type[1]"
            // the bracket is at 14, so the index is 1 and the name is the first 14 characters.
            // Without brackets the first match is used.
            if (item.endsWith(u']')) {
                index = item.mid(item.indexOf(u'[') + 1).chopped(1).toInt();
                item = item.left(item.indexOf(u'['));
            }
            const QList<QAction*> actions = window->findChildren<QAction*>(item);
            QVERIFY2(index < actions.size(), qPrintable(at));
            actions.at(index)->trigger();
            break;
        }
        case Action::Choose: {
            QWidget* d = picker(step);
            QVERIFY(d);
            auto* combo = d->findChild<QComboBox*>(QStringLiteral("Combo1"));
            combo->setFocus(Qt::MouseFocusReason);
            // The keys move one entry at a time, so the step must name an entry that the list has.
            while (combo->currentIndex() > step.entry)
                QTest::keyClick(combo, Qt::Key_Up);
            while (combo->currentIndex() < step.entry)
                QTest::keyClick(combo, Qt::Key_Down);
            QCOMPARE(combo->currentIndex(), step.entry);
            break;
        }
        case Action::Field: {
            QWidget* d = picker(step);
            QVERIFY(d);
            QLineEdit* field = d->findChild<QComboBox*>(QStringLiteral("Combo1"))->lineEdit();
            clickMovingTheFocus(field);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(field, Qt::Key_Delete);
            typeInto(field, toQString(step.text));
            QCOMPARE(field->text(), toQString(step.text));
            break;
        }
        case Action::Ok: {
            QWidget* d = picker(step);
            QVERIFY(d);
            d->activateWindow();
            // Waits until the picker is active so that the click takes the focus away from its
            // field, as it does for a user.
            QVERIFY(QTest::qWaitForWindowActive(d));
            clickMovingTheFocus(d->findChild<QPushButton*>(QStringLiteral("Command1")));
            break;
        }
        case Action::CloseBox: {
            QWidget* d = picker(step);
            QVERIFY(d);
            QVERIFY(d->close());
            break;
        }
        case Action::Type:
            // As a person does, once a window has come to the front.
            QVERIFY2(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000),
                     qPrintable(at + ": nothing has the keyboard focus"));
            typeInto(QApplication::focusWidget(), toQString(step.text));
            break;
        // Any name other than "start" puts the caret at the end.
        case Action::Caret: {
            QTextCursor c = text1->textCursor();
            c.movePosition(step.name == "start" ? QTextCursor::Start : QTextCursor::End);
            text1->setTextCursor(c);
            break;
        }
        // The result of close() is not checked, because an answer may keep the window open. An
        // Expect step afterwards states which outcome is right.
        case Action::Close:
            window->close();
            break;
        case Action::Expect:
            QVERIFY2(window->isVisible() == (step.name == "running"), qPrintable(at));
            break;
        // Prompts use up their answers while an earlier step is running. One that reaches the loop
        // was meant for a dialog that did not open.
        case Action::Answer:
        case Action::File:
        case Action::Cancel:
            QFAIL(qPrintable(at + ": no dialog is open for this answer"));
        }
        // Removes pickers closed by this step before the next one looks for a picker by name, and
        // delivers deletions that would otherwise wait for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(prompts.failures.isEmpty(), qPrintable(prompts.failures.join(u'\n')));
    }

    QFile savedFile(saved);
    // The session itself must save to "@saved"; if it never does, this file does not exist and the
    // test says so.
    QVERIFY2(savedFile.open(QIODevice::ReadOnly), qPrintable(name + ": the session saved nothing"));
    QCOMPARE(savedFile.readAll(), expected);
}

QTEST_MAIN(TestSessions)
#include "tst_sessions.moc"
