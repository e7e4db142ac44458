// What the desktop benchmarks share: the pictures as files in a temporary folder, and
// gdk-pixbuf pointed at the built PDT10 loader (a private loaders cache made by
// gdk-pixbuf-query-loaders) and at a MIME database that knows image/x-pdt10, before its first use.
#pragma once

#include "pdt10_encoder.h"
#include "pictures.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace desktopbench {

struct PictureFile {
    std::string name;
    std::string path;
    int width = 0;
    int height = 0;
    bool mask = false;
    std::vector<std::uint8_t> block;
};

inline PictureFile writePicture(const std::string& dir, const std::string& name, const pdt10bench::Rgba& img) {
    PictureFile f;
    f.name = name;
    f.path = dir + "/" + name + ".pdt";
    f.width = img.width;
    f.height = img.height;
    f.mask = img.channels == 4;
    const auto format = f.mask ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb;
    f.block = pdt10enc::encodePdt10({img.pixels.data(), img.width, img.height, format, 0});
    std::ofstream(f.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(f.block.data()), std::streamsize(f.block.size()));
    return f;
}

// A temporary folder with the loaders cache and the MIME database; the environment names them.
// The cache holds the system's loaders and the PDT10 one, as on a system with it installed.
// Returns the folder, empty on failure.
inline std::string setUpGdkPixbuf() {
    char pattern[] = "/tmp/pdt10-desktop-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return {};
    const std::string dir = pattern;
    const std::string cache = dir + "/loaders.cache";
    const std::string query = std::string("'") + PDT10_QUERY_LOADERS + "' '" + PDT10_SYSTEM_LOADERS + "'/*.so '" +
                              PDT10_PIXBUF_LOADER + "' > '" + cache + "'";
    // One MIME database of the system's entries and ours, as an install into /usr makes it (the
    // type of a file is looked up once in it, not in a second database after the system's).
    const std::string mime = "mkdir -p '" + dir + "/mime/packages' && cp /usr/share/mime/packages/*.xml '" +
                             PDT10_MIME_XML + "' '" + dir + "/mime/packages/' && update-mime-database '" + dir +
                             "/mime' >/dev/null 2>&1";
    if (std::system(query.c_str()) != 0 || std::system(mime.c_str()) != 0)
        return {};
    setenv("GDK_PIXBUF_MODULE_FILE", cache.c_str(), 1);
    setenv("XDG_DATA_DIRS", dir.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir + "/home").c_str(), 1);
    return dir;
}

inline void removeFolder(const std::string& dir) {
    if (!dir.empty())
        std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace desktopbench
