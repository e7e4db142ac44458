// The one way the Qt tests open and close the main window Form1: started as the program starts
// it, then shown, exposed and active, so that focus and keys reach it as they reach a person's;
// closed with whatever it left to be deleted later (a picker closed by its box), so that no
// window of one test is still about in the next.
#pragma once

#include "main_window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <memory>

namespace quillet::testwindow {

// Starts `window` and waits until it is exposed and active; false (with a warning) when it never
// gets there. Use as QVERIFY(testwindow::startAndActivate(*m_window)).
[[nodiscard]] inline bool startAndActivate(MainWindow& window) {
    window.start();
    if (!QTest::qWaitForWindowExposed(&window)) {
        qWarning("the main window was never exposed");
        return false;
    }
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        qWarning("the main window never became active");
        return false;
    }
    return true;
}

// Deletes the window and what it left to be deleted later.
inline void close(std::unique_ptr<MainWindow>& window) {
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace quillet::testwindow
