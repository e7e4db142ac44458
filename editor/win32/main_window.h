// MainWindow: the editor's one document window, Form1, over the Win32 API.
//
// The window is made from the core's design (core/form_layout.h) and menus (core/menus.h), at run
// time. The document is the text of Text1, the program's own multi-line text box (text_box.h)
// that holds the script text as it is (lines end with CR LF; a lone LF stays inside its line), so
// positions are script offsets.
// Every write goes through insertAtCaret as one undoable replacement of the selection; every
// change of the text tells the core's Document, which keeps the modified flag and runs start-up,
// Open, Save and the close request; this window is its DocumentFrontEnd. The edition lives in the
// checked menu items, the speaker-name switch in Command13's caption; pickers read both through
// PickerHost.
#pragma once

#include "core/commands.h"
#include "core/document.h"
#include "core/form_layout.h"
#include "core/fragments.h"
#include "core/menus.h"
#include "core/picker_host.h"
#include "picker_dialog.h"

#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>

namespace quillet::win32 {

class MainWindow final : public PickerHost, private DocumentFrontEnd, private CommandFrontEnd {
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

    bool isModified() const { return m_document.modified(); }
    std::u16string documentText() const { return scriptText(); }

    // PickerHost
    Edition edition() const override;
    bool speakerNameOn() const override;
    void insertAtCaret(std::u16string_view text) override;
    void focusText() override;

    struct Ui {
        HWND Form1 = nullptr;
        HWND Text1 = nullptr;
        HWND Command[kLastCommand + 1] = {}; // Command<n> at index n, as kButtonRow has them
        HWND tooltips = nullptr;
        HMENU menu = nullptr;
    } ui;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    void createButtons();
    void centre();
    void layoutText(int clientWidth, int clientHeight);
    void command(int id, int code);
    void pressed(const RowButton& button);
    void menuCommand(MenuCommand command, int index);
    void drawTextButton(const DRAWITEMSTRUCT& item);
    bool moveFocusInRow(HWND from, bool backwards);

    void insertWithCaret(const CaretFragment& fragment) override;
    void insertTitleCall() override;
    void toggleSpeakerName() override;
    void check_off();
    // CommandFrontEnd (insertAtCaret above serves it too)
    void selectEdition(int index) override;
    void openPicker(int form) override;
    void closeWindow() override;

    // DocumentFrontEnd
    Answer ask(std::u16string_view title, std::u16string_view text) override;
    void tell(std::u16string_view title, std::u16string_view text) override;
    std::optional<ChosenFile> chooseFile(FileDialog dialog) override;
    std::u16string systemReason(const std::error_code& error) override;
    std::u16string scriptText() const override;
    void replaceScriptText(std::u16string&& text) override;
    void replaceScriptTextAndLines(std::u16string&& text, std::vector<std::size_t>&& lineStarts) override;
    void showDocument() override;

    int scale(int pixels) const { return MulDiv(pixels, m_dpi, kDesignDpi); }

    HINSTANCE m_instance;
    HACCEL m_accelerators = nullptr;
    int m_dpi = kDesignDpi;
    int m_showCommand = SW_SHOWDEFAULT;
    HFONT m_scriptFont = nullptr;
    HFONT m_buttonFont = nullptr;
    HIMAGELIST m_pictures[kLastCommand + 1] = {}; // by command
    HWND m_lastFocus = nullptr;
    std::unique_ptr<PickerLauncher> m_pickers;
    Document m_document{*this};
};

} // namespace quillet::win32
