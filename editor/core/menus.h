// The editor's menus, as one table every front end builds its menus from: Form1's menu bar
// (menus and items in order, captions with their access keys, the names a test or a screen
// reader finds them by, separators, check marks, shortcuts, what each item does) and the items
// of Text1's right-click menu. A new item is one line here; its command is one case of the front
// ends' dispatch only when it does something no item did before.
#pragma once

#include "picker_table.h"

#include <span>
#include <string_view>

namespace quillet {

// What a menu item does.
enum class MenuCommand {
    None, // a separator
    Open,
    Save,
    Exit,    // leaving asks about unsaved changes exactly as closing the window does
    Edition, // selects the edition menuEdition(`MenuItem::index`); the items are checked
    InsertForeword,
    InsertTitleCall,
    InsertMainStory,
    InsertAfterword,
    OpenPicker, // the picker dialog Form<MenuItem::index>
};

// The edition an Edition item selects.
constexpr Edition menuEdition(int index) {
    return index == 1 ? Edition::AllAges : Edition::Adult;
}

enum class MenuShortcut { None, Open, Save }; // the platform's keys for Open (Ctrl+O) and Save (Ctrl+S)

struct MenuItem {
    std::string_view name;       // several items may share one (the edition items are an array)
    std::u16string_view caption; // empty for a separator
    MenuCommand command = MenuCommand::None;
    int index = 0;
    bool checkable = false;
    bool checked = false; // at start-up
    MenuShortcut shortcut = MenuShortcut::None;

    constexpr bool separator() const { return command == MenuCommand::None; }
};

// One menu of the bar. When `eventItems` is set, the title data's event-picture items
// (eventMenuItems(), each opening its Form<form>) follow the listed items; they are named
// "mnu_event_Form<form>".
struct Menu {
    std::string_view name;
    std::u16string_view caption;
    std::span<const MenuItem> items;
    bool eventItems = false;
};

namespace menu_detail {
inline constexpr MenuItem kFile[] = {
    {"mnu_open", u"開く(&O)", MenuCommand::Open, 0, false, false, MenuShortcut::Open},
    {"mnu_save", u"保存(&S)", MenuCommand::Save, 0, false, false, MenuShortcut::Save},
    {"mnu_ber1", {}},
    {"mnu_exit", u"終了(&X)", MenuCommand::Exit},
};
inline constexpr MenuItem kType[] = {
    {"mnu_insto_type", u"18禁(&K)", MenuCommand::Edition, 0, true, true},
    {"mnu_insto_type", u"全年齢(&Z)", MenuCommand::Edition, 1, true, false},
};
inline constexpr MenuItem kSengen[] = {
    {"mnu_maegaki", u"前書き(&X)", MenuCommand::InsertForeword},
    {"mnu_taitlecall", u"タイトルコール(&Q)", MenuCommand::InsertTitleCall},
    {"mnu_honpen", u"本編(&M)", MenuCommand::InsertMainStory},
    {"mnu_atogaki", u"後書き(&N)", MenuCommand::InsertAfterword},
};
inline constexpr MenuItem kEventCg[] = {
    {"mnu_demo", u"デモCG他(&D)", MenuCommand::OpenPicker, kDemoForm},
    {"ber2", {}},
};
} // namespace menu_detail

inline constexpr Menu kMenuBar[] = {
    {"mnu_file", u"ファイル(&F)", menu_detail::kFile},
    {"mnu_type", u"インストールタイプ(&I)", menu_detail::kType},
    {"mnu_sengen", u"文頭宣言(&H)", menu_detail::kSengen},
    {"mnu_event_cg", u"イベントCG挿入(&E)", menu_detail::kEventCg, true},
};

// Text1's right-click menu: every item has an access key. `name` is what the item does, as the
// toolkits name these standard editing actions; a front end shows the items its text box offers,
// in this order, with a separator between groups.
enum class EditAction { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };
struct EditMenuItem {
    EditAction action;
    std::string_view name;
    std::u16string_view caption;
    int group;
};
inline constexpr EditMenuItem kText1Menu[] = {
    {EditAction::Undo, "edit-undo", u"元に戻す(&U)", 0},         {EditAction::Redo, "edit-redo", u"やり直す(&R)", 0},
    {EditAction::Cut, "edit-cut", u"切り取り(&T)", 1},           {EditAction::Copy, "edit-copy", u"コピー(&C)", 1},
    {EditAction::Paste, "edit-paste", u"貼り付け(&P)", 1},       {EditAction::Delete, "edit-delete", u"削除(&D)", 1},
    {EditAction::SelectAll, "select-all", u"すべて選択(&A)", 2},
};

constexpr const EditMenuItem* text1MenuItem(std::string_view name) {
    for (const EditMenuItem& item : kText1Menu)
        if (item.name == name)
            return &item;
    return nullptr;
}

} // namespace quillet
