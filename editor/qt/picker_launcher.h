// Opens the picker dialogs for the main window: each dialog exists at most once; opening one that
// is open moves it back to the main window's top-left corner and raises it without reloading.
// Dialogs have no owner window and never block; the launcher deletes any still open when it goes.
#pragma once

#include "picker_dialog.h"

#include <QMap>
#include <QObject>
#include <QPointer>

namespace quillet {

class PickerLauncher : public QObject {
    Q_OBJECT
public:
    PickerLauncher(QWidget& anchor, PickerHost& host);
    ~PickerLauncher() override;

    // Loads (if needed), places and shows Form<form>; returns it, or nullptr for an unknown form.
    PickerDialog* open(int form);
    // The open dialog Form<form>, or nullptr.
    PickerDialog* dialog(int form) const;
    // Closes every open dialog without inserting anything.
    void closeAll();

private:
    QWidget& m_anchor;
    PickerHost& m_host;
    QMap<int, QPointer<PickerDialog>> m_open;
};

} // namespace quillet
