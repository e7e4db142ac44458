// The nineteen picker dialogs as data: one PickerSpec per dialog, all served by PickerDialog.
//
// Form2 music, Form3 place, Form4 sound (the field's text is the value); Form5..Form14 the pose
// dialogs of roster entries 1..10; Form15, Form17..Form20 the event pictures of five heroines and
// Form16 the demo pictures (a file table chosen by the selected index).
#pragma once

#include <QList>
#include <QString>

namespace quillet {

enum class PickerFamily { Music, Place, Sound, Pose, EventPicture };

inline constexpr int kFirstPickerForm = 2;
inline constexpr int kLastPickerForm = 20;

struct PickerSpec {
    int form = 0; // the dialog is "Form<form>"
    PickerFamily family = PickerFamily::Music;
    QString caption;
    QString catalogue;        // the one catalogue; for event pictures the adult edition's
    QString catalogueAllAges; // event pictures only
    QString speakerName;      // pose dialogs only
    int rosterEntry = 0;      // pose and heroine event-picture dialogs
};

// Specs for Form2..Form20, in form order.
QList<PickerSpec> pickerTable();
// The spec of one form, or nullptr for a number outside 2..20.
const PickerSpec* pickerSpec(int form);

// The pose dialog of roster entry r (1..10) is Form(r + 4).
inline constexpr int poseForm(int rosterEntry) {
    return rosterEntry + 4;
}

// Items of the event-picture menu after the demo item and its separator, in menu order.
struct EventMenuItem {
    int form = 0;
    QString caption; // the heroine's full name and the access key
};
QList<EventMenuItem> eventMenuItems();
inline constexpr int kDemoForm = 16;

// The music entry whose label the title call plays.
inline constexpr int kTitleCallMusicIndex = 11;
QString titleCallMusicLabel();

} // namespace quillet
