// MainWindow: the editor's one document window, Form1, over the Win32 API.
//
// The document is the text of Text1, the program's own multi-line text box (text_box.h) that
// holds the script text as it is (lines end with CR LF; a lone LF stays inside its line), so
// positions are script offsets.
// Every write goes through insertAtCaret as one undoable replacement of the selection; every
// change of the text sets the modified flag, and only start-up and a successful Open or Save
// clear it. The edition lives in the two checked menu items, the speaker-name switch in
// Command13's caption; pickers read both through PickerHost.
#pragma once

#include "core/fragments.h"
#include "picker_dialog.h"
#include "picker_host.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>

namespace quillet::win32 {

class MainWindow final : public PickerHost {
public:
    explicit MainWindow(HINSTANCE instance);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Start-up: make the window, centre it by its outer size, set the opening block, show it,
    // caret at the end with the focus, flag false. False when the window could not be made.
    bool start(int showCommand);
    // Keys that belong to the window before they are dispatched: accelerators, the button row's
    // tab order, the pickers' dialog keys. True when the message was used.
    bool preTranslate(MSG& msg);

    bool isModified() const { return m_modified; }
    std::u16string documentText() const;

    // PickerHost
    Edition edition() const override;
    bool speakerNameOn() const override;
    void insertAtCaret(std::u16string_view text) override;
    void focusText() override;

    struct Ui {
        HWND Form1 = nullptr;
        HWND Text1 = nullptr;
        HWND Command[18] = {}; // Command<n> at index n; 11 and 0 unused
        HWND tooltips = nullptr;
        HMENU menu = nullptr;
    } ui;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void createButtons();
    void addEventMenuItems();
    void centre();
    void layoutText(int clientWidth, int clientHeight);
    void command(int id, int code);
    void drawTextButton(const DRAWITEMSTRUCT& item);
    bool moveFocusInRow(HWND from, bool backwards);

    void setDocumentText(std::u16string_view text);
    void setDocumentText(std::u16string&& text);
    void insertWithCaret(const CaretFragment& fragment);
    void insertTitleCall();
    void toggleSpeakerName();
    void check_off();
    void selectEdition(int index);
    // The system's open or save dialog with the script filter; nothing when cancelled.
    std::optional<std::wstring> chooseFile(bool save);
    bool openFile();
    bool saveFile();
    // The close request: true when the window may close.
    bool closeRequest();
    int ask(std::u16string_view title, std::u16string_view text);
    void tell(std::u16string_view title, std::u16string_view text);
    int scale(int pixels) const { return MulDiv(pixels, m_dpi, 96); }

    HINSTANCE m_instance;
    HACCEL m_accelerators = nullptr;
    int m_dpi = 96;
    HFONT m_scriptFont = nullptr;
    HFONT m_buttonFont = nullptr;
    HIMAGELIST m_pictures[11] = {};
    HWND m_lastFocus = nullptr;
    std::unique_ptr<PickerLauncher> m_pickers;
    bool m_modified = false;
};

} // namespace quillet::win32
