// The nineteen picker dialogs as data: one PickerDefinition per dialog, and what a loaded dialog holds
// and writes, for every front end.
//
// Form2 music, Form3 place, Form4 sound (the field's text is the value); Form5..Form14 the pose
// dialogs of roster entries 1..10; Form15, Form17..Form20 the event pictures of five heroines and
// Form16 the demo pictures (a file table chosen by the selected index).
#pragma once

#include "core/fragments.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

enum class PickerFamily { Music, Place, Sound, Pose, EventPicture };

inline constexpr int kFirstPickerForm = 2;
inline constexpr int kLastPickerForm = 20;

struct PickerDefinition {
    int form = 0; // the dialog is "Form<form>"
    PickerFamily family = PickerFamily::Music;
    std::u16string caption;
    std::string catalogue;        // the one catalogue; for event pictures the adult edition's
    std::string catalogueAllAges; // event pictures only
    std::u16string speakerName;   // pose dialogs only
    int rosterEntry = 0;          // pose and heroine event-picture dialogs
};

// Definitions of Form2..Form20, in form order.
std::vector<PickerDefinition> pickerTable();
// The definition of one form, or nullptr for a number outside 2..20.
const PickerDefinition* pickerDefinition(int form);

// The pose dialog of roster entry r (1..10) is Form(r + 4).
inline constexpr int poseForm(int rosterEntry) {
    return rosterEntry + 4;
}

// Items of the event-picture menu after the demo item and its separator, in menu order.
struct EventMenuItem {
    int form = 0;
    std::u16string caption; // the heroine's full name and the access key
};
std::vector<EventMenuItem> eventMenuItems();
inline constexpr int kDemoForm = 16;

// The music entry whose label the title call plays.
inline constexpr int kTitleCallMusicIndex = 11;
std::u16string titleCallMusicLabel();

// What a dialog holds from its load to its unload: the list's labels in catalogue order and, for
// the file-table families, the file table (slot i belongs to label i). Event-picture dialogs load
// the catalogue of the edition current at their load, and their table has room for the larger of
// their two catalogues; the slots past the loaded list stay empty and cannot be chosen.
struct PickerContent {
    std::vector<std::u16string> labels;
    std::vector<std::u16string> fileTable;
};
PickerContent loadPicker(const PickerDefinition& definition, Edition editionAtLoad);

// The fragment the dialog's OK writes: `shownText` is what the field shows, `selectedIndex` the
// entry chosen in the list (-1 once the field was edited), the edition and the speaker-name switch
// those current at OK.
std::u16string pickerFragment(const PickerDefinition& definition, const PickerContent& content,
                              std::u16string_view shownText, int selectedIndex, Edition edition, bool speakerNameOn);

} // namespace quillet
