// Text1, the document's text box: a window class of the program's own that behaves as a
// multi-line edit control without wrapping. It holds the script text as it is (CR LF line ends,
// a lone LF inside its line), so its positions are script offsets, and it answers the
// edit-control messages (WM_SETTEXT, WM_GETTEXT, EM_SETSEL, EM_GETSEL, EM_REPLACESEL, EM_UNDO,
// EM_GETMODIFY, the line queries, WM_CUT/WM_COPY/WM_PASTE/WM_CLEAR) and tells its parent
// EN_UPDATE, EN_CHANGE, EN_SETFOCUS and EN_KILLFOCUS as the edit control does. Only the lines on
// screen are measured and drawn, so setting many megabytes and typing into them stay quick. Both
// scroll bars, no small size limit, the selection shown while another window is active. It draws
// an input method's composition itself at the caret (WM_IME_*), offers the selection for
// reconversion, and answers WM_GETOBJECT for assistive technology (editable text, its value, the
// caret's place).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillet::win32 {

HWND createText1(HINSTANCE instance, HWND parent, int id, const RECT& place, HFONT font);
// The whole text replaced (no undo), the caret at the start.
void setText1(HWND text1, std::u16string_view text);
// setText1, the box taking over the string's storage instead of copying the text (a script of
// many megabytes); `text` is left empty.
void moveIntoText1(HWND text1, std::u16string&& text);
// The same with where the text's lines start (0, and after each CR LF), as an Open found them;
// empty ones are looked for.
void moveIntoText1(HWND text1, std::u16string&& text, std::vector<std::size_t>&& lineStarts);
// The selection replaced, or the text put in at the caret, as one undoable step; the caret ends
// after it and is scrolled into view.
void insertIntoText1(HWND text1, std::u16string_view text);
// The caret to `position` (a script offset), nothing selected, scrolled into view.
void moveCaret(HWND text1, std::size_t position);

} // namespace quillet::win32
