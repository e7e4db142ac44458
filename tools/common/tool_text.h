// Arguments and messages of the command-line tools, the same on Linux and Windows.
//
// A tool's entry point is TOOL_TEXT_MAIN("name", run), where run takes the arguments after the
// program name (an exception that escapes it is reported with the name, exit status 1): each as UTF-8 text (for options
// and messages) and as a file name. On Linux both are the bytes as given; on Windows the arguments come as UTF-16
// (wmain), so a name the ANSI code page cannot hold (a Japanese folder on a western system) still opens. Messages are
// UTF-8 text; on a Windows console they are written as UTF-16, elsewhere (a pipe, a file, Linux) as UTF-8 bytes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tooltext {

struct Argument {
    std::string text;           // UTF-8
    std::filesystem::path path; // the same argument as a file name
};

#if defined(_WIN32)
// Nothing when an argument is not valid UTF-16 (a lone surrogate).
bool argumentsFrom(int argc, wchar_t** argv, std::vector<Argument>& out);
#else
bool argumentsFrom(int argc, char** argv, std::vector<Argument>& out);
#endif

// A file name as UTF-8 text for messages ("?" in place of what cannot be shown).
std::string pathText(const std::filesystem::path& path);

// Writes UTF-8 text to stdout or stderr (see above).
void print(std::FILE* stream, const std::string& text);

// Runs `run` on the arguments; what it throws becomes a message and exit status 1.
int runGuarded(const char* name, int (*run)(const std::vector<Argument>&), const std::vector<Argument>& args);

// printf-style formatting into a string.
std::string format(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));

} // namespace tooltext

#if defined(_WIN32)
#define TOOL_TEXT_MAIN(name, run)                                                                                      \
    int wmain(int argc, wchar_t** argv) {                                                                              \
        std::vector<tooltext::Argument> args;                                                                          \
        if (!tooltext::argumentsFrom(argc, argv, args)) {                                                              \
            std::fputs(name ": an argument is not valid UTF-16 text\n", stderr);                                       \
            return 2;                                                                                                  \
        }                                                                                                              \
        return tooltext::runGuarded(name, run, args);                                                                  \
    }
#else
#define TOOL_TEXT_MAIN(name, run)                                                                                      \
    int main(int argc, char** argv) {                                                                                  \
        std::vector<tooltext::Argument> args;                                                                          \
        tooltext::argumentsFrom(argc, argv, args);                                                                     \
        return tooltext::runGuarded(name, run, args);                                                                  \
    }
#endif
