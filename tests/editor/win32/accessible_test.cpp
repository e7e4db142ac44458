// What a screen reader is told about Text1 and a picture-only button, asked as a screen reader
// asks (AccessibleObjectFromWindow): Text1 is editable text whose value is its text (the caret's
// line for a long text), focused and not read-only, with a caret object at the caret's place; a
// button named with setAccessibleName tells that name. A Windows test (Wine).
#include "accessible.h"
#include "text_box.h"

#include <windows.h>

#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using quillet::win32::createText1;
using quillet::win32::setText1;

// Every message gets the default handling, so the frame only serves as a parent for the two
// controls under test.
LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Drains this thread's queue without blocking and returns once it is empty, so posted messages,
// such as those that follow a focus change, are handled before a test asks its questions.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The defaults stand for "not answered": a failed call leaves its field untouched, and hasName and
// hasValue tell a missing string from an empty one.
struct Answers {
    HRESULT got = E_FAIL;
    long role = -1;
    std::wstring name, value;
    bool hasName = false, hasValue = false;
    long state = 0;
    RECT location{};
};

// Takes a fresh object for each call, copies its answers into plain values and releases it, so a
// later call shows the window's state at that moment. If no object comes back, the other fields
// keep their defaults.
Answers ask(HWND hwnd, LONG id) {
    Answers a;
    IAccessible* object = nullptr;
    a.got = AccessibleObjectFromWindow(hwnd, DWORD(id), IID_IAccessible, reinterpret_cast<void**>(&object));
    if (FAILED(a.got) || !object)
        return a;
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    VARIANT v{};
    if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4)
        a.role = v.lVal;
    BSTR text = nullptr;
    // Compared with S_OK because S_FALSE, which also passes SUCCEEDED, means that the object has
    // no such string.
    if (object->get_accName(self, &text) == S_OK && text) {
        a.hasName = true;
        a.name.assign(text, SysStringLen(text));
    }
    // The caller owns the returned BSTR; freeing null is allowed. The reset below keeps the second
    // SysFreeString from freeing this string again if get_accValue leaves the pointer alone.
    SysFreeString(text);
    text = nullptr;
    if (object->get_accValue(self, &text) == S_OK && text) {
        a.hasValue = true;
        a.value.assign(text, SysStringLen(text));
    }
    SysFreeString(text);
    // Clears the role from the variant, so that it cannot be taken for the state.
    VariantInit(&v);
    if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4)
        a.state = v.lVal;
    long x = 0, y = 0, w = 0, h = 0;
    if (SUCCEEDED(object->accLocation(&x, &y, &w, &h, self)))
        a.location = RECT{x, y, x + w, y + h};
    object->Release();
    return a;
}

class Accessible : public testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = frameProc;
        wc.hInstance = instance;
        wc.lpszClassName = L"QuilletAccessibleTest";
        RegisterClassExW(&wc);
        frame = CreateWindowExW(0, wc.lpszClassName, L"accessible test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500,
                                300, nullptr, nullptr, instance, nullptr);
        box = createText1(instance, frame, 100, RECT{0, 40, 400, 240},
                          static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        button = CreateWindowExW(0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 32, 32, frame,
                                 reinterpret_cast<HMENU>(INT_PTR(101)), instance, nullptr);
        ShowWindow(frame, SW_SHOWNORMAL);
        SetFocus(box);
        pump();
    }
    // Shared by all tests of the suite, so text, selection and focus carry over from one test to
    // the next; each test sets what it relies on.
    static inline HWND frame = nullptr, box = nullptr, button = nullptr;
};

TEST_F(Accessible, Text1IsEditableTextWithItsTextAsValue) {
    ASSERT_TRUE(box);
    setText1(box, u"\u3042\u3044\r\nsecond line");
    SetFocus(box);
    pump();
    const Answers a = ask(box, OBJID_CLIENT);
    ASSERT_EQ(a.got, S_OK);
    EXPECT_EQ(a.role, ROLE_SYSTEM_TEXT);
    EXPECT_TRUE(a.hasValue);
    EXPECT_EQ(a.value, L"\u3042\u3044\r\nsecond line");
    EXPECT_FALSE(a.hasName && a.name == a.value) << "the text is the value, not the name";
    EXPECT_TRUE(a.state & STATE_SYSTEM_FOCUSED);
    EXPECT_TRUE(a.state & STATE_SYSTEM_FOCUSABLE);
    EXPECT_FALSE(a.state & STATE_SYSTEM_READONLY);
    RECT client{};
    GetClientRect(box, &client);
    MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_GT(a.location.right - a.location.left, 0);
    // An edit shows in the value at once.
    SendMessageW(box, EM_SETSEL, 2, 2);
    // Position 2 lies after the two kana and before the line break, so the x ends the first line.
    // The message is sent, not posted, so the edit is done before the next question.
    SendMessageW(box, WM_CHAR, L'x', 1);
    EXPECT_EQ(ask(box, OBJID_CLIENT).value, L"\u3042\u3044x\r\nsecond line");
    // Without the focus it says so.
    SetFocus(button);
    EXPECT_FALSE(ask(box, OBJID_CLIENT).state & STATE_SYSTEM_FOCUSED);
}

// 20000 lines of 20 units each, line break included, put the caret at 400016, after the 16 units
// of the last line. Only that line may come back.
TEST_F(Accessible, LongTextGivesTheCaretsLine) {
    std::u16string text;
    for (int i = 0; i < 20000; ++i)
        text += u"line of the script\r\n";
    text += u"the caret's line";
    setText1(box, text);
    SendMessageW(box, EM_SETSEL, WPARAM(text.size()), LPARAM(text.size()));
    EXPECT_EQ(ask(box, OBJID_CLIENT).value, L"the caret's line");
}

TEST_F(Accessible, CaretObjectIsWhereTheCaretIs) {
    setText1(box, u"abc\r\ndef");
    SetFocus(box);
    // The line break takes positions 3 and 4, so 6 is between d and e on the second line, away
    // from the origin on both axes.
    SendMessageW(box, EM_SETSEL, 6, 6);
    pump();
    POINT caret{};
    GetCaretPos(&caret);
    // GetCaretPos answers in client coordinates, while accLocation uses the screen's.
    ClientToScreen(box, &caret);
    const Answers a = ask(box, OBJID_CARET);
    ASSERT_EQ(a.got, S_OK);
    EXPECT_EQ(a.role, ROLE_SYSTEM_CARET);
    EXPECT_EQ(a.location.left, caret.x);
    EXPECT_EQ(a.location.top, caret.y);
    EXPECT_GT(a.location.bottom - a.location.top, 4);
    EXPECT_FALSE(a.state & STATE_SYSTEM_INVISIBLE);
}

TEST_F(Accessible, PictureButtonTellsItsName) {
    ASSERT_TRUE(button);
    // The button was created with an empty caption, so the name cannot come from its window text.
    quillet::win32::setAccessibleName(button, u"\u6625\u65e5\u91ce\u3068\u3082\u3048");
    const Answers a = ask(button, OBJID_CLIENT);
    ASSERT_EQ(a.got, S_OK);
    EXPECT_EQ(a.name, L"\u6625\u65e5\u91ce\u3068\u3082\u3048");
    EXPECT_EQ(a.role, ROLE_SYSTEM_PUSHBUTTON);
    RECT place{};
    GetWindowRect(button, &place);
    EXPECT_EQ(a.location.left, place.left);
}

} // namespace
