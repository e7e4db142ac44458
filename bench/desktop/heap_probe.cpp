// Peak heap of an incremental PDT10 load through gdk-pixbuf, counted by this program's own
// malloc (every allocation of the process, gdk-pixbuf's and GLib's included, goes through it):
// for each 1920 x 1080 picture, one load to warm up (types registered, the module loaded, the
// MIME database read), then the peak of the live heap during a second load above what was live
// before it, against the goal: file size + the pixbuf's pixels + 64 KB.
//   loader   a GdkPixbufLoader fed 64 KB (and 4 KB) pieces of the file, mapped into memory so
//            that the input itself is not on the heap, as a viewer that reads a file piece by
//            piece feeds it
//   file     gdk_pixbuf_new_from_file, gdk-pixbuf's own reading included
#include "desktop_setup.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> g_live{0};
std::atomic<long long> g_peak{0};

void* counted(void* p) {
    if (p) {
        const long long now = g_live += (long long)malloc_usable_size(p);
        long long peak = g_peak.load();
        while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void uncount(void* p) {
    if (p)
        g_live -= (long long)malloc_usable_size(p);
}

} // namespace

extern "C" {
void* malloc(std::size_t n) {
    return counted(__libc_malloc(n));
}
void* calloc(std::size_t n, std::size_t m) {
    return counted(__libc_calloc(n, m));
}
void* realloc(void* p, std::size_t n) {
    uncount(p);
    return counted(__libc_realloc(p, n));
}
void free(void* p) {
    uncount(p);
    __libc_free(p);
}
void* memalign(std::size_t a, std::size_t n) {
    return counted(__libc_memalign(a, n));
}
void* aligned_alloc(std::size_t a, std::size_t n) {
    return counted(__libc_memalign(a, n));
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
    void* p = counted(__libc_memalign(a, n));
    if (!p)
        return ENOMEM;
    *out = p;
    return 0;
}
}

namespace {

long long startMeasure() {
    const long long base = g_live.load();
    g_peak = base;
    return base;
}

bool loadPieces(const std::uint8_t* bytes, std::size_t size, std::size_t piece, std::size_t& pixelBytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("pdt10", nullptr);
    bool ok = loader != nullptr;
    for (std::size_t at = 0; ok && at < size; at += piece)
        ok = gdk_pixbuf_loader_write(loader, bytes + at, std::min(piece, size - at), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    if (ok) {
        GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader);
        pixelBytes = std::size_t(gdk_pixbuf_get_rowstride(pb)) * gdk_pixbuf_get_height(pb);
    }
    g_object_unref(loader);
    return ok;
}

bool loadFile(const std::string& path, std::size_t& pixelBytes) {
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (!pb)
        return false;
    pixelBytes = std::size_t(gdk_pixbuf_get_rowstride(pb)) * gdk_pixbuf_get_height(pb);
    g_object_unref(pb);
    return true;
}

void report(const char* pic, const char* how, std::size_t fileBytes, std::size_t pixelBytes, long long added) {
    const long long goal = (long long)(fileBytes + pixelBytes + 65536);
    std::printf("%-16s %-14s %10zu %10zu %10lld %10lld %10lld  %s\n", pic, how, fileBytes, pixelBytes, added, goal,
                added - (long long)(fileBytes + pixelBytes), added <= goal ? "met" : "NOT MET");
}

} // namespace

int main() {
    const std::string dir = desktopbench::setUpGdkPixbuf();
    if (dir.empty()) {
        std::fprintf(stderr, "desktop_heap_probe: could not make the loaders cache or the MIME database\n");
        return 1;
    }
    std::vector<desktopbench::PictureFile> files;
    files.push_back(desktopbench::writePicture(dir, "sprite1920x1080", pdt10bench::makeSprite(1920, 1080)));
    files.push_back(desktopbench::writePicture(dir, "photo1920x1080", pdt10bench::makePhoto(1920, 1080)));
    std::printf("%-16s %-14s %10s %10s %10s %10s %10s\n", "picture", "load", "file", "pixels", "peak+", "goal",
                "beyond");
    int status = 0;
    for (const auto& f : files) {
        const int fd = open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        fstat(fd, &st);
        const std::size_t size = std::size_t(st.st_size);
        auto* bytes = static_cast<const std::uint8_t*>(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0));
        close(fd);
        std::size_t pixels = 0;
        for (const std::size_t piece : {std::size_t(65536), std::size_t(4096)}) {
            loadPieces(bytes, size, piece, pixels); // warm-up
            const long long base = startMeasure();
            if (!loadPieces(bytes, size, piece, pixels)) {
                std::fprintf(stderr, "desktop_heap_probe: %s did not load\n", f.name.c_str());
                return 1;
            }
            const long long added = g_peak.load() - base;
            report(f.name.c_str(), piece == 65536 ? "loader 64 KB" : "loader 4 KB", size, pixels, added);
            if (added > (long long)(size + pixels + 65536))
                status = 1;
        }
        munmap(const_cast<std::uint8_t*>(bytes), size);
        loadFile(f.path, pixels);
        const long long base = startMeasure();
        if (!loadFile(f.path, pixels)) {
            std::fprintf(stderr, "desktop_heap_probe: %s did not load from its file\n", f.name.c_str());
            return 1;
        }
        report(f.name.c_str(), "from file", size, pixels, g_peak.load() - base);
    }
    desktopbench::removeFolder(dir);
    return status;
}
