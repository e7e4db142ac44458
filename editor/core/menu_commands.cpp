// The menu bar's commands (see menu_commands.h).
#include "core/menu_commands.h"

#include "core/fragments.h"

namespace quillet {

// Routes a chosen menu item to the document or the front end. `index` matters only to edition and
// picker items, and the results of open and save are dropped because the document shows its own
// messages.
void runMenuCommand(MenuCommand command, int index, Document& document, MenuCommandFrontEnd& frontEnd) {
    switch (command) {
    case MenuCommand::None:
        break;
    case MenuCommand::Open:
        document.open();
        break;
    case MenuCommand::Save:
        document.save();
        break;
    case MenuCommand::Exit:
        // Leaving asks about unsaved changes exactly as closing the window does.
        frontEnd.closeWindow();
        break;
    case MenuCommand::Edition:
        frontEnd.selectEdition(index);
        break;
    case MenuCommand::InsertForeword:
        frontEnd.insertAtCaret(sectionTemplate(Section::Foreword));
        break;
    case MenuCommand::InsertTitleCall:
        // Left whole to the front end, which also moves the caret to the end of the text.
        frontEnd.insertTitleCall();
        break;
    case MenuCommand::InsertMainStory:
        frontEnd.insertAtCaret(sectionTemplate(Section::MainStory));
        break;
    case MenuCommand::InsertAfterword:
        frontEnd.insertAtCaret(sectionTemplate(Section::Afterword));
        break;
    case MenuCommand::OpenPicker:
        // Here `index` is a form number: the demo item passes 16 for Form16.
        frontEnd.openPicker(index);
        break;
    }
}

} // namespace quillet
