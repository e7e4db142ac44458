// The picker dialog: load, OK and close for every family (see picker_dialog.h).
#include "picker_dialog.h"

#include "core/form_layout.h"
#include "qt_text.h"
#include "script_font.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace quillet {

PickerDialog::PickerDialog(const PickerDefinition& definition, PickerHost& host)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_definition(definition), m_host(host) {
    setObjectName(QStringLiteral("Form%1").arg(definition.form));
    setWindowTitle(toQString(definition.caption));
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with the main window, not with the last picker.
    setAttribute(Qt::WA_QuitOnClose, false);

    ui.Combo1 = new QComboBox(this);
    ui.Combo1->setObjectName(QStringLiteral("Combo1"));
    ui.Combo1->setEditable(true);
    // The list is the catalogue as it stands: typed text never joins it, nothing completes it.
    ui.Combo1->setInsertPolicy(QComboBox::NoInsert);
    ui.Combo1->setCompleter(nullptr);
    ui.Combo1->setDuplicatesEnabled(true);
    ui.Combo1->setMaxVisibleItems(kPickerVisibleRows);
    ui.Combo1->setFont(scriptFont());
    ui.Combo1->setGeometry(0, 0, kPickerComboWidth, kPickerComboHeight);

    ui.Command1 = new QPushButton(toQString(kPickerOkCaption), this);
    ui.Command1->setObjectName(QStringLiteral("Command1"));
    ui.Command1->setAutoDefault(false);
    ui.Command1->setDefault(false);
    // Directly right of the field, one pixel inside its right edge.
    ui.Command1->setGeometry(kPickerButtonLeft, 0, kPickerButtonWidth, kPickerButtonHeight);

    setFixedSize(kPickerClientWidth, kPickerClientHeight);
    setTabOrder(ui.Combo1, ui.Command1);

    load();

    // The combo box would take typed text that equals a label as choosing that entry: on Enter
    // (filtered below) and whenever the field finishes editing, as when it loses the focus to OK.
    // The index comes only from choosing in the list.
    QObject::disconnect(ui.Combo1->lineEdit(), SIGNAL(editingFinished()), ui.Combo1, SLOT(_q_editingFinished()));
    ui.Combo1->installEventFilter(this);
    ui.Combo1->lineEdit()->installEventFilter(this);
    connect(ui.Combo1->lineEdit(), &QLineEdit::textEdited, this, [this] { m_selectedIndex = -1; });
    connect(ui.Combo1, &QComboBox::activated, this, [this](int index) { m_selectedIndex = index; });
    connect(ui.Command1, &QPushButton::clicked, this, &PickerDialog::confirm);
    ui.Combo1->setFocus();
}

void PickerDialog::load() {
    // Event-picture dialogs list the pictures of the edition current when they load.
    m_content = loadPicker(m_definition, m_host.edition());
    QStringList labels;
    for (const std::u16string& label : m_content.labels)
        labels.append(toQString(label));
    ui.Combo1->addItems(labels);
    ui.Combo1->setCurrentIndex(labels.isEmpty() ? -1 : 0);
    m_selectedIndex = ui.Combo1->currentIndex();
}

QString PickerDialog::fragment() const {
    return toQString(pickerFragment(m_definition, m_content, toU16(ui.Combo1->currentText()), m_selectedIndex,
                                    m_host.edition(), m_host.speakerNameOn()));
}

void PickerDialog::confirm() {
    m_host.insertAtCaret(toU16(fragment()));
    m_host.focusText();
    close();
}

bool PickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == ui.Combo1 || watched == ui.Combo1->lineEdit()) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PickerDialog::closeEvent(QCloseEvent* event) {
    if (!m_unloaded) {
        m_unloaded = true;
        emit unloaded(m_definition.form);
        // However the dialog closes (OK, its close box, the system menu), typing goes on in the
        // document; the focus would otherwise stay with the button that opened the dialog.
        m_host.focusText();
    }
    event->accept();
}

} // namespace quillet
