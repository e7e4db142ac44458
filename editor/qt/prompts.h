// The one seam between the editor and the user's answers: the Yes/No question, messages and the
// open and save file dialogs. The window asks through a Prompts object; the program passes the
// widget-based one, tests pass one that answers from a script.
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

namespace quillet {

class Prompts {
public:
    enum class Answer { Yes, No };
    virtual ~Prompts() = default;

    // A Yes/No question without an icon.
    virtual Answer askYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    // A message the user acknowledges (failed file commands).
    virtual void tell(QWidget* parent, const QString& title, const QString& text) = 0;
    // The chosen file, or nothing when the user cancels. `filter` is in Qt's form
    // ("description (patterns)"); `defaultSuffix` is added to a name typed without one.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                                const QString& defaultSuffix) = 0;
};

// The Yes/No question without an icon. Like a Windows Yes/No box it takes only Yes or No: Escape
// and the window's close box (which it does not offer) do nothing.
class YesNoBox final : public QMessageBox {
public:
    YesNoBox(QWidget* parent, const QString& title, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

// The real dialogs of the widget toolkit.
class WidgetPrompts final : public Prompts {
public:
    Answer askYesNo(QWidget* parent, const QString& title, const QString& text) override;
    void tell(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<QString> openFileName(QWidget* parent, const QString& title, const QString& filter) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& filter,
                                        const QString& defaultSuffix) override;
};

} // namespace quillet
