// DocumentEdit: the plain-text box Text1, with the two keyboard habits Windows users bring.
//
// Redo answers Ctrl+Y beside the platform's own key (Ctrl+Shift+Z), as undo and redo do in the
// Windows build. A paste is one undo step of its own: the text typed right after it would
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
    // Runs the edit `edit` does; right after a paste, as an undo step apart from the paste.
    template <class Edit> void editAfterPaste(Edit edit);

    bool m_pasteIsLast = false;
    bool m_textChanged = false; // set by every change of the document's text
};

} // namespace quillet
