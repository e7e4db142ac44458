// MainWindow: the editor's one document window, Form1, made from the core's design
// (core/form_layout.h, core/menus.h).
//
// The document is the text of Text1. Every write goes through insertAtCaret, every change of the
// text (typing, pasting, undo, insertions) tells the core's Document, which keeps the modified
// flag and runs start-up, Open, Save and the close request; this window is its DocumentFrontEnd.
// The edition lives in the two checked menu items, the speaker-name switch in Command13's
// caption; pickers read both through PickerHost at their OK. Questions, messages and file
// dialogs go through Prompts.
#pragma once

#include "core/commands.h"
#include "core/document.h"
#include "core/form_layout.h"
#include "core/menus.h"
#include "core/picker_host.h"
#include "picker_launcher.h"
#include "prompts.h"

#include <QList>
#include <QMainWindow>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace quillet {

class MainWindow : public QMainWindow, public PickerHost, private DocumentFrontEnd, private CommandFrontEnd {
    Q_OBJECT
public:
    explicit MainWindow(Prompts& prompts);
    ~MainWindow() override;

    // Start-up: centre, set the opening block, show, caret at the end with the focus, flag false.
    void start();

    bool isModified() const { return m_document.modified(); }
    // The document in script form: lines end with CR LF.
    QString documentText() const;
    // Replaces the whole document (as Open does); the caret goes to the start. Sets the flag.
    void setDocumentText(const QString& scriptText);

    // File commands; true when the document was read or written.
    bool openFile();
    // Reads the script `name` as Open does once a name is chosen (a file given on the command
    // line or by the desktop's "Open with"); says why in a message box when it cannot.
    bool openPath(const QString& name);
    bool saveFile();

    PickerLauncher& pickers() { return *m_pickers; }

    // PickerHost
    Edition edition() const override;
    bool speakerNameOn() const override;
    void insertAtCaret(std::u16string_view text) override;
    void focusText() override;

    // How long start-up waits for a window manager's frame: 50 looks 20 ms apart.
    static constexpr int kFramePollMs = 20;
    static constexpr int kFramePolls = 50;

    struct Ui {
        QWidget* client = nullptr;
        QPlainTextEdit* Text1 = nullptr;
        QPushButton* Command[kLastCommand + 1] = {}; // Command<n> at index n, as kButtonRow has them
        QList<QAction*> editions;                    // the checked edition items, by their index
    } ui;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // DocumentFrontEnd
    Answer ask(std::u16string_view title, std::u16string_view text) override;
    void tell(std::u16string_view title, std::u16string_view text) override;
    std::optional<ChosenFile> chooseFile(FileDialog dialog) override;
    std::u16string systemReason(const std::error_code& error) override;
    std::u16string scriptText() const override;
    void replaceScriptText(std::u16string&& text) override;
    void showDocument() override;

    void buildButtons();
    void buildMenus();
    void pressed(const RowButton& button);
    void menuCommand(MenuCommand command, int index);
    void showText1Menu(const QPoint& at);
    void layoutText();
    bool fitClientArea();
    void centre();
    void centreOnceFramed();
    void insertWithCaret(const CaretFragment& fragment) override;
    void toggleSpeakerName() override;
    // CommandFrontEnd (insertAtCaret above serves it too)
    void selectEdition(int index) override;
    void openPicker(int form) override;
    void closeWindow() override;
    void check_off();
    void insertTitleCall() override;

    Prompts& m_prompts;
    Document m_document{*this};
    PickerLauncher* m_pickers = nullptr;
};

} // namespace quillet
