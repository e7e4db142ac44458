// The main window Form1: its controls, menus, layout rule, file commands and insertion commands.
#include "main_window.h"

#include "core/catalogue_source.h"
#include "core/script_io.h"
#include "core/text_model.h"
#include "document_edit.h"
#include "qt_text.h"
#include "script_font.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <memory>

namespace quillet {

namespace {

// Filter, title and default extension of the open and save dialogs.
const QString kFileFilter = QStringLiteral("ZEKO書庫(*.zeko)");
const QString kFileDialogTitle = QStringLiteral("ZEKO文書");
const QString kDefaultSuffix = QStringLiteral("zeko");

const QColor kSpeakerOnFace(192, 192, 255);
const QColor kSpeakerOffFace(255, 192, 255);

// The button row: left, width, tab index; a character button opens its roster entry's pose
// dialog, the others carry a caption.
struct ButtonRow {
    QPushButton* MainWindow::Ui::*member;
    const char* name;
    int left;
    int width;
    int tabIndex;
    int rosterEntry; // 0 for the text buttons
    const char16_t* caption;
};
const ButtonRow kButtons[] = {
    {&MainWindow::Ui::Command1, "Command1", 0, 32, 0, 1, nullptr},
    {&MainWindow::Ui::Command2, "Command2", 32, 32, 1, 4, nullptr},
    {&MainWindow::Ui::Command9, "Command9", 64, 32, 8, 8, nullptr},
    {&MainWindow::Ui::Command4, "Command4", 96, 32, 3, 10, nullptr},
    {&MainWindow::Ui::Command6, "Command6", 128, 32, 5, 9, nullptr},
    {&MainWindow::Ui::Command3, "Command3", 160, 32, 2, 3, nullptr},
    {&MainWindow::Ui::Command5, "Command5", 192, 32, 4, 7, nullptr},
    {&MainWindow::Ui::Command8, "Command8", 224, 32, 7, 6, nullptr},
    {&MainWindow::Ui::Command7, "Command7", 256, 32, 6, 2, nullptr},
    {&MainWindow::Ui::Command10, "Command10", 288, 33, 9, 5, nullptr},
    {&MainWindow::Ui::Command14, "Command14", 328, 41, 13, 0, u"音楽挿入"},
    {&MainWindow::Ui::Command15, "Command15", 368, 41, 14, 0, u"場所挿入"},
    {&MainWindow::Ui::Command16, "Command16", 408, 49, 15, 0, u"効果音挿入"},
    {&MainWindow::Ui::Command12, "Command12", 464, 65, 11, 0, u"<INDENT>「」付挿入"},
    {&MainWindow::Ui::Command17, "Command17", 528, 49, 16, 0, u"「」<P>挿入"},
    {&MainWindow::Ui::Command13, "Command13", 576, 49, 12, 0, u"人物名表示"},
};
constexpr int kText1TabIndex = 10;

// A push button whose caption wraps onto a second line, as the row's buttons are narrow for
// their captions. Everything else is the plain button's, face colour included.
class CaptionButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(-2, 0, 2, 0);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(area, Qt::AlignCenter | Qt::TextWrapAnywhere, caption);
    }
};

// A picture with white as its transparent colour.
QIcon characterIcon(const QString& path) {
    QPixmap picture(path);
    if (picture.isNull())
        return QIcon();
    picture.setMask(picture.createMaskFromColor(Qt::white));
    return QIcon(picture);
}

// Drawn when the title data brings no icon of its own.
QIcon drawnWindowIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(QColor(40, 60, 120));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(250, 240, 200), 3));
    painter.drawLine(8, 26, 24, 6);
    painter.drawLine(8, 26, 14, 26);
    return QIcon(pixmap);
}

// A file name from a dialog as the C library's calls take it.
std::filesystem::path filePath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

// The system's wording of why a file operation failed.
QString systemReason(const std::error_code& error) {
    return error ? QString::fromLocal8Bit(error.message().c_str()) : QString();
}

QString characterName(char32_t c) {
    const QString text = QString::fromUcs4(&c, 1);
    return QStringLiteral("「%1」(U+%2)").arg(text, QString::number(quint32(c), 16).rightJustified(4, u'0').toUpper());
}

} // namespace

MainWindow::MainWindow(Prompts& prompts) : m_prompts(prompts) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quillet(ORVIK)"));
    const QIcon icon(pictureResource(windowIconPath()));
    setWindowIcon(icon.isNull() ? drawnWindowIcon() : icon);

    ui.client = new QWidget(this);
    setCentralWidget(ui.client);

    ui.Text1 = new DocumentEdit(ui.client);
    ui.Text1->setObjectName(QStringLiteral("Text1"));
    ui.Text1->setLineWrapMode(QPlainTextEdit::NoWrap);
    ui.Text1->setWordWrapMode(QTextOption::NoWrap);
    ui.Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.Text1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui.Text1->setFont(scriptFont());
    ui.Text1->installEventFilter(this);
    ui.Text1->setGeometry(0, kButtonRowHeight, kClientWidth, kClientHeight - kButtonRowHeight);

    buildButtons();
    buildMenus();

    m_pickers = new PickerLauncher(*this, *this);
    connect(ui.Text1, &QPlainTextEdit::textChanged, this, [this] { m_modified = true; });
    ui.client->installEventFilter(this);

    // Design size: the client area below the menu bar is 656 x 526.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow() {
    // Pickers refer to this window; they go first.
    delete m_pickers;
    m_pickers = nullptr;
}

void MainWindow::buildButtons() {
    const std::vector<RosterEntry> roster = loadRoster();
    QWidget* byTab[17] = {};
    for (const ButtonRow& row : kButtons) {
        QPushButton* button = row.rosterEntry != 0 ? new QPushButton(ui.client) : new CaptionButton(ui.client);
        ui.*row.member = button;
        button->setObjectName(QString::fromLatin1(row.name));
        button->setGeometry(row.left, 0, row.width, kButtonRowHeight);
        byTab[row.tabIndex] = button;
        if (row.rosterEntry != 0) {
            for (const RosterEntry& e : roster) {
                if (e.number != row.rosterEntry)
                    continue;
                button->setToolTip(toQString(e.fullName));
                button->setIcon(characterIcon(pictureResource(rosterPicture(e))));
                button->setIconSize(QSize(32, 32));
            }
            const int form = poseForm(row.rosterEntry);
            connect(button, &QPushButton::clicked, this, [this, form] { m_pickers->open(form); });
        } else {
            // Captions are long for their buttons; the row keeps the classic small face.
            QFont face = scriptFont();
            face.setPointSize(9);
            face.setBold(false);
            button->setFont(face);
            button->setText(QString::fromUtf16(row.caption));
        }
    }
    byTab[kText1TabIndex] = ui.Text1;
    for (int i = 0; i + 1 < 17; ++i)
        setTabOrder(byTab[i], byTab[i + 1]);

    QPalette face = ui.Command13->palette();
    face.setColor(QPalette::Button, kSpeakerOnFace);
    ui.Command13->setPalette(face);

    connect(ui.Command14, &QPushButton::clicked, this, [this] { m_pickers->open(2); });
    connect(ui.Command15, &QPushButton::clicked, this, [this] { m_pickers->open(3); });
    connect(ui.Command16, &QPushButton::clicked, this, [this] { m_pickers->open(4); });
    connect(ui.Command12, &QPushButton::clicked, this, [this] { insertWithCaret(indentedSpeakerLine()); });
    connect(ui.Command17, &QPushButton::clicked, this, [this] { insertWithCaret(plainSpeakerLine()); });
    connect(ui.Command13, &QPushButton::clicked, this, &MainWindow::toggleSpeakerName);
}

void MainWindow::buildMenus() {
    auto item = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    auto separator = [](QMenu* menu, const char* name) {
        QAction* action = menu->addSeparator();
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };

    ui.mnu_file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    ui.mnu_file->setObjectName(QStringLiteral("mnu_file"));
    ui.mnu_open = item(ui.mnu_file, "mnu_open", QStringLiteral("開く(&O)"));
    ui.mnu_save = item(ui.mnu_file, "mnu_save", QStringLiteral("保存(&S)"));
    ui.mnu_ber1 = separator(ui.mnu_file, "mnu_ber1");
    ui.mnu_exit = item(ui.mnu_file, "mnu_exit", QStringLiteral("終了(&X)"));
    ui.mnu_open->setShortcut(QKeySequence::Open);
    ui.mnu_save->setShortcut(QKeySequence::Save);
    connect(ui.mnu_open, &QAction::triggered, this, [this] { openFile(); });
    connect(ui.mnu_save, &QAction::triggered, this, [this] { saveFile(); });
    // Leaving asks about unsaved changes exactly as closing the window does.
    connect(ui.mnu_exit, &QAction::triggered, this, &QWidget::close);

    ui.mnu_type = menuBar()->addMenu(QStringLiteral("インストールタイプ(&I)"));
    ui.mnu_type->setObjectName(QStringLiteral("mnu_type"));
    ui.mnu_insto_type[0] = item(ui.mnu_type, "mnu_insto_type", QStringLiteral("18禁(&K)"));
    ui.mnu_insto_type[1] = item(ui.mnu_type, "mnu_insto_type", QStringLiteral("全年齢(&Z)"));
    for (int i = 0; i < 2; ++i) {
        ui.mnu_insto_type[i]->setCheckable(true);
        ui.mnu_insto_type[i]->setProperty("index", i);
        connect(ui.mnu_insto_type[i], &QAction::triggered, this, [this, i] { selectEdition(i); });
    }
    ui.mnu_insto_type[0]->setChecked(true);

    ui.mnu_sengen = menuBar()->addMenu(QStringLiteral("文頭宣言(&H)"));
    ui.mnu_sengen->setObjectName(QStringLiteral("mnu_sengen"));
    ui.mnu_maegaki = item(ui.mnu_sengen, "mnu_maegaki", QStringLiteral("前書き(&X)"));
    ui.mnu_taitlecall = item(ui.mnu_sengen, "mnu_taitlecall", QStringLiteral("タイトルコール(&Q)"));
    ui.mnu_honpen = item(ui.mnu_sengen, "mnu_honpen", QStringLiteral("本編(&M)"));
    ui.mnu_atogaki = item(ui.mnu_sengen, "mnu_atogaki", QStringLiteral("後書き(&N)"));
    connect(ui.mnu_maegaki, &QAction::triggered, this,
            [this] { insertAtCaret(toQString(sectionTemplate(Section::Foreword))); });
    connect(ui.mnu_honpen, &QAction::triggered, this,
            [this] { insertAtCaret(toQString(sectionTemplate(Section::MainStory))); });
    connect(ui.mnu_atogaki, &QAction::triggered, this,
            [this] { insertAtCaret(toQString(sectionTemplate(Section::Afterword))); });
    connect(ui.mnu_taitlecall, &QAction::triggered, this, &MainWindow::insertTitleCall);

    ui.mnu_event_cg = menuBar()->addMenu(QStringLiteral("イベントCG挿入(&E)"));
    ui.mnu_event_cg->setObjectName(QStringLiteral("mnu_event_cg"));
    ui.mnu_demo = item(ui.mnu_event_cg, "mnu_demo", QStringLiteral("デモCG他(&D)"));
    connect(ui.mnu_demo, &QAction::triggered, this, [this] { m_pickers->open(kDemoForm); });
    ui.ber2 = separator(ui.mnu_event_cg, "ber2");
    for (const EventMenuItem& event : eventMenuItems()) {
        QAction* action = ui.mnu_event_cg->addAction(toQString(event.caption));
        action->setObjectName(QStringLiteral("mnu_event_Form%1").arg(event.form));
        const int form = event.form;
        connect(action, &QAction::triggered, this, [this, form] { m_pickers->open(form); });
    }
}

void MainWindow::start() {
    fitClientArea();
    centre();
    setDocumentText(toQString(openingBlock()));
    show();
    // The menu bar's final height is known once shown: keep the design size and centre again.
    fitClientArea();
    centre();
    centreOnceFramed();

    QTextCursor cursor = ui.Text1->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui.Text1->setTextCursor(cursor);
    ui.Text1->setFocus();
    m_modified = false;
}

bool MainWindow::fitClientArea() {
    ensurePolished();
    if (layout())
        layout()->activate();
    const QSize client = ui.client->size();
    if (client == QSize(kClientWidth, kClientHeight))
        return false;
    resize(size() + QSize(kClientWidth, kClientHeight) - client);
    if (layout())
        layout()->activate();
    return true;
}

void MainWindow::centreOnceFramed() {
    // A window manager frames the window some time after it is shown; until then the outer size
    // is the inner one and the window would sit half a caption too low. The position is set again
    // by the outer size as soon as the frame is there, or left as it is when none comes.
    auto* timer = new QTimer(this);
    timer->setInterval(kFramePollMs);
    auto polls = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, polls] {
        const bool framed = frameGeometry().size() != geometry().size();
        if (framed)
            centre();
        if (framed || ++*polls >= kFramePolls)
            timer->deleteLater();
        if (framed || *polls >= kFramePolls)
            timer->stop();
    });
    timer->start();
}

void MainWindow::centre() {
    // By the outer size, frame and caption included.
    if (QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        const QRect frame = frameGeometry();
        move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    }
}

QString MainWindow::documentText() const {
    std::vector<std::u16string> paragraphs;
    for (QTextBlock block = ui.Text1->document()->begin(); block.isValid(); block = block.next())
        paragraphs.push_back(toU16(block.text()));
    return toQString(scriptTextFromParagraphs(paragraphs));
}

void MainWindow::setDocumentText(const QString& scriptText) {
    ui.Text1->setPlainText(toQString(editorTextFromScript(toU16(scriptText))));
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.movePosition(QTextCursor::Start);
    ui.Text1->setTextCursor(cursor);
}

void MainWindow::layoutText() {
    // The buttons never move. A client area lower than the button row (a minimised window)
    // leaves the text box where it was.
    const QSize client = ui.client->size();
    const int top = ui.Command1->y() + ui.Command1->height();
    if (client.height() < ui.Command1->height())
        return;
    ui.Text1->setGeometry(0, top, client.width(), client.height() - ui.Command1->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.client && event->type() == QEvent::Resize) {
        layoutText();
    } else if (watched == ui.Text1 && event->type() == QEvent::KeyPress) {
        // Shift+Enter would make a break inside the line that is saved as a lone LF; a line
        // break typed by the user is always a real line end.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ShiftModifier)) {
            insertAtCaret(QStringLiteral("\r\n"));
            ui.Text1->ensureCursorVisible();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

Edition MainWindow::edition() const {
    if (ui.mnu_insto_type[0]->isChecked())
        return Edition::Adult;
    if (ui.mnu_insto_type[1]->isChecked())
        return Edition::AllAges;
    return Edition::Adult;
}

bool MainWindow::speakerNameOn() const {
    return ui.Command13->text() == toQString(kSpeakerOnCaption);
}

void MainWindow::insertAtCaret(const QString& text) {
    // Uses the caret and selection the text box kept, with or without the focus. One undo step,
    // never joined to the typing before it (nor, by Text1 itself, to the typing after it).
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(toQString(editorTextFromScript(toU16(text))));
    cursor.endEditBlock();
    ui.Text1->setTextCursor(cursor);
}

void MainWindow::focusText() {
    activateWindow();
    ui.Text1->setFocus();
}

void MainWindow::insertWithCaret(const CaretFragment& fragment) {
    const int start = ui.Text1->textCursor().selectionStart();
    insertAtCaret(toQString(fragment.text));
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.setPosition(start + int(editorLength(std::u16string_view(fragment.text).substr(0, fragment.caret))));
    ui.Text1->setTextCursor(cursor);
    ui.Text1->setFocus();
}

void MainWindow::insertTitleCall() {
    insertAtCaret(toQString(titleCallTemplate(titleCallMusicLabel())));
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui.Text1->setTextCursor(cursor);
    ui.Text1->setFocus();
}

void MainWindow::toggleSpeakerName() {
    QPalette face = ui.Command13->palette();
    if (speakerNameOn()) {
        face.setColor(QPalette::Button, kSpeakerOffFace);
        ui.Command13->setPalette(face);
        ui.Command13->setText(toQString(kSpeakerOffCaption));
    } else {
        ui.Command13->setText(toQString(kSpeakerOnCaption));
        face.setColor(QPalette::Button, kSpeakerOnFace);
        ui.Command13->setPalette(face);
    }
}

void MainWindow::check_off() {
    for (QAction* item : ui.mnu_insto_type)
        item->setChecked(false);
}

void MainWindow::selectEdition(int index) {
    check_off();
    ui.mnu_insto_type[index]->setChecked(true);
}

bool MainWindow::openFile() {
    if (m_modified && m_prompts.askYesNo(this, QStringLiteral("開く"),
                                         QStringLiteral("保存していない変更があります。\n変更を破棄して開きますか?")) ==
                          Prompts::Answer::No)
        return false;
    const std::optional<QString> name = m_prompts.openFileName(this, kFileDialogTitle, kFileFilter);
    if (!name)
        return false;

    const QString shown = QDir::toNativeSeparators(*name);
    const LoadResult loaded = loadScript(filePath(*name));
    auto fail = [&](const QString& what, const QString& reason) {
        m_prompts.tell(this, QStringLiteral("開く"), what.arg(shown) + u'\n' + reason);
        return false;
    };
    switch (loaded.status) {
    case LoadResult::Status::CannotOpen:
        return fail(QStringLiteral("ファイル「%1」を開けませんでした。"), systemReason(loaded.error));
    case LoadResult::Status::CannotRead:
        return fail(QStringLiteral("ファイル「%1」を読めませんでした。"), systemReason(loaded.error));
    case LoadResult::Status::TooLarge:
        return fail(QStringLiteral("ファイル「%1」を読めませんでした。"),
                    QStringLiteral("スクリプトとしては大きすぎます(%1 MB まで)。").arg(kMaxScriptBytes >> 20));
    case LoadResult::Status::Invalid:
        return fail(
            QStringLiteral("ファイル「%1」はShift-JIS(コードページ932)のテキストではありません。"),
            QStringLiteral("%1バイト目を文字として読めません。").arg(QString::number(loaded.invalidOffset + 1)));
    case LoadResult::Status::Empty:
        // A file without a single line leaves the document as it is.
        return false;
    case LoadResult::Status::Ok:
        break;
    }
    setDocumentText(toQString(loaded.text));
    m_modified = false;
    return true;
}

bool MainWindow::saveFile() {
    const std::u16string text = toU16(documentText());
    const SaveResult check = checkScriptText(text);
    if (check.status == SaveResult::Status::Unencodable) {
        m_prompts.tell(this, QStringLiteral("保存"),
                       QStringLiteral("%1行目の%2文字目の文字%3はShift-JIS(コードページ932)で書けません。\n"
                                      "保存しませんでした。")
                           .arg(check.badLine)
                           .arg(check.badColumn)
                           .arg(characterName(check.badCharacter)));
        return false;
    }
    const std::optional<QString> name = m_prompts.saveFileName(this, kFileDialogTitle, kFileFilter, kDefaultSuffix);
    if (!name)
        return false;

    const QString shown = QDir::toNativeSeparators(*name);
    // Written beside the target and put in its place only when complete.
    const SaveResult saved = saveScript(filePath(*name), text);
    if (!saved.ok()) {
        const QString reason = saved.status == SaveResult::Status::ReadOnly
                                   ? QStringLiteral("ファイルは読み取り専用です。")
                                   : systemReason(saved.error);
        m_prompts.tell(this, QStringLiteral("保存"),
                       QStringLiteral("ファイル「%1」に保存できませんでした。\n%2").arg(shown, reason));
        return false;
    }
    m_modified = false;
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_modified) {
        const Prompts::Answer answer = m_prompts.askYesNo(
            this, QStringLiteral("終了確認"), QStringLiteral("保存していませんが\n終了しても宜しいですか?"));
        // "No" means: save first. A save that is cancelled or fails keeps the window and the text.
        if (answer == Prompts::Answer::No && !saveFile()) {
            event->ignore();
            return;
        }
    }
    m_pickers->closeAll();
    event->accept();
}

} // namespace quillet
