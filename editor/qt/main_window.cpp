// The main window Form1: its controls, menus, layout rule, file commands and insertion commands.
#include "main_window.h"

#include "core/catalogue_source.h"
#include "core/commands.h"
#include "core/qt_text_model.h"
#include "core/script_io.h"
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

QColor colour(FaceColour face) {
    return QColor(face.red, face.green, face.blue);
}

// A push button whose caption wraps onto a second line, as the row's buttons are narrow for
// their captions. Everything else is the plain button's, face colour included.
class CaptionButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // Paints in two passes: the style draws the button without a caption, then the caption is
    // drawn over it with wrapping, which the style's own label drawing would not do.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // Kept before the option's text is cleared, as otherwise the style would draw the caption
        // on one line underneath the wrapped one.
        const QString caption = option.text;
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        // The style's content area is widened by two pixels on each side, so that a few more
        // pixels of caption fit on a line.
        const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this).adjusted(-2, 0, 2, 0);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        // The Japanese captions have no spaces to break at, so a break is allowed between any two
        // characters.
        painter.drawText(area, Qt::AlignCenter | Qt::TextWrapAnywhere, caption);
    }
};

// A picture with its transparent colour masked out.
QIcon characterIcon(const QString& path) {
    QPixmap picture(path);
    if (picture.isNull())
        return QIcon();
    picture.setMask(picture.createMaskFromColor(colour(kPictureTransparent)));
    return QIcon(picture);
}

// Drawn when the title data brings no icon of its own.
QIcon drawnWindowIcon() {
    const DrawnIcon& design = kDrawnWindowIcon;
    QPixmap pixmap(design.side, design.side);
    pixmap.fill(colour(design.background));
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour(design.pen), design.penWidth));
    for (const IconStroke& stroke : design.strokes)
        painter.drawLine(stroke.x1, stroke.y1, stroke.x2, stroke.y2);
    return QIcon(pixmap);
}

// A file name from a dialog as the C library's calls take it.
std::filesystem::path filePath(const QString& name) {
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString commandName(int command) {
    return QStringLiteral("Command%1").arg(command);
}

} // namespace

MainWindow::MainWindow(Prompts& prompts) : m_prompts(prompts) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(toQString(kMainCaption));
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
    // The toolkit's own right-click menu, its items worded as core/menus.h has them.
    ui.Text1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui.Text1, &QWidget::customContextMenuRequested, this, &MainWindow::showText1Menu);

    buildButtons();
    buildMenus();

    m_pickers = new PickerLauncher(*this, *this);
    connect(ui.Text1, &QPlainTextEdit::textChanged, this, [this] { m_document.changed(); });
    ui.client->installEventFilter(this);

    // Design size: the client area below the menu bar.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
}

// The child widgets are still alive here, since the base class deletes them only after this body
// has run. Pickers can therefore still reach the text box while they are being destroyed.
MainWindow::~MainWindow() {
    // Pickers refer to this window; they go first.
    delete m_pickers;
    m_pickers = nullptr;
}

void MainWindow::buildButtons() {
    const std::vector<RosterEntry> roster = loadRoster();
    QWidget* byTab[kTabStops] = {};
    for (const RowButton& row : kButtonRow) {
        QPushButton* button = row.rosterEntry != 0 ? new QPushButton(ui.client) : new CaptionButton(ui.client);
        ui.Command[row.command] = button;
        button->setObjectName(commandName(row.command));
        button->setGeometry(row.left, 0, row.width, kButtonRowHeight);
        byTab[row.tabIndex] = button;
        if (row.rosterEntry != 0) {
            for (const RosterEntry& e : roster) {
                if (e.number != row.rosterEntry)
                    continue;
                button->setToolTip(toQString(e.fullName));
                button->setAccessibleName(toQString(e.fullName));
                button->setIcon(characterIcon(pictureResource(rosterPicture(e))));
                button->setIconSize(QSize(kPictureSide, kPictureSide));
            }
        } else {
            QFont face = scriptFont();
            face.setPointSize(kButtonFontPoints);
            face.setBold(false);
            button->setFont(face);
            button->setText(toQString(row.caption));
        }
        connect(button, &QPushButton::clicked, this, [this, &row] { pressed(row); });
    }
    byTab[kText1TabIndex] = ui.Text1;
    for (int i = 0; i + 1 < kTabStops; ++i)
        if (byTab[i] && byTab[i + 1])
            setTabOrder(byTab[i], byTab[i + 1]);

    if (QPushButton* speaker = ui.Command[kSpeakerNameCommand]) {
        QPalette face = speaker->palette();
        face.setColor(QPalette::Button, colour(kSpeakerOnFace));
        speaker->setPalette(face);
    }
}

void MainWindow::pressed(const RowButton& button) {
    pressButton(button, *this);
}

void MainWindow::buildMenus() {
    for (const Menu& design : kMenuBar) {
        QMenu* menu = menuBar()->addMenu(toQString(design.caption));
        menu->setObjectName(QString::fromLatin1(design.name.data(), qsizetype(design.name.size())));
        for (const MenuItem& item : design.items) {
            QAction* action = item.separator() ? menu->addSeparator() : menu->addAction(toQString(item.caption));
            action->setObjectName(QString::fromLatin1(item.name.data(), qsizetype(item.name.size())));
            if (item.separator())
                continue;
            if (item.shortcut == MenuShortcut::Open)
                action->setShortcut(QKeySequence::Open);
            else if (item.shortcut == MenuShortcut::Save)
                action->setShortcut(QKeySequence::Save);
            if (item.checkable) {
                action->setCheckable(true);
                action->setChecked(item.checked);
            }
            if (item.command == MenuCommand::Edition) {
                action->setProperty("index", item.index);
                while (ui.editions.size() <= item.index)
                    ui.editions.append(nullptr);
                ui.editions[item.index] = action;
            }
            const MenuCommand command = item.command;
            const int index = item.index;
            connect(action, &QAction::triggered, this, [this, command, index] { menuCommand(command, index); });
        }
        if (!design.eventItems)
            continue;
        for (const EventMenuItem& event : eventMenuItems()) {
            QAction* action = menu->addAction(toQString(event.caption));
            action->setObjectName(QStringLiteral("mnu_event_Form%1").arg(event.form));
            const int form = event.form;
            connect(action, &QAction::triggered, this, [this, form] { m_pickers->open(form); });
        }
    }
}

void MainWindow::menuCommand(MenuCommand command, int index) {
    runMenuCommand(command, index, m_document, *this);
}

void MainWindow::openPicker(int form) {
    m_pickers->open(form);
}

void MainWindow::closeWindow() {
    close();
}

void MainWindow::showText1Menu(const QPoint& at) {
    QMenu* menu = ui.Text1->createStandardContextMenu(at);
    for (QAction* action : menu->actions()) {
        const QByteArray name = action->objectName().toLatin1();
        const EditMenuItem* item = text1MenuItem(std::string_view(name.constData(), std::size_t(name.size())));
        if (!item)
            continue;
        // The shortcut the toolkit shows after a tab stays.
        const QString text = action->text();
        const qsizetype tab = text.indexOf(u'\t');
        action->setText(toQString(item->caption) + (tab >= 0 ? text.mid(tab) : QString()));
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(ui.Text1->viewport()->mapToGlobal(at));
}

void MainWindow::start() {
    fitClientArea();
    centre();
    m_document.start();
}

void MainWindow::showDocument() {
    show();
    // The menu bar's final height is known once shown: keep the design size and centre again.
    fitClientArea();
    centre();
    centreOnceFramed();

    QTextCursor cursor = ui.Text1->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui.Text1->setTextCursor(cursor);
    ui.Text1->setFocus();
}

// Corrects the window by the amount the client area is off and returns whether it had to. If the
// menu bar takes 6 pixels more than its hint, the client is 656 x 520 and the window grows by 0 x
// 6.
bool MainWindow::fitClientArea() {
    ensurePolished();
    // Applies any pending layout first, as the client's size would otherwise be out of date and
    // the correction wrong.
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
    // Shared ownership keeps the count alive between ticks, long after this function has returned.
    auto polls = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, polls] {
        // The two sizes are equal until the window manager adds its frame.
        const bool framed = frameGeometry().size() != geometry().size();
        if (framed)
            centre();
        if (framed || ++*polls >= kFramePolls)
            timer->deleteLater();
        // deleteLater takes effect only back in the event loop, so the timer is also stopped. The
        // count was already raised in the test above and is only read here; with no frame, polling
        // ends after 50 ticks, about one second.
        if (framed || *polls >= kFramePolls)
            timer->stop();
    });
    timer->start();
}

void MainWindow::centre() {
    // By the outer size, frame and caption included.
    if (QScreen* screen = this->screen()) {
        // The whole screen, including any task bar. On a screen 1920 wide, a frame 656 wide goes
        // to x = (1920 - 656) / 2 = 632.
        const QRect area = screen->geometry();
        const QRect frame = frameGeometry();
        move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
    }
}

QString MainWindow::documentText() const {
    return toQString(scriptText());
}

std::u16string MainWindow::scriptText() const {
    std::vector<std::u16string> paragraphs;
    for (QTextBlock block = ui.Text1->document()->begin(); block.isValid(); block = block.next())
        paragraphs.push_back(toU16(block.text()));
    return scriptTextFromParagraphs(paragraphs);
}

void MainWindow::setDocumentText(const QString& scriptText) {
    replaceScriptText(toU16(scriptText));
}

void MainWindow::replaceScriptText(std::u16string&& text) {
    ui.Text1->setPlainText(toQString(editorTextFromScript(text)));
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.movePosition(QTextCursor::Start);
    ui.Text1->setTextCursor(cursor);
}

void MainWindow::layoutText() {
    // The buttons never move. A client area lower than the button row (a minimised window)
    // leaves the text box where it was.
    const QSize client = ui.client->size();
    const QPushButton* first = ui.Command[kButtonRow[0].command];
    const int top = first->y() + first->height();
    if (client.height() < first->height())
        return;
    ui.Text1->setGeometry(0, top, client.width(), client.height() - first->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui.client && event->type() == QEvent::Resize) {
        layoutText();
    } else if (watched == ui.Text1 && event->type() == QEvent::KeyPress) {
        // Shift+Enter would make a break inside the line that is saved as a lone LF; a line
        // break typed by the user is always a real line end.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ShiftModifier)) {
            insertAtCaret(u"\r\n");
            ui.Text1->ensureCursorVisible();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

Edition MainWindow::edition() const {
    // The first checked item; none checked is the adult edition.
    for (qsizetype i = 0; i < ui.editions.size(); ++i)
        if (ui.editions[i] && ui.editions[i]->isChecked())
            return menuEdition(int(i));
    return Edition::Adult;
}

bool MainWindow::speakerNameOn() const {
    return ui.Command[kSpeakerNameCommand]->text() == toQString(kSpeakerOnCaption);
}

void MainWindow::insertAtCaret(std::u16string_view text) {
    // Uses the caret and selection the text box kept, with or without the focus. One undo step,
    // never joined to the typing before it (nor, by Text1 itself, to the typing after it).
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(toQString(editorTextFromScript(text)));
    cursor.endEditBlock();
    ui.Text1->setTextCursor(cursor);
}

void MainWindow::focusText() {
    // The picker is a window of its own, and setFocus alone would not bring the keyboard to this
    // one while the picker is active.
    activateWindow();
    ui.Text1->setFocus();
}

void MainWindow::insertWithCaret(const CaretFragment& fragment) {
    const int start = ui.Text1->textCursor().selectionStart();
    insertAtCaret(fragment.text);
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.setPosition(start + int(editorLength(std::u16string_view(fragment.text).substr(0, fragment.caret))));
    ui.Text1->setTextCursor(cursor);
    ui.Text1->setFocus();
}

void MainWindow::insertTitleCall() {
    insertAtCaret(titleCallTemplate(titleCallMusicLabel()));
    QTextCursor cursor = ui.Text1->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui.Text1->setTextCursor(cursor);
    ui.Text1->setFocus();
}

void MainWindow::toggleSpeakerName() {
    QPushButton* speaker = ui.Command[kSpeakerNameCommand];
    QPalette face = speaker->palette();
    if (speakerNameOn()) {
        face.setColor(QPalette::Button, colour(kSpeakerOffFace));
        speaker->setPalette(face);
        speaker->setText(toQString(kSpeakerOffCaption));
    } else {
        speaker->setText(toQString(kSpeakerOnCaption));
        face.setColor(QPalette::Button, colour(kSpeakerOnFace));
        speaker->setPalette(face);
    }
}

void MainWindow::check_off() {
    for (QAction* item : ui.editions)
        if (item)
            item->setChecked(false);
}

void MainWindow::selectEdition(int index) {
    check_off();
    if (index >= 0 && index < ui.editions.size() && ui.editions[index])
        ui.editions[index]->setChecked(true);
}

bool MainWindow::openFile() {
    return m_document.open();
}

bool MainWindow::openPath(const QString& name) {
    return m_document.openFile(ChosenFile{filePath(name), toU16(QDir::toNativeSeparators(name))});
}

bool MainWindow::saveFile() {
    return m_document.save();
}

Answer MainWindow::ask(std::u16string_view title, std::u16string_view text) {
    return m_prompts.askYesNo(this, toQString(title), toQString(text)) == Prompts::Answer::Yes ? Answer::Yes
                                                                                               : Answer::No;
}

void MainWindow::tell(std::u16string_view title, std::u16string_view text) {
    m_prompts.tell(this, toQString(title), toQString(text));
}

std::optional<ChosenFile> MainWindow::chooseFile(FileDialog dialog) {
    // The filter's name carries its pattern in parentheses, as the toolkit's filters are written.
    const QString title = toQString(kFileDialogTitle);
    const QString filter = toQString(kFileFilterName);
    const std::optional<QString> name = dialog == FileDialog::Open
                                            ? m_prompts.openFileName(this, title, filter)
                                            : m_prompts.saveFileName(this, title, filter, toQString(kDefaultSuffix));
    if (!name)
        return std::nullopt;
    return ChosenFile{filePath(*name), toU16(QDir::toNativeSeparators(*name))};
}

std::u16string MainWindow::systemReason(const std::error_code& error) {
    return error ? toU16(QString::fromLocal8Bit(error.message().c_str())) : std::u16string();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A save that is cancelled or fails keeps the window and the text.
    if (!m_document.mayClose()) {
        event->ignore();
        return;
    }
    m_pickers->closeAll();
    event->accept();
}

} // namespace quillet
