// PickerDialog: the one class behind all nineteen picker dialogs, configured by a PickerDefinition.
//
// Life cycle: constructing it is the dialog's load (the catalogue and the file table are built
// then, for event pictures from the edition current at that moment); OK writes the family's
// fragment through the host, gives the document the focus and closes; the close box closes
// without writing and, like every way of closing, gives the document the focus back. Closing deletes the dialog, so
// nothing it held survives. `unloaded` is emitted as soon as it closes, before the deletion, so a launcher never hands
// out a closing dialog.
//
// The field is editable; the selected index is the list entry the user chose last, and -1 once
// the field has been edited by hand (also when the typed text equals a label, whether the field
// then loses the focus or not). Enter in the field does nothing: it neither presses OK nor chooses
// the entry that the typed text matches.
#pragma once

#include "core/picker_host.h"
#include "core/picker_table.h"

#include <QStringList>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace quillet {

class PickerDialog : public QWidget {
    Q_OBJECT
public:
    PickerDialog(const PickerDefinition& definition, PickerHost& host);

    const PickerDefinition& definition() const { return m_definition; }
    int selectedIndex() const { return m_selectedIndex; }
    // The fragment OK would write now.
    QString fragment() const;

    struct Ui {
        QComboBox* Combo1 = nullptr;
        QPushButton* Command1 = nullptr;
    } ui;

signals:
    void unloaded(int form);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void confirm();

    PickerDefinition m_definition;
    PickerHost& m_host;
    PickerContent m_content;
    int m_selectedIndex = -1;
    bool m_unloaded = false;
};

} // namespace quillet
