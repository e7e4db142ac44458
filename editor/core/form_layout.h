// The design of the editor's windows, shared by every front end: the main window's button row
// (names, places, tab order, what each button shows and does), the design sizes of the main
// window and of the picker dialogs, the colours, the fonts and the file dialogs' words. Sizes are
// pixels at kDesignDpi; a front end scales them by the display's DPI. A front end types none of
// these again: a new button is one line of kButtonRow, and both front ends make it.
#pragma once

#include <iterator>
#include <string_view>

namespace quillet {

// The resolution the design sizes are given at.
inline constexpr int kDesignDpi = 96;

// The client area of Form1 at its design size, below the menu bar.
inline constexpr int kClientWidth = 656;
inline constexpr int kClientHeight = 526;
// Every button of the row is this high at top 0; Text1 fills the client area below it.
inline constexpr int kButtonRowHeight = 33;

// What a button of the row does when pressed.
enum class ButtonAction {
    OpenPose,                  // the pose dialog of its character (rosterEntry)
    OpenPicker,                // the picker dialog Form<form>
    InsertIndentedSpeakerLine, // the indented speaker line, caret inside the brackets
    InsertPlainSpeakerLine,    // the plain speaker line, caret inside the brackets
    ToggleSpeakerName,         // the speaker-name switch; the caption is its state
};

// One button of Form1's row, left to right. `command` is the n of "Command<n>"; a character
// button (rosterEntry 1..10) shows its character's picture, its full name as tooltip and
// accessible name, and opens its pose dialog; the others show `caption`.
struct RowButton {
    int command;
    int left;
    int width;
    int tabIndex;
    int rosterEntry; // 0 for the text buttons
    std::u16string_view caption;
    ButtonAction action = ButtonAction::OpenPose;
    int form = 0; // the picker OpenPicker opens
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
    {14, 328, 41, 13, 0, u"音楽挿入", ButtonAction::OpenPicker, 2},
    {15, 368, 41, 14, 0, u"場所挿入", ButtonAction::OpenPicker, 3},
    {16, 408, 49, 15, 0, u"効果音挿入", ButtonAction::OpenPicker, 4},
    {12, 464, 65, 11, 0, u"<INDENT>「」付挿入", ButtonAction::InsertIndentedSpeakerLine},
    {17, 528, 49, 16, 0, u"「」<P>挿入", ButtonAction::InsertPlainSpeakerLine},
    {13, 576, 49, 12, 0, u"人物名表示", ButtonAction::ToggleSpeakerName},
};
// Text1 sits between the buttons in the tab order.
inline constexpr int kText1TabIndex = 10;
inline constexpr int kTabStops = int(std::size(kButtonRow)) + 1;

// The highest n of a "Command<n>" in the row (front ends size their tables by it).
inline constexpr int kLastCommand = [] {
    int last = 0;
    for (const RowButton& b : kButtonRow)
        last = b.command > last ? b.command : last;
    return last;
}();

// The button Command<n>, or nullptr.
constexpr const RowButton* rowButton(int command) {
    for (const RowButton& b : kButtonRow)
        if (b.command == command)
            return &b;
    return nullptr;
}

// The button at a place of the tab order, or nullptr (Text1's place).
constexpr const RowButton* rowButtonAtTab(int tabIndex) {
    for (const RowButton& b : kButtonRow)
        if (b.tabIndex == tabIndex)
            return &b;
    return nullptr;
}

// The speaker-name switch: the button whose caption is its state.
inline constexpr int kSpeakerNameCommand = [] {
    for (const RowButton& b : kButtonRow)
        if (b.action == ButtonAction::ToggleSpeakerName)
            return b.command;
    return 0;
}();

// A character button's picture: square, this side, white is transparent.
inline constexpr int kPictureSide = 32;

// Face colours of the speaker-name switch Command13 (red, green, blue).
struct FaceColour {
    int red, green, blue;
};
inline constexpr FaceColour kSpeakerOnFace{192, 192, 255};
inline constexpr FaceColour kSpeakerOffFace{255, 192, 255};
// The colour of a character picture that is not drawn.
inline constexpr FaceColour kPictureTransparent{255, 255, 255};

// The window icon drawn where the title data brings none: a square of `side` in `background`,
// and strokes from (x1, y1) to (x2, y2) in `pen` of `penWidth`.
struct IconStroke {
    int x1, y1, x2, y2;
};
struct DrawnIcon {
    int side;
    FaceColour background;
    FaceColour pen;
    int penWidth;
    IconStroke strokes[2];
};
inline constexpr DrawnIcon kDrawnWindowIcon{32, {40, 60, 120}, {250, 240, 200}, 3, {{8, 26, 24, 6}, {8, 26, 14, 26}}};

// The font of the document and of the pickers' fields: 12 point bold in the Japanese
// proportional Gothic, under its Japanese name first. Where a system looks faces up only by an
// installed name, the same face under its Latin name and faces with the same role follow; the
// stand-in last is the metric-compatible face Linux systems carry, named explicitly, since font
// matching has no alias from the one to the other.
inline constexpr std::u16string_view kScriptFontFamily = u"ＭＳ Ｐゴシック";
inline constexpr std::u16string_view kScriptFontAlternatives[] = {u"MS PGothic", u"Yu Gothic UI", u"Meiryo UI",
                                                                  u"MS UI Gothic"};
inline constexpr std::u16string_view kScriptFontStandIn = u"IPAPGothic";
inline constexpr int kScriptFontPoints = 12;
inline constexpr bool kScriptFontBold = true;
// The row's captions are long for their buttons: the classic small face, regular weight.
inline constexpr int kButtonFontPoints = 9;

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
// How many rows the field's dropped list shows before it scrolls.
inline constexpr int kPickerVisibleRows = 16;
inline constexpr std::u16string_view kPickerOkCaption = u"OK";

// Title, filter and default extension of the open and save dialogs. The filter's name ends with
// its pattern in parentheses, which is also how a toolkit that takes one string reads it.
inline constexpr std::u16string_view kFileDialogTitle = u"ZEKO文書";
inline constexpr std::u16string_view kFileFilterName = u"ZEKO書庫(*.zeko)";
inline constexpr std::u16string_view kFileFilterPattern = u"*.zeko";
inline constexpr std::u16string_view kDefaultSuffix = u"zeko";

inline constexpr std::u16string_view kMainCaption = u"Quillet(ORVIK)";

} // namespace quillet
