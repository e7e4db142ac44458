// The main window Form1: its controls, menus, layout rule, file commands and insertion commands.
#include "main_window.h"

#include "accessible.h"
#include "catalogues/catalogues.h"
#include "core/form_layout.h"
#include "core/picker_table.h"
#include "question_box.h"
#include "resource_ids.h"
#include "script_font.h"
#include "text_box.h"
#include "wide.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace quillet::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"QuilletForm1";
// Room for the longest path the system accepts.
constexpr DWORD kPathCapacity = 32768;

// The system's words for a failed file step, in the user's language.
std::u16string systemWords(const std::error_code& error) {
    // No error gives an empty reason.
    if (!error)
        return {};
    if (error.category() != std::system_category())
        return utf16(std::wstring(error.message().begin(), error.message().end()));
    wchar_t* text = nullptr;
    // The system allocates the buffer and stores its address in text, hence the cast; LocalFree
    // releases it below. Placeholders such as %1 stay as they are, since no arguments are passed.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string reason;
    if (length > 0 && text)
        reason = utf16(std::wstring_view(text, length));
    if (text)
        LocalFree(text);
    // System messages end with a line break: "Access is denied." followed by CR LF becomes the
    // sentence alone.
    while (!reason.empty() && (reason.back() == u'\n' || reason.back() == u'\r' || reason.back() == u' '))
        reason.pop_back();
    return reason;
}

COLORREF colour(FaceColour face) {
    return RGB(face.red, face.green, face.blue);
}

// The filter of the file dialogs: one entry, description and pattern, ending in two NULs.
std::wstring fileFilter() {
    // The NULs are pushed one by one because they are part of the string; the dialog reads past
    // the first two and stops at the empty entry after them.
    std::wstring filter = wide(kFileFilterName);
    filter.push_back(L'\0');
    filter += wide(kFileFilterPattern);
    filter.push_back(L'\0');
    filter.push_back(L'\0');
    return filter;
}

// The menu item numbers the window and the session driver share (resource_ids.h).
int menuId(MenuCommand command, int index) {
    switch (command) {
    case MenuCommand::None:
        return 0;
    case MenuCommand::Open:
        return IDM_mnu_open;
    case MenuCommand::Save:
        return IDM_mnu_save;
    case MenuCommand::Exit:
        return IDM_mnu_exit;
    case MenuCommand::Edition:
        // The edition items have consecutive numbers, so index 2 is IDM_mnu_insto_type0 + 2.
        return IDM_mnu_insto_type0 + index;
    case MenuCommand::InsertForeword:
        return IDM_mnu_maegaki;
    case MenuCommand::InsertTitleCall:
        return IDM_mnu_taitlecall;
    case MenuCommand::InsertMainStory:
        return IDM_mnu_honpen;
    case MenuCommand::InsertAfterword:
        return IDM_mnu_atogaki;
    case MenuCommand::OpenPicker:
        // The demo picker has a number of its own; other pickers are numbered by form, which
        // command() turns back by subtracting IDM_EVENT_BASE.
        return index == kDemoForm ? IDM_mnu_demo : IDM_EVENT_BASE + index;
    }
    return 0;
}

// The shortcut as a menu shows it after its caption.
std::wstring shortcutText(MenuShortcut shortcut) {
    // The tab character moves the shortcut into the menu's right-hand column. This is display
    // only: the keys work through the accelerator table loaded in start().
    switch (shortcut) {
    case MenuShortcut::None:
        break;
    case MenuShortcut::Open:
        return L"\tCtrl+O";
    case MenuShortcut::Save:
        return L"\tCtrl+S";
    }
    return {};
}

// Form1's menu bar from the core's table; the event-picture items are appended after the listed
// ones of their menu.
HMENU createMenuBar() {
    // Each popup belongs to the bar once appended, and the bar to the window it is given to, so
    // they are destroyed with the window and the destructor does not touch them.
    HMENU bar = CreateMenu();
    for (const Menu& design : kMenuBar) {
        HMENU menu = CreatePopupMenu();
        for (const MenuItem& item : design.items) {
            if (item.separator()) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            const std::wstring caption = wide(item.caption) + shortcutText(item.shortcut);
            AppendMenuW(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED),
                        UINT_PTR(menuId(item.command, item.index)), caption.c_str());
        }
        if (design.eventItems)
            for (const auto& event : eventMenuItems())
                AppendMenuW(menu, MF_STRING, UINT_PTR(IDM_EVENT_BASE + event.form), wide(event.caption).c_str());
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(menu), wide(design.caption).c_str());
    }
    return bar;
}

} // namespace

MainWindow::MainWindow(HINSTANCE instance) : m_instance(instance) {}

MainWindow::~MainWindow() {
    // The launcher was given this object as its host, so it goes first, while the members are
    // still there. The image lists and fonts were made for the controls and are released here, not
    // by them.
    m_pickers.reset();
    for (HIMAGELIST list : m_pictures)
        if (list)
            ImageList_Destroy(list);
    if (m_scriptFont)
        DeleteObject(m_scriptFont);
    if (m_buttonFont)
        DeleteObject(m_buttonFont);
}

bool MainWindow::start(int showCommand) {
    HDC screen = GetDC(nullptr);
    // The resolution must be known before the window is made: WM_CREATE arrives inside
    // CreateWindowExW, and the fonts, controls and scale() depend on it. At twice kDesignDpi a
    // length of 10 becomes 20.
    m_dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    if (m_dpi <= 0)
        m_dpi = kDesignDpi;

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = m_instance;
    wc.hIcon = LoadIconW(m_instance, MAKEINTRESOURCEW(IDI_QUILLET));
    wc.hIconSm = static_cast<HICON>(LoadImageW(m_instance, MAKEINTRESOURCEW(IDI_QUILLET), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background given as a system colour is the colour's index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClass;
    // A class name can be registered once per instance, so a second start() in the same process
    // would return false here.
    if (!RegisterClassExW(&wc))
        return false;
    m_accelerators = LoadAcceleratorsW(m_instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
    ui.menu = createMenuBar();

    // The design client size, scaled; the outer size follows from the frame and the menu bar.
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // Grows the client rectangle outwards by frame, caption and one menu row. Left and top become
    // negative, so the size is a difference: 600 wide with 8-pixel borders runs from -8 to 608,
    // which is 616.
    RECT outer{0, 0, scale(kClientWidth), scale(kClientHeight)};
    AdjustWindowRectEx(&outer, style, TRUE, 0);
    // Passing this lets windowProc find the object from WM_NCCREATE on. When the call succeeds,
    // WM_CREATE has already run and the handles in ui are set.
    if (!CreateWindowExW(0, kWindowClass, wide(kMainCaption).c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                         outer.right - outer.left, outer.bottom - outer.top, nullptr, ui.menu, m_instance, this))
        return false;

    // A long menu bar may wrap onto a second row: keep the client area at its design size.
    RECT client{};
    GetClientRect(ui.Form1, &client);
    RECT window{};
    GetWindowRect(ui.Form1, &window);
    // What the client area lacks is added to the outer size: a second menu row 20 pixels high
    // leaves it 20 short, so dh is 20.
    const int dw = scale(kClientWidth) - (client.right - client.left);
    const int dh = scale(kClientHeight) - (client.bottom - client.top);
    if (dw != 0 || dh != 0)
        SetWindowPos(ui.Form1, nullptr, 0, 0, window.right - window.left + dw, window.bottom - window.top + dh,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Comes after the size correction, because the position is worked out from the final outer
    // size.
    centre();

    // Stored before the document starts, since showDocument() reads it when it first shows the
    // window.
    m_showCommand = showCommand;
    m_document.start();
    return true;
}

void MainWindow::showDocument() {
    ShowWindow(ui.Form1, m_showCommand);
    UpdateWindow(ui.Form1);

    // The length is in UTF-16 units, as caret positions are, so this puts the caret after the last
    // character.
    moveCaret(ui.Text1, std::size_t(GetWindowTextLengthW(ui.Text1)));
    m_lastFocus = ui.Text1;
    SetForegroundWindow(ui.Form1);
    SetFocus(ui.Text1);
}

void MainWindow::centre() {
    // By the outer size: frame, caption and menu bar included.
    RECT window{};
    GetWindowRect(ui.Form1, &window);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // Measured on the primary screen: a window 800 wide on a screen of 1920 starts at 560. One
    // wider than the screen gets a negative left edge and overhangs equally on both sides.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    SetWindowPos(ui.Form1, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MainWindow* self = nullptr;
    // Messages can arrive before WM_NCCREATE; they find no object and get the default handling.
    // Form1 is stored here because handle() and createControls() use it before CreateWindowExW has
    // returned.
    if (message == WM_NCCREATE) {
        self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->ui.Form1 = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        createControls();
        return 0;
    case WM_SIZE:
        // Every change of the client area, the first display included; a minimised window
        // reports a client area lower than the button row and leaves Text1 as it was.
        layoutText(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_COMMAND:
        // The low word is the control or menu item, the high word the notification code, which
        // command() looks at only for controls.
        command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType == ODT_BUTTON) {
            drawTextButton(*item);
            return TRUE;
        }
        break;
    }
    case WM_ACTIVATE:
        // The window keeps the control that had the focus while another window is active.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // While the window is being deactivated the focus is still on the control that had it.
            // IsChild leaves out Form1 itself, so m_lastFocus only takes one of its descendants.
            const HWND focus = GetFocus();
            if (focus && IsChild(ui.Form1, focus))
                m_lastFocus = focus;
        } else if (m_lastFocus && IsWindow(m_lastFocus)) {
            SetFocus(m_lastFocus);
        }
        // DefWindowProcW would set the focus to Form1 itself here, undoing the restored one.
        return 0;
    case WM_SETFOCUS:
        // Form1 passes the focus on at once; Text1 takes it when no earlier control is remembered
        // or that one is gone.
        SetFocus(m_lastFocus && IsWindow(m_lastFocus) ? m_lastFocus : ui.Text1);
        return 0;
    case WM_CLOSE:
        // When the document refuses, nothing happens and the window stays open. Otherwise the
        // pickers close before their owner is destroyed.
        if (m_document.mayClose()) {
            if (m_pickers)
                m_pickers->closeAll();
            DestroyWindow(ui.Form1);
        }
        return 0;
    case WM_QUERYENDSESSION:
        // Only answers whether the session may end; the window is not destroyed here. FALSE
        // objects to the end of the session.
        return m_document.mayClose() ? TRUE : FALSE;
    case WM_DESTROY:
        // Open pickers go with the main window, inserting nothing.
        if (m_pickers)
            m_pickers->closeAll();
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(ui.Form1, message, wParam, lParam);
}

void MainWindow::createControls() {
    // The order matters: the buttons and Text1 take the fonts, and the character buttons register
    // with the tooltip window, so all three exist before createButtons().
    m_scriptFont = createScriptFont(m_dpi);
    m_buttonFont = createButtonFont(m_dpi);
    ui.tooltips =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, ui.Form1, nullptr, m_instance, nullptr);
    createButtons();
    m_pickers = std::make_unique<PickerLauncher>(m_instance, ui.Form1, *this, m_dpi);
}

void MainWindow::createButtons() {
    const auto roster = loadRoster();
    // Children are made in tab order, so the z-order (and what a screen reader walks) follows it.
    for (int tab = 0; tab < kTabStops; ++tab) {
        if (tab == kText1TabIndex) {
            // Only a starting place: the WM_SIZE that follows creation fits Text1 to the real
            // client area.
            const RECT place{0, scale(kButtonRowHeight), scale(kClientWidth), scale(kClientHeight)};
            ui.Text1 = createText1(m_instance, ui.Form1, IDC_Text1, place, m_scriptFont);
            continue;
        }
        const RowButton* b = rowButtonAtTab(tab);
        if (!b)
            continue;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
        // Captions are drawn by the window (wrapped, Command13 in its face colour).
        style |= b->rosterEntry == 0 ? BS_OWNERDRAW : BS_PUSHBUTTON;
        const HWND button = CreateWindowExW(
            0, L"BUTTON", wide(b->caption).c_str(), style, scale(b->left), 0, scale(b->width), scale(kButtonRowHeight),
            ui.Form1, reinterpret_cast<HMENU>(INT_PTR(IDC_COMMAND_BASE + b->command)), m_instance, nullptr);
        // The control number is IDC_COMMAND_BASE plus the command, the same number that indexes
        // ui.Command, so command() finds the button by subtraction.
        ui.Command[b->command] = button;
        SendMessageW(button, WM_SETFONT, WPARAM(m_buttonFont), FALSE);
        if (b->rosterEntry == 0) {
            // Drawn by the window: a push button to a screen reader, named by its caption.
            setAccessibleName(button, b->caption);
            continue;
        }

        // The character's picture, its transparent colour masked out, and its full name as the
        // tooltip.
        const int side = scale(kPictureSide);
        // Roster entries count from 1, so entry 1 loads IDB_CHARA01 and entry 3 the resource two
        // after it. The bitmap is stretched to the scaled side while loading.
        const auto picture = static_cast<HBITMAP>(
            LoadImageW(m_instance, MAKEINTRESOURCEW(IDB_CHARA01 + b->rosterEntry - 1), IMAGE_BITMAP, side, side, 0));
        // A picture that cannot be loaded leaves the button without one; its tooltip and
        // accessible name are still set.
        if (picture) {
            HIMAGELIST list = ImageList_Create(side, side, ILC_COLOR24 | ILC_MASK, 1, 0);
            ImageList_AddMasked(list, picture, colour(kPictureTransparent));
            // The image list holds its own copy of the pixels, so the bitmap can go. The list
            // itself must last as long as the button shows it, and is kept in m_pictures for the
            // destructor.
            DeleteObject(picture);
            m_pictures[b->command] = list;
            BUTTON_IMAGELIST images{};
            images.himl = list;
            images.uAlign = BUTTON_IMAGELIST_ALIGN_CENTER;
            SendMessageW(button, BCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images));
        }
        for (const auto& entry : roster) {
            if (entry.number != b->rosterEntry)
                continue;
            // A modifiable copy, because lpszText is not const. The tooltip keeps its own text, so
            // the local may end with the loop.
            std::wstring name = wide(entry.fullName);
            TOOLINFOW tip{};
            tip.cbSize = sizeof tip;
            // The tool is the button's window itself, and the tooltip watches its mouse messages
            // directly, so the message loop need not relay them.
            tip.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tip.hwnd = ui.Form1;
            tip.uId = reinterpret_cast<UINT_PTR>(button);
            tip.lpszText = name.data();
            SendMessageW(ui.tooltips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tip));
            // The picture says nothing to a screen reader: the full name is the button's name.
            setAccessibleName(button, entry.fullName);
        }
    }
}

void MainWindow::layoutText(int clientWidth, int clientHeight) {
    // The buttons never move; Text1 fills the client area below the row.
    RECT button{};
    // The row's height is read from a real button, which keeps Text1 flush with the row whatever
    // scaling rounded to. A row of 60 in a client area of 500 leaves Text1 440.
    GetWindowRect(ui.Command[kButtonRow[0].command], &button);
    const int rowHeight = button.bottom - button.top;
    if (clientHeight < rowHeight)
        return;
    MoveWindow(ui.Text1, 0, rowHeight, clientWidth, clientHeight - rowHeight, TRUE);
}

void MainWindow::command(int id, int code) {
    if (id == IDC_Text1) {
        // Tells the document of the edit; other notifications from Text1 are dropped.
        if (code == EN_CHANGE)
            m_document.changed();
        return;
    }
    // Commands count from 1, so the base number itself is no button. A number in the range may
    // still have no row button, hence the null check.
    if (id > IDC_COMMAND_BASE && id <= IDC_COMMAND_BASE + kLastCommand) {
        const RowButton* b = rowButton(id - IDC_COMMAND_BASE);
        if (b && code == BN_CLICKED)
            pressed(*b);
        return;
    }
    // Goes through the menu table with the same menuId() that built the bar, so the two directions
    // cannot drift apart. Separators are skipped, as they carry no command.
    for (const Menu& design : kMenuBar) {
        for (const MenuItem& item : design.items) {
            if (!item.separator() && menuId(item.command, item.index) == id) {
                menuCommand(item.command, item.index);
                return;
            }
        }
    }
    // The appended event items are not in kMenuBar, so they get past the loop and are recognised
    // by range. The lower bound leaves out kFirstPickerForm itself.
    if (id > IDM_EVENT_BASE + kFirstPickerForm && id <= IDM_EVENT_BASE + kLastPickerForm)
        m_pickers->open(id - IDM_EVENT_BASE);
}

void MainWindow::pressed(const RowButton& button) {
    pressButton(button, *this);
}

void MainWindow::menuCommand(MenuCommand command, int index) {
    runMenuCommand(command, index, m_document, *this);
}

void MainWindow::openPicker(int form) {
    m_pickers->open(form);
}

void MainWindow::closeWindow() {
    // Takes the same way as the close box, so the document is asked first. The message is sent,
    // not posted: the window may be gone when this returns.
    SendMessageW(ui.Form1, WM_CLOSE, 0, 0);
}

void MainWindow::drawTextButton(const DRAWITEMSTRUCT& item) {
    // The row's captions are long for their buttons: they wrap wherever a line is full (there
    // are no spaces to break at) and stand centred. Command13 shows its switch's face colour.
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    RECT face = item.rcItem;
    // BF_ADJUST shrinks face to the area inside the edge, so the fill, the text and the focus
    // frame leave the edge intact.
    DrawEdge(item.hDC, &face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (item.CtlID == UINT(IDC_COMMAND_BASE + kSpeakerNameCommand)) {
        HBRUSH brush = CreateSolidBrush(colour(speakerNameOn() ? kSpeakerOnFace : kSpeakerOffFace));
        FillRect(item.hDC, &face, brush);
        DeleteObject(brush);
    } else {
        FillRect(item.hDC, &face, GetSysColorBrush(COLOR_BTNFACE));
    }

    const std::wstring text = wide(windowText(item.hwndItem));
    HGDIOBJ oldFont = SelectObject(item.hDC, m_buttonFont);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor((item.itemState & ODS_DISABLED) ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    // Two pixels are kept free across the width, and at least one remains for a very narrow
    // button.
    const int width = std::max<int>(1, face.right - face.left - 2);
    std::vector<std::pair<std::size_t, int>> lines; // start, length
    for (std::size_t start = 0; start < text.size();) {
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointW(item.hDC, text.c_str() + start, int(text.size() - start), width, &fit, nullptr, &size);
        // Takes at least one unit even if none fits; otherwise start would never advance and the
        // loop would not end. Seven units with three to a line give (0,3), (3,3), (6,1).
        fit = std::max(fit, 1);
        lines.emplace_back(start, fit);
        start += std::size_t(fit);
    }
    TEXTMETRICW metrics{};
    GetTextMetricsW(item.hDC, &metrics);
    const int lineHeight = metrics.tmHeight;
    // Centres the block of lines: two lines of 12 in a face 40 high starting at 2 begin at 2 + 16
    // / 2 = 10. A pressed button moves its text one pixel down and right. Too many lines overhang
    // at top and bottom and are clipped.
    int top = face.top + ((face.bottom - face.top) - lineHeight * int(lines.size())) / 2 + (pressed ? 1 : 0);
    for (const auto& [start, length] : lines) {
        SIZE size{};
        GetTextExtentPoint32W(item.hDC, text.c_str() + start, length, &size);
        const int left = face.left + ((face.right - face.left) - size.cx) / 2 + (pressed ? 1 : 0);
        ExtTextOutW(item.hDC, left, top, ETO_CLIPPED, &face, text.c_str() + start, UINT(length), nullptr);
        top += lineHeight;
    }
    // The DC is only lent for this drawing, so its own font goes back.
    SelectObject(item.hDC, oldFont);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = face;
        InflateRect(&focus, -1, -1);
        DrawFocusRect(item.hDC, &focus);
    }
}

// Open pickers are asked first, as their keys are not this window's. Messages for windows outside
// Form1 are then left alone, so the accelerators and the Tab handling apply only to Form1 and its
// children.
bool MainWindow::preTranslate(MSG& msg) {
    if (m_pickers && m_pickers->preTranslate(msg))
        return true;
    if (msg.hwnd != ui.Form1 && !IsChild(ui.Form1, msg.hwnd))
        return false;
    if (m_accelerators && TranslateAcceleratorW(ui.Form1, m_accelerators, &msg))
        return true;
    // Only direct children of Form1 other than Text1 are handled. A negative key state means that
    // Shift is held, which reverses the direction.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && msg.hwnd != ui.Text1 && GetParent(msg.hwnd) == ui.Form1)
        return moveFocusInRow(msg.hwnd, GetKeyState(VK_SHIFT) < 0);
    if (msg.message == WM_CHAR && msg.wParam == L'\t' && msg.hwnd != ui.Text1)
        return true; // the Tab that moved the focus
    return false;
}

bool MainWindow::moveFocusInRow(HWND from, bool backwards) {
    // The buttons' tab order; Tab inside Text1 is a character of the text.
    std::vector<HWND> order(kTabStops, nullptr);
    for (const RowButton& b : kButtonRow)
        order[b.tabIndex] = ui.Command[b.command];
    order[kText1TabIndex] = ui.Text1;
    for (int i = 0; i < kTabStops; ++i) {
        if (order[i] != from)
            continue;
        // Wraps at both ends: with 5 stops, backwards from 0 gives (0 + 4) % 5 = 4, and forwards
        // from 4 gives 0. Adding kTabStops - 1 avoids a negative remainder.
        const int next = (i + (backwards ? kTabStops - 1 : 1)) % kTabStops;
        SetFocus(order[next]);
        return true;
    }
    // A window that is not in the order keeps its Tab for the normal dispatch.
    return false;
}

std::u16string MainWindow::scriptText() const {
    return windowText(ui.Text1);
}

void MainWindow::replaceScriptText(std::u16string&& text) {
    moveIntoText1(ui.Text1, std::move(text));
}

void MainWindow::replaceScriptTextAndLines(std::u16string&& text, std::vector<std::size_t>&& lineStarts) {
    moveIntoText1(ui.Text1, std::move(text), std::move(lineStarts));
}

Edition MainWindow::edition() const {
    // The first checked item; none checked is the adult edition.
    for (const Menu& design : kMenuBar)
        for (const MenuItem& item : design.items)
            if (item.command == MenuCommand::Edition &&
                (GetMenuState(ui.menu, UINT(menuId(item.command, item.index)), MF_BYCOMMAND) & MF_CHECKED))
                return menuEdition(item.index);
    return Edition::Adult;
}

bool MainWindow::speakerNameOn() const {
    // An exact comparison: any caption other than kSpeakerOnCaption counts as off.
    return windowText(ui.Command[kSpeakerNameCommand]) == kSpeakerOnCaption;
}

void MainWindow::insertAtCaret(std::u16string_view text) {
    // Uses the caret and selection Text1 kept, with or without the focus; one undoable step.
    insertIntoText1(ui.Text1, text);
}

void MainWindow::focusText() {
    // Set before the window is activated, because WM_ACTIVATE gives the focus to m_lastFocus and
    // would otherwise return to the control used before.
    m_lastFocus = ui.Text1;
    SetForegroundWindow(ui.Form1);
    SetActiveWindow(ui.Form1);
    SetFocus(ui.Text1);
}

void MainWindow::insertWithCaret(const CaretFragment& fragment) {
    DWORD start = 0;
    // Read before the insertion, which replaces the selection and moves the caret. The start of
    // the selection is where the new text begins: with start 100 and a fragment caret of 3 the
    // caret ends at 103.
    SendMessageW(ui.Text1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    insertAtCaret(fragment.text);
    moveCaret(ui.Text1, start + fragment.caret);
    SetFocus(ui.Text1);
}

void MainWindow::insertTitleCall() {
    insertAtCaret(titleCallTemplate(titleCallMusicLabel()));
    // The caret goes to the end of the whole script, not to the end of the inserted block.
    moveCaret(ui.Text1, std::size_t(GetWindowTextLengthW(ui.Text1)));
    SetFocus(ui.Text1);
}

void MainWindow::toggleSpeakerName() {
    // The caption is the state; the face follows it when the button is drawn.
    const std::u16string_view next = speakerNameOn() ? kSpeakerOffCaption : kSpeakerOnCaption;
    SetWindowTextW(ui.Command[kSpeakerNameCommand], wide(next).c_str());
    // The face colour is drawn from the caption in drawTextButton(), so the whole button is
    // repainted once the caption has changed.
    InvalidateRect(ui.Command[kSpeakerNameCommand], nullptr, TRUE);
}

void MainWindow::check_off() {
    for (const Menu& design : kMenuBar)
        for (const MenuItem& item : design.items)
            if (item.command == MenuCommand::Edition)
                CheckMenuItem(ui.menu, UINT(menuId(item.command, item.index)), MF_BYCOMMAND | MF_UNCHECKED);
}

void MainWindow::selectEdition(int index) {
    // The others are unchecked first, so that one item holds the mark; edition() stops at the
    // first checked item and would report an old one that stood earlier.
    check_off();
    CheckMenuItem(ui.menu, UINT(menuId(MenuCommand::Edition, index)), MF_BYCOMMAND | MF_CHECKED);
}

Answer MainWindow::ask(std::u16string_view title, std::u16string_view text) {
    // Any result but IDYES counts as No.
    return askYesNo(ui.Form1, wide(title).c_str(), wide(text).c_str()) == IDYES ? Answer::Yes : Answer::No;
}

std::u16string MainWindow::systemReason(const std::error_code& error) {
    return systemWords(error);
}

void MainWindow::tell(std::u16string_view title, std::u16string_view text) {
    MessageBoxW(ui.Form1, wide(text).c_str(), wide(title).c_str(), MB_OK | MB_ICONWARNING);
}

std::optional<ChosenFile> MainWindow::chooseFile(FileDialog dialog) {
    const bool save = dialog == FileDialog::Save;
    // Filled with NULs, so the dialog opens with an empty file name. This buffer and the strings
    // below must live until the dialog returns, since ofn holds only pointers to them.
    std::wstring name(kPathCapacity, L'\0');
    const std::wstring filter = fileFilter();
    const std::wstring title = wide(kFileDialogTitle);
    const std::wstring suffix = wide(kDefaultSuffix);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ui.Form1;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = kPathCapacity;
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrDefExt = suffix.c_str();
    // OFN_NOCHANGEDIR keeps the process's current directory where it was, whatever folder the user
    // browses to.
    ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // The save dialog asks before replacing an existing file.
    ofn.Flags |= save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
    // A cancelled dialog and a failed one both give no file.
    if (!(save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn)))
        return std::nullopt;
    // Cuts the buffer at the first NUL; without this the path would carry the rest of its 32768
    // characters.
    name.resize(wcslen(name.c_str()));
    return ChosenFile{std::filesystem::path(name), utf16(name)};
}

} // namespace quillet::win32
