// Text1's keys and undo steps (see document_edit.h).
//
// The text document joins an insertion to the one before it when they are next to each other and
// the earlier one ended an edit block (a paste is one), unless the later one is itself part of an
// edit block. So the first edit after a paste runs inside an edit block of its own; what is typed
// after it joins that edit, never the paste.
#include "document_edit.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace quillet {

DocumentEdit::DocumentEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, [this] { m_textChanged = true; });
}

template <class Edit> void DocumentEdit::editAfterPaste(Edit edit) {
    const bool afterPaste = m_pasteIsLast;
    m_pasteIsLast = false; // a paste that `edit` makes sets it again
    if (!afterPaste) {
        edit();
        return;
    }
    m_textChanged = false;
    QTextCursor block(document());
    block.beginEditBlock();
    edit();
    block.endEditBlock();
    // A key that changed nothing (an arrow, Ctrl+C) leaves the paste last; an empty edit block
    // adds no undo step.
    if (!m_textChanged)
        m_pasteIsLast = true;
}

void DocumentEdit::keyPressEvent(QKeyEvent* event) {
    const bool ctrlYOnly =
        event->key() == Qt::Key_Y && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (ctrlYOnly && !isReadOnly()) {
        m_pasteIsLast = false;
        redo();
        event->accept();
        return;
    }
    // Undo and redo move through the steps; they are no edit to keep apart.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        m_pasteIsLast = false;
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    editAfterPaste([&] { QPlainTextEdit::keyPressEvent(event); });
}

void DocumentEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event); // a composition changes no text yet
        return;
    }
    editAfterPaste([&] { QPlainTextEdit::inputMethodEvent(event); });
}

void DocumentEdit::insertFromMimeData(const QMimeData* source) {
    QPlainTextEdit::insertFromMimeData(source);
    m_pasteIsLast = true;
}

} // namespace quillet
