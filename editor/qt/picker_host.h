// What a picker may know of the main window: the edition and the speaker-name switch, read at
// the moment they are needed, and the one write path into the document. Pickers never reach into
// the main window's widgets.
#pragma once

#include "core/fragments.h"

#include <QString>

namespace quillet {

class PickerHost {
public:
    virtual ~PickerHost() = default;
    virtual Edition edition() const = 0;
    virtual bool speakerNameOn() const = 0;
    // Replaces the selection or inserts at the caret; the caret ends after the text.
    virtual void insertAtCaret(const QString& text) = 0;
    // Gives the document the keyboard focus, activating its window.
    virtual void focusText() = 0;
};

} // namespace quillet
