// The built plug-in a test is about, loaded as a host loads it: from the flavour's dist folder
// (TOOLKIT_DIST), once per program, its exports typed by the host layer's loader.
#pragma once

#include "host/plugin_loader.h"

#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

namespace testsupport {

// `name` without its extension ("Pictorn"): Pictorn.so on Linux. Throws when TOOLKIT_DIST is
// unset or the library cannot be loaded, so a test fails with the reason rather than crashing.
inline const spi::PluginExports& pluginUnderTest(const std::string& name) {
    static std::map<std::string, spi::LoadedPlugin> loaded;
    auto it = loaded.find(name);
    if (it == loaded.end()) {
        const char* dist = std::getenv("TOOLKIT_DIST");
        if (!dist)
            throw std::runtime_error("TOOLKIT_DIST is not set");
        std::optional<spi::LoadedPlugin> plugin = spi::LoadedPlugin::load(std::string(dist) + "/" + name + ".so");
        if (!plugin)
            throw std::runtime_error("cannot load " + name + ".so from " + dist);
        it = loaded.emplace(name, std::move(*plugin)).first;
    }
    return it->second.exports();
}

} // namespace testsupport
