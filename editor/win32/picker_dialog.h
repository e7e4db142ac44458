// PickerDialog: the one modeless dialog class behind all nineteen pickers, configured by a
// PickerDefinition; PickerLauncher opens them for the main window.
//
// Life cycle: creating the dialog is its load (the catalogue and the file table are built then,
// for event pictures from the edition current at that moment); OK writes the family's fragment
// through the host, gives Text1 the focus and destroys the dialog; the close box gives Text1 the
// focus and destroys it without writing. The object lives exactly as long as its window.
//
// The selected index is the list entry the user chose last (with the mouse or the arrow keys),
// and -1 once the field has been edited by hand, also when the typed text equals a label: the
// combo box's own matching of text to entries never counts as a choice. Enter in the field and
// Escape do nothing while the list is closed; neither presses OK.
#pragma once

#include "core/form_layout.h"
#include "core/picker_host.h"
#include "core/picker_table.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillet::win32 {

class PickerDialog {
public:
    // Creates and loads the dialog, hidden. `unloaded` runs when its window is gone.
    static PickerDialog* create(HINSTANCE instance, const PickerDefinition& definition, PickerHost& host, int dpi,
                                std::function<void(int form)> unloaded);

    HWND hwnd() const { return m_hwnd; }
    int form() const { return m_definition.form; }
    int selectedIndex() const { return m_selectedIndex; }
    // The fragment OK would write now.
    std::u16string fragment() const;
    // Dialog keys for this dialog; true when the message was used.
    bool preTranslate(MSG& msg);

    struct Ui {
        HWND Combo1 = nullptr;
        HWND Command1 = nullptr;
    } ui;

private:
    PickerDialog(const PickerDefinition& definition, PickerHost& host, int dpi, std::function<void(int)> unloaded);
    static INT_PTR CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    void initialise();
    void layout();
    void load();
    void confirm();
    void closeBox();
    int scale(int pixels) const { return MulDiv(pixels, m_dpi, kDesignDpi); }

    PickerDefinition m_definition;
    PickerHost& m_host;
    int m_dpi;
    std::function<void(int)> m_unloaded;
    HWND m_hwnd = nullptr;
    HFONT m_font = nullptr;
    PickerContent m_content;
    int m_selectedIndex = -1;
};

// Opens the pickers: each at most once; opening one that is open moves it back to the main
// window's top-left corner and raises it without reloading. Dialogs have no owner and never
// block; closeAll (the main window closing) destroys them without inserting anything.
class PickerLauncher {
public:
    PickerLauncher(HINSTANCE instance, HWND anchor, PickerHost& host, int dpi);
    ~PickerLauncher();
    PickerLauncher(const PickerLauncher&) = delete;
    PickerLauncher& operator=(const PickerLauncher&) = delete;

    PickerDialog* open(int form);
    PickerDialog* dialog(int form) const;
    void closeAll();
    // Gives each open dialog its dialog keys; true when one of them used the message.
    bool preTranslate(MSG& msg);

private:
    HINSTANCE m_instance;
    HWND m_anchor;
    PickerHost& m_host;
    int m_dpi;
    std::map<int, PickerDialog*> m_open;
};

} // namespace quillet::win32
