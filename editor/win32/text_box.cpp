// Text1's edit control (see text_box.h).
#include "text_box.h"

#include "wide.h"

namespace quillet::win32 {

HWND createText1(HINSTANCE instance, HWND parent, int id, const RECT& place, HFONT font) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                        ES_AUTOHSCROLL | ES_WANTRETURN | ES_NOHIDESEL;
    HWND text1 =
        CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", style, place.left, place.top, place.right - place.left,
                        place.bottom - place.top, parent, reinterpret_cast<HMENU>(INT_PTR(id)), instance, nullptr);
    if (!text1)
        return nullptr;
    SendMessageW(text1, WM_SETFONT, WPARAM(font), FALSE);
    // No small limit: the control holds as much as the system allows.
    SendMessageW(text1, EM_SETLIMITTEXT, 0, 0);
    return text1;
}

void setText1(HWND text1, std::u16string_view text) {
    SetWindowTextW(text1, wide(text).c_str());
    moveCaret(text1, 0);
}

void insertIntoText1(HWND text1, std::u16string_view text) {
    const std::wstring insert = wide(text);
    SendMessageW(text1, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(insert.c_str()));
    SendMessageW(text1, EM_SCROLLCARET, 0, 0);
}

void moveCaret(HWND text1, std::size_t position) {
    SendMessageW(text1, EM_SETSEL, WPARAM(position), LPARAM(position));
    SendMessageW(text1, EM_SCROLLCARET, 0, 0);
}

} // namespace quillet::win32
