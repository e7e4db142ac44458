// sarpack DIR OUT.sar: builds a SAR archive from the regular files under DIR. Names are the files'
// paths relative to DIR, converted from UTF-8 to code page 932, folders joined with "\", in the
// byte order of those names, so the same folder always gives the same archive.
// Exit status: 0 written, 1 the archive cannot be built or written, 2 a usage error.
#include "sar_writer.h"
#include "toolkit_version.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::printf("sarpack %s\n", TOOLKIT_VERSION);
        return 0;
    }
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::printf("usage: sarpack DIR OUT.sar\n       sarpack --version\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: sarpack DIR OUT.sar\n");
        return 2;
    }
    std::filesystem::path folder = argv[1], out = argv[2];
    sarpack::Collected collected = sarpack::collectFolder(folder, out);
    if (!collected.error.empty()) {
        std::fprintf(stderr, "sarpack: %s\n", collected.error.c_str());
        return 1;
    }
    if (std::optional<std::string> error = sarpack::writeArchive(collected.members, out)) {
        std::fprintf(stderr, "sarpack: %s\n", error->c_str());
        return 1;
    }
    std::printf("%zu members written to %s\n", collected.members.size(), out.string().c_str());
    return 0;
}
