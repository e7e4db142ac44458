// The settings dialog's behaviour, apart from any window: what it shows when it opens, how the
// check box enables the path controls, the browse dialog's request and its one retry, and what
// OK writes. The window side (exports.cpp on Windows) answers the two interfaces below with the
// real controls and the system's open-file dialog; tests answer them with fakes.
#pragma once

#include "settings_dialog_ids.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pictorn {

inline constexpr int kDialogResource = PICTORN_IDD_SETTINGS;
inline constexpr int kIdUseBackground = PICTORN_IDC_USE_BG;
inline constexpr int kIdBackgroundFile = PICTORN_IDC_BG_FILE;
inline constexpr int kIdBrowse = PICTORN_IDC_BROWSE;
inline constexpr int kIdOk = PICTORN_IDC_OK;
inline constexpr int kIdCancel = PICTORN_IDC_CANCEL;

// The edit box takes a path of up to 260 characters; its text is read back into a 260-byte
// buffer, so at most 259 characters reach the settings and the browse dialog.
inline constexpr int kEditLimit = 260;
inline constexpr std::size_t kTextBuffer = 260;

// Open-file flags, with the values of the system's OFN_ constants.
inline constexpr std::uint32_t kOfnReadOnly = 0x00000001;      // the read-only box starts ticked
inline constexpr std::uint32_t kOfnFileMustExist = 0x00001000; // only existing files are taken
// The filter list: pairs of a name and a pattern, each ended by a zero, the list by another.
inline constexpr char kBrowseFilterText[] = "VisualArts PDT10 (*.pdt)\0*.pdt\0"
                                            "Windows Bitmap (*.bmp)\0*.bmp\0";
inline constexpr std::string_view kBrowseFilter{kBrowseFilterText, sizeof kBrowseFilterText};

// The controls, by ID.
class DialogControls {
public:
    virtual ~DialogControls() = default;
    virtual void limitText(int id, int characters) = 0;
    virtual void setText(int id, std::string_view text) = 0;
    // At most `capacity` - 1 bytes of the control's text, as the system's text query gives.
    virtual std::string text(int id, std::size_t capacity) = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual bool isChecked(int id) = 0;
    virtual void enable(int id, bool enabled) = 0;
    virtual void close() = 0;
};

struct OpenFileRequest {
    std::string_view filter = kBrowseFilter;
    int filterIndex = 1;     // the first filter is selected
    std::string initialName; // the starting text of the 260-byte file buffer
    std::size_t bufferSize = kTextBuffer;
    std::uint32_t flags = kOfnFileMustExist | kOfnReadOnly;
};

struct OpenFileOutcome {
    enum Kind { Chosen, Cancelled, InvalidName, Failed } kind = Cancelled;
    std::string path; // Chosen only
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Runs the system's open-file dialog, owned by the settings dialog.
    virtual OpenFileOutcome chooseFile(const OpenFileRequest& request) = 0;
};

class SettingsDialogLogic {
public:
    SettingsDialogLogic(DialogControls& controls, FileChooser& chooser) : m_controls(controls), m_chooser(chooser) {}

    // Fills the controls from the settings.
    void onInit();
    // A command from a control; true when it was handled. The notification code is not looked
    // at: commands are told apart by control ID alone.
    bool onCommand(int id);

private:
    void enablePathControls(bool enabled);
    void browse();
    void accept();

    DialogControls& m_controls;
    FileChooser& m_chooser;
};

} // namespace pictorn
