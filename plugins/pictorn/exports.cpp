// Pictorn's exports: the interface layer only. Arguments are checked here, each body runs in
// the export guard, and the work is done in pictorn.cpp on byte spans. On Windows this file
// also holds the DLL entry, which keeps the module instance handle, and the window side of the
// settings dialog (resource 100), whose behaviour lives in settings_dialog.cpp. On Windows each
// export (but ConfigurationDlg) has its wide-character twin, which reaches the same body.
#include "host/plugin_support.h"
#include "host/susie.h"
#include "pictorn.h"
#include "settings_dialog.h"

#if defined(_WIN32)
#include <windows.h>

#include <cderr.h>
#include <commdlg.h>
#endif

using namespace spi;

#if defined(_WIN32)
namespace {

HINSTANCE g_instance = nullptr; // written once, when the DLL is attached

static_assert(pictorn::kOfnReadOnly == OFN_READONLY);
static_assert(pictorn::kOfnFileMustExist == OFN_FILEMUSTEXIST);

class WindowControls final : public pictorn::DialogControls {
public:
    explicit WindowControls(HWND dialog) : m_dialog(dialog) {}
    void limitText(int id, int characters) override {
        SendDlgItemMessageA(m_dialog, id, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
    }
    void setText(int id, std::string_view text) override {
        std::string terminated(text);
        SetDlgItemTextA(m_dialog, id, terminated.c_str());
    }
    std::string text(int id, std::size_t capacity) override {
        std::string buffer(capacity, '\0');
        UINT n = GetDlgItemTextA(m_dialog, id, buffer.data(), static_cast<int>(capacity));
        buffer.resize(n < capacity ? n : capacity - 1);
        return buffer;
    }
    void setChecked(int id, bool checked) override {
        CheckDlgButton(m_dialog, id, checked ? BST_CHECKED : BST_UNCHECKED);
    }
    bool isChecked(int id) override { return IsDlgButtonChecked(m_dialog, id) == BST_CHECKED; }
    void enable(int id, bool enabled) override { EnableWindow(GetDlgItem(m_dialog, id), enabled ? TRUE : FALSE); }
    void close() override { EndDialog(m_dialog, 0); }

private:
    HWND m_dialog;
};

class SystemFileChooser final : public pictorn::FileChooser {
public:
    explicit SystemFileChooser(HWND owner) : m_owner(owner) {}
    pictorn::OpenFileOutcome chooseFile(const pictorn::OpenFileRequest& request) override {
        std::string file(request.bufferSize, '\0');
        std::size_t start =
            request.initialName.size() < request.bufferSize ? request.initialName.size() : request.bufferSize - 1;
        request.initialName.copy(file.data(), start);
        std::string filter(request.filter);
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = m_owner;
        ofn.hInstance = g_instance;
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(request.filterIndex);
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(request.bufferSize);
        ofn.Flags = request.flags;
        pictorn::OpenFileOutcome outcome;
        if (GetOpenFileNameA(&ofn)) {
            outcome.kind = pictorn::OpenFileOutcome::Chosen;
            outcome.path.assign(file.c_str());
            return outcome;
        }
        DWORD error = CommDlgExtendedError();
        outcome.kind = error == 0                       ? pictorn::OpenFileOutcome::Cancelled
                       : error == FNERR_INVALIDFILENAME ? pictorn::OpenFileOutcome::InvalidName
                                                        : pictorn::OpenFileOutcome::Failed;
        return outcome;
    }

private:
    HWND m_owner;
};

// One dialog's window-side state, kept in the dialog's user data while it is open.
struct DialogState {
    explicit DialogState(HWND dialog) : controls(dialog), chooser(dialog), logic(controls, chooser) {}
    WindowControls controls;
    SystemFileChooser chooser;
    pictorn::SettingsDialogLogic logic;
};

INT_PTR CALLBACK settingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    try {
        switch (message) {
        case WM_INITDIALOG:
            state = new DialogState(dialog);
            SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            state->logic.onInit();
            return TRUE;
        case WM_COMMAND:
            return state && state->logic.onCommand(LOWORD(wParam)) ? TRUE : FALSE;
        case WM_DESTROY:
            SetWindowLongPtrA(dialog, DWLP_USER, 0);
            delete state;
            return FALSE;
        default:
            return FALSE;
        }
    } catch (...) {
        // Nothing may cross into the system's dialog manager; a dialog that cannot go on closes.
        EndDialog(dialog, 0);
        return TRUE;
    }
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}
#endif

namespace {

// One body per operation, reached by the ANSI export and its wide twin alike: `buf` is the
// file's name in either form, or the data in memory.
int pictureInfoBody(BufArg buf, Length len, unsigned flag, PictureInfo* info) {
    return guardExport(
        [&] {
            if (!info)
                return Result::InternalError;
            return pictorn::getPictureInfo(buf, len, flag, *info);
        },
        Result::MemoryError);
}

template <class Decode>
int pictureBody(Decode decode, BufArg buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                ProgressCallback progress, UserData lData) {
    return guardExport(
        [&] {
            if (!pHBInfo || !pHBm)
                return Result::InternalError;
            return decode(buf, len, flag, pHBInfo, pHBm, progress, lData);
        },
        Result::MemoryError);
}

} // namespace

SPI_EXPORT int SPI_CALL GetPluginInfo(int infono, char* buf, int buflen) {
    return guardCount([&] { return copyInfoExact(pictorn::kPluginInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupported(const char*, std::uintptr_t dw) {
    return guardCount([&] { return pictorn::isSupportedHead(readSupportHead(dw)); });
}

SPI_EXPORT int SPI_CALL GetPictureInfo(const char* buf, Length len, unsigned flag, PictureInfo* info) {
    return pictureInfoBody(buf, len, flag, info);
}

SPI_EXPORT int SPI_CALL GetPicture(const char* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                   ProgressCallback progress, UserData lData) {
    return pictureBody(pictorn::getPicture, buf, len, flag, pHBInfo, pHBm, progress, lData);
}

SPI_EXPORT int SPI_CALL GetPreview(const char* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                   ProgressCallback progress, UserData lData) {
    return pictureBody(pictorn::getPreview, buf, len, flag, pHBInfo, pHBm, progress, lData);
}

#if defined(_WIN32)
// The wide-character twins: names in UTF-16, everything else as above.
SPI_EXPORT int SPI_CALL GetPluginInfoW(int infono, char16_t* buf, int buflen) {
    return guardCount([&] { return copyInfoExactW(pictorn::kPluginInfo, infono, buf, buflen); });
}

SPI_EXPORT int SPI_CALL IsSupportedW(const char16_t*, std::uintptr_t dw) {
    return guardCount([&] { return pictorn::isSupportedHead(readSupportHead(dw)); });
}

SPI_EXPORT int SPI_CALL GetPictureInfoW(const char16_t* buf, Length len, unsigned flag, PictureInfo* info) {
    return pictureInfoBody(buf, len, flag, info);
}

SPI_EXPORT int SPI_CALL GetPictureW(const char16_t* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                    ProgressCallback progress, UserData lData) {
    return pictureBody(pictorn::getPicture, buf, len, flag, pHBInfo, pHBm, progress, lData);
}

SPI_EXPORT int SPI_CALL GetPreviewW(const char16_t* buf, Length len, unsigned flag, Handle* pHBInfo, Handle* pHBm,
                                    ProgressCallback progress, UserData lData) {
    return pictureBody(pictorn::getPreview, buf, len, flag, pHBInfo, pHBm, progress, lData);
}
#endif

SPI_EXPORT int SPI_CALL ConfigurationDlg(void* /*parent*/, int fnc) {
#if defined(_WIN32)
    if (fnc != 1)
        return toInt(Result::NotImplemented);
    // Modal and without an owner window, as the host's settings command expects.
    DialogBoxParamA(g_instance, MAKEINTRESOURCEA(pictorn::kDialogResource), nullptr, settingsProc, 0);
    return toInt(Result::Success);
#else
    // No dialog on Linux: `spihost reg` edits the values.
    (void)fnc;
    return toInt(Result::NotImplemented);
#endif
}
