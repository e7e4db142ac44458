// The commands of the menu bar and of the button row (see commands.h).
#include "core/commands.h"

#include "core/picker_table.h"

namespace quillet {

// Only Edition and OpenPicker read `index`, as an edition item and as a form number; the other
// commands ignore it. Only Open and Save touch `document`. With no default case, a value not
// listed does nothing.
void runMenuCommand(MenuCommand command, int index, Document& document, CommandFrontEnd& frontEnd) {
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
    // Unlike the other sections, this one passes no text: the front end supplies the fragment,
    // because it must also move the caret and the focus.
    case MenuCommand::InsertTitleCall:
        frontEnd.insertTitleCall();
        break;
    case MenuCommand::InsertMainStory:
        frontEnd.insertAtCaret(sectionTemplate(Section::MainStory));
        break;
    case MenuCommand::InsertAfterword:
        frontEnd.insertAtCaret(sectionTemplate(Section::Afterword));
        break;
    case MenuCommand::OpenPicker:
        frontEnd.openPicker(index);
        break;
    }
}

// The action decides which field of `button` counts: `rosterEntry` for OpenPose, `form` for
// OpenPicker, neither for the rest.
void pressButton(const RowButton& button, CommandFrontEnd& frontEnd) {
    switch (button.action) {
    case ButtonAction::OpenPose:
        // The roster entry is first turned into a form number, so pose pickers open through the
        // same call as the others.
        frontEnd.openPicker(poseForm(button.rosterEntry));
        break;
    case ButtonAction::OpenPicker:
        frontEnd.openPicker(button.form);
        break;
    case ButtonAction::InsertIndentedSpeakerLine:
        frontEnd.insertWithCaret(indentedSpeakerLine());
        break;
    case ButtonAction::InsertPlainSpeakerLine:
        frontEnd.insertWithCaret(plainSpeakerLine());
        break;
    case ButtonAction::ToggleSpeakerName:
        frontEnd.toggleSpeakerName();
        break;
    }
}

} // namespace quillet
