// Text1's window (see text_box.h): the window procedure over an EditBuffer, laid out by
// LineLayout (text_layout.h) and measured and drawn through GdiText (gdi_text.h).
//
// Lines are laid out one at a time when they are drawn or the caret is placed on them (tab stops
// every eight average character widths), so a line is measured only up to the right edge of the
// window or up to the caret. A short text is measured whole when it is set and its changed lines
// after each change, so its horizontal scroll range is exact; for a long one the range is the
// widest line measured so far or the longest line's length times the width of a full-width
// character, whichever is larger, so it always reaches the text.
// An input method's composition is drawn by the box itself, in its line at the caret (the layout
// shows it in place of the selection's part on that line): underlined, the clause being converted
// marked, the caret where the input method puts it, the candidate window below that clause; the
// view scrolls to keep it in sight. The result replaces the selection as one undo step. The
// selection can be handed to the input method for reconversion.
// Assistive technology gets an object of role editable text whose value is the text (the caret's
// line for a long one), with the focus and read-write state, and the caret's object with its place
// on the screen (accessible.h).
// The vertical scroll bar counts lines with 32-bit positions. Paints go through a bitmap of the
// client area, so nothing flickers; a change repaints its own lines, or everything below its
// first line when lines were added or removed.
#include "text_box.h"

#include "accessible.h"
#include "core/menus.h"
#include "core/win32_edit_buffer.h"
#include "gdi_text.h"
#include "text_layout.h"
#include "wide.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <iterator>
#include <vector>

namespace quillet::win32 {

namespace {

constexpr wchar_t kClassName[] = L"QuilletText1";
// Room between the left edge and the text, as the edit control keeps it.
constexpr int kMargin = 2;
constexpr int kTabColumns = 8;
// The timer keeps a drag going while the pointer is held outside the client area. WM_MOUSEMOVE
// starts it, and it is killed when the pointer comes back, the button goes up, or the capture or
// the focus is lost.
constexpr UINT_PTR kDragTimer = 1;
constexpr UINT kDragTimerMs = 50;
// Stands for "no such column or line". As the largest size_t it also serves in comparisons: as a
// start no real column reaches it, as an end every real column lies below it. drawLine relies on
// both.
constexpr std::size_t kNone = std::size_t(-1);
// The whole text from its units and their count (wParam), without the copy that a terminating
// NUL would need; otherwise WM_SETTEXT.
constexpr UINT kSetUnits = WM_USER + 0x200;
// The whole text taken over from the TakenText that lParam points to, without a copy; the string
// is left empty. Where the lines start comes with it when known.
constexpr UINT kTakeText = WM_USER + 0x201;
// The pointers refer to the sender's own objects, which are moved from while SendMessageW waits
// for the answer. The struct can therefore live on the sender's stack, but must never be posted.
struct TakenText {
    std::u16string* text;
    std::vector<std::size_t>* lineStarts; // or nullptr
};

// A text up to this many units is the value assistive technology reads; for a longer one the
// value is the caret's line (a value is asked for often, and copied each time).
constexpr std::size_t kAccessibleWholeText = 65536;

// GetKeyState sets the high bit of a SHORT while the key is down, which makes the value negative.
// It tells the state as of the message being handled, not the state at this instant.
bool pressed(int key) {
    return GetKeyState(key) < 0;
}

// One object per window, made by textBoxProc in WM_NCCREATE and deleted in WM_NCDESTROY. handle()
// receives the messages. A text change runs through m_buffer, whose EditChange goes to edit(),
// which measures, calls refresh() to repaint and scroll, and then tells the parent. A pure caret
// or selection move skips edit() and goes straight to refresh(). The view is held as m_topLine (a
// line number) and m_scrollX (pixels).
class TextBox {
public:
    explicit TextBox(HWND hwnd);
    ~TextBox();
    TextBox(const TextBox&) = delete;
    TextBox& operator=(const TextBox&) = delete;

    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // What assistive technology is told.
    std::wstring accessibleValue() const;
    long accessibleState() const;
    RECT caretOnScreen() const;
    bool focused() const { return m_focused; }

private:
    // Keeps only a reference to the box and asks it afresh at each call, so the answers follow the
    // text without updates. The box must outlive its use, which is why the destructor disconnects
    // the object built on it.
    class TextFacts final : public AccessibleFacts {
    public:
        explicit TextFacts(const TextBox& box) : m_box(box) {}
        std::optional<long> role() const override { return ROLE_SYSTEM_TEXT; }
        std::optional<std::wstring> name() const override { return std::wstring(); }
        std::optional<std::wstring> value() const override { return m_box.accessibleValue(); }
        std::optional<long> state() const override { return m_box.accessibleState(); }

    private:
        const TextBox& m_box;
    };
    // The caret counts as invisible whenever the box lacks the focus, since the system caret
    // exists only between WM_SETFOCUS and WM_KILLFOCUS.
    class CaretFacts final : public AccessibleFacts {
    public:
        explicit CaretFacts(const TextBox& box) : m_box(box) {}
        std::optional<long> role() const override { return ROLE_SYSTEM_CARET; }
        std::optional<std::wstring> name() const override { return std::wstring(); }
        std::optional<long> state() const override { return m_box.focused() ? 0 : STATE_SYSTEM_INVISIBLE; }
        std::optional<RECT> location() const override { return m_box.caretOnScreen(); }

    private:
        const TextBox& m_box;
    };
    LRESULT accessibleObject(WPARAM wParam, LPARAM lParam);

    // A snapshot of the selection in text units. Callers take it before they touch the buffer, and
    // refresh compares it with the selection afterwards to find what needs repainting.
    struct Selection {
        std::size_t start, end;
    };

    int xOfPosition(std::size_t position) const { return m_layout.xOfPosition(position); }
    std::size_t hit(int x, int y) const;

    void setFont(HFONT font);
    void paint();
    void drawLine(HDC dc, std::size_t line, int y, int width);
    void ensureBackBuffer(HDC dc, int width, int height);

    int clientWidth() const;
    int clientHeight() const;
    std::size_t visibleLines() const;
    std::size_t maxTopLine() const;
    int contentWidth() const;
    void invalidateLines(std::size_t first, std::size_t last);
    void invalidateFrom(std::size_t first);
    void setTopLine(std::size_t top);
    void setScrollX(int x);
    bool scrollToCaret();
    void updateScrollBars();
    // After the whole text is replaced: the view back at the start, measured, redrawn.
    void textReplaced();
    void updateCaret();
    // Where the caret is drawn: in the composition while there is one.
    std::size_t caretLine() const;
    int caretX() const;

    // Input method composition.
    void placeComposition();
    void startComposition();
    void composition(LPARAM changed);
    void endComposition();
    void completeComposition();
    // After the text or the selection changed: the composition stands at the selection again.
    void followSelection();
    void placeCandidates(HIMC context);
    LRESULT imeRequest(WPARAM request, LPARAM data);
    // The composition's attribute at column `column` of its line (ATTR_INPUT outside).
    BYTE compositionAttribute(std::size_t column) const;

    Selection selection() const { return {m_buffer.selectionStart(), m_buffer.selectionEnd()}; }
    // Redraws what a caret move or a change touched; `change` when the text changed.
    void refresh(Selection before, const EditChange* change, bool scroll);
    void edit(const EditChange& change, Selection before);
    void notify(WORD code);

    void keyDown(WPARAM key);
    void character(wchar_t c);
    void moveLines(long long lines, bool extend);
    void typed(std::u16string_view text);
    void copy();
    void cut();
    void paste();
    void clear();
    void undo();
    void redo();
    void contextMenu(LPARAM at);
    void vscroll(WPARAM request);
    void hscroll(WPARAM request);
    int trackPosition(int bar) const;
    void wheel(int delta, bool horizontal);
    void drag(POINT at);

    HWND m_hwnd;
    EditBuffer m_buffer;
    GdiText m_text;
    // Built from m_buffer and m_text, so it must stay declared after both: members are initialised
    // in declaration order.
    LineLayout m_layout{m_buffer, m_text};
    HDC m_back = nullptr;
    HBITMAP m_backBitmap = nullptr;
    // The bitmap that m_back was created with. It is selected back before the DC is deleted, so
    // that m_backBitmap is no longer in use when it is deleted itself.
    HGDIOBJ m_backOld = nullptr;
    int m_backWidth = 0, m_backHeight = 0;
    int m_lineHeight = 16;
    int m_averageWidth = 8;
    int m_fullWidth = 16;
    int m_tabWidth = 64;
    int m_caretWidth = 1;
    std::size_t m_topLine = 0;
    int m_scrollX = 0;
    int m_goalX = -1; // kept across Up and Down
    int m_wheel = 0, m_hwheel = 0;
    bool m_focused = false;
    bool m_dragging = false;
    // The composition's cursor (a unit of the composition) and each unit's attribute.
    std::size_t m_compCursor = 0;
    std::vector<BYTE> m_compAttributes;
    TextFacts m_textFacts{*this};
    CaretFacts m_caretFacts{*this};
    AccessibleObject* m_accessible = nullptr;
    AccessibleObject* m_caretAccessible = nullptr;
    // What the scroll bars show, so that unchanged bars are not set again on every keystroke.
    std::size_t m_barLines = kNone, m_barPage = kNone, m_barTop = kNone;
    int m_barWidth = -1, m_barClient = -1, m_barX = -1;
};

// If the system does not answer, m_caretWidth keeps its initial 1. setFont(nullptr) then fills in
// the line height and widths, so that the geometry methods can work before any WM_SETFONT arrives.
TextBox::TextBox(HWND hwnd) : m_hwnd(hwnd) {
    SystemParametersInfoW(SPI_GETCARETWIDTH, 0, &m_caretWidth, 0);
    m_caretWidth = std::max(1, m_caretWidth);
    setFont(nullptr);
}

TextBox::~TextBox() {
    // Assistive technology may still hold references to these objects after the window is gone.
    // They are cut off from the facts first, because those facts are members of this box, and only
    // then is the box's own reference given up.
    for (AccessibleObject* object : {m_accessible, m_caretAccessible}) {
        disconnectAccessible(object);
        releaseAccessible(object);
    }
    if (m_back) {
        SelectObject(m_back, m_backOld);
        DeleteDC(m_back);
    }
    if (m_backBitmap)
        DeleteObject(m_backBitmap);
}

// Takes every measure that depends on the font from the new one and has the layout measure again.
// The callers see to the scroll bars and the repaint.
void TextBox::setFont(HFONT font) {
    m_text.setFont(font);
    if (m_back)
        SelectObject(m_back, m_text.fontObject());
    const TEXTMETRICW& metrics = m_text.metrics();
    // At least 1, because clientHeight() and mouse positions are divided by it.
    m_lineHeight = std::max<int>(1, metrics.tmHeight);
    m_averageWidth = std::max<int>(1, metrics.tmAveCharWidth);
    // With an average width of 7 the tab stops lie 56 pixels apart.
    m_tabWidth = kTabColumns * m_averageWidth;
    const int wideChar = m_text.width(u"\x3042", 1); // a full-width kana
    // An estimate that should not fall short for any common character. With a kana of 16, an
    // average width of 8 and a maximum width of 40 the candidates are 16, 16, 20 and 1, so 20 is
    // taken.
    m_fullWidth = std::max<int>({wideChar, 2 * m_averageWidth, int(metrics.tmMaxCharWidth) / 2, 1});
    m_layout.setTabWidth(m_tabWidth);
    m_layout.setFullWidth(m_fullWidth);
    m_layout.measureAll();
    if (m_focused) {
        // A system caret's size is fixed when it is created, so a new line height needs a new
        // caret. A new caret starts hidden, hence the ShowCaret after it has been placed.
        DestroyCaret();
        CreateCaret(m_hwnd, nullptr, m_caretWidth, m_lineHeight);
        updateCaret();
        ShowCaret(m_hwnd);
    }
}

// Turns a client point into a text position. The layout counts x from the start of the line, so
// the margin is taken off and the scrolled part added: x = 50 with m_scrollX = 100 becomes 148.
std::size_t TextBox::hit(int x, int y) const {
    const std::size_t line = LineLayout::lineAtY(m_topLine, y, m_lineHeight, m_buffer.lineCount());
    return m_layout.positionAtX(line, x - kMargin + m_scrollX);
}

int TextBox::clientWidth() const {
    RECT r{};
    GetClientRect(m_hwnd, &r);
    return r.right - r.left;
}

int TextBox::clientHeight() const {
    RECT r{};
    GetClientRect(m_hwnd, &r);
    return r.bottom - r.top;
}

// Counts whole rows only: 100 pixels at 16 a line are 6, though a part of a seventh shows. At
// least 1, so that page moves always move, even in a window lower than a line.
std::size_t TextBox::visibleLines() const {
    return std::size_t(std::max(1, clientHeight() / m_lineHeight));
}

// The last line may go no higher than the bottom row of the page: 100 lines with 20 visible allow
// a top line up to 80. A text that fits gives 0, without the unsigned subtraction wrapping.
std::size_t TextBox::maxTopLine() const {
    const std::size_t page = visibleLines();
    return m_buffer.lineCount() > page ? m_buffer.lineCount() - page : 0;
}

int TextBox::contentWidth() const {
    // Summed in 64 bits and then capped at half the int range, so that adding a client width or a
    // scroll step to a position still fits in an int.
    const long long width = static_cast<long long>(m_layout.contentWidth()) + 2 * kMargin + m_caretWidth;
    return int(std::min<long long>(width, INT_MAX / 2));
}

void TextBox::invalidateLines(std::size_t first, std::size_t last) {
    // The extra row covers the line that shows only in part at the bottom, which visibleLines
    // leaves out.
    const std::size_t bottom = m_topLine + visibleLines() + 1;
    if (last < m_topLine || first > bottom)
        return;
    first = std::max(first, m_topLine);
    last = std::min(last, bottom);
    RECT r{0, int(first - m_topLine) * m_lineHeight, clientWidth(), int(last - m_topLine + 1) * m_lineHeight};
    InvalidateRect(m_hwnd, &r, FALSE);
}

void TextBox::invalidateFrom(std::size_t first) {
    // Used when lines were added or removed: everything from the first changed line to the
    // window's bottom has shifted. A first line above the view means the whole client area.
    if (first > m_topLine + visibleLines() + 1)
        return;
    RECT r{0, 0, clientWidth(), clientHeight()};
    if (first > m_topLine)
        r.top = int(first - m_topLine) * m_lineHeight;
    InvalidateRect(m_hwnd, &r, FALSE);
}

// Scrolls the view without moving the caret in the text. The caret's place on the screen does
// change with the view, so updateCaret follows.
void TextBox::setTopLine(std::size_t top) {
    top = std::min(top, maxTopLine());
    if (top == m_topLine)
        return;
    m_topLine = top;
    InvalidateRect(m_hwnd, nullptr, FALSE);
    updateScrollBars();
    updateCaret();
}

void TextBox::setScrollX(int x) {
    // The furthest position puts the content's right edge at the window's right edge. Content
    // narrower than the window would give a negative bound, so it is raised to 0, as clamp needs
    // its low bound not above its high one.
    x = std::clamp(x, 0, std::max(0, contentWidth() - clientWidth()));
    if (x == m_scrollX)
        return;
    m_scrollX = x;
    InvalidateRect(m_hwnd, nullptr, FALSE);
    updateScrollBars();
    updateCaret();
}

// Moves the view just far enough to show the caret, or the cursor of a composition, and returns
// whether it moved. The bars and the system caret are updated in either case, because the caret
// may have moved inside an unchanged view.
bool TextBox::scrollToCaret() {
    const std::size_t line = caretLine();
    const std::size_t page = visibleLines();
    std::size_t top = std::min(m_topLine, maxTopLine()); // the text may have grown shorter
    if (line < top)
        top = line;
    else if (line >= top + page)
        top = line - page + 1;
    const int x = caretX();
    // Reported before the bars are set, so that the horizontal range reaches at least as far as
    // the caret, even on a line that has not been measured to its end.
    m_layout.noteWidth(x);
    // The room for text alone. With a width of 400 and m_scrollX 0, a caret at x = 450 gives 450 -
    // 400 + 100 = 150, which leaves a quarter of the view free to its right.
    const int width = std::max(1, clientWidth() - 2 * kMargin - m_caretWidth);
    int scrollX = m_scrollX;
    // Past an edge the view jumps by a quarter of its width, as the edit control does.
    if (x < scrollX)
        scrollX = std::max(0, x - width / 4);
    else if (x > scrollX + width)
        scrollX = x - width + width / 4;
    if (m_layout.composing()) {
        // The whole composition in sight where it fits, its cursor in sight always.
        const int from = m_layout.xOfComposition(0);
        const int to = m_layout.xOfComposition(m_layout.compositionText().size());
        m_layout.noteWidth(to);
        // The right end is brought into view, but never so far that the start of the composition
        // leaves on the left.
        if (to > scrollX + width)
            scrollX = std::min(to - width + width / 4, from);
        if (from < scrollX && to - from <= width)
            scrollX = std::max(0, from - width / 4);
        // Comes last so that it wins over the two steps above: when the composition is wider than
        // the view, its cursor is centred.
        if (x < scrollX || x > scrollX + width)
            scrollX = std::max(0, x - width / 2);
    }
    const bool moved = top != m_topLine || scrollX != m_scrollX;
    if (moved) {
        // Both directions are set together and painted once. Calling setTopLine and setScrollX
        // here would set the bars and the caret twice.
        m_topLine = top;
        m_scrollX = scrollX;
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
    updateScrollBars();
    updateCaret();
    return moved;
}

// Resets everything that referred to the old text. A composition in progress is attached to the
// new selection before the layout measures the text again.
void TextBox::textReplaced() {
    m_topLine = 0;
    m_scrollX = 0;
    m_goalX = -1;
    followSelection();
    m_layout.measureAll();
    InvalidateRect(m_hwnd, nullptr, FALSE);
    updateScrollBars();
    updateCaret();
}

void TextBox::updateScrollBars() {
    const std::size_t lines = m_buffer.lineCount();
    const std::size_t page = visibleLines();
    // Setting a bar makes it redraw, so each is touched only when one of its three values differs
    // from what it last showed. Callers that need a bar set anyway spoil the remembered value
    // first, as WM_SIZE and WM_SETFONT do.
    if (lines != m_barLines || page != m_barPage || m_topLine != m_barTop) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        // The range includes its maximum, and the system stops the thumb at nMax - nPage + 1. 100
        // lines with a page of 20 give 99 - 20 + 1 = 80, the same limit as maxTopLine.
        info.nMax = int(std::min<std::size_t>(lines - 1, INT_MAX));
        info.nPage = UINT(page);
        info.nPos = int(m_topLine);
        SetScrollInfo(m_hwnd, SB_VERT, &info, TRUE);
        m_barLines = lines, m_barPage = page, m_barTop = m_topLine;
    }
    const int width = contentWidth();
    const int client = clientWidth();
    if (width != m_barWidth || client != m_barClient || m_scrollX != m_barX) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
        info.nMin = 0;
        // The same arithmetic as for the lines: a width of 1000 in a client area of 300 lets the
        // thumb go to 999 - 300 + 1 = 700, which is the limit of setScrollX.
        info.nMax = width - 1;
        info.nPage = UINT(std::max(0, client));
        info.nPos = m_scrollX;
        SetScrollInfo(m_hwnd, SB_HORZ, &info, TRUE);
        m_barWidth = width, m_barClient = client, m_barX = m_scrollX;
    }
}

void TextBox::updateCaret() {
    if (!m_focused)
        return;
    // Computed in signed 64 bits, since the caret's line may lie above the top line, and the
    // distance times the line height can pass the int range in a long text.
    const long long row = static_cast<long long>(caretLine()) - static_cast<long long>(m_topLine);
    // Off-screen lines put the caret just outside the client area, where it is not seen.
    const int y = int(std::clamp<long long>(row * m_lineHeight, -2LL * m_lineHeight, clientHeight() + m_lineHeight));
    const long long x = static_cast<long long>(kMargin) + caretX() - m_scrollX;
    SetCaretPos(int(std::clamp<long long>(x, -1000, clientWidth() + 1000)), y);
}

// While composing, the buffer's caret says nothing about where the user is writing, so both
// caretLine and caretX ask the layout instead. Scrolling, caret and candidate window build on
// these two.
std::size_t TextBox::caretLine() const {
    return m_layout.composing() ? m_layout.compositionLine() : m_buffer.lineFromPosition(m_buffer.caret());
}

int TextBox::caretX() const {
    // The remembered cursor is limited to the composition's length, in case the text the layout
    // now shows is shorter.
    if (m_layout.composing())
        return m_layout.xOfComposition(std::min(m_compCursor, m_layout.compositionText().size()));
    return xOfPosition(m_buffer.caret());
}

std::wstring TextBox::accessibleValue() const {
    const std::u16string& text = m_buffer.text();
    // The cast relies on wchar_t being a 16-bit unit on Windows, like char16_t.
    if (text.size() <= kAccessibleWholeText)
        return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
    const std::size_t line = m_buffer.lineFromPosition(m_buffer.caret());
    const std::size_t start = m_buffer.lineStart(line);
    // A single line can be as long as the text, so the limit is applied to it as well.
    const std::size_t length = std::min(m_buffer.lineLength(line), kAccessibleWholeText);
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data() + start), length);
}

long TextBox::accessibleState() const {
    long state = STATE_SYSTEM_FOCUSABLE;
    if (m_focused)
        state |= STATE_SYSTEM_FOCUSED;
    if (!IsWindowEnabled(m_hwnd))
        state |= STATE_SYSTEM_UNAVAILABLE;
    if (!IsWindowVisible(m_hwnd))
        state |= STATE_SYSTEM_INVISIBLE;
    return state;
}

// Uses the same clamped place as updateCaret, so that a caret scrolled out of view is reported
// just outside the client area, then maps both corners to the screen in one call.
RECT TextBox::caretOnScreen() const {
    const long long row = static_cast<long long>(caretLine()) - static_cast<long long>(m_topLine);
    const int y = int(std::clamp<long long>(row * m_lineHeight, -2LL * m_lineHeight, clientHeight() + m_lineHeight));
    const int x =
        int(std::clamp<long long>(static_cast<long long>(kMargin) + caretX() - m_scrollX, -1000, clientWidth() + 1000));
    POINT corners[2] = {{x, y}, {x + m_caretWidth, y + m_lineHeight}};
    MapWindowPoints(m_hwnd, nullptr, corners, 2);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// The two objects are created when first asked for and kept until the box goes. Requests for other
// parts of the window, such as its scroll bars, are left to the system.
LRESULT TextBox::accessibleObject(WPARAM wParam, LPARAM lParam) {
    const LONG id = accessibleObjectId(lParam);
    AccessibleObject** object = id == OBJID_CLIENT ? &m_accessible : id == OBJID_CARET ? &m_caretAccessible : nullptr;
    if (!object)
        return DefWindowProcW(m_hwnd, WM_GETOBJECT, wParam, lParam);
    if (!*object)
        *object = createAccessible(m_hwnd, id,
                                   id == OBJID_CLIENT ? static_cast<AccessibleFacts*>(&m_textFacts)
                                                      : static_cast<AccessibleFacts*>(&m_caretFacts));
    return accessibleResult(*object, wParam);
}

// Tells the input method where the composition stands. It reads the position of the system caret,
// so scrollToCaret or updateCaret must have run before it.
void TextBox::placeComposition() {
    HIMC context = ImmGetContext(m_hwnd);
    if (!context)
        return;
    // For an input method that draws its own window: at the caret, in the text's font.
    POINT at{};
    GetCaretPos(&at);
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = at;
    ImmSetCompositionWindow(context, &form);
    LOGFONTW font{};
    if (GetObjectW(m_text.fontObject(), sizeof font, &font))
        ImmSetCompositionFontW(context, &font);
    placeCandidates(context);
    ImmReleaseContext(m_hwnd, context);
}

void TextBox::placeCandidates(HIMC context) {
    // Below the clause being converted (the cursor when no clause is), never over its line.
    std::size_t from = m_compCursor, to = m_compCursor;
    if (m_layout.composing()) {
        const std::size_t column = m_layout.compositionColumn();
        const std::size_t length = m_layout.compositionText().size();
        for (std::size_t k = 0; k < length; ++k) {
            const BYTE a = compositionAttribute(column + k);
            if (a == ATTR_TARGET_CONVERTED || a == ATTR_TARGET_NOTCONVERTED) {
                // from == to means that no clause has been found yet, so the first hit sets the
                // start. With units 3 and 4 marked and the cursor at 5, the range goes from 5..5
                // to 3..4 and then to 3..5.
                if (from == to || k < from)
                    from = k;
                to = k + 1;
            }
        }
        from = std::min(from, length);
        to = std::min(std::max(to, from), length);
    }
    const int left = kMargin - m_scrollX + (m_layout.composing() ? m_layout.xOfComposition(from) : caretX());
    const int right = kMargin - m_scrollX + (m_layout.composing() ? m_layout.xOfComposition(to) : caretX());
    const long long row = static_cast<long long>(caretLine()) - static_cast<long long>(m_topLine);
    const int top = int(std::clamp<long long>(row * m_lineHeight, -m_lineHeight, clientHeight()));
    CANDIDATEFORM form{};
    form.dwIndex = 0;
    // The candidate window opens at the lower left corner of the clause and is kept off rcArea,
    // the clause's own rectangle. The rectangle is made at least a pixel wide, so that it is not
    // empty when only a cursor is given.
    form.dwStyle = CFS_EXCLUDE;
    form.ptCurrentPos = {left, top + m_lineHeight};
    form.rcArea = {left, top, std::max(right, left + 1), top + m_lineHeight};
    ImmSetCandidateWindow(context, &form);
}

// Takes a column of the line, not an index into the composition, because drawLine works in
// columns. Anything before the composition or beyond the stored attributes counts as plain input.
BYTE TextBox::compositionAttribute(std::size_t column) const {
    if (!m_layout.composing() || column < m_layout.compositionColumn())
        return ATTR_INPUT;
    const std::size_t k = column - m_layout.compositionColumn();
    return k < m_compAttributes.size() ? m_compAttributes[k] : ATTR_INPUT;
}

void TextBox::startComposition() {
    // Shown in place of the selection until it is committed or given up.
    m_compCursor = 0;
    m_compAttributes.clear();
    // An empty composition already counts as composing, so from here on the caret and the drawing
    // follow the composition's place. The buffer is not changed.
    m_layout.setComposition(m_buffer.selectionStart(), m_buffer.selectionEnd(), {});
    invalidateLines(m_layout.compositionLine(), m_layout.compositionLine());
    placeComposition();
}

void TextBox::composition(LPARAM changed) {
    HIMC context = ImmGetContext(m_hwnd);
    if (!context)
        return;
    // The first call, without a buffer, returns the length in bytes, so 6 bytes make 3 units. Zero
    // or a negative error code leaves the string empty.
    auto read = [context](DWORD which) {
        std::u16string text;
        const LONG bytes = ImmGetCompositionStringW(context, which, nullptr, 0);
        if (bytes > 0) {
            text.resize(std::size_t(bytes) / sizeof(char16_t));
            ImmGetCompositionStringW(context, which, text.data(), DWORD(bytes));
        }
        return text;
    };
    // The result is handled before the new composition string, because one message may carry both:
    // the finished part goes into the text first, and the rest is then composed after it.
    if (changed & GCS_RESULTSTR) {
        const std::u16string result = read(GCS_RESULTSTR);
        const bool wasComposing = m_layout.composing();
        if (wasComposing)
            invalidateLines(m_layout.compositionLine(), m_layout.compositionLine());
        // Given up before the text is replaced, so that the followSelection calls inside edit have
        // no old composition to carry along.
        m_layout.clearComposition();
        if (!result.empty()) {
            const Selection before = selection();
            m_goalX = -1;
            edit(m_buffer.replaceSelection(result, EditKind::Step), before);
        }
        // A composition that goes on after the result starts again at the new caret.
        if (wasComposing)
            m_layout.setComposition(m_buffer.selectionStart(), m_buffer.selectionEnd(), {});
        m_compAttributes.clear();
        m_compCursor = 0;
    }
    // A message without any change flag while composing means that the composition has become
    // empty. It is then shown as an empty string, without asking the input method for one.
    if ((changed & GCS_COMPSTR) || (changed == 0 && m_layout.composing())) {
        if (!m_layout.composing())
            m_layout.setComposition(m_buffer.selectionStart(), m_buffer.selectionEnd(), {});
        const std::u16string text = changed == 0 ? std::u16string() : read(GCS_COMPSTR);
        // One attribute for each unit, plain input by default. The input method's own attributes
        // are laid over them as far as both lengths reach, so a shorter or longer answer does no
        // harm.
        m_compAttributes.assign(text.size(), BYTE(ATTR_INPUT));
        if (changed & GCS_COMPATTR) {
            const LONG n = ImmGetCompositionStringW(context, GCS_COMPATTR, nullptr, 0);
            if (n > 0) {
                std::vector<BYTE> attributes(static_cast<std::size_t>(n));
                ImmGetCompositionStringW(context, GCS_COMPATTR, attributes.data(), DWORD(n));
                std::copy_n(attributes.begin(), std::min(attributes.size(), text.size()), m_compAttributes.begin());
            }
        }
        // The end of the string is the default; the input method's cursor replaces it when it is
        // given and not negative, since negative values are error codes.
        m_compCursor = text.size();
        if (changed & GCS_CURSORPOS) {
            const LONG cursor = ImmGetCompositionStringW(context, GCS_CURSORPOS, nullptr, 0);
            if (cursor >= 0)
                m_compCursor = std::min<std::size_t>(std::size_t(cursor), text.size());
        }
        m_layout.setComposition(m_buffer.selectionStart(), m_buffer.selectionEnd(), text);
        invalidateLines(m_layout.compositionLine(), m_layout.compositionLine());
    }
    ImmReleaseContext(m_hwnd, context);
    // The order matters: scrolling puts the system caret at its final place, and placeComposition
    // reads that place for the input method's windows.
    scrollToCaret();
    placeComposition();
}

// After a committed result an empty composition is still open, and this is what closes it. A
// second end message, or one without a start, changes nothing.
void TextBox::endComposition() {
    if (!m_layout.composing())
        return;
    invalidateLines(m_layout.compositionLine(), m_layout.compositionLine());
    m_layout.clearComposition();
    m_compAttributes.clear();
    m_compCursor = 0;
    scrollToCaret();
}

void TextBox::followSelection() {
    if (!m_layout.composing())
        return;
    const std::size_t before = m_layout.compositionLine();
    // Copied before the composition is set anew at the buffer's current selection. Both the line
    // it leaves and the line it arrives at are repainted.
    const std::u16string text = m_layout.compositionText();
    m_layout.setComposition(m_buffer.selectionStart(), m_buffer.selectionEnd(), text);
    invalidateLines(before, before);
    invalidateLines(m_layout.compositionLine(), m_layout.compositionLine());
}

void TextBox::completeComposition() {
    if (!m_layout.composing())
        return;
    if (HIMC context = ImmGetContext(m_hwnd)) {
        // The input method answers with composition messages, through which the result enters the
        // text. Callers must therefore read the selection or compute a position only after this
        // call.
        ImmNotifyIME(context, NI_COMPOSITIONSTR, CPS_COMPLETE, 0);
        ImmReleaseContext(m_hwnd, context);
    }
}

// Reconversion: the selection, when it lies in one line and is not too long, is handed to the
// input method with its line around it (what an input method reads to choose its words).
LRESULT TextBox::imeRequest(WPARAM request, LPARAM data) {
    constexpr std::size_t kReconvertLimit = 4096; // units of the line handed over at most
    switch (request) {
    case IMR_RECONVERTSTRING:
    case IMR_CONFIRMRECONVERTSTRING: {
        const std::size_t start = m_buffer.selectionStart(), end = m_buffer.selectionEnd();
        const std::size_t line = m_buffer.lineFromPosition(start);
        // Refuses an empty selection, one that runs past the end of its first line, and a request
        // made while a composition is open.
        if (start == end || end > m_buffer.lineEnd(line) || m_layout.composing())
            return 0;
        // The line's units around the selection, at most the limit.
        const std::size_t room = kReconvertLimit > end - start ? kReconvertLimit - (end - start) : 0;
        if (end - start > kReconvertLimit)
            return 0;
        const std::size_t from = std::max(m_buffer.lineStart(line), start > room / 2 ? start - room / 2 : 0);
        const std::size_t to = std::min(m_buffer.lineEnd(line), end + room / 2);
        const std::size_t length = to - from;
        const std::size_t size = sizeof(RECONVERTSTRING) + (length + 1) * sizeof(wchar_t);
        if (request == IMR_CONFIRMRECONVERTSTRING) {
            auto* asked = reinterpret_cast<RECONVERTSTRING*>(data);
            if (!asked)
                return 0;
            // The input method may narrow what it converts; the selection follows.
            const std::size_t base = from;
            // Offsets in this structure are in bytes and lengths in units. An offset of 10 means 5
            // units after the first unit handed over. This only fits if the selection is still the
            // one of the reconversion request, since the same range is computed again here.
            const std::size_t newStart = base + asked->dwCompStrOffset / sizeof(wchar_t);
            const std::size_t newEnd = newStart + asked->dwCompStrLen;
            if (newEnd > to)
                return 0;
            const Selection before = selection();
            m_buffer.setSelection(static_cast<long long>(newStart), static_cast<long long>(newEnd));
            refresh(before, nullptr, true);
            return TRUE;
        }
        // The input method asks twice: without a buffer to learn how many bytes it needs, then
        // with one that it has allocated itself.
        if (!data)
            return LRESULT(size);
        auto* out = reinterpret_cast<RECONVERTSTRING*>(data);
        if (out->dwSize < size)
            return 0;
        out->dwVersion = 0;
        out->dwStrLen = DWORD(length);
        // The text follows directly after the structure. The target range is set equal to the
        // composition range, so that the whole selection is what gets converted.
        out->dwStrOffset = sizeof(RECONVERTSTRING);
        out->dwCompStrLen = DWORD(end - start);
        out->dwCompStrOffset = DWORD((start - from) * sizeof(wchar_t));
        out->dwTargetStrLen = out->dwCompStrLen;
        out->dwTargetStrOffset = out->dwCompStrOffset;
        auto* units = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(out) + sizeof(RECONVERTSTRING));
        std::memcpy(units, m_buffer.text().data() + from, length * sizeof(wchar_t));
        units[length] = L'\0';
        return LRESULT(size);
    }
    case IMR_QUERYCHARPOSITION: {
        // Where a unit of the composition (or the caret) is on the screen.
        auto* position = reinterpret_cast<IMECHARPOSITION*>(data);
        // The size that the caller states is checked before any field is written, so a smaller
        // structure is refused.
        if (!position || position->dwSize < sizeof(IMECHARPOSITION))
            return 0;
        // A position past the end of the composition is answered with its end. Without a
        // composition the caret's place is given, whatever unit was asked for.
        const std::size_t k =
            m_layout.composing() ? std::min<std::size_t>(position->dwCharPos, m_layout.compositionText().size()) : 0;
        const int x = kMargin - m_scrollX + (m_layout.composing() ? m_layout.xOfComposition(k) : caretX());
        const long long row = static_cast<long long>(caretLine()) - static_cast<long long>(m_topLine);
        POINT at{x, int(std::clamp<long long>(row * m_lineHeight, -m_lineHeight, clientHeight()))};
        ClientToScreen(m_hwnd, &at);
        position->pt = at;
        position->cLineHeight = UINT(m_lineHeight);
        RECT document{};
        GetClientRect(m_hwnd, &document);
        MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT*>(&document), 2);
        position->rcDocument = document;
        return TRUE;
    }
    default:
        return 0;
    }
}

// The bitmap only ever grows, so resizing back and forth does not allocate each time. Its old
// content is not kept; paint fills the area it copies in every call.
void TextBox::ensureBackBuffer(HDC dc, int width, int height) {
    if (m_back && width <= m_backWidth && height <= m_backHeight)
        return;
    // Each direction keeps its larger value: a buffer of 800 by 600 and a window of 700 by 900
    // make 800 by 900.
    width = std::max(width, m_backWidth);
    height = std::max(height, m_backHeight);
    if (!m_back) {
        m_back = CreateCompatibleDC(dc);
        SelectObject(m_back, m_text.fontObject());
    }
    HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max(1, width), std::max(1, height));
    // Selecting the new bitmap frees the old one from the DC, and only then may it be deleted. The
    // first time, what comes out is the DC's own bitmap, which is kept for the destructor.
    HGDIOBJ old = SelectObject(m_back, bitmap);
    if (m_backBitmap)
        DeleteObject(m_backBitmap);
    else
        m_backOld = old;
    m_backBitmap = bitmap;
    m_backWidth = width;
    m_backHeight = height;
}

// Draws the invalid part into m_back and copies just that part to the window. Lines are measured
// while they are drawn, so painting can also change the known width.
void TextBox::paint() {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hwnd, &ps);
    const int width = clientWidth(), height = clientHeight();
    ensureBackBuffer(dc, width, height);
    const RECT& area = ps.rcPaint;
    FillRect(m_back, &area, GetSysColorBrush(COLOR_WINDOW));
    // Remembered to notice a wider line turning up during this paint. The horizontal bar is then
    // set after EndPaint.
    const int widestBefore = m_layout.widest();
    if (area.bottom > area.top) {
        // With m_topLine 10, a line height of 16 and an area from 40 to 70, the first line is 10 +
        // 40 / 16 = 12 and the last 10 + 69 / 16 = 14. The bottom edge is exclusive, hence the 1
        // taken off.
        const std::size_t first = m_topLine + std::size_t(std::max(0L, long(area.top))) / std::size_t(m_lineHeight);
        const std::size_t last =
            m_topLine + std::size_t(std::max(0L, long(area.bottom) - 1)) / std::size_t(m_lineHeight);
        const int saved = SaveDC(m_back);
        // Keeps text that is scrolled out to the left from showing in the margin. The saved state
        // removes the clip again, since this DC is used for every later paint.
        IntersectClipRect(m_back, kMargin, area.top, width, area.bottom);
        for (std::size_t line = first; line <= last && line < m_buffer.lineCount(); ++line)
            drawLine(m_back, line, int(line - m_topLine) * m_lineHeight, width);
        RestoreDC(m_back, saved);
    }
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, m_back, area.left, area.top,
           SRCCOPY);
    EndPaint(m_hwnd, &ps);
    if (m_layout.widest() != widestBefore)
        updateScrollBars();
}

// Draws one line as a run of pieces, each with a single colour pair and at most one composition
// attribute. For that the layout is told to split at every edge of the selection and of the
// composition's clauses.
void TextBox::drawLine(HDC dc, std::size_t line, int y, int width) {
    const std::size_t start = m_buffer.lineStart(line), end = m_buffer.lineEnd(line);
    // The selection's edges on this line, as columns (the end past the line: to its end).
    std::size_t selFrom = kNone, selTo = kNone;
    // The end is compared strictly: a selection that ends exactly at the start of this line marks
    // nothing here.
    if (m_buffer.hasSelection() && m_buffer.selectionStart() <= end && m_buffer.selectionEnd() > start) {
        selFrom = m_buffer.selectionStart() <= start ? 0 : m_layout.columnOf(m_buffer.selectionStart());
        // kNone as the end marks everything to the end of the line, because every column is
        // smaller than it.
        selTo = m_buffer.selectionEnd() > end ? kNone : m_layout.columnOf(m_buffer.selectionEnd());
    }
    // The composition's columns on its line, and where its attribute changes.
    const bool composed = m_layout.composing() && line == m_layout.compositionLine();
    const std::size_t compFrom = composed ? m_layout.compositionColumn() : kNone;
    const std::size_t compTo = composed ? compFrom + m_layout.compositionText().size() : kNone;
    std::vector<std::size_t> splits;
    if (composed) {
        splits.push_back(compFrom);
        // Neighbouring units with equal attributes stay in one piece. Attributes 0, 0, 1, 1 in a
        // composition starting at column 10 give splits at 10, 12 and 14.
        for (std::size_t k = 1; k < m_compAttributes.size() && k < m_layout.compositionText().size(); ++k)
            if (m_compAttributes[k] != m_compAttributes[k - 1])
                splits.push_back(compFrom + k);
        splits.push_back(compTo);
    }
    for (std::size_t edge : {selFrom, selTo})
        if (edge != kNone)
            splits.push_back(edge);
    // The selection's edges were appended after those of the composition, so the list is put in
    // order before the walk.
    std::sort(splits.begin(), splits.end());
    const bool enabled = IsWindowEnabled(m_hwnd) != FALSE;
    const COLORREF plainText = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    const COLORREF plainBack = GetSysColor(COLOR_WINDOW);
    // Without the focus the selection stays visible in a quieter colour.
    const COLORREF markText = GetSysColor(m_focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    const COLORREF markBack = GetSysColor(m_focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
    SetBkMode(dc, OPAQUE);
    const int right = m_scrollX + width;
    // Goes from the start of the line to the window's right edge. Pieces that end left of the view
    // are measured on the way, since later pieces depend on their width, but not drawn.
    const int reached = m_layout.walk(line, kNone, right, splits, [&](const LayoutPiece& p) {
        if (p.x + p.width < m_scrollX)
            return;
        const bool inComposition = p.column >= compFrom && p.column < compTo;
        const BYTE attribute = inComposition ? compositionAttribute(p.column) : ATTR_INPUT;
        // The clause being converted is marked as a selection is; the rest of the composition
        // is plain; the selection's other lines stay marked.
        const bool target =
            inComposition && (attribute == ATTR_TARGET_CONVERTED || attribute == ATTR_TARGET_NOTCONVERTED);
        // Inside a composition the selection's mark is ignored, as the composition is shown in the
        // selection's place.
        const bool mark = inComposition ? target : p.column >= selFrom && p.column < selTo;
        const int left = kMargin + p.x - m_scrollX;
        const RECT box{left, y, left + p.width, y + m_lineHeight};
        SetBkColor(dc, mark ? markBack : plainBack);
        SetTextColor(dc, mark ? markText : plainText);
        if (p.tab)
            ExtTextOutW(dc, left, y, ETO_OPAQUE, &box, nullptr, 0, nullptr);
        else
            m_text.draw(dc, left, y, box, p.units, p.length);
        if (inComposition) {
            // Underlined: thick under the clause being converted, thin elsewhere, dotted while
            // still input; a gap of a pixel between clauses.
            const int thickness = attribute == ATTR_TARGET_CONVERTED ? 2 : 1;
            const bool clauseEnd =
                p.column + p.length == compTo || compositionAttribute(p.column + p.length) != attribute;
            const int right = box.right - (clauseEnd ? 1 : 0);
            const COLORREF ink = mark ? markText : plainText;
            const bool dotted = attribute == ATTR_INPUT || attribute == ATTR_INPUT_ERROR;
            LOGBRUSH brush{BS_SOLID, ink, 0};
            // PS_ALTERNATE, which sets every other pixel, is available for cosmetic pens only, and
            // those are one pixel wide. A thicker underline is therefore drawn as several lines,
            // one above the other.
            HPEN pen = ExtCreatePen(PS_COSMETIC | (dotted ? PS_ALTERNATE : PS_SOLID), 1, &brush, 0, nullptr);
            HGDIOBJ old = SelectObject(dc, pen);
            for (int t = 0; t < thickness; ++t) {
                const int underline = y + m_lineHeight - 1 - t;
                MoveToEx(dc, box.left, underline, nullptr);
                LineTo(dc, right, underline);
            }
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    });
    // Stopping short of the right edge means that the line ended there, so its full width is
    // known. A line that goes on is measured to its end only when it is short enough for that to
    // be cheap.
    if (reached < right)
        m_layout.noteWidth(reached);
    else if (m_buffer.lineLength(line) <= kMeasureWholeLine)
        m_layout.noteWidth(m_layout.lineWidth(line));
}

// Reports to the parent as an edit control does, with the control's id and the code in one
// WM_COMMAND. The parent's handler runs before this returns and may send messages back to the box.
void TextBox::notify(WORD code) {
    HWND parent = GetParent(m_hwnd);
    if (parent)
        SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_hwnd), code), reinterpret_cast<LPARAM>(m_hwnd));
}

// Call it after the buffer has changed, with the selection from before. change is null for a pure
// selection move. With scroll false the view stays where it is, and only the bars and the caret
// are brought up to date.
void TextBox::refresh(Selection before, const EditChange* change, bool scroll) {
    const Selection after = selection();
    if (change || before.start != after.start || before.end != after.end)
        followSelection();
    if (change) {
        // Without added or removed lines the change lies within the lines of the inserted text, so
        // only those are repainted. Otherwise all that is below has moved.
        const std::size_t firstLine = m_buffer.lineFromPosition(change->position);
        if (change->linesChanged)
            invalidateFrom(firstLine);
        else
            invalidateLines(firstLine, m_buffer.lineFromPosition(change->position + change->inserted));
    }
    // A bare caret move needs no repaint, since the system draws the caret itself. Only when there
    // was a selection or is one now, and it differs, are the lines of both repainted.
    if ((before.start != before.end || after.start != after.end) &&
        (before.start != after.start || before.end != after.end)) {
        const std::size_t size = m_buffer.size();
        // The old selection may reach past the end of a text that has become shorter. If units 90
        // to 100 of 100 are deleted, the size is 90 and the old end of 100 is cut back to it.
        const std::size_t from = std::min({before.start, after.start, size});
        const std::size_t to = std::min(std::max(before.end, after.end), size);
        invalidateLines(m_buffer.lineFromPosition(from), m_buffer.lineFromPosition(to));
    }
    if (scroll)
        scrollToCaret();
    else {
        updateScrollBars();
        updateCaret();
    }
}

// The common end of every change by key, menu, clipboard, input method or EM_REPLACESEL. The
// buffer has already changed when it is called, so the selection in before must have been read
// earlier.
void TextBox::edit(const EditChange& change, Selection before) {
    followSelection();
    // Nothing was changed, for instance when there was nothing to undo. The caret is still brought
    // into view, but the parent gets no notice.
    if (change.removed == 0 && change.inserted == 0) {
        refresh(before, nullptr, true);
        return;
    }
    m_layout.measureChange(change);
    refresh(before, &change, true);
    // Sent last, when layout, view and caret already match the new text, so a parent that asks the
    // box from its handler gets consistent answers.
    notify(EN_UPDATE);
    notify(EN_CHANGE);
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, m_hwnd, OBJID_CLIENT, CHILDID_SELF);
}

void TextBox::typed(std::u16string_view text) {
    const Selection before = selection();
    m_goalX = -1;
    edit(m_buffer.replaceSelection(text, EditKind::Typing), before);
}

void TextBox::copy() {
    // With nothing selected the clipboard is not even opened, so what it holds stays.
    if (!m_buffer.hasSelection() || !OpenClipboard(m_hwnd))
        return;
    EmptyClipboard();
    const std::u16string_view text = m_buffer.selectedText();
    // Clipboard memory must be movable, and the text format ends with a zero unit, hence one unit
    // more than the text.
    if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t))) {
        if (auto* units = static_cast<char16_t*>(GlobalLock(memory))) {
            std::memcpy(units, text.data(), text.size() * sizeof(char16_t));
            units[text.size()] = 0;
            GlobalUnlock(memory);
            // On success the memory belongs to the system and must not be freed here. Only a
            // refused block is still ours.
            if (!SetClipboardData(CF_UNICODETEXT, memory))
                GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

void TextBox::cut() {
    if (!m_buffer.hasSelection())
        return;
    copy();
    clear();
}

void TextBox::clear() {
    if (!m_buffer.hasSelection())
        return;
    const Selection before = selection();
    // Deleting is replacing the selection with nothing, so it takes the same path as every other
    // change.
    edit(m_buffer.replaceSelection({}, EditKind::Step), before);
}

void TextBox::paste() {
    // Pasted as it is: its line ends are not changed.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(m_hwnd))
        return;
    std::u16string text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* units = static_cast<const char16_t*>(GlobalLock(data))) {
            // The block's size bounds the search for the closing zero, so data from another
            // program that lacks one is not read past its end.
            const std::size_t capacity = GlobalSize(data) / sizeof(char16_t);
            std::size_t length = 0;
            while (length < capacity && units[length] != 0)
                ++length;
            text.assign(units, length);
            GlobalUnlock(data);
        }
    }
    // Closed before the text is changed, because edit calls the parent's handlers and the
    // clipboard would stay locked for every program meanwhile.
    CloseClipboard();
    if (text.empty())
        return;
    const Selection before = selection();
    m_goalX = -1;
    edit(m_buffer.replaceSelection(text, EditKind::Step), before);
}

void TextBox::undo() {
    const Selection before = selection();
    // The buffer returns what it did as an ordinary change, so undoing is measured, painted and
    // reported like typing. With nothing to undo the change is empty and edit leaves it at that.
    edit(m_buffer.undo(), before);
}

void TextBox::redo() {
    const Selection before = selection();
    edit(m_buffer.redo(), before);
}

// Moves the caret by lines, up when negative, and stays within the text: Up on the first line or
// Down on the last keeps the line.
void TextBox::moveLines(long long lines, bool extend) {
    const std::size_t caret = m_buffer.caret();
    const long long line = static_cast<long long>(m_buffer.lineFromPosition(caret));
    if (m_goalX < 0)
        m_goalX = xOfPosition(caret);
    const long long target = std::clamp<long long>(line + lines, 0, static_cast<long long>(m_buffer.lineCount()) - 1);
    const Selection before = selection();
    const std::size_t to = m_layout.positionAtX(std::size_t(target), m_goalX);
    const int goal = m_goalX;
    m_buffer.moveTo(to, extend);
    refresh(before, nullptr, true);
    m_goalX = goal;
}

// Handles the keys that produce no character. Backspace, Enter, Tab and the Ctrl letters arrive as
// WM_CHAR and are handled in character().
void TextBox::keyDown(WPARAM key) {
    const bool shift = pressed(VK_SHIFT);
    const bool control = pressed(VK_CONTROL);
    const Selection before = selection();
    // For moves that end the run of vertical ones, so the goal column is forgotten. Shift extends
    // the selection instead of dropping it.
    auto moved = [&](CaretMove how) {
        m_goalX = -1;
        m_buffer.move(how, shift);
        refresh(before, nullptr, true);
    };
    switch (key) {
    case VK_LEFT:
        moved(control ? CaretMove::WordLeft : CaretMove::Left);
        break;
    case VK_RIGHT:
        moved(control ? CaretMove::WordRight : CaretMove::Right);
        break;
    case VK_HOME:
        moved(control ? CaretMove::TextStart : CaretMove::LineStart);
        break;
    case VK_END:
        moved(control ? CaretMove::TextEnd : CaretMove::LineEnd);
        break;
    case VK_UP:
        moveLines(-1, shift);
        break;
    case VK_DOWN:
        moveLines(1, shift);
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        const long long page = static_cast<long long>(visibleLines());
        const long long lines = key == VK_PRIOR ? -page : page;
        const long long top =
            std::clamp<long long>(static_cast<long long>(m_topLine) + lines, 0, static_cast<long long>(maxTopLine()));
        setTopLine(std::size_t(top));
        moveLines(lines, shift);
        break;
    }
    case VK_DELETE:
        m_goalX = -1;
        if (shift) {
            cut();
        } else {
            edit(m_buffer.deleteForward(), before);
        }
        break;
    case VK_INSERT:
        if (shift)
            paste();
        else if (control)
            copy();
        break;
    default:
        break;
    }
}

// Ctrl with a letter arrives as the letter's place in the alphabet: V is the 22nd, so 0x16. The
// context menu also comes here for selecting all.
void TextBox::character(wchar_t c) {
    switch (c) {
    case 0x01: // Ctrl+A
    {
        const Selection before = selection();
        m_buffer.selectAll();
        refresh(before, nullptr, true);
        break;
    }
    case 0x03: // Ctrl+C
        copy();
        break;
    case 0x16: // Ctrl+V
        paste();
        break;
    case 0x18: // Ctrl+X
        cut();
        break;
    case 0x1A: // Ctrl+Z
        undo();
        break;
    case 0x19: // Ctrl+Y
        redo();
        break;
    case L'\b': {
        const Selection before = selection();
        m_goalX = -1;
        edit(m_buffer.backspace(), before);
        break;
    }
    case L'\r':
        typed(u"\r\n"); // Enter puts in CR LF
        break;
    case L'\t':
        typed(u"\t");
        break;
    default:
        // Other control characters (Ctrl+Enter's LF, Ctrl+Backspace, Escape) put in nothing.
        if (c >= 0x20 && c != 0x7F) {
            // A character outside the basic plane arrives as two messages, one for each half of
            // its surrogate pair, and each half is put in as it comes.
            const char16_t unit = char16_t(c);
            typed(std::u16string_view(&unit, 1));
        }
        break;
    }
}

// Takes the focus first, so that the caret exists for the keyboard case and the chosen command
// acts on a focused box.
void TextBox::contextMenu(LPARAM at) {
    if (!m_focused)
        SetFocus(m_hwnd);
    POINT point{GET_X_LPARAM(at), GET_Y_LPARAM(at)};
    if (at == -1) {
        // From the keyboard: at the caret.
        GetCaretPos(&point);
        point.y += m_lineHeight;
        ClientToScreen(m_hwnd, &point);
    }
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return;
    // The items, their captions and groups are the core's (kText1Menu); an item's command is its
    // place in that table plus one (0 is "nothing chosen").
    const bool selected = m_buffer.hasSelection();
    auto enabled = [&](EditAction action) {
        switch (action) {
        case EditAction::Undo:
            return m_buffer.canUndo();
        case EditAction::Redo:
            return m_buffer.canRedo();
        case EditAction::Cut:
        case EditAction::Copy:
        case EditAction::Delete:
            return selected;
        case EditAction::Paste:
            return IsClipboardFormatAvailable(CF_UNICODETEXT) != FALSE;
        case EditAction::SelectAll:
            return m_buffer.size() > 0;
        }
        return false;
    };
    // Starting with the first item's group keeps a separator from appearing at the top. One is
    // added wherever the group changes from one item to the next.
    int group = kText1Menu[0].group;
    for (UINT i = 0; i < UINT(std::size(kText1Menu)); ++i) {
        const EditMenuItem& item = kText1Menu[i];
        if (item.group != group)
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        group = item.group;
        // The captions are string literals: their views end where a terminating zero follows.
        AppendMenuW(menu, MF_STRING | (enabled(item.action) ? MF_ENABLED : MF_GRAYED), i + 1,
                    reinterpret_cast<const wchar_t*>(item.caption.data()));
    }
    // TPM_RETURNCMD makes the call wait and return the chosen command, and TPM_NONOTIFY keeps the
    // menu from sending messages about it. Closing the menu without a choice returns 0.
    const UINT chosen = UINT(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, 0, m_hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen == 0 || chosen > std::size(kText1Menu))
        return;
    switch (kText1Menu[chosen - 1].action) {
    case EditAction::Undo:
        undo();
        break;
    case EditAction::Redo:
        redo();
        break;
    case EditAction::Cut:
        cut();
        break;
    case EditAction::Copy:
        copy();
        break;
    case EditAction::Paste:
        paste();
        break;
    case EditAction::Delete:
        clear();
        break;
    case EditAction::SelectAll:
        character(0x01);
        break;
    }
}

// Where the thumb of a scroll bar is being dragged: read from the bar, since the 16 bits of the
// message cannot hold the lines of a long script.
int TextBox::trackPosition(int bar) const {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_TRACKPOS;
    GetScrollInfo(m_hwnd, bar, &info);
    return info.nTrackPos;
}

// Computes the wanted top line in signed arithmetic for each kind of request. Other requests, such
// as the end of scrolling, change nothing.
void TextBox::vscroll(WPARAM request) {
    const long long top = static_cast<long long>(m_topLine);
    const long long page = static_cast<long long>(visibleLines());
    long long to = top;
    switch (LOWORD(request)) {
    case SB_LINEUP:
        to = top - 1;
        break;
    case SB_LINEDOWN:
        to = top + 1;
        break;
    case SB_PAGEUP:
        to = top - page;
        break;
    case SB_PAGEDOWN:
        to = top + page;
        break;
    case SB_TOP:
        to = 0;
        break;
    case SB_BOTTOM:
        to = static_cast<long long>(maxTopLine());
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        to = trackPosition(SB_VERT);
        break;
    default:
        return;
    }
    // Clamped before the conversion: a line up from the top gives -1, which as a size_t would be
    // huge and send the view to the end of the text.
    setTopLine(std::size_t(std::clamp<long long>(to, 0, static_cast<long long>(maxTopLine()))));
}

void TextBox::hscroll(WPARAM request) {
    int to = m_scrollX;
    switch (LOWORD(request)) {
    case SB_LINELEFT:
        to -= m_averageWidth;
        break;
    case SB_LINERIGHT:
        to += m_averageWidth;
        break;
    case SB_PAGELEFT:
        to -= clientWidth();
        break;
    case SB_PAGERIGHT:
        to += clientWidth();
        break;
    case SB_LEFT:
        to = 0;
        break;
    case SB_RIGHT:
        // Deliberately too far; setScrollX cuts it back to the last valid position, as it does
        // with a negative result.
        to = contentWidth();
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        to = trackPosition(SB_HORZ);
        break;
    default:
        return;
    }
    setScrollX(to);
}

void TextBox::wheel(int delta, bool horizontal) {
    int& kept = horizontal ? m_hwheel : m_wheel;
    kept += delta;
    // Fine wheels send parts of a notch, which are collected until a whole one is reached. With
    // 120 to a notch, three steps of 50 give 0, 0 and then 1 with 30 kept. The division rounds
    // toward zero, so the other direction behaves alike.
    const int notches = kept / WHEEL_DELTA;
    kept -= notches * WHEEL_DELTA;
    if (notches == 0)
        return;
    if (horizontal) {
        setScrollX(m_scrollX + notches * 4 * m_averageWidth);
        return;
    }
    // The usual three lines apply if the system gives no value. A setting of 0 leads to no
    // movement, and the page setting is turned into the number of visible lines.
    UINT perNotch = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &perNotch, 0);
    long long lines =
        perNotch == WHEEL_PAGESCROLL ? static_cast<long long>(visibleLines()) : static_cast<long long>(perNotch);
    const long long to = static_cast<long long>(m_topLine) - notches * lines;
    setTopLine(std::size_t(std::clamp<long long>(to, 0, static_cast<long long>(maxTopLine()))));
}

void TextBox::drag(POINT at) {
    const Selection before = selection();
    // Only the caret's end moves; the other end of the selection stays where the button went down.
    // refresh then scrolls to the caret, which is also what moves the view sideways during a drag.
    m_buffer.moveTo(hit(at.x, at.y), true);
    refresh(before, nullptr, true);
}

// Answers the messages of the multi-line edit control that callers and dialogs use, with the same
// conventions for parameters and results. What is not handled, or ends in a break, goes to
// DefWindowProcW.
LRESULT TextBox::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // A small lpszName is a resource number and not a pointer, so that test must come before
        // the text is looked at.
        if (create->lpszName && !IS_INTRESOURCE(create->lpszName) && *create->lpszName)
            m_buffer.setText(utf16(create->lpszName));
        updateScrollBars();
        return 0;
    }
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // every pixel is painted
    case WM_SIZE:
        // These values match no real state, so both bars are set again for the new size. Top line
        // and horizontal position are then pulled back, since a larger window allows less
        // scrolling.
        m_barPage = kNone;
        m_barClient = -1;
        m_topLine = std::min(m_topLine, maxTopLine());
        m_scrollX = std::clamp(m_scrollX, 0, std::max(0, contentWidth() - clientWidth()));
        InvalidateRect(m_hwnd, nullptr, FALSE);
        updateScrollBars();
        updateCaret();
        return 0;
    case WM_SETFONT:
        setFont(reinterpret_cast<HFONT>(wParam));
        // Makes the horizontal bar be set again, as all widths were measured anew in setFont.
        m_barWidth = -1;
        updateScrollBars();
        updateCaret();
        InvalidateRect(m_hwnd, nullptr, FALSE);
        if (LOWORD(lParam))
            UpdateWindow(m_hwnd);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(m_text.font());
    case WM_SETTEXT:
    case kSetUnits: {
        // No undo, no change notice: what the multi-line edit control does.
        const auto* units = reinterpret_cast<const char16_t*>(lParam);
        // For kSetUnits the count comes with the message, so the text may contain zero units and
        // needs none at its end. WM_SETTEXT is measured up to its terminating zero. A null pointer
        // empties the box.
        std::size_t length = message == kSetUnits ? std::size_t(wParam) : 0;
        if (units && message == WM_SETTEXT)
            length = wcslen(reinterpret_cast<const wchar_t*>(units));
        m_buffer.setText(units ? std::u16string_view(units, length) : std::u16string_view());
        textReplaced();
        return TRUE;
    }
    case kTakeText: {
        auto* taken = reinterpret_cast<TakenText*>(lParam);
        if (!taken || !taken->text)
            return FALSE;
        if (taken->lineStarts)
            m_buffer.takeText(std::move(*taken->text), std::move(*taken->lineStarts));
        else
            m_buffer.takeText(std::move(*taken->text));
        textReplaced();
        return TRUE;
    }
    case WM_GETTEXT: {
        if (wParam == 0 || !lParam)
            return 0;
        // wParam counts the terminating zero: room for 10 takes at most 9 units and the zero. The
        // result is the number of units without it.
        const std::size_t n = std::min<std::size_t>(m_buffer.size(), std::size_t(wParam) - 1);
        auto* out = reinterpret_cast<wchar_t*>(lParam);
        std::memcpy(out, m_buffer.text().data(), n * sizeof(wchar_t));
        out[n] = L'\0';
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(m_buffer.size());
    case WM_GETDLGCODE:
        // Asks a dialog's keyboard handling to leave Tab, Enter and the arrows to the box, where
        // they edit the text instead of moving the focus or pressing a button.
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB | DLGC_HASSETSEL;
    case EM_GETSEL: {
        const std::size_t start = m_buffer.selectionStart(), end = m_buffer.selectionEnd();
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(start);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(end);
        // The returned value has only 16 bits for each end, so a larger position gives -1. The two
        // pointers receive 32-bit values in any case.
        if (start > 0xFFFF || end > 0xFFFF)
            return -1;
        return LRESULT(MAKELONG(WORD(start), WORD(end)));
    }
    case EM_SETSEL: {
        const Selection before = selection();
        m_goalX = -1;
        // The casts to int bring back the sign, so that -1 arrives as -1 on 64-bit systems too.
        // The view does not scroll; a caller who wants that sends EM_SCROLLCARET, as moveCaret
        // does.
        m_buffer.setSelection(static_cast<int>(wParam), static_cast<int>(lParam));
        refresh(before, nullptr, false);
        return 0;
    }
    case EM_REPLACESEL: {
        const auto* text = reinterpret_cast<const wchar_t*>(lParam);
        const Selection before = selection();
        m_goalX = -1;
        const std::u16string insert = text ? utf16(text) : std::u16string();
        // wParam tells whether the replacement can be undone. Either way the parent is notified,
        // unlike with WM_SETTEXT.
        edit(m_buffer.replaceSelection(insert, wParam ? EditKind::Step : EditKind::NoUndo), before);
        return 0;
    }
    case EM_SCROLLCARET:
        scrollToCaret();
        return TRUE;
    case EM_UNDO:
    case WM_UNDO: {
        // Asked before the undo, because afterwards the answer would be about the step that comes
        // next.
        const bool could = m_buffer.canUndo();
        undo();
        return could ? TRUE : FALSE;
    }
    case EM_CANUNDO:
        return m_buffer.canUndo() ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        m_buffer.emptyUndo();
        return 0;
    case EM_SETLIMITTEXT: // no small limit: the text is as long as memory allows
        return 0;
    case EM_GETLIMITTEXT:
        return 0x7FFFFFFE;
    case EM_GETMODIFY:
        return m_buffer.modified() ? TRUE : FALSE;
    case EM_SETMODIFY:
        m_buffer.setModified(wParam != 0);
        return 0;
    case EM_GETLINECOUNT:
        return LRESULT(m_buffer.lineCount());
    case EM_GETFIRSTVISIBLELINE:
        return LRESULT(m_topLine);
    case EM_LINEFROMCHAR: {
        const int at = static_cast<int>(wParam);
        // A negative position stands for the start of the selection, and one past the end for the
        // end of the text.
        const std::size_t position = at < 0 ? m_buffer.selectionStart() : std::min<std::size_t>(at, m_buffer.size());
        return LRESULT(m_buffer.lineFromPosition(position));
    }
    case EM_LINEINDEX: {
        const int line = static_cast<int>(wParam);
        if (line < 0)
            return LRESULT(m_buffer.lineStart(m_buffer.lineFromPosition(m_buffer.caret())));
        // Line numbers are checked against the count first, so a line that does not exist gives
        // -1.
        if (std::size_t(line) >= m_buffer.lineCount())
            return -1;
        return LRESULT(m_buffer.lineStart(std::size_t(line)));
    }
    case EM_LINELENGTH: {
        const int at = static_cast<int>(wParam);
        if (at >= 0)
            return LRESULT(m_buffer.lineLength(m_buffer.lineFromPosition(std::min<std::size_t>(at, m_buffer.size()))));
        // The units of the selection's lines that are not selected.
        const std::size_t first = m_buffer.lineFromPosition(m_buffer.selectionStart());
        const std::size_t last = m_buffer.lineFromPosition(m_buffer.selectionEnd());
        // For a line from 10 to 16 with 12 to 14 selected this is (12 - 10) + (16 - 14) = 4. The
        // inner minimum matters when the selection ends past the line's end, where the unsigned
        // difference would wrap.
        return LRESULT((m_buffer.selectionStart() - m_buffer.lineStart(first)) +
                       (m_buffer.lineEnd(last) - std::min(m_buffer.selectionEnd(), m_buffer.lineEnd(last))));
    }
    case EM_LINESCROLL:
        // wParam counts average character widths and lParam lines. Both are signed, so negative
        // values scroll back.
        setScrollX(m_scrollX + int(wParam) * m_averageWidth);
        setTopLine(std::size_t(std::clamp<long long>(static_cast<long long>(m_topLine) + LONG(lParam), 0,
                                                     static_cast<long long>(maxTopLine()))));
        return TRUE;
    case WM_CUT:
        cut();
        return 0;
    case WM_COPY:
        copy();
        return 0;
    case WM_PASTE:
        paste();
        return 0;
    case WM_CLEAR:
        clear();
        return 0;
    case WM_SETFOCUS:
        m_focused = true;
        // There is one caret for the whole message queue, so it is created when the focus comes
        // and destroyed when it goes.
        CreateCaret(m_hwnd, nullptr, m_caretWidth, m_lineHeight);
        updateCaret();
        ShowCaret(m_hwnd);
        // The selection's colours depend on the focus, so its lines are repainted here and again
        // when the focus is lost.
        if (m_buffer.hasSelection())
            invalidateLines(m_buffer.lineFromPosition(m_buffer.selectionStart()),
                            m_buffer.lineFromPosition(m_buffer.selectionEnd()));
        notify(EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        // Done while the box still counts as focused, so that the result goes into the text and
        // the caret is still updated before it is destroyed.
        completeComposition();
        m_focused = false;
        if (m_dragging) {
            m_dragging = false;
            KillTimer(m_hwnd, kDragTimer);
            ReleaseCapture();
        }
        DestroyCaret();
        if (m_buffer.hasSelection())
            invalidateLines(m_buffer.lineFromPosition(m_buffer.selectionStart()),
                            m_buffer.lineFromPosition(m_buffer.selectionEnd()));
        notify(EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
    case WM_SYSCOLORCHANGE:
        InvalidateRect(m_hwnd, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
        keyDown(wParam);
        return 0;
    case WM_CHAR:
        character(wchar_t(wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        if (!m_focused)
            SetFocus(m_hwnd);
        // Finishing the composition can change the text, so the selection is read and the click
        // turned into a position only afterwards.
        completeComposition();
        const Selection before = selection();
        m_goalX = -1;
        m_buffer.moveTo(hit(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)), (wParam & MK_SHIFT) != 0);
        refresh(before, nullptr, true);
        m_dragging = true;
        // With the capture, mouse moves and the release of the button reach the box even outside
        // its window.
        SetCapture(m_hwnd);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const Selection before = selection();
        const auto word = m_buffer.wordAt(hit(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        m_buffer.setSelection(static_cast<long long>(word.first), static_cast<long long>(word.second));
        refresh(before, nullptr, true);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (m_dragging) {
            const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            drag(at);
            // A pointer at rest sends no moves, so outside the client area the timer takes over.
            // Setting it again with the same id replaces it rather than adding a second one.
            const bool outside = at.y < 0 || at.y >= clientHeight() || at.x < 0 || at.x >= clientWidth();
            if (outside)
                SetTimer(m_hwnd, kDragTimer, kDragTimerMs, nullptr);
            else
                KillTimer(m_hwnd, kDragTimer);
        }
        return 0;
    case WM_TIMER:
        if (wParam == kDragTimer && m_dragging) {
            // Held past an edge: the view scrolls a line at a time and the selection follows.
            POINT at{};
            // A timer message carries no pointer position, so it is read from the system and
            // mapped to the client area.
            GetCursorPos(&at);
            ScreenToClient(m_hwnd, &at);
            if (at.y < 0)
                setTopLine(m_topLine > 0 ? m_topLine - 1 : 0);
            else if (at.y >= clientHeight())
                setTopLine(m_topLine + 1);
            drag(at);
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) {
            // Cleared before the capture is released, because ReleaseCapture sends
            // WM_CAPTURECHANGED to this window before it returns.
            m_dragging = false;
            KillTimer(m_hwnd, kDragTimer);
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // Also ends a drag when another window takes the capture and the button's release will not
        // arrive here.
        m_dragging = false;
        KillTimer(m_hwnd, kDragTimer);
        return 0;
    case WM_MOUSEWHEEL:
        wheel(GET_WHEEL_DELTA_WPARAM(wParam), (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
        return 0;
    case WM_MOUSEHWHEEL:
        wheel(-GET_WHEEL_DELTA_WPARAM(wParam), true);
        return 0;
    case WM_VSCROLL:
        vscroll(wParam);
        return 0;
    case WM_HSCROLL:
        hscroll(wParam);
        return 0;
    case WM_CONTEXTMENU:
        contextMenu(lParam);
        return 0;
    case WM_IME_SETCONTEXT:
        // The box draws the composition itself: the system's composition window stays hidden.
        if (wParam)
            lParam &= ~LPARAM(ISC_SHOWUICOMPOSITIONWINDOW);
        // Leaves the switch so that the system still gets the message, now with the changed flags.
        break;
    case WM_IME_STARTCOMPOSITION:
        startComposition();
        return 0;
    case WM_IME_COMPOSITION:
        // Handled without DefWindowProcW, which would send the result a second time as single
        // characters.
        composition(lParam);
        return 0;
    case WM_IME_ENDCOMPOSITION:
        endComposition();
        return 0;
    case WM_IME_REQUEST:
        return imeRequest(wParam, lParam);
    case WM_GETOBJECT:
        return accessibleObject(wParam, lParam);
    default:
        break;
    }
    return DefWindowProcW(m_hwnd, message, wParam, lParam);
}

// Ties the window to its TextBox through the window's extra bytes, and keeps exceptions from
// passing into the system code that calls it.
LRESULT CALLBACK textBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* box = reinterpret_cast<TextBox*>(GetWindowLongPtrW(hwnd, 0));
    if (message == WM_NCCREATE) {
        try {
            box = new TextBox(hwnd);
        } catch (...) {
            // Refusing WM_NCCREATE makes CreateWindowExW fail, so createText1 returns null instead
            // of a window without its object.
            return FALSE;
        }
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(box));
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Some messages arrive before WM_NCCREATE, and others may follow the deletion. The extra bytes
    // are zero at both times, and the system's default handling applies.
    if (!box)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // Cleared before the deletion, so that a message sent while the object is being destroyed
        // does not reach it.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete box;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
        return box->handle(message, wParam, lParam);
    } catch (const std::exception&) {
        // A change that cannot be made (no memory for it) is left out; the program goes on.
        MessageBeep(MB_ICONHAND);
        return 0;
    }
}

bool registerClass(HINSTANCE instance) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    // Registering the same class twice fails, so an existing registration counts as success and
    // several boxes can be made.
    if (GetClassInfoExW(instance, kClassName, &existing))
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // Without this style the system sends no WM_LBUTTONDBLCLK, and a double click would not select
    // a word.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = textBoxProc;
    // Room for the object pointer that textBoxProc keeps at index 0. The system fills it with
    // zeros.
    wc.cbWndExtra = sizeof(TextBox*);
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0;
}

} // namespace

// Returns null when the class cannot be registered or the window cannot be made. For a child
// window the menu parameter carries the control's id, which notify sends to the parent.
HWND createText1(HINSTANCE instance, HWND parent, int id, const RECT& place, HFONT font) {
    if (!registerClass(instance))
        return nullptr;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL;
    HWND text1 =
        CreateWindowExW(WS_EX_CLIENTEDGE, kClassName, L"", style, place.left, place.top, place.right - place.left,
                        place.bottom - place.top, parent, reinterpret_cast<HMENU>(INT_PTR(id)), instance, nullptr);
    if (!text1)
        return nullptr;
    // Sent after creation, so the metrics taken in the constructor are replaced by those of the
    // real font. FALSE leaves the drawing to the next paint.
    SendMessageW(text1, WM_SETFONT, WPARAM(font), FALSE);
    return text1;
}

// The view need not end in a zero, because its length goes with the message. It must stay valid
// only until SendMessageW returns, as the buffer is set within that call.
void setText1(HWND text1, std::u16string_view text) {
    SendMessageW(text1, kSetUnits, WPARAM(text.size()), reinterpret_cast<LPARAM>(text.data()));
    moveCaret(text1, 0);
}

// For large texts: the string's storage is handed over rather than copied. Like setText1 it sends
// no change notice and leaves the caret at the start.
void moveIntoText1(HWND text1, std::u16string&& text) {
    TakenText taken{&text, nullptr};
    SendMessageW(text1, kTakeText, 0, reinterpret_cast<LPARAM>(&taken));
    moveCaret(text1, 0);
}

// The line starts must belong to exactly this text; the box passes them to the buffer without
// checking them. Both arguments are moved from.
void moveIntoText1(HWND text1, std::u16string&& text, std::vector<std::size_t>&& lineStarts) {
    TakenText taken{&text, &lineStarts};
    SendMessageW(text1, kTakeText, 0, reinterpret_cast<LPARAM>(&taken));
    moveCaret(text1, 0);
}

void insertIntoText1(HWND text1, std::u16string_view text) {
    // EM_REPLACESEL takes a zero-terminated string, so a terminated copy is made, and a zero unit
    // inside the text would end the insertion there.
    const std::wstring insert = wide(text);
    SendMessageW(text1, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(insert.c_str()));
    SendMessageW(text1, EM_SCROLLCARET, 0, 0);
}

// Equal start and end mean a caret without a selection. EM_SETSEL does not scroll, hence the
// second message. The position must fit in an int, since the handler reads it as one.
void moveCaret(HWND text1, std::size_t position) {
    SendMessageW(text1, EM_SETSEL, WPARAM(position), LPARAM(position));
    SendMessageW(text1, EM_SCROLLCARET, 0, 0);
}

} // namespace quillet::win32
