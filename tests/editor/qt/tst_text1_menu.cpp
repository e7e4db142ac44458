// Text1's right-click menu in the Qt build, opened as a right click opens it, with the toolkit's
// Japanese translations loaded as the program loads them: every item has an access key, no two
// items share one, and the items are worded as the core's table has them.
#include "core/menus.h"
#include "main_window.h"
#include "qt_text.h"
#include "scripted_prompts.h"
#include "translations.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSet>
#include <QTest>

#include <memory>

using namespace quillet;

class TestText1Menu : public QObject {
    Q_OBJECT
private slots:
    void everyItemHasItsOwnAccessKey();
};

namespace {

// The character after the single '&' of a caption, or a null character.
QChar accessKey(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] == u'&') {
            ++i;
            continue;
        }
        return caption[i + 1].toUpper();
    }
    return QChar();
}

} // namespace

void TestText1Menu::everyItemHasItsOwnAccessKey() {
    QVERIFY(installToolkitTranslations(*QCoreApplication::instance()));
    ScriptedPrompts prompts;
    MainWindow window(prompts);
    window.start();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* text1 = window.findChild<QPlainTextEdit*>(QStringLiteral("Text1"));
    QVERIFY(text1);
    // Something to cut, copy and delete, and a change to undo.
    text1->selectAll();
    QTest::keyClicks(text1, QStringLiteral("ab"));
    text1->selectAll();

    const QPoint at(10, 10);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, text1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(text1->viewport(), &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);

    QSet<QChar> keys;
    int items = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        ++items;
        const QString caption = action->text().section(u'\t', 0, 0);
        const QChar key = accessKey(caption);
        QVERIFY2(!key.isNull(), qPrintable(QStringLiteral("no access key: ") + caption));
        QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("access key used twice: ") + caption));
        keys.insert(key);
        const QByteArray name = action->objectName().toLatin1();
        const EditMenuItem* item = text1MenuItem(std::string_view(name.constData(), std::size_t(name.size())));
        QVERIFY2(item, name.constData());
        QCOMPARE(caption, toQString(item->caption));
    }
    QCOMPARE(items, int(std::size(kText1Menu)));
    menu->close();
}

QTEST_MAIN(TestText1Menu)
#include "tst_text1_menu.moc"
