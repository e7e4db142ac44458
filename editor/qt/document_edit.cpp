// Text1's keys and undo steps (see document_edit.h).
//
// The text document joins an insertion to the one before it when they are next to each other and
// the earlier one ended an edit block (a paste is one, so is an insertion of several lines), unless
// the later one is itself part of an edit block. So the first typing after a change that was not
// typed runs inside an edit block of its own; what is typed after it joins that, never the change.
#include "document_edit.h"

#include <QKeyEvent>
#include <QTextCursor>

namespace quillet {

DocumentEdit::DocumentEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        m_textChanged = true;
        if (!m_typing)
            m_keepApart = true;
    });
}

template <class Edit> void DocumentEdit::typed(Edit edit) {
    const bool apart = m_keepApart;
    m_keepApart = false; // a paste that `edit` makes sets it again
    m_textChanged = false;
    m_typing = true;
    QTextCursor block(document());
    if (apart)
        block.beginEditBlock();
    edit();
    if (apart)
        block.endEditBlock();
    m_typing = false;
    // A key that changed nothing (an arrow, Ctrl+C) leaves the change before it last; an empty
    // edit block adds no undo step.
    if (apart && !m_textChanged)
        m_keepApart = true;
}

void DocumentEdit::keyPressEvent(QKeyEvent* event) {
    const bool ctrlYOnly =
        event->key() == Qt::Key_Y && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
    if (ctrlYOnly && !isReadOnly()) {
        redo();
        event->accept();
        return;
    }
    // Undo and redo move through the steps: no typing, and never inside an edit block.
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    typed([&] { QPlainTextEdit::keyPressEvent(event); });
}

void DocumentEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (event->commitString().isEmpty()) {
        QPlainTextEdit::inputMethodEvent(event); // a composition changes no text yet
        return;
    }
    typed([&] { QPlainTextEdit::inputMethodEvent(event); });
}

void DocumentEdit::insertFromMimeData(const QMimeData* source) {
    QPlainTextEdit::insertFromMimeData(source);
    m_keepApart = true; // also when pasted by a key, within typed()
}

} // namespace quillet
