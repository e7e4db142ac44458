// DocumentEdit: the plain-text box Text1, with the keyboard habits Windows users bring.
//
// Redo answers Ctrl+Y beside the platform's own key (Ctrl+Shift+Z), as undo and redo do in the
// Windows build. A paste is one undo step of its own, and so is every other change that is not
// typed (an insertion by a button or a menu, a drop): the text typed right after it would
// otherwise be joined to it, and one Ctrl+Z would take back both.
#pragma once

#include <QPlainTextEdit>

namespace quillet {

class DocumentEdit : public QPlainTextEdit {
public:
    explicit DocumentEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Runs the typing `edit` does; right after a change that is not typed, as an undo step apart
    // from that change.
    template <class Edit> void typed(Edit edit);

    bool m_keepApart = false; // the last change is one that typing must not join
    bool m_typing = false;    // within typed()
    bool m_textChanged = false;
};

} // namespace quillet
