// The font of Text1 and of the pickers' fields, and the button row's smaller face, as
// core/form_layout.h designs them. Where the system lacks the family, the first present of its
// alternatives and its stand-in is used, so the text never falls back to a face without Japanese.
#pragma once

#include <windows.h>

namespace quillet::win32 {

// The family to ask for: the first installed of the preferred name and its stand-ins.
const wchar_t* scriptFontFamily();

// `dpi` is the display's pixels per inch; the caller owns the font (DeleteObject).
HFONT createScriptFont(int dpi);
HFONT createButtonFont(int dpi);

} // namespace quillet::win32
