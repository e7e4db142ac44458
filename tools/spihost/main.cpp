// spihost: a command-line host for Susie plug-ins. It loads a plug-in by path and calls its
// exports as an image viewer or archiver would, writes what it is handed to files, and frees
// every handle with LocalFree. Exit status: 0 success, 1 the plug-in returned a failure code,
// 2 a usage error or a plug-in that cannot be loaded.
//
// PLUGIN is a path; a bare name (no folder) that is no file of the current folder is looked for
// beside spihost and then in the installed plug-in folder, with or without its suffix
// (`spihost Pictorn info` runs the installed Pictorn).
//
// Arguments are taken as UTF-8 text (on Windows they arrive as UTF-16 and are converted), and so
// is everything printed. What a plug-in is handed follows its exports: the ANSI exports get file
// and folder names in the ANSI code page (on Linux the file system's bytes) and member names in
// code page 932; with --wide the wide-character exports (Windows builds) get every name as UTF-16,
// and their records are read as fileInfoW. Memory input is bytes either way. spihost itself opens
// and writes files through their full names, whatever code page could hold them.
#include "convert.h"
#include "host/binary_format.h"
#include "host/input_source.h"
#include "host/member_names.h"
#include "host/platform/platform.h"
#include "host/plugin_loader.h"
#include "host/plugin_support.h"
#include "host/susie.h"
#include "image_writer.h"
#include "toolkit_version.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

using namespace spi;
namespace pf = spi::platform;

constexpr int kExitOk = 0;
constexpr int kExitPluginFailure = 1;
constexpr int kExitUsage = 2;

const char* const kUsage = "usage:\n"
                           "  spihost --version | --help\n"
                           "  spihost convert INPUT... -o OUTDIR [--plugins DIR] [-j N] [--keyed] [--overwrite]\n"
                           "          [--dry-run] [--pictures-only]   (spihost convert --help for more)\n"
                           "  spihost PLUGIN info\n"
                           "  spihost PLUGIN supported FILE [--handle] [--offset N]\n"
                           "  spihost PLUGIN pictureinfo FILE [--memory] [--offset N]\n"
                           "  spihost PLUGIN picture|preview FILE -o OUT.png|OUT.bmp [--memory] [--offset N]\n"
                           "  spihost PLUGIN list ARCHIVE [--memory]\n"
                           "  spihost PLUGIN fileinfo ARCHIVE NAME [--ignore-case] [--memory]\n"
                           "  spihost PLUGIN extract ARCHIVE (NAME | --position N) -o PATH [--memory | --to-folder]\n"
                           "  spihost PLUGIN config\n"
                           "  spihost reg KEY [NAME [--dword N | --sz TEXT | --binary HEX]]\n"
                           "options for picture calls: --stop-at K (the progress callback stops at its K-th call),\n"
                           "  --trace-progress (print each progress call on stderr)\n"
                           "--wide calls the wide-character exports (GetPictureW, GetArchiveInfoW, ...) instead\n";

struct UsageError {
    std::string message;
};

[[noreturn]] void usage(const std::string& message) {
    throw UsageError{message};
}

void fail(const std::string& message) {
    std::fprintf(stderr, "spihost: %s\n", message.c_str());
}

// Names in the interface are code page 932; the console is UTF-8.
std::string toConsole(const char* text, std::size_t maxLength) {
    std::string raw(text, strnlen(text, maxLength));
    std::optional<std::string> converted = pf::cp932ToUtf8(raw);
    return converted ? *converted : raw;
}

// A wide text of at most `maxLength` code units (it may fill them without a terminator).
std::string toConsole(const char16_t* text, std::size_t maxLength) {
    std::size_t n = 0;
    while (n < maxLength && text[n])
        ++n;
    std::optional<std::string> converted = pf::utf16ToUtf8(std::u16string_view(text, n));
    return converted ? *converted : std::string("?");
}

// A member name or registry text as the ANSI exports take it: code page 932 (an argument that
// has no code page 932 form is passed on as it is).
std::string toPluginName(const std::string& argument) {
    std::optional<std::string> converted = pf::utf8ToCp932(argument);
    return converted ? *converted : argument;
}

std::u16string toWide(const std::string& argument) {
    std::optional<std::u16string> wide = pf::utf8ToUtf16(argument);
    if (!wide)
        usage("not UTF-8 text: " + argument);
    return *wide;
}

// A file or folder name for an ANSI export: the ANSI code page on Windows, the bytes as given on
// Linux. A name the ANSI code page cannot hold cannot reach those exports at all.
std::string toAnsiPath(const std::string& argument) {
#if defined(_WIN32)
    std::optional<std::string> ansi = pf::utf16ToAnsi(toWide(argument));
    if (!ansi)
        usage("the ANSI code page cannot hold the name " + argument + " (--wide passes it as it is)");
    return *ansi;
#else
    return argument;
#endif
}

// Registry keys, names and texts: what the plug-ins read back through the ANSI registry functions
// (the ANSI code page on Windows; code page 932 in the Linux layer, as before).
std::string toRegistryText(const std::string& argument) {
#if defined(_WIN32)
    return toAnsiPath(argument);
#else
    return toPluginName(argument);
#endif
}

// A name spihost opens itself: wide on Windows, so that any name opens.
struct OwnPath {
    std::string text;
#if defined(_WIN32)
    std::u16string wide;
    explicit OwnPath(const std::string& utf8) : text(utf8), wide(toWide(utf8)) {}
    pf::FilePath path() const {
        return wide.c_str();
    }
#else
    explicit OwnPath(const std::string& utf8) : text(utf8) {}
    pf::FilePath path() const {
        return text.c_str();
    }
#endif
};

// ---- command line ----
struct Options {
    std::string plugin;
    std::string command;
    std::vector<std::string> positional;
    std::optional<std::string> output;
    bool memory = false;
    bool toFolder = false;
    bool ignoreCase = false;
    bool handle = false;
    bool traceProgress = false;
    bool wide = false;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> position;
    long stopAt = 0;
    std::optional<std::string> dword, sz, binary;
};

std::uint64_t parseNumber(const std::string& text, const char* what) {
    if (text.empty())
        usage(std::string(what) + " needs a number");
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (*end != '\0' || errno != 0 || text[0] == '-')
        usage(std::string(what) + " is not a number: " + text);
    return v;
}

Options parseArguments(const std::vector<std::string>& args) {
    Options o;
    auto value = [&](std::size_t& i, const char* name) -> std::string {
        if (i + 1 >= args.size())
            usage(std::string(name) + " needs a value");
        return args[++i];
    };
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--memory")
            o.memory = true;
        else if (a == "--to-folder")
            o.toFolder = true;
        else if (a == "--ignore-case")
            o.ignoreCase = true;
        else if (a == "--handle")
            o.handle = true;
        else if (a == "--trace-progress")
            o.traceProgress = true;
        else if (a == "--wide")
            o.wide = true;
        else if (a == "-o")
            o.output = value(i, "-o");
        else if (a == "--offset")
            o.offset = parseNumber(value(i, "--offset"), "--offset");
        else if (a == "--position")
            o.position = parseNumber(value(i, "--position"), "--position");
        else if (a == "--stop-at")
            o.stopAt = static_cast<long>(parseNumber(value(i, "--stop-at"), "--stop-at"));
        else if (a == "--dword")
            o.dword = value(i, "--dword");
        else if (a == "--sz")
            o.sz = value(i, "--sz");
        else if (a == "--binary")
            o.binary = value(i, "--binary");
        else if (a.size() > 1 && a[0] == '-' && a != "-")
            usage("unknown option " + a);
        else
            words.push_back(a);
    }
    if (words.empty())
        usage("no plug-in given");
    if (words[0] == "reg") {
        o.command = "reg";
        o.positional.assign(words.begin() + 1, words.end());
        return o;
    }
    if (words.size() < 2)
        usage("no command given");
    o.plugin = words[0];
    o.command = words[1];
    o.positional.assign(words.begin() + 2, words.end());
    if (o.memory && o.toFolder)
        usage("--memory and --to-folder exclude each other");
    return o;
}

void expectPositional(const Options& o, std::size_t count) {
    if (o.positional.size() != count)
        usage(o.command + " takes " + std::to_string(count) + " argument" + (count == 1 ? "" : "s"));
}

// ---- files ----
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path) {
    InputSource input({Result::FileReadError, Result::FileReadError, Result::NoMemory});
    std::vector<std::uint8_t> bytes;
    Result r = input.openFile(OwnPath(path).path(), 0);
    if (r == Result::Success)
        r = input.readAll(bytes);
    if (r == Result::NoMemory)
        throw std::bad_alloc();
    if (r != Result::Success) {
        fail("cannot read " + path);
        return std::nullopt;
    }
    return bytes;
}

FILE* openForWriting(const std::string& path) {
#if defined(_WIN32)
    std::u16string wide = toWide(path);
    return _wfopen(reinterpret_cast<const wchar_t*>(wide.c_str()), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    FILE* f = openForWriting(path);
    if (!f) {
        fail("cannot create " + path + ": " + std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        fail("cannot write " + path);
    return ok;
}

// ---- the plug-in ----
#if !defined(SPIHOST_PLUGIN_FOLDER)
#define SPIHOST_PLUGIN_FOLDER ""
#endif

bool isFile(const std::string& path) {
    return !pf::isDirectory(OwnPath(path).path()) && pf::File::openRead(OwnPath(path).path()).has_value();
}

// The file a PLUGIN argument names: itself when it has a folder or is a file here; otherwise the
// first of NAME and NAME with the plug-in suffix that is a file beside spihost or in the installed
// plug-in folder; itself again when none is (the load then says it cannot find it).
std::string findPlugin(const std::string& name) {
    if (name.find('/') != std::string::npos || name.find(pf::pathSeparator()) != std::string::npos || isFile(name))
        return name;
#if defined(_WIN32)
    const std::string suffix = sizeof(void*) == 8 ? ".sph" : ".spi";
#else
    const std::string suffix = ".so";
#endif
    const std::string here = pf::executableDirectory();
    if (here.empty())
        return name;
    std::string installed = SPIHOST_PLUGIN_FOLDER;
    if (!installed.empty())
        installed += pf::pathSeparator();
    for (const std::string& folder : {here, here + installed}) {
        for (const std::string& candidate : {folder + name, folder + name + suffix}) {
            if (isFile(candidate))
                return candidate;
        }
    }
    return name;
}

// Loaded through the host layer's loader; an export the command needs and the plug-in lacks ends
// the run with a usage error naming it.
class Plugin {
public:
    static std::optional<Plugin> load(const std::string& path) {
        std::optional<std::string> full = pf::absolutePath(findPlugin(path).c_str());
        if (!full) {
            fail("cannot find plug-in " + path);
            return std::nullopt;
        }
        std::optional<spi::LoadedPlugin> loaded = spi::LoadedPlugin::load(*full);
        if (!loaded) {
            fail("cannot load plug-in " + path);
            return std::nullopt;
        }
        return Plugin(std::move(*loaded), path);
    }

    template <class Fn> Fn get(Fn spi::PluginExports::*member, const char* name) const {
        Fn fn = m_plugin.exports().*member;
        if (!fn) {
            fail(m_path + " has no export " + name);
            std::exit(kExitUsage);
        }
        return fn;
    }
    // The export `name`, or with --wide its wide twin `name` + "W".
    template <class Fn, class FnW>
    std::pair<Fn, FnW> get(Fn spi::PluginExports::*member, FnW spi::PluginExports::*wideMember, const char* name,
                           bool wide) const {
        if (!wide)
            return {get(member, name), nullptr};
        return {nullptr, get(wideMember, (std::string(name) + "W").c_str())};
    }

private:
    Plugin(spi::LoadedPlugin plugin, std::string path) : m_plugin(std::move(plugin)), m_path(std::move(path)) {}
    spi::LoadedPlugin m_plugin;
    std::string m_path;
};

int reportCode(const char* exportName, int code) {
    if (code == 0)
        return kExitOk;
    std::fprintf(stderr, "spihost: %s returned %d (%s)\n", exportName, code, describe(code));
    return kExitPluginFailure;
}

// The same with what went wrong in words first ("file not found: x.pdt"), then the code.
int reportCode(const char* exportName, int code, const std::string& words) {
    if (code == 0)
        return kExitOk;
    std::fprintf(stderr, "spihost: %s (%s returned %d, %s)\n", words.c_str(), exportName, code, describe(code));
    return kExitPluginFailure;
}

std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// What a failed call on the file `path` most likely meant, in words, when the file is not there
// or cannot be opened (the plug-ins give one code for both).
std::optional<std::string> missingFileWords(const std::string& path, int code) {
    if (code == 0 || pf::File::openRead(OwnPath(path).path()))
        return std::nullopt;
    std::error_code error;
    std::filesystem::file_status status = std::filesystem::status(fsPath(path), error);
    if (!std::filesystem::exists(status))
        return "file not found: " + path;
    if (std::filesystem::is_directory(status))
        return "not a file but a folder: " + path;
    return "cannot open: " + path;
}

int reportFileCode(const char* exportName, int code, const std::string& path) {
    if (std::optional<std::string> words = missingFileWords(path, code))
        return reportCode(exportName, code, *words);
    return reportCode(exportName, code);
}

// ---- progress ----
struct Progress {
    long calls = 0;
    long stopAt = 0;
    bool trace = false;
    bool bar = false;
};
Progress g_progress;

int SPI_CALL progressCallback(int numerator, int denominator, UserData) {
    ++g_progress.calls;
    if (g_progress.trace)
        std::fprintf(stderr, "progress %d/%d\n", numerator, denominator);
    if (g_progress.bar && denominator > 0) {
        int width = 40;
        int filled = static_cast<int>(static_cast<long long>(width) * numerator / denominator);
        filled = filled < 0 ? 0 : filled > width ? width : filled;
        std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                     std::string(static_cast<std::size_t>(width - filled), ' ').c_str(), numerator, denominator);
        if (numerator >= denominator)
            std::fputc('\n', stderr);
    }
    return g_progress.stopAt > 0 && g_progress.calls == g_progress.stopAt ? 1 : 0;
}

// ---- input: a file name and offset, or the file's bytes in memory ----
struct Input {
    std::vector<std::uint8_t> data; // memory input only: the whole file and a terminating 0
    std::string name;               // for the ANSI exports
    std::u16string wideName;        // for the wide exports
    std::size_t offset = 0;
    Length len = 0;
    unsigned flag = 0;
    // The export's `buf`: the file name, or the bytes from the offset on.
    const char* buf() const {
        return isMemoryInput(flag) ? reinterpret_cast<const char*>(data.data() + offset) : name.c_str();
    }
    const char16_t* wbuf() const {
        return isMemoryInput(flag) ? reinterpret_cast<const char16_t*>(data.data() + offset) : wideName.c_str();
    }
};

std::optional<Input> makeInput(const std::string& path, const Options& o) {
    Input in;
    if (!o.memory) {
        if (o.wide)
            in.wideName = toWide(path);
        else
            in.name = toAnsiPath(path);
        in.len = static_cast<Length>(o.offset);
        return in;
    }
    std::optional<std::vector<std::uint8_t>> bytes = readWholeFile(path);
    if (!bytes)
        return std::nullopt;
    in.data = std::move(*bytes);
    if (o.offset > in.data.size()) {
        fail("--offset lies beyond the end of " + path);
        return std::nullopt;
    }
    // A valid address even for an empty file, and whole code units for a wide `buf`.
    in.data.push_back(0);
    in.data.push_back(0);
    in.offset = static_cast<std::size_t>(o.offset);
    in.len = static_cast<Length>(in.data.size() - 2 - o.offset);
    in.flag = 1;
    return in;
}

// ---- commands ----
int cmdInfo(const Plugin& plugin, const Options& o) {
    expectPositional(o, 0);
    auto [getInfo, getInfoW] =
        plugin.get(&spi::PluginExports::GetPluginInfo, &spi::PluginExports::GetPluginInfoW, "GetPluginInfo", o.wide);
    for (int number = 0; number < 1000; ++number) {
        std::string text;
        if (getInfoW) {
            char16_t buffer[1024] = {};
            if (getInfoW(number, buffer, 1024) <= 0)
                break;
            text = toConsole(buffer, 1024);
        } else {
            char buffer[1024] = {};
            if (getInfo(number, buffer, static_cast<int>(sizeof buffer)) <= 0)
                break;
            text = toConsole(buffer, sizeof buffer);
        }
        std::printf("%d\t%s\n", number, text.c_str());
    }
    return kExitOk;
}

int cmdSupported(const Plugin& plugin, const Options& o) {
    expectPositional(o, 1);
    // Named variables rather than a structured binding: the lambda below captures them.
    const auto isSupportedPair =
        plugin.get(&spi::PluginExports::IsSupported, &spi::PluginExports::IsSupportedW, "IsSupported", o.wide);
    const spi::IsSupportedFn isSupportedA = isSupportedPair.first;
    const spi::IsSupportedWFn isSupportedW = isSupportedPair.second;
    const std::string& path = o.positional[0];
    const std::string ansiName = o.wide ? std::string() : toAnsiPath(path);
    const std::u16string wideName = o.wide ? toWide(path) : std::u16string();
    auto isSupported = [&](std::uintptr_t dw) {
        return isSupportedW ? isSupportedW(wideName.c_str(), dw) : isSupportedA(ansiName.c_str(), dw);
    };
    std::optional<pf::File> file = pf::File::openRead(OwnPath(path).path());
    if (!file) {
        fail("cannot open " + path);
        return kExitUsage;
    }
    int result = 0;
    if (o.handle) {
        if (!file->seek(o.offset)) {
            fail("cannot seek in " + path);
            return kExitUsage;
        }
        result = isSupported(file->nativeHandle());
        std::optional<std::uint64_t> after = file->position();
        if (!after || *after != o.offset) {
            fail("IsSupported moved the file position");
            return kExitPluginFailure;
        }
    } else {
        std::vector<std::uint8_t> head(kSupportHeadSize, 0);
        if (!file->seek(o.offset) || !file->read(head)) {
            fail("cannot read " + path);
            return kExitUsage;
        }
        result = isSupported(reinterpret_cast<std::uintptr_t>(head.data()));
    }
    std::printf("%d\n", result != 0 ? 1 : 0);
    return kExitOk;
}

int cmdPictureInfo(const Plugin& plugin, const Options& o) {
    expectPositional(o, 1);
    auto [getPictureInfo, getPictureInfoW] =
        plugin.get(&spi::PluginExports::GetPictureInfo, &spi::PluginExports::GetPictureInfoW, "GetPictureInfo", o.wide);
    std::optional<Input> in = makeInput(o.positional[0], o);
    if (!in)
        return kExitUsage;
    PictureInfo info{};
    int code = getPictureInfoW ? getPictureInfoW(in->wbuf(), in->len, in->flag, &info)
                               : getPictureInfo(in->buf(), in->len, in->flag, &info);
    if (code != 0)
        return o.memory ? reportCode("GetPictureInfo", code) : reportFileCode("GetPictureInfo", code, o.positional[0]);
    std::printf("left=%d top=%d width=%d height=%d x_density=%u y_density=%u colorDepth=%d\n", info.left, info.top,
                info.width, info.height, info.x_density, info.y_density, info.colorDepth);
    if (info.hInfo) {
        pf::LocalBlock text(info.hInfo);
        pf::LocalLockGuard lock(text.get());
        if (lock)
            std::printf("info=%s\n", toConsole(lock.as<char>(), pf::localSize(text.get())).c_str());
    }
    return kExitOk;
}

bool endsWithCaseless(const std::string& text, const char* suffix) {
    std::size_t n = std::strlen(suffix);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i])
            return false;
    }
    return true;
}

int cmdPicture(const Plugin& plugin, const Options& o, const char* exportName) {
    expectPositional(o, 1);
    if (!o.output)
        usage(o.command + " needs -o OUT.png or -o OUT.bmp");
    bool png = endsWithCaseless(*o.output, ".png");
    if (!png && !endsWithCaseless(*o.output, ".bmp"))
        usage("the output name must end in .png or .bmp");
    const bool preview = std::string_view(exportName) == "GetPreview";
    auto [getPicture, getPictureW] =
        plugin.get(preview ? &spi::PluginExports::GetPreview : &spi::PluginExports::GetPicture,
                   preview ? &spi::PluginExports::GetPreviewW : &spi::PluginExports::GetPictureW, exportName, o.wide);
    std::optional<Input> in = makeInput(o.positional[0], o);
    if (!in)
        return kExitUsage;
    Handle hInfo = nullptr, hBits = nullptr;
    int code = getPictureW ? getPictureW(in->wbuf(), in->len, in->flag, &hInfo, &hBits, progressCallback, 0)
                           : getPicture(in->buf(), in->len, in->flag, &hInfo, &hBits, progressCallback, 0);
    pf::LocalBlock info(hInfo), bits(hBits);
    if (code != 0) {
        if (info || bits)
            fail(std::string(exportName) + " failed but handed out memory");
        return o.memory ? reportCode(exportName, code) : reportFileCode(exportName, code, o.positional[0]);
    }
    pf::LocalLockGuard infoLock(info.get()), bitsLock(bits.get());
    if (!infoLock || !bitsLock) {
        fail(std::string(exportName) + " returned 0 without usable handles");
        return kExitPluginFailure;
    }
    spihost::BitmapView view{{infoLock.as<std::uint8_t>(), pf::localSize(info.get())},
                             {bitsLock.as<std::uint8_t>(), pf::localSize(bits.get())}};
    std::string error;
    std::vector<std::uint8_t> file = png ? spihost::makePngFile(view, error) : spihost::makeBmpFile(view, error);
    if (file.empty()) {
        fail(std::string(exportName) + " handed over a bitmap that cannot be written: " + error);
        return kExitPluginFailure;
    }
    return writeFile(*o.output, file) ? kExitOk : kExitUsage;
}

// A member record as printed, from a fileInfo or a fileInfoW.
struct Record {
    std::string method, path, filename;
    std::uint64_t position = 0, compsize = 0, filesize = 0;
    std::int64_t timestamp = 0;
    std::uint32_t crc = 0;
};

template <class Info> Record toRecord(const Info& r) {
    Record out;
    out.method.assign(reinterpret_cast<const char*>(r.method), strnlen(reinterpret_cast<const char*>(r.method), 8));
    out.position = r.position;
    out.compsize = r.compsize;
    out.filesize = r.filesize;
    out.timestamp = r.timestamp;
    out.path = toConsole(r.path, std::size(r.path));
    out.filename = toConsole(r.filename, std::size(r.filename));
    out.crc = r.crc;
    return out;
}

void printRecord(const Record& r) {
    std::printf("%s\t%llu\t%llu\t%llu\t%lld\t%s\t%s\t%u\n", r.method.c_str(),
                static_cast<unsigned long long>(r.position), static_cast<unsigned long long>(r.compsize),
                static_cast<unsigned long long>(r.filesize), static_cast<long long>(r.timestamp), r.path.c_str(),
                r.filename.c_str(), static_cast<unsigned>(r.crc));
}

// The records of a list block of `Info` records, up to the end record.
template <class Info> int readRecords(void* handle, const char* exportName, std::vector<Record>& records) {
    pf::LocalLockGuard lock(handle);
    if (!lock) {
        fail(std::string(exportName) + " returned 0 without a usable handle");
        return kExitPluginFailure;
    }
    std::size_t capacity = pf::localSize(handle) / sizeof(Info);
    const auto* first = lock.as<const std::uint8_t>();
    std::size_t i = 0;
    for (; i < capacity; ++i) {
        Info r;
        std::memcpy(&r, first + i * sizeof(Info), sizeof r);
        if (r.method[0] == 0)
            break;
        records.push_back(toRecord(r));
    }
    if (i == capacity && pf::localSize(handle) % sizeof(Info) == 0) {
        fail(std::string(exportName) + "'s list has no end record");
        return kExitPluginFailure;
    }
    return kExitOk;
}

// The archive's records, read from the handle GetArchiveInfo (or GetArchiveInfoW) hands over.
int archiveRecords(const Plugin& plugin, const Options& o, const Input& in, std::vector<Record>& records) {
    auto [getArchiveInfo, getArchiveInfoW] =
        plugin.get(&spi::PluginExports::GetArchiveInfo, &spi::PluginExports::GetArchiveInfoW, "GetArchiveInfo", o.wide);
    const char* exportName = o.wide ? "GetArchiveInfoW" : "GetArchiveInfo";
    Handle handle = nullptr;
    int code = getArchiveInfoW ? getArchiveInfoW(in.wbuf(), in.len, in.flag, &handle)
                               : getArchiveInfo(in.buf(), in.len, in.flag, &handle);
    pf::LocalBlock block(handle);
    if (code != 0)
        return o.memory ? reportCode(exportName, code) : reportFileCode(exportName, code, o.positional[0]);
    return o.wide ? readRecords<fileInfoW>(block.get(), exportName, records)
                  : readRecords<fileInfo>(block.get(), exportName, records);
}

// GetFileInfo (or GetFileInfoW) for the member called `name`.
int memberRecord(const Plugin& plugin, const Options& o, const Input& in, const std::string& name, Record& record) {
    auto [getFileInfo, getFileInfoW] =
        plugin.get(&spi::PluginExports::GetFileInfo, &spi::PluginExports::GetFileInfoW, "GetFileInfo", o.wide);
    unsigned flag = in.flag | (o.ignoreCase ? kIgnoreCase : 0);
    int code;
    if (getFileInfoW) {
        std::u16string wideName = toWide(name);
        fileInfoW r{};
        code = getFileInfoW(in.wbuf(), in.len, wideName.c_str(), flag, &r);
        record = toRecord(r);
    } else {
        std::string narrow = toPluginName(name);
        fileInfo r{};
        code = getFileInfo(in.buf(), in.len, narrow.c_str(), flag, &r);
        record = toRecord(r);
    }
    const char* exportName = o.wide ? "GetFileInfoW" : "GetFileInfo";
    if (code == 0)
        return kExitOk;
    if (!o.memory)
        if (std::optional<std::string> words = missingFileWords(o.positional[0], code))
            return reportCode(exportName, code, *words);
    if (code == 8 || code == 10)
        return reportCode(exportName, code, "member not found: " + name);
    return reportCode(exportName, code);
}

int cmdList(const Plugin& plugin, const Options& o) {
    expectPositional(o, 1);
    std::optional<Input> in = makeInput(o.positional[0], o);
    if (!in)
        return kExitUsage;
    std::vector<Record> records;
    int rc = archiveRecords(plugin, o, *in, records);
    for (const Record& r : records)
        printRecord(r);
    return rc;
}

int cmdFileInfo(const Plugin& plugin, const Options& o) {
    expectPositional(o, 2);
    std::optional<Input> in = makeInput(o.positional[0], o);
    if (!in)
        return kExitUsage;
    Record r;
    if (int rc = memberRecord(plugin, o, *in, o.positional[1], r); rc != kExitOk)
        return rc;
    printRecord(r);
    return kExitOk;
}

int cmdExtract(const Plugin& plugin, const Options& o) {
    if (!o.output)
        usage("extract needs -o PATH");
    if (o.position ? o.positional.size() != 1 : o.positional.size() != 2)
        usage("extract takes ARCHIVE and either NAME or --position N");
    const auto getFilePair = plugin.get(&spi::PluginExports::GetFile, &spi::PluginExports::GetFileW, "GetFile", o.wide);
    const spi::GetFileFn getFileA = getFilePair.first; // named: the lambda below captures them
    const spi::GetFileWFn getFileW = getFilePair.second;
    const char* exportName = o.wide ? "GetFileW" : "GetFile";
    std::optional<Input> in = makeInput(o.positional[0], o);
    if (!in)
        return kExitUsage;

    // The member's record: by name through GetFileInfo, by position from the listing when the
    // plug-in lists one there (an archive may also take positions it does not list).
    std::optional<Record> record;
    if (!o.position) {
        Record r;
        if (int rc = memberRecord(plugin, o, *in, o.positional[1], r); rc != kExitOk)
            return rc;
        record = r;
    } else {
        std::vector<Record> records;
        if (archiveRecords(plugin, o, *in, records) == kExitOk) {
            for (const Record& r : records)
                if (r.position == *o.position) {
                    record = r;
                    break;
                }
        }
    }
    std::uint64_t position = record ? record->position : *o.position;

    const char* buf = in->buf();
    const char16_t* wbuf = in->wbuf();
    Length len = static_cast<Length>(position);
    if (o.memory) {
        // Hosts holding an archive in memory pass the member's bytes and its stored length.
        std::size_t size = in->data.size() - 2;
        std::size_t compsize = record ? record->compsize : 0;
        if (position > size || compsize > size - position) {
            fail("the member lies outside the archive's bytes");
            return kExitPluginFailure;
        }
        buf = reinterpret_cast<const char*>(in->data.data() + position);
        wbuf = reinterpret_cast<const char16_t*>(buf);
        len = static_cast<Length>(compsize);
    }
    auto getFile = [&](void* dest, unsigned flag) {
        return getFileW ? getFileW(wbuf, len, static_cast<char16_t*>(dest), flag, progressCallback, 0)
                        : getFileA(buf, len, static_cast<char*>(dest), flag, progressCallback, 0);
    };

    if (o.toFolder) {
        std::string folder = o.wide ? std::string() : toAnsiPath(*o.output);
        std::u16string wideFolder = o.wide ? toWide(*o.output) : std::u16string();
        int code =
            getFile(o.wide ? static_cast<void*>(wideFolder.data()) : static_cast<void*>(folder.data()), in->flag);
        if (code == 0)
            return kExitOk;
        if (std::optional<std::string> words = missingFileWords(o.positional[0], code))
            return reportCode(exportName, code, *words);
        if (code == 9) {
            // The name the member is written under follows the toolkit's member-name rule.
            spi::SafeMemberPath safe = record ? spi::safeMemberPathUtf8(record->filename) : spi::SafeMemberPath{};
            std::error_code error;
            if (!std::filesystem::is_directory(fsPath(*o.output), error))
                return reportCode(exportName, code, "no such folder: " + *o.output);
            if (!safe.empty() && std::filesystem::exists(fsPath(*o.output) / fsPath(safe.parts.back()), error))
                return reportCode(exportName, code,
                                  "output exists: " + *o.output + pf::pathSeparator() + safe.parts.back());
            return reportCode(exportName, code, "cannot write the member into " + *o.output);
        }
        return reportCode(exportName, code);
    }
    Handle handle = nullptr;
    int code = getFile(&handle, in->flag | 0x0100);
    pf::LocalBlock block(handle);
    if (code != 0) {
        if (block)
            fail(std::string(exportName) + " failed but handed out memory");
        return reportCode(exportName, code);
    }
    pf::LocalLockGuard lock(block.get());
    if (!lock) {
        fail(std::string(exportName) + " returned 0 without a usable handle");
        return kExitPluginFailure;
    }
    std::size_t size = pf::localSize(block.get());
    if (record && record->filesize < size)
        size = record->filesize;
    const auto* data = lock.as<const std::uint8_t>();
    return writeFile(*o.output, std::vector<std::uint8_t>(data, data + size)) ? kExitOk : kExitUsage;
}

int cmdConfig(const Plugin& plugin, const Options& o) {
    expectPositional(o, 0);
    auto configure = plugin.get(&spi::PluginExports::ConfigurationDlg, "ConfigurationDlg");
    return reportCode("ConfigurationDlg", configure(nullptr, 1));
}

// ---- registry ----
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string describeValue(const pf::RegValue& v) {
    switch (v.type) {
    case pf::RegType::Dword:
        if (v.data.size() == 4)
            return "REG_DWORD\t" + std::to_string(readLe32(v.data.data()));
        return "REG_DWORD\thex:" + hex(v.data);
    case pf::RegType::Sz:
    case pf::RegType::ExpandSz: {
        std::string text(v.data.begin(), v.data.end());
        text = text.substr(0, text.find('\0'));
        return std::string(v.type == pf::RegType::Sz ? "REG_SZ\t" : "REG_EXPAND_SZ\t") +
               toConsole(text.c_str(), text.size());
    }
    case pf::RegType::Binary:
        return "REG_BINARY\t" + hex(v.data);
    default:
        return "REG_TYPE_" + std::to_string(static_cast<unsigned>(v.type)) + "\thex:" + hex(v.data);
    }
}

std::vector<std::uint8_t> parseHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ',' && c != ':')
            digits += c;
    if (digits.size() % 2)
        usage("--binary needs an even number of hex digits");
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            usage(std::string("not a hex digit: ") + c);
        };
        bytes.push_back(static_cast<std::uint8_t>(nibble(digits[i]) << 4 | nibble(digits[i + 1])));
    }
    return bytes;
}

int cmdReg(const Options& o) {
    if (o.positional.empty() || o.positional.size() > 2)
        usage("reg takes KEY [NAME]");
    std::string key = toRegistryText(o.positional[0]);
    int writes = (o.dword ? 1 : 0) + (o.sz ? 1 : 0) + (o.binary ? 1 : 0);
    if (writes > 1)
        usage("give one of --dword, --sz, --binary");
    if (o.positional.size() == 1) {
        if (writes)
            usage("writing a value needs its NAME");
        auto values = pf::regList(key);
        if (!values) {
            fail("no registry key HKEY_CURRENT_USER\\" + o.positional[0]);
            return kExitPluginFailure;
        }
        for (const auto& [name, value] : *values)
            std::printf("%s\t%s\n", toConsole(name.c_str(), name.size()).c_str(), describeValue(value).c_str());
        return kExitOk;
    }
    std::string name = toRegistryText(o.positional[1]);
    if (writes) {
        pf::RegType type = pf::RegType::Binary;
        std::vector<std::uint8_t> data;
        if (o.dword) {
            std::uint64_t v = parseNumber(*o.dword, "--dword");
            if (v > 0xFFFFFFFFull)
                usage("--dword takes 32 bits");
            type = pf::RegType::Dword;
            data.resize(4);
            spi::writeLe32(data.data(), static_cast<std::uint32_t>(v));
        } else if (o.sz) {
            type = pf::RegType::Sz;
            std::string text = toRegistryText(*o.sz);
            data.assign(text.begin(), text.end());
            data.push_back(0);
        } else {
            data = parseHex(*o.binary);
        }
        if (!pf::regSet(key, name, type, data)) {
            fail("cannot write registry value " + o.positional[1]);
            return kExitPluginFailure;
        }
        return kExitOk;
    }
    std::optional<pf::RegValue> value = pf::regQuery(key, name);
    if (!value) {
        fail("no registry value " + o.positional[1] + " under HKEY_CURRENT_USER\\" + o.positional[0]);
        return kExitPluginFailure;
    }
    std::printf("%s\n", describeValue(*value).c_str());
    return kExitOk;
}

int run(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (!args.empty() && args[0] == "--version") {
        std::printf("spihost %s\n", TOOLKIT_VERSION);
        return kExitOk;
    }
    if (!args.empty() && args[0] == "convert")
        return spihost::runConvert(std::vector<std::string>(args.begin() + 1, args.end()));
    Options o = parseArguments(args);
    if (o.command == "reg")
        return cmdReg(o);
    static const char* const commands[] = {"info", "supported", "pictureinfo", "picture", "preview",
                                           "list", "fileinfo",  "extract",     "config"};
    bool known = false;
    for (const char* c : commands)
        known = known || o.command == c;
    if (!known)
        usage("unknown command " + o.command);
    g_progress.stopAt = o.stopAt;
    g_progress.trace = o.traceProgress;
    g_progress.bar = isatty(fileno(stderr)) != 0;
    std::optional<Plugin> plugin = Plugin::load(o.plugin);
    if (!plugin)
        return kExitUsage;
    if (o.command == "info")
        return cmdInfo(*plugin, o);
    if (o.command == "supported")
        return cmdSupported(*plugin, o);
    if (o.command == "pictureinfo")
        return cmdPictureInfo(*plugin, o);
    if (o.command == "picture")
        return cmdPicture(*plugin, o, "GetPicture");
    if (o.command == "preview")
        return cmdPicture(*plugin, o, "GetPreview");
    if (o.command == "list")
        return cmdList(*plugin, o);
    if (o.command == "fileinfo")
        return cmdFileInfo(*plugin, o);
    if (o.command == "extract")
        return cmdExtract(*plugin, o);
    return cmdConfig(*plugin, o);
}

} // namespace

// The arguments as UTF-8 text: converted from UTF-16 on Windows, as they come on Linux.
#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
    // Output is compared byte for byte with the native build: no CR LF translation.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        std::u16string wide(argv[i], argv[i] + std::wcslen(argv[i]));
        std::optional<std::string> utf8 = pf::utf16ToUtf8(wide);
        if (!utf8) {
            fail("an argument is not valid UTF-16");
            return kExitUsage;
        }
        args.push_back(*utf8);
    }
#else
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
#endif
    try {
        int rc = run(args);
        std::fflush(stdout);
        return rc;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "spihost: %s\n%s", e.message.c_str(), kUsage);
        return kExitUsage;
    } catch (const std::exception& e) {
        fail(e.what());
        return kExitUsage;
    }
}
