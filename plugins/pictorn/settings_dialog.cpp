// The settings dialog's behaviour (see settings_dialog.h).
#include "settings_dialog.h"

#include "settings.h"

namespace pictorn {

void SettingsDialogLogic::enablePathControls(bool enabled) {
    m_controls.enable(kIdBackgroundFile, enabled);
    m_controls.enable(kIdBrowse, enabled);
}

void SettingsDialogLogic::onInit() {
    m_controls.limitText(kIdBackgroundFile, kEditLimit);
    PluginSettings settings;
    ReadSettings(settings, true);
    m_controls.setText(kIdBackgroundFile, settings.backgroundPath());
    const bool on = settings.use_bg != 0;
    m_controls.setChecked(kIdUseBackground, on);
    enablePathControls(on);
}

bool SettingsDialogLogic::onCommand(int id) {
    switch (id) {
    case kIdUseBackground: {
        // A plain check box: the dialog flips it itself.
        const bool on = !m_controls.isChecked(kIdUseBackground);
        m_controls.setChecked(kIdUseBackground, on);
        enablePathControls(on);
        return true;
    }
    case kIdBrowse:
        browse();
        return true;
    case kIdOk:
        accept();
        return true;
    case kIdCancel:
        m_controls.close();
        return true;
    default:
        return false;
    }
}

void SettingsDialogLogic::browse() {
    OpenFileRequest request;
    request.initialName = m_controls.text(kIdBackgroundFile, kTextBuffer);
    OpenFileOutcome outcome = m_chooser.chooseFile(request);
    if (outcome.kind == OpenFileOutcome::InvalidName) {
        // The starting text is not a file name the dialog takes: once more with an empty name.
        request.initialName.clear();
        outcome = m_chooser.chooseFile(request);
    }
    if (outcome.kind == OpenFileOutcome::Chosen)
        m_controls.setText(kIdBackgroundFile, outcome.path);
}

void SettingsDialogLogic::accept() {
    const bool on = m_controls.isChecked(kIdUseBackground);
    const std::string path = m_controls.text(kIdBackgroundFile, kTextBuffer);
    writeSettings(on, path); // a key that cannot be written loses the change; the dialog still closes
    m_controls.close();
}

} // namespace pictorn
