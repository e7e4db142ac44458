// sarpack DIR OUT.sar: builds a SAR archive from the regular files under DIR. Names are the files'
// paths relative to DIR in code page 932 (from UTF-8 on Linux, from the UTF-16 names on Windows),
// folders joined with "\", in the byte order of those names, so the same folder always gives the
// same archive on every platform.
// Exit status: 0 written, 1 the archive cannot be built or written, 2 a usage error.
#include "sar_writer.h"
#include "tool_text.h"
#include "toolkit_version.h"

#include <cstdio>
#include <string>

namespace {

int run(const std::vector<tooltext::Argument>& args) {
    using tooltext::print;
    if (args.size() == 1 && args[0].text == "--version") {
        print(stdout, tooltext::format("sarpack %s\n", TOOLKIT_VERSION));
        return 0;
    }
    if (args.size() == 1 && (args[0].text == "--help" || args[0].text == "-h")) {
        print(stdout, "usage: sarpack DIR OUT.sar\n       sarpack --version\n");
        return 0;
    }
    if (args.size() != 2) {
        print(stderr, "usage: sarpack DIR OUT.sar\n");
        return 2;
    }
    const std::filesystem::path& folder = args[0].path;
    const std::filesystem::path& out = args[1].path;
    sarpack::Collected collected = sarpack::collectFolder(folder, out);
    if (!collected.error.empty()) {
        print(stderr, "sarpack: " + collected.error + "\n");
        return 1;
    }
    if (std::optional<std::string> error = sarpack::writeArchive(collected.members, out)) {
        print(stderr, "sarpack: " + *error + "\n");
        return 1;
    }
    print(stdout, std::to_string(collected.members.size()) + " members written to " + args[1].text + "\n");
    return 0;
}

} // namespace

TOOL_TEXT_MAIN("sarpack", run)
