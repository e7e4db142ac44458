// See tool_text.h. The UTF-8 <-> UTF-16 steps are strict: a lone surrogate in a Windows name is
// refused as an argument and shown as "?" in messages, never turned into another name.
#include "tool_text.h"

#include <cstdarg>
#include <exception>
#include <new>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace tooltext {

#if defined(_WIN32)
namespace {

// Turns command-line arguments and file names into UTF-8 text, prints such text and runs a tool's
// function with its exceptions turned into messages. Windows and the other systems have their own
// versions of the argument, path and print functions; the guard and the formatter are shared.
// Arguments are collected first, then handed to the guarded run, whose result becomes the exit
// status.
std::string toUtf8(const wchar_t* text, std::size_t length, bool& ok) {
    ok = true;
    // Settled here because WideCharToMultiByte fails on a length of 0, and an empty argument is
    // valid.
    if (length == 0)
        return {};
    // The first call measures and the second fills. The length is passed explicitly, so no closing
    // zero is counted.
    int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length), nullptr, 0, nullptr,
                                    nullptr);
    if (bytes <= 0) {
        ok = false;
        return {};
    }
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(length), out.data(), bytes, nullptr,
                        nullptr);
    return out;
}

} // namespace

bool argumentsFrom(int argc, wchar_t** argv, std::vector<Argument>& out) {
    for (int i = 1; i < argc; ++i) {
        bool ok = false;
        std::string text = toUtf8(argv[i], std::wcslen(argv[i]), ok);
        if (!ok)
            return false;
        // The path comes from the original wide text, without a detour through UTF-8.
        out.push_back({std::move(text), std::filesystem::path(argv[i])});
    }
    return true;
}

std::string pathText(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    bool ok = false;
    std::string text = toUtf8(wide.data(), wide.size(), ok);
    return ok ? text : std::string("?");
}

void print(std::FILE* stream, const std::string& text) {
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe or a file, which sends the text to fwrite below. The size
    // limit is there because the conversion takes an int.
    if (handle != INVALID_HANDLE_VALUE && handle && GetConsoleMode(handle, &mode) && !text.empty() &&
        text.size() < 0x7FFFFFFF) {
        // Without the strict flag, invalid bytes are replaced and the message still appears.
        int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        if (n > 0) {
            std::wstring wide(static_cast<std::size_t>(n), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
            // WriteConsoleW bypasses the stream's buffer, so earlier buffered text has to go out
            // first to keep the order.
            std::fflush(stream);
            DWORD written = 0;
            if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
                return;
        }
    }
    std::fwrite(text.data(), 1, text.size(), stream);
}
#else
bool argumentsFrom(int argc, char** argv, std::vector<Argument>& out) {
    for (int i = 1; i < argc; ++i)
        out.push_back({std::string(argv[i]), std::filesystem::path(argv[i])});
    return true;
}

std::string pathText(const std::filesystem::path& path) {
    return path.native();
}

void print(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}
#endif

int runGuarded(const char* name, int (*run)(const std::vector<Argument>&), const std::vector<Argument>& args) {
    try {
        return run(args);
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught before its base class and printed without building a string, which
        // could run out of memory again.
        std::fprintf(stderr, "%s: out of memory\n", name);
    } catch (const std::exception& e) {
        print(stderr, std::string(name) + ": " + e.what() + "\n");
    }
    return 1;
}

std::string format(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    std::va_list again;
    // The measuring call uses up args, so the writing call needs its own copy.
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string out;
    if (n > 0) {
        // One byte more for the closing zero, dropped again below: for "abc", 4 and then 3. An
        // empty result or a formatting error leaves the string empty.
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, again);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return out;
}

} // namespace tooltext
