// The Windows driver of the editing sessions (tests/editor/sessions): starts Quillet.exe, finds
// its windows by caption and their controls by number, works them with window messages as a
// person would (mouse clicks on buttons and fields, keys, menu commands, answers to questions and
// file dialogs) and compares the saved file byte for byte with the session's expected bytes.
//
//   quillet_session_driver EDITOR.exe SESSION EXPECTED OUTPUT FIXTURES
// EXPECTED is the session's .zeko file, OUTPUT where its saves go (file @saved), FIXTURES the
// folder of the files it opens; all Windows paths. Prints "ok" or what went wrong, and exits 0 or
// 1. Every wait is bounded, so a session never hangs.
//
//   quillet_session_driver EDITOR.exe --describe
// prints the main window as it stands after start-up (caption, client size, centring, every
// control's place, size and caption, the tab order through the button row, the layout after a
// resize and while minimised) and a picker's place and controls, for a comparison with the
// design (tests/editor/win32/layout.txt).
#include "core/picker_table.h"
#include "resource_ids.h"
#include "session_steps.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

using namespace quillet;
using namespace quillet::sessions;

namespace {

constexpr DWORD kWaitMs = 20000;
constexpr DWORD kPollMs = 20;
// How long a question must stay open after Escape or its close box to count as unanswered.
constexpr DWORD kStaysOpenMs = 500;

PROCESS_INFORMATION g_editor{};
HWND g_form1 = nullptr;
std::wstring g_output;
std::wstring g_fixtures;
int g_line = 0;

std::string utf8(std::u16string_view text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()), int(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(text.data()), int(text.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

std::wstring wide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

[[noreturn]] void fail(const std::string& message) {
    std::printf("session line %d: %s\n", g_line, message.c_str());
    std::fflush(stdout);
    if (g_editor.hProcess)
        TerminateProcess(g_editor.hProcess, 1);
    ExitProcess(1);
}

// A message the editor handles before the call returns.
LRESULT send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, message, wParam, lParam, SMTO_NORMAL, kWaitMs, &result))
        fail(IsWindow(hwnd) ? "the editor did not answer a message" : "a window went away while it was worked");
    return LRESULT(result);
}

// The editor's windows: top-level, visible, of its thread, with this class and caption.
struct Search {
    const wchar_t* className;
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK matchWindow(HWND hwnd, LPARAM param) {
    auto* s = reinterpret_cast<Search*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    wchar_t caption[256] = {};
    GetWindowTextW(hwnd, caption, 256);
    if (IsWindowVisible(hwnd) && (!s->className || std::wcscmp(cls, s->className) == 0) && s->caption == caption) {
        s->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

HWND findWindow(const wchar_t* className, const std::wstring& caption) {
    Search s{className, caption};
    EnumThreadWindows(g_editor.dwThreadId, matchWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

HWND waitForWindow(const wchar_t* className, const std::wstring& caption, const char* what) {
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        if (HWND hwnd = findWindow(className, caption))
            return hwnd;
        if (WaitForSingleObject(g_editor.hProcess, 0) == WAIT_OBJECT_0)
            fail(std::string("the editor ended while waiting for ") + what);
        Sleep(kPollMs);
    }
    fail(std::string("no ") + what + " appeared");
}

void waitGone(HWND hwnd, const char* what) {
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        if (!IsWindow(hwnd))
            return;
        Sleep(kPollMs);
    }
    fail(std::string(what) + " did not close");
}

// Waits until the editor has handled what was sent to it before: sent messages are handled in
// order, also inside the loop of a question or file dialog that a command opened.
void settle() {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(g_form1, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &result);
}

HWND picker(int form) {
    const PickerDefinition* definition = pickerDefinition(form);
    if (!definition)
        fail("no picker Form" + std::to_string(form));
    const std::string what = "Form" + std::to_string(form) + " (\"" + utf8(definition->caption) + "\")";
    return waitForWindow(L"#32770", wide(definition->caption), what.c_str());
}

// A mouse click in the middle of a control: the press moves the focus as it would.
void click(HWND control) {
    RECT r{};
    GetClientRect(control, &r);
    const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    send(control, WM_MOUSEMOVE, 0, at);
    send(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    send(control, WM_LBUTTONUP, 0, at);
}

void key(HWND control, WPARAM vk) {
    send(control, WM_KEYDOWN, vk, 1);
    send(control, WM_KEYUP, vk, LPARAM(0xC0000001));
}

void typeInto(HWND control, std::u16string_view text) {
    for (const char16_t c : text) {
        const WPARAM unit = c == u'\n' ? WPARAM(L'\r') : WPARAM(c);
        send(control, WM_CHAR, unit, 1);
    }
}

HWND focusedWindow() {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(g_editor.dwThreadId, &info))
        return nullptr;
    return info.hwndFocus;
}

HWND comboField(HWND combo) {
    HWND field = combo ? FindWindowExW(combo, nullptr, L"Edit", nullptr) : nullptr;
    if (!field)
        fail("the picker's field has no edit box");
    return field;
}

int menuId(const std::string& name) {
    struct Item {
        const char* name;
        int id;
    };
    static const Item kItems[] = {
        {"mnu_open", IDM_mnu_open},
        {"mnu_save", IDM_mnu_save},
        {"mnu_exit", IDM_mnu_exit},
        {"mnu_insto_type[0]", IDM_mnu_insto_type0},
        {"mnu_insto_type[1]", IDM_mnu_insto_type1},
        {"mnu_maegaki", IDM_mnu_maegaki},
        {"mnu_taitlecall", IDM_mnu_taitlecall},
        {"mnu_honpen", IDM_mnu_honpen},
        {"mnu_atogaki", IDM_mnu_atogaki},
        {"mnu_demo", IDM_mnu_demo},
    };
    for (const Item& item : kItems)
        if (name == item.name)
            return item.id;
    if (name.rfind("mnu_event_Form", 0) == 0)
        return IDM_EVENT_BASE + std::atoi(name.c_str() + 14);
    fail("no menu item " + name);
}

// The next file dialog of the editor: its title is the editor's.
HWND fileDialog() {
    return waitForWindow(L"#32770", L"ZEKO文書", "file dialog");
}

void answerFile(const std::string& name) {
    HWND dialog = fileDialog();
    std::wstring path;
    if (name == "@saved") {
        path = g_output;
    } else {
        path = g_fixtures;
        if (!path.empty() && path.back() != L'\\')
            path += L'\\';
        path += std::wstring(name.begin(), name.end());
    }
    // The file name field: a combo box in the Explorer-style dialog, an edit box in the old one.
    HWND field = GetDlgItem(dialog, 0x47C);
    if (!field)
        field = GetDlgItem(dialog, 0x480);
    if (!field)
        fail("the file dialog has no file name field");
    send(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    waitGone(dialog, "the file dialog");
}

void answer(const Step& step) {
    HWND box = waitForWindow(L"#32770", wide(step.text), "question");
    if (step.name == "yes" || step.name == "no" || step.name == "ok") {
        const int id = step.name == "yes" ? IDYES : step.name == "no" ? IDNO : IDOK;
        HWND button = GetDlgItem(box, id);
        if (!button)
            fail("the question \"" + utf8(step.text) + "\" has no " + step.name + " button");
        PostMessageW(button, BM_CLICK, 0, 0);
        waitGone(box, "the question");
        return;
    }
    if (step.name == "escape") {
        HWND target = focusedWindow();
        if (!target || GetAncestor(target, GA_ROOT) != box)
            target = box;
        PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 1);
        PostMessageW(target, WM_KEYUP, VK_ESCAPE, LPARAM(0xC0000001));
    } else {
        PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    Sleep(kStaysOpenMs);
    if (!IsWindow(box) || !IsWindowVisible(box))
        fail(step.name + " answered the question \"" + utf8(step.text) + "\"");
}

void run(const Step& step) {
    switch (step.action) {
    case Action::Click: {
        HWND button = GetDlgItem(g_form1, IDC_COMMAND_BASE + step.command);
        if (!button)
            fail("Form1 has no " + step.name);
        click(button);
        break;
    }
    case Action::Menu:
        // Posted as the menu posts it: the command may open questions and file dialogs.
        SendNotifyMessageW(g_form1, WM_COMMAND, MAKEWPARAM(menuId(step.name), 0), 0);
        settle();
        break;
    case Action::Choose: {
        HWND dialog = picker(step.form);
        HWND combo = GetDlgItem(dialog, IDC_Combo1);
        HWND field = comboField(combo);
        click(field);
        const int count = int(send(combo, CB_GETCOUNT, 0, 0));
        if (step.entry >= count)
            fail("Form" + std::to_string(step.form) + " has no entry " + std::to_string(step.entry));
        for (int presses = 0; presses <= count + 1; ++presses) {
            const int current = int(send(combo, CB_GETCURSEL, 0, 0));
            if (current == step.entry)
                return;
            key(field, current < step.entry ? VK_DOWN : VK_UP);
        }
        fail("the arrow keys do not reach entry " + std::to_string(step.entry));
    }
    case Action::Field: {
        HWND field = comboField(GetDlgItem(picker(step.form), IDC_Combo1));
        click(field);
        send(field, EM_SETSEL, 0, -1);
        send(field, WM_CHAR, VK_BACK, 1);
        typeInto(field, step.text);
        break;
    }
    case Action::Ok:
        click(GetDlgItem(picker(step.form), IDC_PickerCommand1));
        break;
    case Action::CloseBox: {
        HWND dialog = picker(step.form);
        SendNotifyMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        waitGone(dialog, "the picker");
        break;
    }
    case Action::Type: {
        HWND focus = focusedWindow();
        if (!focus)
            fail("nothing has the keyboard focus");
        typeInto(focus, step.text);
        break;
    }
    case Action::Caret: {
        HWND text1 = GetDlgItem(g_form1, IDC_Text1);
        const LPARAM at = step.name == "start" ? 0 : LPARAM(send(text1, WM_GETTEXTLENGTH, 0, 0));
        send(text1, EM_SETSEL, WPARAM(at), at);
        break;
    }
    case Action::Close:
        SendNotifyMessageW(g_form1, WM_SYSCOMMAND, SC_CLOSE, 0);
        settle();
        break;
    case Action::Answer:
        answer(step);
        break;
    case Action::File:
        answerFile(step.name);
        break;
    case Action::Cancel: {
        HWND dialog = fileDialog();
        PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        waitGone(dialog, "the file dialog");
        break;
    }
    case Action::Expect:
        if (step.name == "ended") {
            if (WaitForSingleObject(g_editor.hProcess, kWaitMs) != WAIT_OBJECT_0)
                fail("the editor is still running");
        } else {
            Sleep(kStaysOpenMs);
            if (WaitForSingleObject(g_editor.hProcess, 0) == WAIT_OBJECT_0 || !IsWindow(g_form1))
                fail("the editor ended");
        }
        break;
    }
}

std::string readBytes(const std::wstring& path, bool& ok) {
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ok = file != INVALID_HANDLE_VALUE;
    if (!ok)
        return bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

std::string textOf(HWND hwnd) {
    wchar_t text[256] = {};
    send(hwnd, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text)));
}

// A child's place in its parent's client area.
RECT placeOf(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void printPlace(const char* name, HWND hwnd) {
    const RECT r = placeOf(hwnd);
    std::printf("%s %ld,%ld %ldx%ld \"%s\"\n", name, r.left, r.top, r.right - r.left, r.bottom - r.top,
                textOf(hwnd).c_str());
}

const char* controlName(HWND hwnd) {
    static char name[32];
    const int id = GetDlgCtrlID(hwnd);
    if (id == IDC_Text1)
        return "Text1";
    if (id > IDC_COMMAND_BASE && id <= IDC_COMMAND_BASE + 17) {
        std::snprintf(name, sizeof name, "Command%d", id - IDC_COMMAND_BASE);
        return name;
    }
    return "?";
}

void describe() {
    RECT outer{}, client{};
    GetWindowRect(g_form1, &outer);
    GetClientRect(g_form1, &client);
    const int left = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) / 2;
    std::printf("Form1 \"%s\" client %ldx%ld, centred by its outer size: %s\n", textOf(g_form1).c_str(), client.right,
                client.bottom, std::abs(outer.left - left) <= 1 && std::abs(outer.top - top) <= 1 ? "yes" : "no");
    for (int n = 1; n <= 17; ++n) {
        if (HWND button = GetDlgItem(g_form1, IDC_COMMAND_BASE + n)) {
            const std::string name = "Command" + std::to_string(n);
            printPlace(name.c_str(), button);
        }
    }
    HWND text1 = GetDlgItem(g_form1, IDC_Text1);
    const RECT t = placeOf(text1);
    std::printf("Text1 %ld,%ld %ldx%ld, focus on %s\n", t.left, t.top, t.right - t.left, t.bottom - t.top,
                controlName(focusedWindow()));

    // The tab order from Command13 on (clicked twice, so the switch is as it was).
    click(GetDlgItem(g_form1, IDC_Command13));
    click(GetDlgItem(g_form1, IDC_Command13));
    std::printf("tab order: %s", controlName(focusedWindow()));
    for (int k = 0; k < 6; ++k) {
        HWND focus = focusedWindow();
        PostMessageW(focus, WM_KEYDOWN, VK_TAB, 1);
        PostMessageW(focus, WM_KEYUP, VK_TAB, LPARAM(0xC0000001));
        for (DWORD waited = 0; focusedWindow() == focus && waited < 2000; waited += kPollMs)
            Sleep(kPollMs);
        std::printf(" > %s", controlName(focusedWindow()));
    }
    std::printf("\n");

    // The layout rule: Text1 follows the client area, and keeps its place while minimised.
    SetWindowPos(g_form1, nullptr, 0, 0, outer.right - outer.left + 100, outer.bottom - outer.top + 50,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();
    RECT r = placeOf(text1);
    std::printf("resized by 100x50: Text1 %ld,%ld %ldx%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    ShowWindow(g_form1, SW_MINIMIZE);
    settle();
    r = placeOf(text1);
    std::printf("minimised: Text1 %ldx%ld\n", r.right - r.left, r.bottom - r.top);
    ShowWindow(g_form1, SW_RESTORE);
    settle();
    SetWindowPos(g_form1, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    settle();

    // A picker: at Form1's top-left corner, its two controls, its list.
    GetWindowRect(g_form1, &outer);
    click(GetDlgItem(g_form1, IDC_Command14));
    HWND form2 = picker(2);
    RECT p{}, pc{};
    GetWindowRect(form2, &p);
    GetClientRect(form2, &pc);
    std::printf("Form2 \"%s\" at Form1's corner: %s, client %ldx%ld\n", textOf(form2).c_str(),
                p.left == outer.left && p.top == outer.top ? "yes" : "no", pc.right, pc.bottom);
    HWND combo = GetDlgItem(form2, IDC_Combo1);
    printPlace("Combo1", combo);
    printPlace("Command1", GetDlgItem(form2, IDC_PickerCommand1));
    std::printf("Combo1 lists %d, shows entry %d, focus in the field: %s\n", int(send(combo, CB_GETCOUNT, 0, 0)),
                int(send(combo, CB_GETCURSEL, 0, 0)), focusedWindow() == comboField(combo) ? "yes" : "no");
    SendNotifyMessageW(form2, WM_SYSCOMMAND, SC_CLOSE, 0);
    waitGone(form2, "the picker");
    std::printf("after its close box: focus on %s\n", controlName(focusedWindow()));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const bool describing = argc == 3 && std::wcscmp(argv[2], L"--describe") == 0;
    if (argc != 6 && !describing) {
        std::printf("usage: quillet_session_driver EDITOR SESSION EXPECTED OUTPUT FIXTURES\n"
                    "       quillet_session_driver EDITOR --describe\n");
        return 2;
    }
    bool ok = false;
    Session session;
    std::string expected;
    if (!describing) {
        const std::string text = readBytes(argv[2], ok);
        if (!ok)
            fail("cannot read the session file");
        session = parseSession(text);
        if (!session.error.empty()) {
            std::printf("session file: %s\n", session.error.c_str());
            return 1;
        }
        expected = readBytes(argv[3], ok);
        if (!ok)
            fail("cannot read the expected bytes");
        g_output = argv[4];
        g_fixtures = argv[5];
        DeleteFileW(g_output.c_str());
    }

    // A desktop of the session's own: sessions that run at the same time on one display do not
    // take the activation and the keyboard focus from each other.
    std::wstring desktopName = L"quillet-session-" + std::to_wstring(GetCurrentProcessId());
    HDESK desktop = CreateDesktopW(desktopName.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // The driver works on that desktop too, where the editor's windows are.
    if (desktop && SetThreadDesktop(desktop))
        startup.lpDesktop = desktopName.data();
    std::wstring commandLine = L"\"" + std::wstring(argv[1]) + L"\"";
    if (!CreateProcessW(argv[1], commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &g_editor))
        fail("cannot start the editor");
    WaitForInputIdle(g_editor.hProcess, kWaitMs);
    g_form1 = waitForWindow(L"QuilletForm1", L"Quillet(ORVIK)", "main window");
    // Start-up ends with the caret in Text1 and the focus on it.
    HWND text1 = GetDlgItem(g_form1, IDC_Text1);
    for (DWORD waited = 0; focusedWindow() != text1; waited += kPollMs) {
        if (waited >= kWaitMs)
            fail("Text1 does not have the keyboard focus after start-up");
        Sleep(kPollMs);
    }
    if (describing) {
        describe();
        TerminateProcess(g_editor.hProcess, 0);
        return 0;
    }

    for (const Step& step : session.steps) {
        g_line = step.line;
        run(step);
    }
    g_line = 0;

    // Let the last step finish before the file is read.
    if (WaitForSingleObject(g_editor.hProcess, 0) != WAIT_OBJECT_0)
        send(g_form1, WM_NULL, 0, 0);
    const std::string saved = readBytes(g_output, ok);
    TerminateProcess(g_editor.hProcess, 0);
    if (!ok)
        fail("the session saved nothing");
    if (saved != expected) {
        std::size_t at = 0;
        while (at < saved.size() && at < expected.size() && saved[at] == expected[at])
            ++at;
        std::printf("saved %zu bytes, expected %zu; first difference at byte %zu\n", saved.size(), expected.size(), at);
        return 1;
    }
    std::printf("ok: %zu bytes as expected\n", saved.size());
    return 0;
}
