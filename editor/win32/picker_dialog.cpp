// The picker dialog and its launcher (see picker_dialog.h).
#include "picker_dialog.h"

#include "core/form_layout.h"
#include "resource_ids.h"
#include "script_font.h"
#include "wide.h"

#include <algorithm>

namespace quillet::win32 {

PickerDialog::PickerDialog(const PickerDefinition& definition, PickerHost& host, int dpi,
                           std::function<void(int)> unloaded)
    : m_definition(definition), m_host(host), m_dpi(dpi), m_unloaded(std::move(unloaded)) {}

PickerDialog* PickerDialog::create(HINSTANCE instance, const PickerDefinition& definition, PickerHost& host, int dpi,
                                   std::function<void(int)> unloaded) {
    auto* dialog = new PickerDialog(definition, host, dpi, std::move(unloaded));
    // No owner: the dialog is an ordinary top-level window beside the main window.
    if (!CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PICKER), nullptr, dialogProc,
                            reinterpret_cast<LPARAM>(dialog))) {
        // A window that was never made sends no WM_NCDESTROY; one that failed in WM_INITDIALOG
        // has already deleted its object.
        if (!dialog->m_hwnd)
            delete dialog;
        return nullptr;
    }
    return dialog;
}

INT_PTR CALLBACK PickerDialog::dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    PickerDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<PickerDialog*>(lParam);
        self->m_hwnd = hwnd;
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    } else {
        self = reinterpret_cast<PickerDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (!self)
        return FALSE;
    if (message == WM_NCDESTROY) {
        // The last message of the window: the object goes with it, and nothing after this line
        // may touch it.
        SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        const auto unloaded = std::move(self->m_unloaded);
        const int form = self->m_definition.form;
        if (self->m_font)
            DeleteObject(self->m_font);
        delete self;
        if (unloaded)
            unloaded(form);
        return FALSE;
    }
    return self->handle(message, wParam, lParam);
}

INT_PTR PickerDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        initialise();
        // The focus goes to the first control, the field.
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (id == IDC_Combo1) {
            if (code == CBN_SELCHANGE) {
                // A choice in the list, with the mouse or the arrow keys.
                m_selectedIndex = int(SendMessageW(ui.Combo1, CB_GETCURSEL, 0, 0));
            } else if (code == CBN_EDITCHANGE) {
                // Typed text is never a choice, even when it equals a label.
                m_selectedIndex = -1;
            }
            return TRUE;
        }
        if (id == IDC_PickerCommand1 && code == BN_CLICKED) {
            confirm(); // destroys the dialog: nothing may follow
            return TRUE;
        }
        // IDOK and IDCANCEL (Enter and Escape) do nothing.
        return TRUE;
    }
    case WM_CLOSE:
        closeBox(); // destroys the dialog: nothing may follow
        return TRUE;
    default:
        break;
    }
    (void)lParam;
    return FALSE;
}

void PickerDialog::initialise() {
    ui.Combo1 = GetDlgItem(m_hwnd, IDC_Combo1);
    ui.Command1 = GetDlgItem(m_hwnd, IDC_PickerCommand1);
    SetWindowTextW(m_hwnd, wide(m_definition.caption).c_str());
    SetWindowTextW(ui.Command1, wide(kPickerOkCaption).c_str());
    m_font = createScriptFont(m_dpi);
    SendMessageW(ui.Combo1, WM_SETFONT, WPARAM(m_font), FALSE);
    // No limit on what the field holds.
    SendMessageW(ui.Combo1, CB_LIMITTEXT, 0, 0);
    load();
    layout();
}

void PickerDialog::layout() {
    // The field's closed height is set through its item height: the edit's height plus a frame
    // that differs between systems, so measure what a height gives and correct it once. A system
    // may keep the field taller than the design for the font's sake; the dialog then grows with it.
    const int fieldHeight = scale(kPickerComboHeight);
    for (int pass = 0; pass < 2; ++pass) {
        RECT closed{};
        GetWindowRect(ui.Combo1, &closed);
        const int difference = fieldHeight - (closed.bottom - closed.top);
        const int item = int(SendMessageW(ui.Combo1, CB_GETITEMHEIGHT, WPARAM(-1), 0));
        if (difference == 0 || item + difference <= 0)
            break;
        SendMessageW(ui.Combo1, CB_SETITEMHEIGHT, WPARAM(-1), item + difference);
    }
    const int rowHeight = int(SendMessageW(ui.Combo1, CB_GETITEMHEIGHT, 0, 0));
    // A combo box's window height includes its dropped list.
    SetWindowPos(ui.Combo1, nullptr, 0, 0, scale(kPickerComboWidth), fieldHeight + rowHeight * kPickerVisibleRows + 2,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(ui.Command1, nullptr, scale(kPickerButtonLeft), 0, scale(kPickerButtonWidth),
                 scale(kPickerButtonHeight), SWP_NOZORDER | SWP_NOACTIVATE);

    RECT field{};
    GetWindowRect(ui.Combo1, &field);
    const int clientHeight = std::max<int>(scale(kPickerClientHeight), field.bottom - field.top);
    RECT window{0, 0, scale(kPickerClientWidth), clientHeight};
    AdjustWindowRectEx(&window, DWORD(GetWindowLongPtrW(m_hwnd, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE)));
    SetWindowPos(m_hwnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PickerDialog::load() {
    m_content = loadPicker(m_definition, m_host.edition());
    std::size_t units = 0;
    for (const std::u16string& label : m_content.labels)
        units += label.size() + 1;
    SendMessageW(ui.Combo1, CB_INITSTORAGE, m_content.labels.size(), units * sizeof(wchar_t));
    for (const std::u16string& label : m_content.labels)
        SendMessageW(ui.Combo1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(label).c_str()));
    const int first = m_content.labels.empty() ? -1 : 0;
    SendMessageW(ui.Combo1, CB_SETCURSEL, WPARAM(first), 0);
    m_selectedIndex = first;
}

std::u16string PickerDialog::fragment() const {
    const std::u16string shown = windowText(ui.Combo1);
    return pickerFragment(m_definition, m_content, shown, m_selectedIndex, m_host.edition(), m_host.speakerNameOn());
}

void PickerDialog::confirm() {
    m_host.insertAtCaret(fragment());
    m_host.focusText();
    DestroyWindow(m_hwnd);
}

void PickerDialog::closeBox() {
    m_host.focusText();
    DestroyWindow(m_hwnd);
}

bool PickerDialog::preTranslate(MSG& msg) {
    if (msg.hwnd != m_hwnd && !IsChild(m_hwnd, msg.hwnd))
        return false;
    if ((msg.message == WM_KEYDOWN || msg.message == WM_CHAR) && msg.wParam == VK_RETURN &&
        !SendMessageW(ui.Combo1, CB_GETDROPPEDSTATE, 0, 0)) {
        // Enter presses nothing (not OK, not the entry the field's text matches); with the list
        // open it still closes the list on the entry the user moved to.
        return true;
    }
    return IsDialogMessageW(m_hwnd, &msg) != FALSE;
}

PickerLauncher::PickerLauncher(HINSTANCE instance, HWND anchor, PickerHost& host, int dpi)
    : m_instance(instance), m_anchor(anchor), m_host(host), m_dpi(dpi) {}

PickerLauncher::~PickerLauncher() {
    closeAll();
}

PickerDialog* PickerLauncher::open(int form) {
    PickerDialog* d = dialog(form);
    if (!d) {
        const PickerDefinition* definition = pickerDefinition(form);
        if (!definition)
            return nullptr;
        d = PickerDialog::create(m_instance, *definition, m_host, m_dpi, [this](int closed) { m_open.erase(closed); });
        if (!d)
            return nullptr;
        m_open[form] = d;
    }
    // Outer positions: the two windows share their top-left corner.
    RECT anchor{};
    GetWindowRect(m_anchor, &anchor);
    SetWindowPos(d->hwnd(), HWND_TOP, anchor.left, anchor.top, 0, 0, SWP_NOSIZE);
    ShowWindow(d->hwnd(), SW_SHOW);
    SetForegroundWindow(d->hwnd());
    return d;
}

PickerDialog* PickerLauncher::dialog(int form) const {
    const auto it = m_open.find(form);
    return it == m_open.end() ? nullptr : it->second;
}

void PickerLauncher::closeAll() {
    // Destroying a dialog removes it from m_open.
    while (!m_open.empty()) {
        const HWND hwnd = m_open.begin()->second->hwnd();
        const int form = m_open.begin()->first;
        DestroyWindow(hwnd);
        m_open.erase(form);
    }
}

bool PickerLauncher::preTranslate(MSG& msg) {
    // Only the dialog the message is for; handling it may destroy that dialog.
    const HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    for (const auto& [form, d] : m_open) {
        if (d->hwnd() == root)
            return d->preTranslate(msg);
    }
    return false;
}

} // namespace quillet::win32
