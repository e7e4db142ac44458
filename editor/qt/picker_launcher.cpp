// Open dialog: load once, place at the anchor's corner, show non-blocking and raised.
#include "picker_launcher.h"

namespace quillet {

PickerLauncher::PickerLauncher(QWidget& anchor, PickerHost& host) : QObject(&anchor), m_anchor(anchor), m_host(host) {}

PickerLauncher::~PickerLauncher() {
    // Dialogs hold a reference to the host; none may outlive it.
    const auto open = m_open;
    m_open.clear();
    for (const QPointer<PickerDialog>& d : open)
        delete d.data();
}

PickerDialog* PickerLauncher::open(int form) {
    PickerDialog* d = dialog(form);
    if (!d) {
        const PickerDefinition* definition = pickerDefinition(form);
        if (!definition)
            return nullptr;
        d = new PickerDialog(*definition, m_host);
        connect(d, &PickerDialog::unloaded, this, [this](int closed) { m_open.remove(closed); });
        m_open.insert(form, d);
    }
    // Outer positions: the two windows share their top-left corner.
    d->move(m_anchor.pos());
    d->show();
    d->raise();
    d->activateWindow();
    return d;
}

PickerDialog* PickerLauncher::dialog(int form) const {
    return m_open.value(form).data();
}

void PickerLauncher::closeAll() {
    const auto open = m_open;
    for (const QPointer<PickerDialog>& d : open)
        if (d)
            d->close();
}

} // namespace quillet
