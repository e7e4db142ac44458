// Starts Quillet.exe and reads it from outside, for the Wine tests that drive it with real keys:
//
//   quillet_probe start EDITOR.exe OUT    starts it, waits for its window, writes its process id
//                                         into OUT (not to the output, which the editor shares)
//   quillet_probe text PID OUT.txt        Text1's text, as UTF-8, into OUT.txt
//   quillet_probe caret PID               Text1's caret position in client pixels ("x y")
//   quillet_probe accessible PID OUT.txt  what a screen reader is told (Microsoft Active
//                                         Accessibility) about Text1, its caret and every button,
//                                         one line each, UTF-8
//   quillet_probe stop PID                ends it
//
// The editor is the top-level window of that process holding a Text1 (window class
// QuilletText1): other editors that tests run at the same time in the same Wine prefix are left
// alone. Exits 1 with a line saying why when there is none or a call fails.
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

constexpr wchar_t kText1Class[] = L"QuilletText1";

HWND g_text1 = nullptr;
DWORD g_process = 0;

BOOL CALLBACK findEditor(HWND top, LPARAM) {
    DWORD process = 0;
    GetWindowThreadProcessId(top, &process);
    if (process != g_process || !IsWindowVisible(top))
        return TRUE;
    g_text1 = FindWindowExW(top, nullptr, kText1Class, nullptr);
    return g_text1 ? FALSE : TRUE;
}

// Text1 of the process, waited for up to 20 seconds.
bool findText1() {
    for (int i = 0; i < 400 && !g_text1; ++i) {
        EnumWindows(findEditor, 0);
        if (!g_text1)
            Sleep(50);
    }
    return g_text1 != nullptr;
}

std::string utf8(const wchar_t* text, int length) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

std::string utf8(BSTR text) {
    return text ? utf8(text, int(SysStringLen(text))) : std::string("(none)");
}

bool write(const wchar_t* path, const std::string& bytes) {
    HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    const bool ok = WriteFile(f, bytes.data(), DWORD(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(f);
    return ok;
}

// One object's answers: role, name, value, state, location.
std::string describe(IAccessible* object, const char* what) {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    std::string line = what;
    VARIANT role{};
    if (SUCCEEDED(object->get_accRole(self, &role)) && role.vt == VT_I4)
        line += " role=" + std::to_string(role.lVal);
    else
        line += " role=?";
    BSTR name = nullptr;
    object->get_accName(self, &name);
    line += " name=" + utf8(name);
    SysFreeString(name);
    BSTR value = nullptr;
    object->get_accValue(self, &value);
    line += " value=" + utf8(value);
    SysFreeString(value);
    VARIANT state{};
    if (SUCCEEDED(object->get_accState(self, &state)) && state.vt == VT_I4)
        line += " state=" + std::to_string(state.lVal);
    long x = 0, y = 0, w = 0, h = 0;
    if (SUCCEEDED(object->accLocation(&x, &y, &w, &h, self)))
        line += " location=" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                std::to_string(h);
    return line + "\n";
}

std::string accessibleOf(HWND hwnd, LONG id, const char* what) {
    IAccessible* object = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(hwnd, DWORD(id), IID_IAccessible, reinterpret_cast<void**>(&object));
    if (FAILED(hr) || !object) {
        char code[32];
        std::snprintf(code, sizeof code, "%08lx", static_cast<unsigned long>(hr));
        return std::string(what) + " unanswered " + code + "\n";
    }
    std::string line = describe(object, what);
    object->Release();
    return line;
}

BOOL CALLBACK noteButton(HWND child, LPARAM out) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Button") == 0) {
        const std::string id = "button " + std::to_string(GetDlgCtrlID(child));
        *reinterpret_cast<std::string*>(out) += accessibleOf(child, OBJID_CLIENT, id.c_str());
    }
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) {
        std::printf(
            "usage: quillet_probe start EDITOR OUT | text PID OUT | caret PID | accessible PID OUT | stop PID\n");
        return 2;
    }
    const std::wstring command = argv[1];
    if (command == L"start" && argc == 4) {
        std::wstring line = L"\"" + std::wstring(argv[2]) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(argv[2], line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
            std::printf("quillet_probe: cannot start the editor (error %lu)\n", GetLastError());
            return 1;
        }
        WaitForInputIdle(started.hProcess, 20000);
        g_process = started.dwProcessId;
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        if (!findText1()) {
            std::printf("quillet_probe: the editor showed no window\n");
            return 1;
        }
        return write(argv[3], std::to_string(g_process)) ? 0 : 1;
    }
    g_process = DWORD(std::wcstoul(argv[2], nullptr, 10));
    if (command == L"stop") {
        HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, g_process);
        if (!process)
            return 1;
        TerminateProcess(process, 0);
        CloseHandle(process);
        return 0;
    }
    if (!findText1()) {
        std::printf("quillet_probe: no Quillet.exe window in process %lu\n", static_cast<unsigned long>(g_process));
        return 1;
    }
    if (command == L"text" && argc == 4) {
        const int length = int(SendMessageW(g_text1, WM_GETTEXTLENGTH, 0, 0));
        std::wstring text(std::size_t(length) + 1, L'\0');
        text.resize(std::size_t(SendMessageW(g_text1, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()))));
        return write(argv[3], utf8(text.data(), int(text.size()))) ? 0 : 1;
    }
    if (command == L"caret") {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (!GetGUIThreadInfo(GetWindowThreadProcessId(g_text1, nullptr), &info) || info.hwndCaret != g_text1) {
            std::printf("quillet_probe: Text1 shows no caret\n");
            return 1;
        }
        std::printf("%ld %ld\n", info.rcCaret.left, info.rcCaret.top);
        return 0;
    }
    if (command == L"accessible" && argc == 4) {
        CoInitialize(nullptr);
        std::string out = accessibleOf(g_text1, OBJID_CLIENT, "text1");
        out += accessibleOf(g_text1, OBJID_CARET, "caret");
        EnumChildWindows(GetParent(g_text1), noteButton, reinterpret_cast<LPARAM>(&out));
        CoUninitialize();
        return write(argv[3], out) ? 0 : 1;
    }
    std::printf("quillet_probe: unknown command\n");
    return 2;
}
