// What a picker dialog may know of the main window, for every front end: the edition and the
// speaker-name switch, read at the moment they are needed, and the one write path into the
// document. Pickers never reach into the main window's controls; a front end's main window
// implements this and hands it to its pickers.
#pragma once

#include "core/fragments.h"

#include <string_view>

namespace quillet {

class PickerHost {
public:
    virtual ~PickerHost() = default;
    virtual Edition edition() const = 0;
    virtual bool speakerNameOn() const = 0;
    // Replaces the selection of Text1 or inserts at its caret (script text: lines end with
    // CR LF); the caret ends after the text.
    virtual void insertAtCaret(std::u16string_view text) = 0;
    // Gives Text1 the keyboard focus, activating the main window.
    virtual void focusText() = 0;
};

} // namespace quillet
