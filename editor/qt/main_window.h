// MainWindow: the editor's one document window, Form1.
//
// The document is the text of Text1. Every write goes through insertAtCaret, every change of the
// text (typing, pasting, undo, insertions) sets the modified flag, and only start-up and a
// successful Open or Save clear it. The edition lives in the two checked menu items, the
// speaker-name switch in Command13's caption; pickers read both through PickerHost at their OK.
// Questions, messages and file dialogs go through Prompts.
#pragma once

#include "picker_host.h"
#include "picker_launcher.h"
#include "prompts.h"

#include <QMainWindow>

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace quillet {

class MainWindow : public QMainWindow, public PickerHost {
    Q_OBJECT
public:
    explicit MainWindow(Prompts& prompts);
    ~MainWindow() override;

    // Start-up: centre, set the opening block, show, caret at the end with the focus, flag false.
    void start();

    bool isModified() const { return m_modified; }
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
    void insertAtCaret(const QString& text) override;
    void focusText() override;

    static constexpr int kClientWidth = 656;
    static constexpr int kClientHeight = 526;
    static constexpr int kButtonRowHeight = 33;
    // How long start-up waits for a window manager's frame: 50 looks 20 ms apart.
    static constexpr int kFramePollMs = 20;
    static constexpr int kFramePolls = 50;

    struct Ui {
        QWidget* client = nullptr;
        QPlainTextEdit* Text1 = nullptr;
        QPushButton* Command1 = nullptr;
        QPushButton* Command2 = nullptr;
        QPushButton* Command3 = nullptr;
        QPushButton* Command4 = nullptr;
        QPushButton* Command5 = nullptr;
        QPushButton* Command6 = nullptr;
        QPushButton* Command7 = nullptr;
        QPushButton* Command8 = nullptr;
        QPushButton* Command9 = nullptr;
        QPushButton* Command10 = nullptr;
        QPushButton* Command12 = nullptr;
        QPushButton* Command13 = nullptr;
        QPushButton* Command14 = nullptr;
        QPushButton* Command15 = nullptr;
        QPushButton* Command16 = nullptr;
        QPushButton* Command17 = nullptr;
        QMenu* mnu_file = nullptr;
        QAction* mnu_open = nullptr;
        QAction* mnu_save = nullptr;
        QAction* mnu_ber1 = nullptr;
        QAction* mnu_exit = nullptr;
        QMenu* mnu_type = nullptr;
        QAction* mnu_insto_type[2] = {nullptr, nullptr};
        QMenu* mnu_sengen = nullptr;
        QAction* mnu_maegaki = nullptr;
        QAction* mnu_taitlecall = nullptr;
        QAction* mnu_honpen = nullptr;
        QAction* mnu_atogaki = nullptr;
        QMenu* mnu_event_cg = nullptr;
        QAction* mnu_demo = nullptr;
        QAction* ber2 = nullptr;
    } ui;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildButtons();
    void buildMenus();
    void layoutText();
    bool fitClientArea();
    void centre();
    void centreOnceFramed();
    void insertWithCaret(const CaretFragment& fragment);
    void toggleSpeakerName();
    void selectEdition(int index);
    void check_off();
    void insertTitleCall();

    Prompts& m_prompts;
    PickerLauncher* m_pickers = nullptr;
    bool m_modified = false;
};

} // namespace quillet
