// The built plug-in a test is about, loaded as a host loads it (through the host layer's loader):
// from the flavour's dist folder (TOOLKIT_DIST), once per program, or from any path, owned by the
// caller. Every plug-in test loads its plug-ins through these, so that a missing or broken build
// fails the test with the reason rather than crashing it.
#pragma once

#include "host/plugin_loader.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace testsupport {

// The dist folder of the flavour under test; throws when TOOLKIT_DIST is unset.
inline std::string distDir() {
    const char* dist = std::getenv("TOOLKIT_DIST");
    if (!dist)
        throw std::runtime_error("TOOLKIT_DIST is not set");
    return dist;
}

// Where the dist folder holds plug-in `name` ("Pictorn": Pictorn.so on Linux).
inline std::string pluginPath(const std::string& name) {
    return distDir() + "/" + name + ".so";
}

// The plug-in at `path`, unloaded when the result goes. Throws when it cannot be loaded.
inline spi::LoadedPlugin loadPlugin(const std::string& path) {
    std::optional<spi::LoadedPlugin> plugin = spi::LoadedPlugin::load(path);
    if (!plugin)
        throw std::runtime_error("cannot load the plug-in " + path);
    return std::move(*plugin);
}

// `name` without its extension, from the dist folder, loaded once and kept for the program's
// life. Throws when TOOLKIT_DIST is unset or the library cannot be loaded.
inline const spi::PluginExports& pluginUnderTest(const std::string& name) {
    static std::map<std::string, spi::LoadedPlugin> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end())
        it = loaded.emplace(name, loadPlugin(pluginPath(name))).first;
    return it->second.exports();
}

} // namespace testsupport
