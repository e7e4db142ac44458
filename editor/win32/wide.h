// UTF-16 text between the core (char16_t) and the Windows API (wchar_t, 16 bits on Windows):
// the same code units, so each direction is a copy or a cast, never a conversion.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quillet::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows text is UTF-16");

inline std::wstring wide(std::u16string_view text) {
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string utf16(std::wstring_view text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// The whole text of a window (Text1's text may be many megabytes).
inline std::u16string windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    std::u16string text(std::size_t(length) + 1, u'\0');
    const int copied = GetWindowTextW(window, reinterpret_cast<wchar_t*>(text.data()), length + 1);
    text.resize(copied > 0 ? std::size_t(copied) : 0);
    return text;
}

} // namespace quillet::win32
