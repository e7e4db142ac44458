// A message box with Yes and No only (see question_box.h). While the box is up, a hook on this
// thread gives the box a window procedure in front of its own that drops Cancel (what Escape
// sends) and every way of closing it, and greys its close box.
#include "question_box.h"

namespace quillet::win32 {

namespace {

// One question at a time per thread: the box is modal.
thread_local HHOOK t_hook = nullptr;
thread_local HWND t_box = nullptr;
thread_local WNDPROC t_boxProc = nullptr;

LRESULT CALLBACK questionProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if ((message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) || message == WM_CLOSE ||
        (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE))
        return 0;
    const LRESULT result = CallWindowProcW(t_boxProc, hwnd, message, wParam, lParam);
    if (message == WM_INITDIALOG)
        EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    return result;
}

LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
    // The box is taken as it is made, before it can see a key.
    if (code == HCBT_CREATEWND && !t_box) {
        const auto box = reinterpret_cast<HWND>(wParam);
        wchar_t className[16] = {};
        GetClassNameW(box, className, 16);
        if (lstrcmpW(className, L"#32770") == 0) {
            t_box = box;
            t_boxProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(questionProc)));
        }
    }
    return CallNextHookEx(t_hook, code, wParam, lParam);
}

} // namespace

int askYesNo(HWND owner, const wchar_t* title, const wchar_t* text) {
    t_box = nullptr;
    t_boxProc = nullptr;
    t_hook = SetWindowsHookExW(WH_CBT, hook, nullptr, GetCurrentThreadId());
    int answer = MessageBoxW(owner, text, title, MB_YESNO | MB_DEFBUTTON1);
    if (t_hook)
        UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
    t_box = nullptr;
    // Should a box end any other way after all, the question is not answered Yes.
    if (answer != IDYES && answer != IDNO)
        answer = IDNO;
    return answer;
}

} // namespace quillet::win32
