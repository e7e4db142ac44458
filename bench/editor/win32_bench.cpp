// Quillet.exe's Open and Save of a 10 MB script and a keystroke at its end, as the Windows front
// end does them, against the bare code page 932 conversion of the same bytes. A Windows program,
// run on Windows or under Wine (bench/editor/run-win32-bench.sh); it shows a window.
//
//   bare decode   one MultiByteToWideChar(932, MB_ERR_INVALID_CHARS) of the file's bytes
//   bare encode   one WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS) of the text, with the
//                 used-default check
//   Open          loadScript (the file read, the strict conversion, the line rules) and the text
//                 put into Text1, the program's own text box in its real window, repainted
//   Save          the text taken out of Text1 and saveScript (the check, the conversion, the
//                 write beside the target, the flush to the disk and the replace)
//   keystroke     one character typed at the end of the 10 MB text: the text box's handling
//                 and the repaint of the window, until the screen shows it
//
// Three interleaved repetitions of Open and Save, 51 keystrokes; medians. Goal: Open within 3x the
// bare decode and Save within 3x the bare encode; the keystroke time is printed. The parts of Open
// are printed too: the text handed to Text1 (with the lines' starts Open found; its scroll bars
// drawn) and its drawing, and, each alone, the file read, the conversion, the line rules with it,
// the bare conversion into a new buffer, the table's conversion into a warm buffer and the making
// of a new buffer (what its pages cost the first time they are written).
#include "core/cp932.h"
#include "core/platform/file_platform.h"
#include "core/script_file.h"
#include "core/script_io.h"
#include "sample_script.h"
#include "script_font.h"
#include "text_box.h"
#include "wide.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace quillet;
using namespace quillet::win32;

namespace {

constexpr int kRepetitions = 3;
constexpr int kKeystrokes = 51;
constexpr double kGoal = 3.0;

double now() {
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return double(f.QuadPart);
    }();
    LARGE_INTEGER t{};
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / frequency;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

[[noreturn]] void fail(const char* what) {
    std::printf("win32_bench: %s\n", what);
    std::exit(1);
}

} // namespace

int main() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"QuilletBench";
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Quillet bench", WS_OVERLAPPEDWINDOW, 0, 0, 672, 600, nullptr,
                                  nullptr, instance, nullptr);
    HFONT font = createScriptFont(96);
    const RECT place{0, 33, 656, 526};
    HWND text1 = createText1(instance, window, 100, place, font);
    if (!window || !text1)
        fail("cannot make the window");
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    pump();

    // The file, as the editor writes it.
    const std::u16string script = makeScript();
    const ScriptEncode encoded = scriptBytesFromText(script);
    if (!encoded.ok)
        fail("the sample script cannot be written");
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    const std::wstring openPath = std::wstring(folder) + L"quillet-bench-open.zeko";
    const std::wstring savePath = std::wstring(folder) + L"quillet-bench-save.zeko";
    {
        HANDLE f = CreateFileW(openPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD put = 0;
        if (f == INVALID_HANDLE_VALUE ||
            !WriteFile(f, encoded.bytes.data(), DWORD(encoded.bytes.size()), &put, nullptr) ||
            put != encoded.bytes.size())
            fail("cannot write the sample file");
        CloseHandle(f);
    }
    // The reading table, where the core goes by one, is made at the first Open of the process.
    double tableTime = now();
    const bool byTable = cp932::decodesByTable();
    tableTime = now() - tableTime;
    const std::string& bytes = encoded.bytes;
    const std::u16string text = scriptTextFromBytes(bytes).text;

    std::vector<double> bareDecode, bareEncode, open, openCore, openTake, save, saveCore;
    // The parts of Open, each alone: the file read, the conversion by itself, the line rules and
    // the conversion as loadScript runs them, and the bare conversion into a new buffer.
    std::vector<double> partRead, partDecode, partRules, partFresh, partBuffer, partWarm;
    std::wstring decodeBuffer(bytes.size(), L'\0');
    std::string encodeBuffer(text.size() * 2, '\0');
    for (int r = 0; r < kRepetitions; ++r) {
        double t = now();
        const int units = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                                              decodeBuffer.data(), int(decodeBuffer.size()));
        bareDecode.push_back(now() - t);
        if (units <= 0)
            fail("the bare decode failed");

        t = now();
        BOOL usedDefault = FALSE;
        const int written =
            WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(text.data()),
                                int(text.size()), encodeBuffer.data(), int(encodeBuffer.size()), nullptr, &usedDefault);
        bareEncode.push_back(now() - t);
        if (written <= 0 || usedDefault)
            fail("the bare encode failed");

        // Open: the read and the conversion, then the text in the control, drawn.
        setText1(text1, u"");
        pump();
        t = now();
        LoadResult loaded = loadScript(openPath);
        if (loaded.status != LoadResult::Status::Ok)
            fail("Open failed");
        openCore.push_back(now() - t);
        const double taking = now();
        moveIntoText1(text1, std::move(loaded.text), std::move(loaded.lineStarts));
        openTake.push_back(now() - taking);
        UpdateWindow(window);
        open.push_back(now() - t);
        pump();

        {
            t = now();
            std::string read;
            platform::ReadFailure failure{};
            if (!platform::readWholeFile(openPath, kMaxScriptBytes, read, failure) || read != bytes)
                fail("the read failed");
            partRead.push_back(now() - t);
            t = now();
            const cp932::Decoded decoded = cp932::decode(bytes);
            partDecode.push_back(now() - t);
            if (!decoded.ok())
                fail("the conversion failed");
            t = now();
            const ScriptDecode ruled = scriptTextTakingBytes(std::move(read));
            partRules.push_back(now() - t);
            if (ruled.status != ScriptDecode::Status::Ok || ruled.text != text)
                fail("the line rules failed");
            t = now();
            std::wstring fresh(bytes.size(), L'\0');
            if (MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), fresh.data(),
                                    int(fresh.size())) <= 0)
                fail("the bare decode failed");
            partFresh.push_back(now() - t);
            if (byTable) {
                t = now();
                cp932::decodePiece(bytes, true, reinterpret_cast<char16_t*>(decodeBuffer.data()));
                partWarm.push_back(now() - t);
            }
            t = now();
            {
                const std::u16string zeroed(bytes.size(), u'\0');
                partBuffer.push_back(now() - t);
            }
        }

        // Save: the text out of the control, checked, converted, written, flushed and replaced.
        t = now();
        const std::u16string shown = windowText(text1);
        const double core = now();
        const SaveResult saved = saveScript(savePath, shown);
        saveCore.push_back(now() - core);
        save.push_back(now() - t);
        if (!saved.ok())
            fail("Save failed");
    }

    // Keystrokes at the end of the whole text.
    moveCaret(text1, std::size_t(GetWindowTextLengthW(text1)));
    UpdateWindow(window);
    pump();
    std::vector<double> keystroke;
    for (int k = 0; k < kKeystrokes; ++k) {
        const double t = now();
        SendMessageW(text1, WM_CHAR, WPARAM(k % 10 == 9 ? L'\r' : L'あ'), 1);
        UpdateWindow(window);
        keystroke.push_back(now() - t);
        pump();
    }
    DeleteFileW(openPath.c_str());
    DeleteFileW(savePath.c_str());
    DestroyWindow(window);
    DeleteObject(font);

    const double mb = double(bytes.size()) / (1 << 20);
    const double d = median(bareDecode), e = median(bareEncode), o = median(open), s = median(save);
    std::printf("script: %.1f MB of code page 932, %zu UTF-16 units\n", mb, text.size());
    std::printf("bare decode   %8.1f ms\n", d * 1e3);
    std::printf("bare encode   %8.1f ms\n", e * 1e3);
    const double oc = median(openCore), sc = median(saveCore);
    std::printf("Open          %8.1f ms  %.2fx the bare decode\n", o * 1e3, o / d);
    std::printf("  loadScript  %8.1f ms  %.2fx (the rest: the text put into Text1 and drawn)\n", oc * 1e3, oc / d);
    std::printf("  Text1 take  %8.1f ms  (the text handed over: lines, caret; drawn after it)\n",
                median(openTake) * 1e3);
    std::vector<double> drawn;
    for (std::size_t i = 0; i < open.size(); ++i)
        drawn.push_back(open[i] - openCore[i] - openTake[i]);
    std::printf("  Text1 draw  %8.1f ms\n", median(drawn) * 1e3);
    if (byTable)
        std::printf("parts of loadScript, each alone (code page 932 by table, made once in %.1f ms):\n",
                    tableTime * 1e3);
    else
        std::printf("parts of loadScript, each alone (code page 932 by the system):\n");
    std::printf("  read        %8.1f ms\n", median(partRead) * 1e3);
    std::printf("  decode      %8.1f ms  cp932::decode of the bytes\n", median(partDecode) * 1e3);
    std::printf("  rules+decode%8.1f ms  scriptTextTakingBytes of the bytes read\n", median(partRules) * 1e3);
    std::printf("  bare, fresh %8.1f ms  the bare decode into a new buffer\n", median(partFresh) * 1e3);
    if (byTable)
        std::printf("  by table    %8.1f ms  the table's conversion alone, into the bare decode's buffer\n",
                    median(partWarm) * 1e3);
    std::printf("  new buffer  %8.1f ms  a zeroed UTF-16 buffer of as many units as bytes, made\n",
                median(partBuffer) * 1e3);
    std::printf("Save          %8.1f ms  %.2fx the bare encode\n", s * 1e3, s / e);
    std::printf("  saveScript  %8.1f ms  %.2fx (the rest: the text taken out of Text1)\n", sc * 1e3, sc / e);
    std::printf("keystroke     %8.2f ms  (median of %d, typed at the end, until repainted)\n", median(keystroke) * 1e3,
                kKeystrokes);
    const bool met = o / d <= kGoal && s / e <= kGoal;
    std::printf("goal: Open and Save within %.0fx the bare conversion: %s\n", kGoal, met ? "met" : "NOT met");
    return 0;
}
