// What a picker dialog may know of the main window: the edition and the speaker-name switch,
// read when they are needed, and the one write path into the document. Pickers never reach into
// the main window's controls.
#pragma once

#include "core/fragments.h"

#include <string_view>

namespace quillet::win32 {

class PickerHost {
public:
    virtual ~PickerHost() = default;
    virtual Edition edition() const = 0;
    virtual bool speakerNameOn() const = 0;
    // Replaces the selection of Text1 or inserts at its caret; the caret ends after the text.
    virtual void insertAtCaret(std::u16string_view text) = 0;
    // Gives Text1 the keyboard focus, activating the main window.
    virtual void focusText() = 0;
};

} // namespace quillet::win32
