// The editor's Yes/No question: the system's message box, answered only by Yes or No. Escape and
// the close box, which some systems' boxes take as an answer, do nothing.
#pragma once

#include <windows.h>

namespace quillet::win32 {

// IDYES or IDNO.
int askYesNo(HWND owner, const wchar_t* title, const wchar_t* text);

} // namespace quillet::win32
