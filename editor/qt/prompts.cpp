// The widget-based prompts: QMessageBox and QFileDialog.
#include "prompts.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QKeyEvent>

namespace quillet {

YesNoBox::YesNoBox(QWidget* parent, const QString& title, const QString& text)
    : QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setDefaultButton(QMessageBox::Yes);
    // A Yes/No question offers no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

void YesNoBox::keyPressEvent(QKeyEvent* event) {
    // The message box would take Escape as No.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QMessageBox::keyPressEvent(event);
}

void YesNoBox::closeEvent(QCloseEvent* event) {
    // Closing the window (Alt+F4, the system menu) is no answer; only the buttons end it.
    if (!clickedButton()) {
        event->ignore();
        return;
    }
    QMessageBox::closeEvent(event);
}

Prompts::Answer WidgetPrompts::askYesNo(QWidget* parent, const QString& title, const QString& text) {
    YesNoBox box(parent, title, text);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void WidgetPrompts::tell(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.exec();
}

std::optional<QString> WidgetPrompts::openFileName(QWidget* parent, const QString& title, const QString& filter) {
    const QString name = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

std::optional<QString> WidgetPrompts::saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                   const QString& defaultSuffix) {
    // The dialog asks before replacing an existing file.
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace quillet
