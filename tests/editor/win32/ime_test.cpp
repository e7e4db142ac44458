// Text1 and an input method, without one running: the input method context of the box is given
// a composition string and then a result through the system's own calls (ImmSetCompositionString
// and ImmNotifyIME, which send the box WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION with
// GCS_COMPSTR and then GCS_RESULTSTR, WM_IME_ENDCOMPOSITION, as an input method does). Checked:
// the composition is drawn at the caret while the text stays as it was, the caret moves into it,
// the result replaces the selection as one undo step; over a selection, at the end of a long
// line and after scrolling. Also the reconversion string of a selection. A Windows test (Wine).
#include "text_box.h"

#include <windows.h>

#include <imm.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using quillet::win32::createText1;
using quillet::win32::setText1;

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Messages of the input method the box received, in order.
std::vector<UINT> g_seen;
WNDPROC g_boxProc = nullptr;
LRESULT CALLBACK spy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_IME_STARTCOMPOSITION || message == WM_IME_ENDCOMPOSITION || message == WM_CHAR ||
        message == WM_IME_CHAR)
        g_seen.push_back(message);
    if (message == WM_IME_COMPOSITION)
        g_seen.push_back(lParam & GCS_RESULTSTR ? WM_IME_COMPOSITION | 0x10000 : WM_IME_COMPOSITION);
    return CallWindowProcW(g_boxProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK frameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::u16string textOf(HWND box) {
    std::u16string text(std::size_t(GetWindowTextLengthW(box)) + 1, u'\0');
    text.resize(std::size_t(GetWindowTextW(box, reinterpret_cast<wchar_t*>(text.data()), int(text.size()))));
    return text;
}

class Ime : public testing::Test {
protected:
    // One window for every test: destroying a window with an input method context takes Wine
    // seconds, so it lives until the program ends.
    static void SetUpTestSuite() {
        if (box)
            return;
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = frameProc;
        wc.hInstance = instance;
        wc.lpszClassName = L"QuilletImeTest";
        RegisterClassExW(&wc);
        frame = CreateWindowExW(0, wc.lpszClassName, L"ime test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 300,
                                nullptr, nullptr, instance, nullptr);
        LOGFONTW lf{};
        lf.lfHeight = -16;
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpyW(lf.lfFaceName, L"IPAPGothic");
        font = CreateFontIndirectW(&lf);
        box = createText1(instance, frame, 100, RECT{0, 0, 400, 200}, font);
        if (!frame || !box)
            return;
        g_boxProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(box, GWLP_WNDPROC, LONG_PTR(spy)));
        ShowWindow(frame, SW_SHOWNORMAL);
        SetForegroundWindow(frame);
    }
    void SetUp() override {
        ASSERT_TRUE(frame && box);
        SetFocus(box);
        UpdateWindow(frame);
        pump();
        g_seen.clear();
    }

    // The client area's pixels as the box draws them (WM_PRINTCLIENT is not needed: the box
    // paints into its own bitmap and onto the window).
    std::vector<std::uint32_t> pixels() {
        RedrawWindow(box, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        pump();
        RECT r{};
        GetClientRect(box, &r);
        HDC dc = GetDC(box);
        HDC copy = CreateCompatibleDC(dc);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, r.right, -r.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(copy, bitmap);
        BitBlt(copy, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(bits);
        std::vector<std::uint32_t> out(p, p + std::size_t(r.right) * std::size_t(r.bottom));
        SelectObject(copy, old);
        DeleteObject(bitmap);
        DeleteDC(copy);
        ReleaseDC(box, dc);
        width = r.right;
        return out;
    }
    // Pixels that differ in the rows [top, bottom).
    long long changed(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int top,
                      int bottom) const {
        long long n = 0;
        for (std::size_t i = std::size_t(top) * width; i < std::size_t(bottom) * width && i < a.size(); ++i)
            n += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        return n;
    }
    int lineHeight() const {
        HDC dc = GetDC(box);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(box, dc);
        return tm.tmHeight;
    }
    void compose(std::u16string_view text) {
        HIMC context = ImmGetContext(box);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(ImmSetCompositionStringW(context, SCS_SETSTR, const_cast<char16_t*>(text.data()),
                                             DWORD(text.size() * sizeof(char16_t)), nullptr, 0));
        ImmReleaseContext(box, context);
        pump();
    }
    void commit() {
        HIMC context = ImmGetContext(box);
        ASSERT_NE(context, nullptr);
        ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
        ImmReleaseContext(box, context);
        pump();
    }

    static inline HWND frame = nullptr, box = nullptr;
    static inline HFONT font = nullptr;
    int width = 0;
};

struct Place {
    const char* name;
    std::u16string text;
    long long selStart, selEnd;
    std::u16string expected; // after the commit of にほんご
};

class ImePlaces : public Ime, public testing::WithParamInterface<Place> {};

TEST_P(ImePlaces, CompositionIsDrawnAtTheCaretAndCommitsAsOneStep) {
    const Place& c = GetParam();
    setText1(box, c.text);
    SendMessageW(box, EM_SETSEL, WPARAM(c.selStart), LPARAM(c.selEnd));
    SendMessageW(box, EM_SCROLLCARET, 0, 0);
    pump();
    const auto before = pixels();
    POINT caretBefore{};
    GetCaretPos(&caretBefore);
    const LRESULT topBefore = SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0);

    compose(u"\u306b\u307b\u3093\u3054");
    // The text is as it was; the composition is on the screen in the caret's line; the caret
    // sits at its end, to the right of where it was unless the view scrolled.
    EXPECT_EQ(textOf(box), c.text);
    const auto during = pixels();
    POINT caretDuring{};
    GetCaretPos(&caretDuring);
    const int row = caretDuring.y;
    EXPECT_GT(changed(before, during, std::max(0, row), row + lineHeight()), 200) << "no composition drawn";
    EXPECT_EQ(changed(before, during, row + lineHeight(), 200), 0) << "lines below changed";
    EXPECT_EQ(SendMessageW(box, EM_GETFIRSTVISIBLELINE, 0, 0), topBefore);
    // The composition and the caret in it are in sight.
    RECT client{};
    GetClientRect(box, &client);
    EXPECT_GE(caretDuring.x, 0);
    EXPECT_LT(caretDuring.x, client.right);
    EXPECT_GE(caretDuring.y, 0);
    EXPECT_LE(caretDuring.y + lineHeight(), client.bottom);
    if (caretDuring.x > caretBefore.x) {
        EXPECT_GE(caretDuring.x - caretBefore.x, 3 * lineHeight() / 2) << "the caret did not move into it";
    }
    // The underline: a row under the composition with ink from its start.
    bool underline = false;
    const int under = row + lineHeight() - 1;
    for (int x = std::max(0, int(caretDuring.x) - 8); x > 0 && x < width; --x)
        underline |=
            (during[std::size_t(under) * width + x] & 0xFFFFFF) != (before[std::size_t(under) * width + x] & 0xFFFFFF);
    EXPECT_TRUE(underline);

    // The candidate window goes below the composition's line, clear of it.
    HIMC context = ImmGetContext(box);
    CANDIDATEFORM candidates{};
    ASSERT_TRUE(ImmGetCandidateWindow(context, 0, &candidates));
    ImmReleaseContext(box, context);
    EXPECT_EQ(candidates.dwStyle, DWORD(CFS_EXCLUDE));
    EXPECT_EQ(candidates.ptCurrentPos.y, row + lineHeight());
    EXPECT_EQ(candidates.rcArea.top, row);
    EXPECT_LE(candidates.rcArea.left, caretDuring.x);

    commit();
    EXPECT_EQ(textOf(box), c.expected);
    DWORD start = 0, end = 0;
    SendMessageW(box, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    EXPECT_EQ(start, DWORD(std::min(c.selStart, c.selEnd) + 4));
    EXPECT_EQ(end, start);
    // One undo step puts the text back as it was.
    SendMessageW(box, EM_UNDO, 0, 0);
    EXPECT_EQ(textOf(box), c.text);
    // The sequence an input method sends: start, the string (once or more), the result, the end;
    // no characters besides.
    std::vector<UINT> seen;
    for (UINT m : g_seen)
        if (seen.empty() || seen.back() != m)
            seen.push_back(m);
    const std::vector<UINT> expected{WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION, WM_IME_COMPOSITION | 0x10000,
                                     WM_IME_ENDCOMPOSITION};
    EXPECT_EQ(seen, expected);
}

std::u16string longLine() {
    return std::u16string(400, u'x') + u"\r\nsecond";
}

std::u16string manyLines() {
    std::u16string text;
    for (int i = 0; i < 100; ++i)
        text += u"line\r\n";
    return text + u"last";
}

INSTANTIATE_TEST_SUITE_P(Places, ImePlaces,
                         testing::Values(Place{"at_caret", u"abc\r\ndef", 1, 1, u"a\u306b\u307b\u3093\u3054bc\r\ndef"},
                                         Place{"over_selection", u"abcd\r\ndef", 1, 3,
                                               u"a\u306b\u307b\u3093\u3054d\r\ndef"},
                                         Place{"end_of_long_line", longLine(), 400, 400,
                                               std::u16string(400, u'x') + u"\u306b\u307b\u3093\u3054\r\nsecond"},
                                         Place{"after_scrolling", manyLines(), 100 * 6 + 2, 100 * 6 + 2,
                                               manyLines().substr(0, 602) + u"\u306b\u307b\u3093\u3054st"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ime, GivingUpLeavesTextAndScreenAsTheyWere) {
    setText1(box, u"abc");
    SendMessageW(box, EM_SETSEL, 1, 2);
    const auto before = pixels();
    compose(u"\u306b");
    HIMC context = ImmGetContext(box);
    ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
    ImmReleaseContext(box, context);
    pump();
    EXPECT_EQ(textOf(box), u"abc");
    EXPECT_EQ(changed(before, pixels(), 0, 200), 0);
    EXPECT_FALSE(SendMessageW(box, EM_CANUNDO, 0, 0));
}

TEST_F(Ime, TextReplacedDuringACompositionKeepsItAtTheCaret) {
    setText1(box, std::u16string(300, u'a') + u"\r\nlast line");
    SendMessageW(box, EM_SETSEL, 305, 305);
    compose(u"\u306b\u307b");
    // The program replaces the whole text, then puts text in at the caret, while composing.
    setText1(box, u"xy");
    pixels();
    SendMessageW(box, EM_REPLACESEL, TRUE, LPARAM(L"z"));
    pixels();
    commit();
    EXPECT_EQ(textOf(box), u"z\u306b\u307bxy");
}

TEST_F(Ime, ReconversionIsOfferedTheSelection) {
    setText1(box, u"\u65e5\u672c\u8a9e\u306e\u6587\r\nnext");
    SendMessageW(box, EM_SETSEL, 1, 3);
    const LRESULT size = SendMessageW(box, WM_IME_REQUEST, IMR_RECONVERTSTRING, 0);
    ASSERT_GT(size, LRESULT(sizeof(RECONVERTSTRING)));
    std::vector<BYTE> storage(static_cast<std::size_t>(size));
    auto* r = reinterpret_cast<RECONVERTSTRING*>(storage.data());
    r->dwSize = DWORD(size);
    ASSERT_EQ(SendMessageW(box, WM_IME_REQUEST, IMR_RECONVERTSTRING, LPARAM(r)), size);
    const auto* units = reinterpret_cast<const char16_t*>(storage.data() + r->dwStrOffset);
    EXPECT_EQ(std::u16string(units, r->dwStrLen), u"\u65e5\u672c\u8a9e\u306e\u6587"); // its line
    EXPECT_EQ(std::u16string(units + r->dwCompStrOffset / 2, r->dwCompStrLen), u"\u672c\u8a9e");
    // A selection over a line end is not offered.
    SendMessageW(box, EM_SETSEL, 2, 9);
    EXPECT_EQ(SendMessageW(box, WM_IME_REQUEST, IMR_RECONVERTSTRING, 0), 0);
}

} // namespace
