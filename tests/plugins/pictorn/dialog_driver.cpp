// A Windows test program that works Pictorn's settings dialog as a user would: it loads the
// plug-in, opens the dialog through ConfigurationDlg on a second thread, finds the dialog
// window, and carries out the actions named on its command line, printing what it sees.
//
//   pictorn_dialog_driver PLUGIN ACTION...
//     state        print "use_bg=C edit=E browse=B text=T" (check state, enabled states, edit text)
//     click ID     press the control ID (BM_CLICK)
//     type TEXT    replace the edit box's text
//     closed       wait for the dialog to close; print "closed R" with ConfigurationDlg's result
//     browse       press the browse button, describe the open-file dialog that appears (owner,
//                  file types, selected type, starting name, read-only box), then cancel it
//     template     print the dialog resource: its frame, then one line per control
//     fnc N        call ConfigurationDlg(nullptr, N) for an N other than 1 and print its result
//
// Every wait is bounded: a dialog that does not appear or close in time ends the program with
// exit status 1, so a test never hangs.
#include "host/platform/platform.h"
#include "host/plugin_loader.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace pf = spi::platform;

constexpr DWORD kWaitMs = 15000;
constexpr DWORD kPollMs = 20;

spi::ConfigurationDlgFn g_configure = nullptr;
int g_result = -100;

DWORD WINAPI dialogThread(LPVOID) {
    g_result = g_configure(nullptr, 1);
    return 0;
}

[[noreturn]] void fail(const char* message) {
    std::printf("driver: %s\n", message);
    std::fflush(stdout);
    ExitProcess(1);
}

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

struct Search {
    HWND found = nullptr;
};

BOOL CALLBACK findDialog(HWND window, LPARAM param) {
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(window) && GetDlgItem(window, 1001)) {
        reinterpret_cast<Search*>(param)->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND waitForDialog(DWORD threadId) {
    for (DWORD waited = 0; waited < kWaitMs; waited += kPollMs) {
        Search s;
        EnumThreadWindows(threadId, findDialog, reinterpret_cast<LPARAM>(&s));
        if (s.found)
            return s.found;
        Sleep(kPollMs);
    }
    fail("the settings dialog did not appear");
}

struct OtherDialog {
    HWND settings;
    HWND found = nullptr;
};

BOOL CALLBACK findOtherDialog(HWND window, LPARAM param) {
    auto* s = reinterpret_cast<OtherDialog*>(param);
    wchar_t cls[64] = {};
    GetClassNameW(window, cls, 64);
    if (window != s->settings && std::wcscmp(cls, L"#32770") == 0 && IsWindowVisible(window)) {
        s->found = window;
        return FALSE;
    }
    return TRUE;
}

// Presses browse and describes the system's open-file dialog, then cancels it.
void browse(HWND dialog, DWORD threadId) {
    PostMessageW(GetDlgItem(dialog, 1003), BM_CLICK, 0, 0);
    OtherDialog s{dialog};
    for (DWORD waited = 0; !s.found && waited < kWaitMs; waited += kPollMs) {
        Sleep(kPollMs);
        EnumThreadWindows(threadId, findOtherDialog, reinterpret_cast<LPARAM>(&s));
    }
    if (!s.found)
        fail("the open-file dialog did not appear");
    Sleep(200); // let it finish filling its controls
    HWND files = s.found;
    // The standard controls of the open-file dialog: cmb1 file types, cmb13 / edt1 file name,
    // chk1 read-only.
    constexpr int kTypes = 0x470, kNameCombo = 0x47c, kNameEdit = 0x480, kReadOnly = 0x410;
    std::string types;
    HWND typeBox = GetDlgItem(files, kTypes);
    const LRESULT count = typeBox ? SendMessageW(typeBox, CB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        wchar_t item[256] = {};
        if (SendMessageW(typeBox, CB_GETLBTEXTLEN, i, 0) < 255)
            SendMessageW(typeBox, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
        if (i)
            types += '|';
        types += utf8(item);
    }
    wchar_t name[512] = {};
    if (!GetDlgItemTextW(files, kNameCombo, name, 512))
        GetDlgItemTextW(files, kNameEdit, name, 512);
    std::printf("filedialog owner=%d types=[%s] selected=%d name=[%s] readonly=%d\n",
                GetWindow(files, GW_OWNER) == dialog ? 1 : 0, types.c_str(),
                typeBox ? int(SendMessageW(typeBox, CB_GETCURSEL, 0, 0)) : -1, utf8(name).c_str(),
                IsDlgButtonChecked(files, kReadOnly) == BST_CHECKED ? 1 : 0);
    PostMessageW(files, WM_COMMAND, IDCANCEL, 0);
    for (DWORD waited = 0; IsWindow(files) && waited < kWaitMs; waited += kPollMs)
        Sleep(kPollMs);
    if (IsWindow(files))
        fail("the open-file dialog did not close");
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored);
}

void printState(HWND dialog) {
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog, 1002, text, 512);
    std::printf("use_bg=%d edit=%d browse=%d text=%s\n",
                SendDlgItemMessageW(dialog, 1001, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0,
                IsWindowEnabled(GetDlgItem(dialog, 1002)) ? 1 : 0, IsWindowEnabled(GetDlgItem(dialog, 1003)) ? 1 : 0,
                utf8(text).c_str());
}

// ---- the dialog resource ----
struct Reader {
    const BYTE* p;
    WORD word() {
        WORD v;
        std::memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    DWORD dword() {
        DWORD v;
        std::memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    short coord() { return static_cast<short>(word()); }
    // A name or ordinal: 0xFFFF and a number, or a zero-ended UTF-16 text.
    std::string sz() {
        WORD first;
        std::memcpy(&first, p, 2);
        if (first == 0xFFFF) {
            p += 2;
            std::string ordinal(1, '#');
            ordinal += std::to_string(word());
            return ordinal;
        }
        std::wstring text;
        for (WORD c; (c = word()) != 0;)
            text += static_cast<wchar_t>(c);
        return utf8(text.c_str());
    }
    void align() {
        auto a = reinterpret_cast<std::uintptr_t>(p);
        p += (4 - a % 4) % 4;
    }
};

void printTemplate(HMODULE module) {
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(100), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    if (!res)
        fail("no dialog resource 100");
    HGLOBAL loaded = LoadResource(module, res);
    Reader r{static_cast<const BYTE*>(LockResource(loaded))};
    DWORD style = r.dword();
    r.dword(); // extended style
    WORD count = r.word();
    short x = r.coord(), y = r.coord(), cx = r.coord(), cy = r.coord();
    std::string menu = r.sz(), cls = r.sz(), caption = r.sz();
    std::printf("dialog style=%08lx pos=%d,%d size=%dx%d menu=%s class=%s caption=[%s] setfont=%d\n",
                static_cast<unsigned long>(style), x, y, cx, cy, menu.c_str(), cls.c_str(), caption.c_str(),
                (style & DS_SETFONT) ? 1 : 0);
    for (WORD i = 0; i < count; ++i) {
        r.align();
        DWORD cstyle = r.dword();
        r.dword();
        short ix = r.coord(), iy = r.coord(), icx = r.coord(), icy = r.coord();
        WORD id = r.word();
        std::string icls = r.sz(), text = r.sz();
        WORD extra = r.word();
        r.p += extra;
        std::printf("control id=%u class=%s style=%08lx pos=%d,%d size=%dx%d text=[%s]\n", id, icls.c_str(),
                    static_cast<unsigned long>(cstyle), ix, iy, icx, icy, text.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: pictorn_dialog_driver PLUGIN ACTION...\n");
        return 2;
    }
    // The path comes in the ANSI code page; the loader takes UTF-8 and a full path.
    std::optional<std::u16string> wide = pf::ansiToUtf16(argv[1]);
    std::optional<std::string> utf8 = wide ? pf::utf16ToUtf8(*wide) : std::nullopt;
    std::optional<std::string> full = utf8 ? pf::absolutePath(*utf8) : std::nullopt;
    if (!full)
        fail("bad plug-in path");
    std::optional<spi::LoadedPlugin> loaded = spi::LoadedPlugin::load(*full);
    if (!loaded)
        fail("cannot load the plug-in");
    // Kept loaded until the process ends: a dialog thread that did not finish in time must not
    // lose its code under it when main returns.
    const spi::LoadedPlugin* plugin = new spi::LoadedPlugin(std::move(*loaded));
    g_configure = (*plugin)->ConfigurationDlg;
    if (!g_configure)
        fail("no ConfigurationDlg export");
    // The dialog resource is read from the module that holds the export.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(g_configure)), &module))
        fail("cannot find the plug-in's module");

    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HWND dialog = nullptr;
    auto ensureDialog = [&] {
        if (dialog)
            return;
        thread = CreateThread(nullptr, 0, dialogThread, nullptr, 0, &threadId);
        if (!thread)
            fail("cannot start the dialog thread");
        dialog = waitForDialog(threadId);
    };

    for (int i = 2; i < argc; ++i) {
        std::string action = argv[i];
        auto argument = [&]() -> const char* {
            if (i + 1 >= argc)
                fail("an action lacks its argument");
            return argv[++i];
        };
        if (action == "template") {
            printTemplate(module);
        } else if (action == "fnc") {
            int n = std::atoi(argument());
            std::printf("ConfigurationDlg(%d)=%d\n", n, g_configure(nullptr, n));
        } else if (action == "state") {
            ensureDialog();
            printState(dialog);
        } else if (action == "click") {
            ensureDialog();
            int id = std::atoi(argument());
            HWND control = GetDlgItem(dialog, id);
            if (!control)
                fail("no such control");
            // Sent, so that the click has been handled when the call returns (OK and cancel only
            // mark the dialog to end, so they return too). Bounded, should the dialog hang.
            DWORD_PTR ignored = 0;
            if (!SendMessageTimeoutW(control, BM_CLICK, 0, 0, SMTO_NORMAL, kWaitMs, &ignored))
                fail("the click was not handled in time");
        } else if (action == "browse") {
            ensureDialog();
            browse(dialog, threadId);
        } else if (action == "type") {
            ensureDialog();
            if (!SetDlgItemTextA(dialog, 1002, argument()))
                fail("cannot type into the edit box");
        } else if (action == "closed") {
            ensureDialog();
            if (WaitForSingleObject(thread, kWaitMs) != WAIT_OBJECT_0)
                fail("the settings dialog did not close");
            std::printf("closed %d\n", g_result);
            CloseHandle(thread);
            thread = nullptr;
            dialog = nullptr;
        } else {
            fail("unknown action");
        }
        std::fflush(stdout);
    }
    if (thread) {
        // Leave no dialog behind: close it without saving.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        WaitForSingleObject(thread, kWaitMs);
    }
    return 0;
}
