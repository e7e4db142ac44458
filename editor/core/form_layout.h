// The design of the editor's windows, shared by every front end: the main window's button row
// (names, places, tab order, what each button shows) and the design sizes of the main window and
// of the picker dialogs. Sizes are pixels at 96 DPI; a front end scales them by the display's DPI.
#pragma once

#include <string_view>

namespace quillet {

// The client area of Form1 at its design size, below the menu bar.
inline constexpr int kClientWidth = 656;
inline constexpr int kClientHeight = 526;
// Every button of the row is this high at top 0; Text1 fills the client area below it.
inline constexpr int kButtonRowHeight = 33;

// One button of Form1's row, left to right. `command` is the n of "Command<n>"; a character
// button (rosterEntry 1..10) shows its character's picture and opens its pose dialog, the others
// show `caption`.
struct RowButton {
    int command;
    int left;
    int width;
    int tabIndex;
    int rosterEntry; // 0 for the text buttons
    std::u16string_view caption;
};
inline constexpr RowButton kButtonRow[] = {
    {1, 0, 32, 0, 1, {}},
    {2, 32, 32, 1, 4, {}},
    {9, 64, 32, 8, 8, {}},
    {4, 96, 32, 3, 10, {}},
    {6, 128, 32, 5, 9, {}},
    {3, 160, 32, 2, 3, {}},
    {5, 192, 32, 4, 7, {}},
    {8, 224, 32, 7, 6, {}},
    {7, 256, 32, 6, 2, {}},
    {10, 288, 33, 9, 5, {}},
    {14, 328, 41, 13, 0, u"音楽挿入"},
    {15, 368, 41, 14, 0, u"場所挿入"},
    {16, 408, 49, 15, 0, u"効果音挿入"},
    {12, 464, 65, 11, 0, u"<INDENT>「」付挿入"},
    {17, 528, 49, 16, 0, u"「」<P>挿入"},
    {13, 576, 49, 12, 0, u"人物名表示"},
};
// Text1 sits between the buttons in the tab order.
inline constexpr int kText1TabIndex = 10;
inline constexpr int kTabStops = 17;

// Face colours of the speaker-name switch Command13 (red, green, blue).
struct FaceColour {
    int red, green, blue;
};
inline constexpr FaceColour kSpeakerOnFace{192, 192, 255};
inline constexpr FaceColour kSpeakerOffFace{255, 192, 255};

// A picker dialog's two controls: the field Combo1 at 0, 0 and the OK button Command1 directly
// right of it, one pixel inside the field's right edge; the client area just encloses both.
inline constexpr int kPickerComboWidth = 457;
inline constexpr int kPickerComboHeight = 24;
inline constexpr int kPickerButtonWidth = 73;
inline constexpr int kPickerButtonHeight = 25;
inline constexpr int kPickerButtonLeft = kPickerComboWidth - 1;
inline constexpr int kPickerClientWidth = kPickerButtonLeft + kPickerButtonWidth;
inline constexpr int kPickerClientHeight =
    kPickerComboHeight > kPickerButtonHeight ? kPickerComboHeight : kPickerButtonHeight;

// Title, filter and default extension of the open and save dialogs.
inline constexpr std::u16string_view kFileDialogTitle = u"ZEKO文書";
inline constexpr std::u16string_view kFileFilterName = u"ZEKO書庫(*.zeko)";
inline constexpr std::u16string_view kFileFilterPattern = u"*.zeko";
inline constexpr std::u16string_view kDefaultSuffix = u"zeko";

inline constexpr std::u16string_view kMainCaption = u"Quillet(ORVIK)";

} // namespace quillet
