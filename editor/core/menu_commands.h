// What an item of the menu bar does, the same in every front end: Open and Save are the
// document's commands (document.h), the section items write their template through the one write
// path, and the rest are steps only a front end can take (MenuCommandFrontEnd). A front end calls
// runMenuCommand with the item's command and index (menus.h) when the item is chosen.
#pragma once

#include "core/document.h"
#include "core/menus.h"

#include <string_view>

namespace quillet {

class MenuCommandFrontEnd {
public:
    virtual ~MenuCommandFrontEnd() = default;
    // Replaces the selection of Text1 or inserts at its caret (script text); the caret ends after it.
    virtual void insertAtCaret(std::u16string_view text) = 0;
    // The title call: its fragment, the caret at the end of the text and Text1 with the focus.
    virtual void insertTitleCall() = 0;
    // Checks the edition item `index` (menuEdition says which edition it is) and no other.
    virtual void selectEdition(int index) = 0;
    // Opens the picker dialog Form<form>.
    virtual void openPicker(int form) = 0;
    // Closes the main window as its close box does (which asks about unsaved changes).
    virtual void closeWindow() = 0;
};

void runMenuCommand(MenuCommand command, int index, Document& document, MenuCommandFrontEnd& frontEnd);

} // namespace quillet
