// spihost convert: files, folders and archives in, every picture out as PNG, through the plug-ins
// of one folder, on every core.
//
// The plug-ins are loaded once, in folder order (the names sorted as the system lists them:
// letter case ignored on Windows, byte order on Linux), and each input is offered to them as a
// first-match host does: the first 2 KB to IsSupported, in order, the first that says yes takes
// it; when none does, each is asked to read the whole input (GetPictureInfo, GetArchiveInfo) and
// the first that can takes it (Ondelva and Ondelvam only for a name in their own extension, as
// their IsSupported decides). With a JPEG wrapper loaded, ifjpeg is asked last. A BMP nobody
// takes is read by the host itself, as viewers do.
//
// An archive is listed and each member extracted to memory: a picture is converted, an archive is
// walked in turn, anything else copied (or skipped with --pictures-only). A member listed again
// at the same position under its name with one letter more (Kistel's "m" and "c" entries) is the
// same member and is written once. Output names come from the member-name rule
// (host/member_names.h); every mend is a warning naming the member.
//
// Pictures become PNG. A PDT10 read by our own plug-ins (Pictorn, Plexar) is decoded here with the
// same decoder: the full colours, and its mask as the alpha channel. With --keyed, and with any
// other plug-in, the picture is what the plug-in's GetPicture hands over (for Pictorn what its
// settings compose), as 24-bit PNG.
//
// Work runs on N worker threads. Pictorn, Plexar and Kistel keep no state between calls and are
// called from several threads at once; every other plug-in (an outside one, and the JPEG wrappers,
// which call the outside ifjpeg) is called by one thread at a time, under one lock they share.
#include "convert.h"

#include "convert_picture.h"
#include "host/binary_format.h"
#include "host/member_names.h"
#include "host/platform/platform.h"
#include "host/plugin_loader.h"
#include "host/susie.h"
#include "output_tree.h"
#include "png_encoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#define isatty _isatty
#define fileno _fileno
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace spihost {

namespace {

namespace fs = std::filesystem;
namespace pf = spi::platform;
using spi::Handle;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// How much of a file IsSupported sees, as the interface gives it.
constexpr std::size_t kHeadBytes = 2048;

const char* const kConvertUsage =
    "usage: spihost convert INPUT... -o OUTDIR [--plugins DIR] [-j N] [--keyed] [--overwrite]\n"
    "                       [--dry-run] [--pictures-only]\n"
    "  INPUT          files, folders (walked) and archives, in any mix\n"
    "  -o OUTDIR      where the output goes; it mirrors each input's folders and members\n"
    "  --plugins DIR  the plug-in folder (default: the installed plug-in folder when there is\n"
    "                 one, as a package lays it out; otherwise the folder of spihost itself)\n"
    "  -j N           worker threads (default: one per core)\n"
    "  --keyed        PDT10 pictures as the plug-in composes them (key colour or background)\n"
    "                 instead of their full colours with the mask as alpha\n"
    "  --overwrite    replace existing files (they are kept otherwise)\n"
    "  --dry-run      say what would be written, write nothing\n"
    "  --pictures-only  skip members and files that are not pictures instead of copying them\n";

struct UsageError {
    std::string message;
};

std::string utf8Of(const fs::path& p) {
    std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
}

fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The entries of a folder, listed to the end; false with `error` set when that fails at the
// start or partway (the iterator's increment reports errors instead of throwing them).
bool listFolder(const fs::path& folder, std::vector<fs::directory_entry>& entries, std::error_code& error) {
    error.clear();
    fs::directory_iterator it(folder, error);
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        entries.push_back(*it);
    return !error;
}

// ---- options ----
struct Options {
    std::vector<std::string> inputs;
    std::string output;
    std::string plugins;
    unsigned jobs = 0;
    bool keyed = false, overwrite = false, dryRun = false, picturesOnly = false, help = false;
};

// The number of workers of -j N and -jN.
unsigned jobsOf(const std::string& v) {
    char* end = nullptr;
    unsigned long n = v.empty() || v[0] < '0' || v[0] > '9' ? 0 : std::strtoul(v.c_str(), &end, 10);
    if (n == 0 || *end || n > 256)
        throw UsageError{"-j takes a number of workers from 1 to 256, not " + v};
    return static_cast<unsigned>(n);
}

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= args.size())
                throw UsageError{a + " needs a value"};
            return args[++i];
        };
        if (a == "-o" || a == "--output")
            o.output = value();
        else if (a == "--plugins")
            o.plugins = value();
        else if (a == "-j" || a == "--jobs")
            o.jobs = jobsOf(value());
        else if (a.size() > 2 && a.rfind("-j", 0) == 0)
            o.jobs = jobsOf(a.substr(2));
        else if (a == "--keyed")
            o.keyed = true;
        else if (a == "--overwrite")
            o.overwrite = true;
        else if (a == "--dry-run")
            o.dryRun = true;
        else if (a == "--pictures-only")
            o.picturesOnly = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a.size() > 1 && a[0] == '-')
            throw UsageError{"unknown option " + a};
        else
            o.inputs.push_back(a);
    }
    if (o.help)
        return o;
    if (o.inputs.empty())
        throw UsageError{"convert needs at least one INPUT"};
    if (o.output.empty())
        throw UsageError{"convert needs -o OUTDIR"};
    return o;
}

// ---- the plug-ins ----
std::string lowered(std::string s) {
    for (char& c : s)
        c = spi::asciiLower(c);
    return s;
}

enum class Ours { None, Pictorn, Plexar, Kistel };

struct HostPlugin {
    std::string name; // its file name, for messages
    spi::LoadedPlugin library;
    bool archive = false;
    Ours ours = Ours::None;
    bool concurrent = false; // may be called from several threads at once
    // The extensions a plug-in takes by name alone ("*.jpgc" -> ".jpgc"), lowered; empty for one
    // that looks at the content. Ondelva and Ondelvam split every picture they take, so they take
    // only their own extension, in the second pass too.
    std::vector<std::string> onlyExtensions;
};

// Whether `name` (ANSI or code page 932 bytes) ends in one of `extensions` (lowered), letter case
// ignored.
bool endsInOneOf(const std::string& name, const std::vector<std::string>& extensions) {
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& ext) {
        return name.size() >= ext.size() && lowered(name.substr(name.size() - ext.size())) == ext;
    });
}

// Our plug-ins by what they say of themselves (numbers 0 and 1 of GetPluginInfo).
Ours whichOfOurs(const std::string& kind, const std::string& description) {
    if (kind == "00IN" && description == "PDT10 to BMP filter v0.01 by Ostrel")
        return Ours::Pictorn;
    if (kind == "00AM" && description == "PLEXAR - PDT10 extract library v0.01 by Ostrel.")
        return Ours::Plexar;
    if (kind == "00AM" && description == "ZEKO\x97\x70 - sar\x93\x57\x8a\x4a")
        return Ours::Kistel;
    return Ours::None;
}

std::string pluginText(const spi::PluginExports& e, int number) {
    char buffer[512] = {};
    int n = e.GetPluginInfo ? e.GetPluginInfo(number, buffer, static_cast<int>(sizeof buffer - 1)) : 0;
    if (n <= 0)
        return {};
    return std::string(buffer, strnlen(buffer, sizeof buffer));
}

// Folder order as the system lists names: letter case ignored on Windows, bytes on Linux.
bool folderOrder(const std::string& a, const std::string& b) {
#if defined(_WIN32)
    std::string la = a, lb = b;
    for (char& c : la)
        c = spi::asciiLower(c);
    for (char& c : lb)
        c = spi::asciiLower(c);
    if (la != lb)
        return la < lb;
#endif
    return a < b;
}

std::string pluginExtension() {
#if defined(_WIN32)
    return sizeof(void*) == 8 ? ".sph" : ".spi";
#else
    return ".so";
#endif
}

class PluginSet {
public:
    std::vector<std::unique_ptr<HostPlugin>> plugins;
    std::vector<std::string> notes;

    void load(const std::string& folder) {
        std::error_code error;
        std::vector<fs::directory_entry> entries;
        if (!listFolder(pathOf(folder), entries, error))
            throw UsageError{"cannot list the plug-in folder " + folder + ": " + error.message()};
        std::vector<std::pair<std::string, fs::path>> found;
        for (const fs::directory_entry& entry : entries) {
            std::string name = utf8Of(entry.path().filename());
            std::string ext = utf8Of(entry.path().extension());
            for (char& c : ext)
                c = spi::asciiLower(c);
            std::error_code ec;
            if (ext == pluginExtension() && entry.is_regular_file(ec))
                found.emplace_back(name, entry.path());
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return folderOrder(a.first, b.first); });
        for (const auto& [name, path] : found) {
            std::optional<std::string> full = pf::absolutePath(utf8Of(path));
            std::optional<spi::LoadedPlugin> library = full ? spi::LoadedPlugin::load(*full) : std::nullopt;
            if (!library) {
                notes.push_back("not loaded: " + name);
                continue;
            }
            const spi::PluginExports& e = library->exports();
            std::string kind = pluginText(e, 0);
            bool image = kind.size() == 4 && kind.compare(2, 2, "IN") == 0 && e.IsSupported && e.GetPicture;
            bool archive =
                kind.size() == 4 && kind.compare(2, 2, "AM") == 0 && e.IsSupported && e.GetArchiveInfo && e.GetFile;
            if (!image && !archive)
                continue; // not a plug-in of either kind (the local-memory library, say)
            auto plugin =
                std::make_unique<HostPlugin>(HostPlugin{name, std::move(*library), false, Ours::None, false, {}});
            plugin->archive = archive;
            plugin->ours = whichOfOurs(kind, pluginText(plugin->library.exports(), 1));
            plugin->concurrent = plugin->ours != Ours::None;
            std::string stem = lowered(name.substr(0, name.rfind('.')));
            if (stem == "ondelva" || stem == "ondelvam") {
                std::string patterns = lowered(pluginText(plugin->library.exports(), 2)) + ';';
                for (std::size_t at = 0, semi; (semi = patterns.find(';', at)) != std::string::npos; at = semi + 1) {
                    std::string pattern = patterns.substr(at, semi - at);
                    if (pattern.size() > 2 && pattern.rfind("*.", 0) == 0)
                        plugin->onlyExtensions.push_back(pattern.substr(1));
                }
            }
            plugins.push_back(std::move(plugin));
        }
        // The JPEG wrappers decode through ifjpeg and take pictures it would take too (a
        // side-by-side pair is a JPEG to it): with a wrapper loaded, ifjpeg is asked last, where
        // it still reads the JPEGs no wrapper takes. Folder order would otherwise put it first on
        // Windows, where letter case is ignored.
        auto stemIs = [](const HostPlugin& p, std::initializer_list<const char*> names) {
            std::string stem = lowered(p.name.substr(0, p.name.rfind('.')));
            return std::any_of(names.begin(), names.end(), [&](const char* n) { return stem == n; });
        };
        bool wrapper = std::any_of(plugins.begin(), plugins.end(), [&](const auto& p) {
            return stemIs(*p, {"ondelva", "ondelvam", "tessik", "tessikm"});
        });
        if (wrapper)
            std::stable_partition(plugins.begin(), plugins.end(),
                                  [&](const auto& p) { return !stemIs(*p, {"ifjpeg"}); });
    }

    // Runs `call` on the plug-in: at once for one that may be called concurrently, else under
    // the one lock every other plug-in shares.
    template <class F> auto call(const HostPlugin& plugin, F&& call) {
        if (plugin.concurrent)
            return call();
        std::lock_guard lock(m_outside);
        return call();
    }

private:
    std::mutex m_outside;
};

// ---- what is converted ----
// An input as the plug-ins are handed it: a file on disk (by name) or bytes in memory.
struct Item {
    fs::path file;                   // a file on disk; empty for bytes in memory
    std::vector<std::uint8_t> bytes; // the member's bytes (or the file's, once read)
    bool haveBytes = false;
    std::string supportName; // the name IsSupported gets (ANSI / code page 932)
};

// The name of a file on disk for the ANSI exports: the ANSI code page on Windows (nothing when it
// cannot hold the name), the bytes on Linux.
std::optional<std::string> narrowName(const fs::path& p) {
#if defined(_WIN32)
    return pf::utf16ToAnsi(p.u16string());
#else
    return p.string();
#endif
}

std::optional<std::vector<std::uint8_t>> readFile(const fs::path& p, std::size_t limit = SIZE_MAX) {
#if defined(_WIN32)
    std::u16string name = p.u16string();
    std::optional<pf::File> file = pf::File::openRead(name.c_str());
#else
    std::string name = p.string();
    std::optional<pf::File> file = pf::File::openRead(name.c_str());
#endif
    if (!file)
        return std::nullopt;
    std::optional<std::uint64_t> size = file->size();
    if (!size)
        return std::nullopt;
    std::uint64_t want = std::min<std::uint64_t>(*size, limit);
    if (want > SIZE_MAX / 2)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(want));
    std::optional<std::size_t> got = file->read(bytes);
    if (!got)
        return std::nullopt;
    bytes.resize(*got);
    return bytes;
}

bool loadBytes(Item& item, std::string& error) {
    if (item.haveBytes)
        return true;
    std::optional<std::vector<std::uint8_t>> bytes = readFile(item.file);
    if (!bytes) {
        error = "cannot read the file";
        return false;
    }
    item.bytes = std::move(*bytes);
    item.haveBytes = true;
    return true;
}

// A code from a plug-in in words.
std::string codeWords(const HostPlugin& plugin, const char* exportName, int code) {
    return plugin.name + " " + exportName + " returned " + std::to_string(code) + " (" + spi::describe(code) + ")";
}

// The first-match choice of a plug-in; null when none takes the item.
struct Choice {
    const HostPlugin* plugin = nullptr;
    bool builtinBmp = false;
};

// ---- output names ----
struct Planned {
    std::vector<std::string> folder; // below OUTDIR
    std::string name;                // the input's own name (a copy keeps it)
    std::string pictureName;         // the PNG's name
    std::string archiveFolder;       // the folder an archive's members go to
    bool archiveMoved = false;       // not the stem: another entry has that name
    bool isFolder = false;           // a folder of the listing (walked, not converted)
};

std::string joinKey(const std::vector<std::string>& folder, const std::string& name) {
    std::string key;
    for (const std::string& f : folder)
        key += lowered(f) + '/';
    return key + lowered(name);
}

std::pair<std::string, std::string> splitExtension(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// Gives every entry of one listing (a folder on disk, an archive) names that no other entry of it
// has (letter case ignored, as Windows compares): a repeated name gets " (2)", " (3)"...; a
// picture's PNG is named for the stem ("BG01.PDT" -> "BG01.png") unless another entry has that
// name or stem, and then for the whole name ("BG01.PDT.png"). Folders share the names: a folder
// of the listing (`isFolder`) and every folder the entries' paths pass through are taken first,
// and the folder an archive's members go to is its stem unless a folder, a file or an earlier
// archive has that name, then its whole name ("DATA.sar"), then the whole name with " (2)"...
// (`archiveMoved`). Decided from the listing alone, so every run names alike. `duplicated[i]`
// tells which entries were renamed.
void planNames(std::vector<Planned>& entries, std::vector<bool>& duplicated) {
    std::set<std::string> taken;
    duplicated.assign(entries.size(), false);
    for (const Planned& e : entries)
        for (std::size_t depth = 1; depth <= e.folder.size(); ++depth)
            taken.insert(
                joinKey({e.folder.begin(), e.folder.begin() + std::ptrdiff_t(depth - 1)}, e.folder[depth - 1]));
    auto name = [&](std::size_t i) {
        Planned& e = entries[i];
        if (taken.insert(joinKey(e.folder, e.name)).second)
            return;
        auto [stem, ext] = splitExtension(e.name);
        if (e.isFolder)
            stem = e.name, ext.clear();
        for (int n = 2;; ++n) {
            std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
            if (taken.insert(joinKey(e.folder, candidate)).second) {
                e.name = candidate;
                break;
            }
        }
        duplicated[i] = true;
    };
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].isFolder)
            name(i);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].isFolder)
            name(i);
    std::map<std::string, int> stems;
    for (const Planned& e : entries)
        if (!e.isFolder)
            ++stems[joinKey(e.folder, splitExtension(e.name).first + ".png")];
    for (Planned& e : entries) {
        if (e.isFolder)
            continue;
        std::string stem = splitExtension(e.name).first;
        std::string byStem = stem + ".png";
        std::string key = joinKey(e.folder, byStem);
        bool own = lowered(e.name) == lowered(byStem);
        e.pictureName = own || (stems[key] == 1 && !taken.count(key)) ? byStem : e.name + ".png";
    }
    // An archive's folder: its own name is free for it (an archive is listed, never copied).
    for (Planned& e : entries) {
        if (e.isFolder)
            continue;
        std::string ownKey = joinKey(e.folder, e.name);
        auto free = [&](const std::string& candidate) {
            std::string key = joinKey(e.folder, candidate);
            return key == ownKey || !taken.count(key);
        };
        std::string chosen = splitExtension(e.name).first;
        if (!free(chosen))
            chosen = e.name;
        for (int n = 2; !free(chosen); ++n)
            chosen = e.name + " (" + std::to_string(n) + ")";
        e.archiveMoved = chosen != splitExtension(e.name).first;
        e.archiveFolder = chosen;
        if (joinKey(e.folder, chosen) != ownKey)
            taken.insert(joinKey(e.folder, chosen));
    }
}

// ---- the run ----
struct Counts {
    std::atomic<long> converted{0}, copied{0}, skipped{0}, failed{0};
};

class Converter {
public:
    Converter(const Options& options, PluginSet& plugins, OutputTree& out, fs::path tempFolder)
        : m_o(options), m_plugins(plugins), m_out(out), m_temp(std::move(tempFolder)) {}

    void walkInputs(const std::vector<std::string>& inputs);
    int run(unsigned workers);

private:
    // ---- the queue ----
    // `where` names the job's input in a failure that escapes it.
    void push(std::string where, std::function<void()> work) {
        {
            std::lock_guard lock(m_queueLock);
            m_queue.emplace_back(std::move(where), std::move(work));
        }
        ++m_total;
        m_queueReady.notify_one();
    }
    void worker();

    // ---- messages ----
    void warn(const std::string& where, const std::string& what) {
        std::lock_guard lock(m_messageLock);
        clearBar();
        std::fprintf(stderr, "spihost: warning: %s: %s\n", where.c_str(), what.c_str());
    }
    void failure(const std::string& where, const std::string& what) {
        ++m_counts.failed;
        std::lock_guard lock(m_messageLock);
        m_failures.push_back(where + ": " + what);
    }
    void clearBar() {
        if (m_barShown) {
            std::fprintf(stderr, "\r\033[K");
            m_barShown = false;
        }
    }
    void progressLoop();

    // ---- the steps ----
    Choice choose(Item& item);
    void handle(Item item, const Planned& plan, const std::string& where);
    void convertPicture(Item& item, const HostPlugin* plugin, const Planned& plan, const std::string& where);
    void listArchive(Item& item, const HostPlugin& plugin, const Planned& plan, const std::string& where);
    void emit(const Planned& plan, const std::string& name, std::span<const std::uint8_t> bytes, bool picture,
              const std::string& where);
    void emit(const Planned& plan, const std::string& name, Content& content, bool picture, const std::string& where);
    bool alreadyThere(const Planned& plan) {
        return !m_o.overwrite && (m_out.exists(plan.folder, plan.pictureName) || m_out.exists(plan.folder, plan.name));
    }
    void walkFolder(const fs::path& folder, const std::vector<std::string>& outFolder, const std::string& where);

    const Options& m_o;
    PluginSet& m_plugins;
    OutputTree& m_out;
    fs::path m_temp;
    std::atomic<unsigned long> m_tempCounter{0};
    fs::path m_outCanonical;

    std::mutex m_queueLock;
    std::condition_variable m_queueReady;
    std::deque<std::pair<std::string, std::function<void()>>> m_queue;
    int m_active = 0;
    std::atomic<long> m_total{0}, m_done{0}, m_pictures{0};

    std::mutex m_messageLock;
    std::vector<std::string> m_failures;
    bool m_barShown = false;
    bool m_tty = false;
    Counts m_counts;
    std::atomic<bool> m_finished{false};
};

void Converter::worker() {
    PngThreadScope png;
    for (;;) {
        std::pair<std::string, std::function<void()>> work;
        {
            std::unique_lock lock(m_queueLock);
            m_queueReady.wait(lock, [&] { return !m_queue.empty() || m_active == 0; });
            if (m_queue.empty())
                break;
            work = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_active;
        }
        // Whatever one item throws is that item's failure; the run goes on.
        try {
            work.second();
        } catch (const std::bad_alloc&) {
            failure(work.first, "out of memory");
        } catch (const std::exception& e) {
            failure(work.first, std::string("stopped by an error: ") + e.what());
        }
        ++m_done;
        {
            std::lock_guard lock(m_queueLock);
            --m_active;
        }
        m_queueReady.notify_all();
    }
    m_queueReady.notify_all();
}

std::string clock(double seconds) {
    long s = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

void Converter::progressLoop() {
    using namespace std::chrono;
    const auto start = steady_clock::now();
    auto lastLine = start;
    while (!m_finished) {
        std::this_thread::sleep_for(milliseconds(m_tty ? 200 : 100));
        const auto now = steady_clock::now();
        const double elapsed = duration<double>(now - start).count();
        const long done = m_done, total = m_total;
        const double rate = elapsed > 0 ? m_pictures / elapsed : 0;
        const double perJob = done > 0 ? elapsed / done : 0;
        const std::string left = done > 0 ? clock(perJob * double(total - done)) : std::string("?");
        std::lock_guard lock(m_messageLock);
        if (m_finished)
            break;
        if (m_tty) {
            const int width = 30;
            int filled = total > 0 ? static_cast<int>(width * done / total) : 0;
            std::fprintf(stderr, "\r\033[K[%s%s] %ld/%ld  %.1f pictures/s  %s left",
                         std::string(static_cast<std::size_t>(filled), '#').c_str(),
                         std::string(static_cast<std::size_t>(width - filled), '-').c_str(), done, total, rate,
                         left.c_str());
            m_barShown = true;
        } else if (now - lastLine >= seconds(2)) {
            std::fprintf(stderr, "spihost: %ld of %ld done, %.1f pictures a second, %s left\n", done, total, rate,
                         left.c_str());
            lastLine = now;
        }
    }
}

int Converter::run(unsigned workers) {
    m_tty = isatty(fileno(stderr)) != 0;
    std::thread progress([this] { progressLoop(); });
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < workers; ++i)
        pool.emplace_back([this] { worker(); });
    for (std::thread& t : pool)
        t.join();
    {
        std::lock_guard lock(m_messageLock);
        m_finished = true;
        clearBar();
    }
    progress.join();
    std::sort(m_failures.begin(), m_failures.end());
    for (const std::string& f : m_failures)
        std::fprintf(stderr, "spihost: failed: %s\n", f.c_str());
    std::printf("%s%ld converted, %ld copied, %ld skipped, %ld failed\n", m_o.dryRun ? "dry run: " : "",
                m_counts.converted.load(), m_counts.copied.load(), m_counts.skipped.load(), m_counts.failed.load());
    std::fflush(stdout);
    return m_counts.failed ? kExitFailed : kExitOk;
}

// ---- choosing a plug-in ----
Choice Converter::choose(Item& item) {
    std::vector<std::uint8_t> head(kHeadBytes, 0);
    if (item.haveBytes) {
        std::memcpy(head.data(), item.bytes.data(), std::min(item.bytes.size(), kHeadBytes));
    } else if (std::optional<std::vector<std::uint8_t>> bytes = readFile(item.file, kHeadBytes)) {
        std::memcpy(head.data(), bytes->data(), bytes->size());
    }
    const std::uintptr_t dw = reinterpret_cast<std::uintptr_t>(head.data());
    for (const auto& p : m_plugins.plugins) {
        int yes = m_plugins.call(*p, [&] { return p->library->IsSupported(item.supportName.c_str(), dw); });
        if (yes)
            return {p.get(), false};
    }
    // Nobody said yes to the head: offer the whole input, as hosts do before giving up.
    std::optional<std::string> narrow = item.haveBytes ? std::nullopt : narrowName(item.file);
    if (item.haveBytes || narrow) {
        const char* buf = item.haveBytes ? reinterpret_cast<const char*>(item.bytes.data()) : narrow->c_str();
        spi::Length len = item.haveBytes ? static_cast<spi::Length>(item.bytes.size()) : 0;
        unsigned flag = item.haveBytes ? 1 : 0;
        for (const auto& p : m_plugins.plugins) {
            if (!p->onlyExtensions.empty() && !endsInOneOf(item.supportName, p->onlyExtensions))
                continue; // it refused the name by its extension: asked no further (nor locked)
            const spi::PluginExports& e = p->library.exports();
            bool takes = m_plugins.call(*p, [&] {
                if (!p->archive) {
                    if (!e.GetPictureInfo)
                        return false;
                    spi::PictureInfo info{};
                    int code = e.GetPictureInfo(buf, len, flag, &info);
                    pf::LocalBlock text(info.hInfo);
                    return code == 0 && info.width > 0 && info.height != 0;
                }
                Handle list = nullptr;
                int code = e.GetArchiveInfo(buf, len, flag, &list);
                pf::LocalBlock owner(list);
                return code == 0 && list;
            });
            if (takes)
                return {p.get(), false};
        }
    }
    if (looksLikeBmpFile(head))
        return {nullptr, true};
    return {};
}

// ---- one input ----
// A file on disk as the content of a copy, read a megabyte at a time.
class FileContent final : public Content {
public:
    explicit FileContent(const fs::path& path) : m_path(path) {}
    bool rewind() override {
#if defined(_WIN32)
        std::u16string name = m_path.u16string();
#else
        std::string name = m_path.string();
#endif
        m_file = pf::File::openRead(name.c_str());
        return m_file.has_value();
    }
    bool next(std::span<const std::uint8_t>& piece) override {
        m_buffer.resize(std::size_t(1) << 20);
        std::optional<std::size_t> got = m_file ? m_file->read(m_buffer) : std::nullopt;
        if (!got)
            return false;
        piece = std::span<const std::uint8_t>(m_buffer.data(), *got);
        return true;
    }

private:
    fs::path m_path;
    std::optional<pf::File> m_file;
    std::vector<std::uint8_t> m_buffer;
};

void Converter::emit(const Planned& plan, const std::string& name, std::span<const std::uint8_t> bytes, bool picture,
                     const std::string& where) {
    MemoryContent content(bytes);
    emit(plan, name, content, picture, where);
}

void Converter::emit(const Planned& plan, const std::string& name, Content& content, bool picture,
                     const std::string& where) {
    std::string rel;
    for (const std::string& f : plan.folder)
        rel += f + "/";
    rel += name;
    if (m_o.dryRun) {
        std::lock_guard lock(m_messageLock);
        clearBar();
        std::printf("%s %s -> %s\n", picture ? "convert" : "copy", where.c_str(), rel.c_str());
        (picture ? m_counts.converted : m_counts.copied)++;
        return;
    }
    std::string error;
    switch (m_out.write(plan.folder, name, content, m_o.overwrite, error)) {
    case OutputTree::Status::Written:
        (picture ? m_counts.converted : m_counts.copied)++;
        return;
    case OutputTree::Status::Exists:
        ++m_counts.skipped;
        return;
    case OutputTree::Status::Failed:
        failure(where, "cannot write " + rel + ": " + error);
        return;
    }
}

void Converter::handle(Item item, const Planned& plan, const std::string& where) {
    if (alreadyThere(plan)) {
        ++m_counts.skipped;
        return;
    }
    Choice choice = choose(item);
    if (choice.plugin && choice.plugin->archive && !(choice.plugin->ours == Ours::Plexar && !m_o.keyed)) {
        listArchive(item, *choice.plugin, plan, where);
        return;
    }
    if (choice.plugin || choice.builtinBmp) {
        convertPicture(item, choice.plugin, plan, where);
        return;
    }
    if (m_o.picturesOnly) {
        ++m_counts.skipped;
        return;
    }
    if (!item.haveBytes) {
        FileContent content(item.file); // a file is copied a piece at a time, however large
        emit(plan, plan.name, content, false, where);
        return;
    }
    emit(plan, plan.name, item.bytes, false, where);
}

// The bitmap a plug-in's GetPicture hands over, for a file (by name) or bytes in memory. A
// plug-in that takes no memory input (-1) gets the member through a temporary file.
bool pictureThroughPlugin(PluginSet& plugins, const HostPlugin& plugin, Item& item, const fs::path& tempFile,
                          Picture& picture, std::string& error) {
    const spi::PluginExports& e = plugin.library.exports();
    auto callWith = [&](const char* buf, spi::Length len, unsigned flag, int& code) {
        Handle info = nullptr, bits = nullptr;
        code = plugins.call(plugin, [&] { return e.GetPicture(buf, len, flag, &info, &bits, nullptr, 0); });
        pf::LocalBlock infoOwner(info), bitsOwner(bits);
        if (code != 0)
            return false;
        pf::LocalLockGuard infoLock(info), bitsLock(bits);
        if (!infoLock || !bitsLock) {
            error = plugin.name + " GetPicture returned 0 without usable handles";
            return false;
        }
        return pictureFromBitmap({infoLock.as<std::uint8_t>(), pf::localSize(info)},
                                 {bitsLock.as<std::uint8_t>(), pf::localSize(bits)}, picture, error);
    };
    int code = 0;
    if (!item.haveBytes) {
        std::optional<std::string> narrow = narrowName(item.file);
        if (narrow) {
            if (callWith(narrow->c_str(), 0, 0, code))
                return true;
            if (error.empty())
                error = codeWords(plugin, "GetPicture", code);
            return false;
        }
        if (!loadBytes(item, error))
            return false;
    }
    item.bytes.push_back(0); // a readable byte past the end for plug-ins that look one further
    bool ok = callWith(reinterpret_cast<const char*>(item.bytes.data()),
                       static_cast<spi::Length>(item.bytes.size() - 1), 1, code);
    item.bytes.pop_back();
    if (ok)
        return true;
    if (code == -1 && error.empty() && !tempFile.empty()) {
        // Memory input not offered: the bytes through a file of their own.
        std::error_code ec;
        {
            std::optional<std::string> narrow = narrowName(tempFile);
            FILE* f = narrow ?
#if defined(_WIN32)
                             _wfopen(tempFile.c_str(), L"wb")
#else
                             std::fopen(narrow->c_str(), "wb")
#endif
                             : nullptr;
            bool written = f && std::fwrite(item.bytes.data(), 1, item.bytes.size(), f) == item.bytes.size();
            if (f)
                written = std::fclose(f) == 0 && written;
            if (written && callWith(narrow->c_str(), 0, 0, code)) {
                fs::remove(tempFile, ec);
                return true;
            }
            fs::remove(tempFile, ec);
        }
    }
    if (error.empty())
        error = codeWords(plugin, "GetPicture", code);
    return false;
}

void Converter::convertPicture(Item& item, const HostPlugin* plugin, const Planned& plan, const std::string& where) {
    // Each worker keeps its picture and PNG buffers from picture to picture: a fresh megabyte
    // or more for every picture cost more in page faults than the decode of a small one.
    thread_local Picture picture;
    thread_local std::vector<std::uint8_t> png;
    std::string error;
    bool ok = false;
    const bool ourPdt = plugin && (plugin->ours == Ours::Pictorn || plugin->ours == Ours::Plexar) && !m_o.keyed;
    if (ourPdt || !plugin) {
        if (!loadBytes(item, error)) {
            failure(where, error);
            return;
        }
    }
    if (ourPdt && looksLikePdt10(item.bytes)) {
        ok = pictureFromPdt10(item.bytes, picture, error);
    } else if (!plugin) {
        ok = pictureFromBmpFile(item.bytes, picture, error);
    } else {
        fs::path temp = m_temp.empty() ? fs::path() : m_temp / ("p" + std::to_string(++m_tempCounter) + ".tmp");
        ok = pictureThroughPlugin(m_plugins, *plugin, item, temp, picture, error);
    }
    if (!ok) {
        failure(where, error);
        return;
    }
    ++m_pictures;
    if (!m_o.dryRun && !encodePng(picture, png, error)) {
        failure(where, error);
        return;
    }
    emit(plan, plan.pictureName, png, true, where);
}

// A member as listed.
struct Member {
    std::string name; // path and file name, code page 932 bytes
    std::uint64_t position = 0;
    std::uint64_t filesize = 0;
};

// A stored member name for messages: its text, or where it is not code page 932 text, each
// byte outside ASCII as %XX.
std::string displayName(const std::string& cp932) {
    if (std::optional<std::string> text = pf::cp932ToUtf8(cp932))
        return *text;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : cp932) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The extension of a stored name (code page 932 or ANSI bytes, not UTF-8) when it is plain ASCII,
// else none: a temporary copy keeps it for plug-ins that look at the name.
std::string asciiExtension(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.find_first_of("\\/", dot) != std::string::npos)
        return {};
    std::string ext = name.substr(dot);
    for (char c : ext) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u > 0x7E)
            return {};
    }
    return ext;
}

// A temporary file (a nested archive) removed when its last user is done.
struct TempFile {
    fs::path path;
    ~TempFile() {
        std::error_code ec;
        fs::remove(path, ec);
    }
};

void Converter::listArchive(Item& item, const HostPlugin& plugin, const Planned& plan, const std::string& where) {
    if (plan.archiveMoved)
        warn(where,
             "another entry has the name of this archive's folder; its members go to " + plan.archiveFolder + "/");
    // Archive plug-ins are asked by file name (the interface's GetFile works from the file): a
    // member archive is written to a temporary file first.
    std::shared_ptr<TempFile> temp;
    fs::path file = item.file;
    if (item.haveBytes) {
        if (m_temp.empty()) {
            failure(where, "no temporary folder for a nested archive");
            return;
        }
        temp = std::make_shared<TempFile>();
        temp->path = m_temp / ("a" + std::to_string(++m_tempCounter) + asciiExtension(item.supportName));
        FILE* f =
#if defined(_WIN32)
            _wfopen(temp->path.c_str(), L"wb");
#else
            std::fopen(temp->path.c_str(), "wb");
#endif
        bool written = f && std::fwrite(item.bytes.data(), 1, item.bytes.size(), f) == item.bytes.size();
        if (f)
            written = std::fclose(f) == 0 && written;
        if (!written) {
            failure(where, "cannot write a temporary copy of the nested archive");
            return;
        }
        file = temp->path;
        item.bytes.clear();
        item.bytes.shrink_to_fit();
    }
    std::optional<std::string> narrow = narrowName(file);
    if (!narrow && !m_temp.empty()) {
        // The ANSI exports cannot name this file: a copy under a name they can.
        temp = std::make_shared<TempFile>();
        temp->path = m_temp / ("a" + std::to_string(++m_tempCounter) + ".arc");
        std::error_code ec;
        if (fs::copy_file(file, temp->path, ec)) {
            file = temp->path;
            narrow = narrowName(file);
        }
    }
    if (!narrow) {
        failure(where, "the ANSI code page cannot hold this file's name, which " + plugin.name + " needs");
        return;
    }
    const spi::PluginExports& e = plugin.library.exports();
    Handle list = nullptr;
    int code = m_plugins.call(plugin, [&] { return e.GetArchiveInfo(narrow->c_str(), 0, 0, &list); });
    pf::LocalBlock owner(list);
    if (code != 0) {
        failure(where, codeWords(plugin, "GetArchiveInfo", code));
        return;
    }
    std::vector<Member> members;
    {
        pf::LocalLockGuard lock(list);
        if (!lock) {
            failure(where, plugin.name + " GetArchiveInfo returned 0 without a usable list");
            return;
        }
        const std::size_t capacity = pf::localSize(list) / sizeof(spi::fileInfo);
        const auto* first = lock.as<const std::uint8_t>();
        for (std::size_t i = 0; i < capacity; ++i) {
            spi::fileInfo r;
            std::memcpy(&r, first + i * sizeof r, sizeof r);
            if (r.method[0] == 0)
                break;
            Member m;
            m.name.assign(reinterpret_cast<const char*>(r.path), strnlen(reinterpret_cast<const char*>(r.path), 200));
            m.name.append(reinterpret_cast<const char*>(r.filename),
                          strnlen(reinterpret_cast<const char*>(r.filename), 200));
            m.position = r.position;
            m.filesize = r.filesize;
            // The same member listed again under its name with one letter more: written once.
            if (!members.empty() && members.back().position == m.position &&
                m.name.size() == members.back().name.size() + 1 && m.name.rfind(members.back().name, 0) == 0)
                continue;
            members.push_back(std::move(m));
        }
    }
    std::vector<Planned> plans;
    std::vector<std::string> wheres;
    std::vector<Member> kept;
    std::vector<std::string> supportNames;
    for (Member& m : members) {
        std::string shown = displayName(m.name);
        std::string memberWhere = where + " : " + shown;
        spi::SafeMemberPath safe = spi::safeMemberPath(m.name);
        if (safe.empty()) {
            failure(memberWhere, "the member's name leaves no file name once made safe; not written");
            continue;
        }
        for (const std::string& mend : safe.mends)
            warn(memberWhere, "name mended: " + mend);
        Planned p;
        p.folder = plan.folder;
        p.folder.push_back(plan.archiveFolder);
        p.folder.insert(p.folder.end(), safe.parts.begin(), safe.parts.end() - 1);
        p.name = safe.parts.back();
        plans.push_back(std::move(p));
        wheres.push_back(memberWhere);
        std::size_t slash = m.name.find_last_of('\\');
        supportNames.push_back(slash == std::string::npos ? m.name : m.name.substr(slash + 1));
        kept.push_back(std::move(m));
    }
    std::vector<bool> duplicated;
    planNames(plans, duplicated);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (duplicated[i])
            warn(wheres[i], "another member has the same name; written as " + plans[i].name);
        const std::string& w = wheres[i];
        push(w, [this, &plugin, file, temp, member = kept[i], p = plans[i], w, support = supportNames[i]] {
            if (alreadyThere(p)) {
                ++m_counts.skipped;
                return;
            }
            std::optional<std::string> archiveName = narrowName(file);
            const spi::PluginExports& ex = plugin.library.exports();
            Handle data = nullptr;
            int c = m_plugins.call(plugin, [&] {
                return ex.GetFile(archiveName->c_str(), static_cast<spi::Length>(member.position),
                                  reinterpret_cast<char*>(&data), 0x0100, nullptr, 0);
            });
            pf::LocalBlock dataOwner(data);
            if (c != 0) {
                failure(w, codeWords(plugin, "GetFile", c));
                return;
            }
            Item memberItem;
            {
                pf::LocalLockGuard lock(data);
                if (!lock) {
                    failure(w, plugin.name + " GetFile returned 0 without usable memory");
                    return;
                }
                std::size_t size = pf::localSize(data);
                if (member.filesize < size)
                    size = static_cast<std::size_t>(member.filesize);
                const auto* bytes = lock.as<const std::uint8_t>();
                memberItem.bytes.assign(bytes, bytes + size);
            }
            dataOwner.reset();
            memberItem.haveBytes = true;
            memberItem.supportName = support;
            handle(std::move(memberItem), p, w);
        });
    }
}

void Converter::walkFolder(const fs::path& folder, const std::vector<std::string>& outFolder,
                           const std::string& where) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    if (!listFolder(folder, entries, error)) {
        failure(where, "cannot list the folder: " + error.message());
        return;
    }
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return folderOrder(utf8Of(a.path().filename()), utf8Of(b.path().filename()));
    });
    std::vector<Planned> plans;
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ec;
        if (!m_outCanonical.empty() && fs::equivalent(entry.path(), m_outCanonical, ec))
            continue; // the output folder inside an input folder is not input
        if (entry.is_symlink(ec) && entry.is_directory(ec))
            continue; // a linked folder could lead round in a circle
        bool folder = entry.is_directory(ec);
        if (folder || entry.is_regular_file(ec)) {
            Planned p;
            p.folder = outFolder;
            p.name = utf8Of(entry.path().filename());
            p.isFolder = folder;
            plans.push_back(std::move(p));
            files.push_back(entry.path());
        }
    }
    std::vector<bool> duplicated;
    planNames(plans, duplicated);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        std::string w = where + "/" + utf8Of(files[i].filename());
        if (duplicated[i])
            warn(w, "another entry has the same name (letter case ignored); its output is named " + plans[i].name);
        if (plans[i].isFolder) {
            std::vector<std::string> sub = outFolder;
            sub.push_back(plans[i].name);
            walkFolder(files[i], sub, w);
            continue;
        }
        push(w, [this, file = files[i], p = plans[i], w] {
            Item item;
            item.file = file;
            item.supportName = narrowName(file).value_or(utf8Of(file.filename()));
            handle(std::move(item), p, w);
        });
    }
}

void Converter::walkInputs(const std::vector<std::string>& inputs) {
    std::error_code ec;
    m_outCanonical = fs::weakly_canonical(pathOf(m_o.output), ec);
    // Every input lands under OUTDIR by its own name; the inputs are named together as the
    // entries of one folder are, so a/DATA.SAR and b/DATA.SAR, or A.PDT and A.BMP, do not meet.
    struct Top {
        std::string input;
        fs::path path;
        bool folder = false;
    };
    std::vector<Top> tops;
    std::vector<Planned> plans;
    for (const std::string& input : inputs) {
        fs::path path = pathOf(input);
        fs::file_status status = fs::status(path, ec);
        if (!fs::exists(status)) {
            failure(input, "file not found");
            continue;
        }
        if (!fs::is_directory(status) && !fs::is_regular_file(status)) {
            failure(input, "not a regular file (a pipe or a device is not read)");
            continue;
        }
        fs::path trimmed = path;
        while (!trimmed.has_filename() && trimmed.has_parent_path() && trimmed != trimmed.parent_path())
            trimmed = trimmed.parent_path();
        std::string base = utf8Of(trimmed.filename());
        if (base.empty() || base == "." || base == "..")
            base = utf8Of(fs::weakly_canonical(path, ec).filename());
        if (base.empty())
            base = "input"; // a drive's or the file system's root
        tops.push_back({input, path, fs::is_directory(status)});
        Planned p;
        p.name = base;
        p.isFolder = fs::is_directory(status);
        plans.push_back(std::move(p));
    }
    std::vector<bool> duplicated;
    planNames(plans, duplicated);
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const Top& t = tops[i];
        if (duplicated[i])
            warn(t.input, "another input has the same name; its output is named " + plans[i].name);
        if (t.folder) {
            walkFolder(t.path, {plans[i].name}, t.input);
            continue;
        }
        push(t.input, [this, path = t.path, p = plans[i], input = t.input] {
            Item item;
            item.file = path;
            item.supportName = narrowName(path).value_or(utf8Of(path.filename()));
            handle(std::move(item), p, input);
        });
    }
}

// The output of a dry run into a folder that does not exist yet: empty, and never written.
class NoTree final : public OutputTree {
public:
    bool exists(const std::vector<std::string>&, const std::string&) override { return false; }
    using OutputTree::write;
    Status write(const std::vector<std::string>&, const std::string&, Content&, bool, std::string& error) override {
        error = "a dry run writes nothing";
        return Status::Failed;
    }
};

fs::path makeTempFolder() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec)
        return {};
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = base / ("spihost-convert-" + std::to_string(getpid()) + "-" + std::to_string(attempt));
        if (fs::create_directory(p, ec))
            return p;
    }
    return {};
}

} // namespace

// The installed plug-in folder, relative to the program (as a package lays it out), when there is
// one; otherwise the program's own folder (a build's dist folder, an unpacked zip).
std::string defaultPluginFolder() {
    const std::string here = pf::executableDirectory();
    const std::string installed = SPIHOST_PLUGIN_FOLDER;
    std::error_code ec;
    if (!here.empty() && !installed.empty() && installed != "." && fs::is_directory(pathOf(here + installed), ec))
        return here + installed + pf::pathSeparator();
    return here;
}

int runConvert(const std::vector<std::string>& args) {
    Options o;
    try {
        o = parseOptions(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "spihost convert: %s\n%s", e.message.c_str(), kConvertUsage);
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(kConvertUsage, stdout);
        std::printf("the default plug-in folder here: %s\n", defaultPluginFolder().c_str());
        return kExitOk;
    }
    PluginSet plugins;
    std::string folder = o.plugins.empty() ? defaultPluginFolder() : o.plugins;
    try {
        plugins.load(folder);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "spihost convert: %s\n", e.message.c_str());
        return kExitUsage;
    }
    for (const std::string& note : plugins.notes)
        std::fprintf(stderr, "spihost convert: %s\n", note.c_str());
    if (plugins.plugins.empty())
        std::fprintf(stderr, "spihost convert: no plug-ins in %s; only BMP files are converted\n", folder.c_str());
    std::string error;
    std::error_code ec;
    std::unique_ptr<OutputTree> out;
    if (o.dryRun && !fs::exists(pathOf(o.output), ec)) {
        out = std::make_unique<NoTree>(); // a dry run makes no folder either
    } else {
        if (!o.dryRun)
            fs::create_directories(pathOf(o.output), ec);
        out = OutputTree::open(o.output, error);
    }
    if (!out) {
        std::fprintf(stderr, "spihost convert: %s\n", error.c_str());
        return kExitUsage;
    }
    fs::path temp = makeTempFolder();
    unsigned workers = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
    int rc;
    {
        Converter converter(o, plugins, *out, temp);
        converter.walkInputs(o.inputs);
        rc = converter.run(workers);
    }
    if (!temp.empty()) {
        std::error_code ec;
        fs::remove_all(temp, ec);
    }
    return rc;
}

} // namespace spihost
