// What an item of the menu bar and a button of Form1's row do, the same in every front end: Open
// and Save are the document's commands (document.h), the section items and the speaker-line
// buttons write their fragment through the one write path, and the rest are steps only a front
// end can take (CommandFrontEnd). A front end calls runMenuCommand with a chosen item's command
// and index (menus.h), and pressButton with a pressed button's row entry (form_layout.h).
#pragma once

#include "core/document.h"
#include "core/form_layout.h"
#include "core/fragments.h"
#include "core/menus.h"

#include <string_view>

namespace quillet {

class CommandFrontEnd {
public:
    virtual ~CommandFrontEnd() = default;
    // Replaces the selection of Text1 or inserts at its caret (script text); the caret ends after it.
    virtual void insertAtCaret(std::u16string_view text) = 0;
    // The same for a fragment with a caret mark: the caret ends at the mark.
    virtual void insertWithCaret(const CaretFragment& fragment) = 0;
    // The title call: its fragment, the caret at the end of the text and Text1 with the focus.
    virtual void insertTitleCall() = 0;
    // Checks the edition item `index` (menuEdition says which edition it is) and no other.
    virtual void selectEdition(int index) = 0;
    // Switches the speaker name on or off (the caption of its button is the state).
    virtual void toggleSpeakerName() = 0;
    // Opens the picker dialog Form<form>.
    virtual void openPicker(int form) = 0;
    // Closes the main window as its close box does (which asks about unsaved changes).
    virtual void closeWindow() = 0;
};

void runMenuCommand(MenuCommand command, int index, Document& document, CommandFrontEnd& frontEnd);
void pressButton(const RowButton& button, CommandFrontEnd& frontEnd);

} // namespace quillet
