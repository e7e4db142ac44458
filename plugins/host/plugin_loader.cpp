// Loading a plug-in and typing its exports (see plugin_loader.h).
#include "plugin_loader.h"

namespace spi {

namespace {

// Opens a plug-in library and fills a table of typed function pointers from its exports. load asks
// the platform layer for the library and gives nothing when that fails; otherwise the private
// constructor takes the library over and looks up the exports by their plain names. Library and
// table sit in one object, so the pointers travel with the library they point into.
template <class Fn> void bind(const platform::Library& library, const char* name, Fn& out) {
    out = reinterpret_cast<Fn>(library.symbol(name));
}

} // namespace

LoadedPlugin::LoadedPlugin(platform::Library library) : m_library(std::move(library)) {
    PluginExports& e = m_exports;
    // The string and the member must name the same signature: bind takes Fn from the member and
    // casts the address unchecked, so a mismatched pair still compiles.
    bind(m_library, "GetPluginInfo", e.GetPluginInfo);
    bind(m_library, "IsSupported", e.IsSupported);
    bind(m_library, "GetPictureInfo", e.GetPictureInfo);
    bind(m_library, "GetPicture", e.GetPicture);
    bind(m_library, "GetPreview", e.GetPreview);
    bind(m_library, "ConfigurationDlg", e.ConfigurationDlg);
    bind(m_library, "GetArchiveInfo", e.GetArchiveInfo);
    bind(m_library, "GetFileInfo", e.GetFileInfo);
    bind(m_library, "GetFile", e.GetFile);
    bind(m_library, "GetPluginInfoW", e.GetPluginInfoW);
    bind(m_library, "IsSupportedW", e.IsSupportedW);
    bind(m_library, "GetPictureInfoW", e.GetPictureInfoW);
    bind(m_library, "GetPictureW", e.GetPictureW);
    bind(m_library, "GetPreviewW", e.GetPreviewW);
    bind(m_library, "GetArchiveInfoW", e.GetArchiveInfoW);
    bind(m_library, "GetFileInfoW", e.GetFileInfoW);
    bind(m_library, "GetFileW", e.GetFileW);
}

std::optional<LoadedPlugin> LoadedPlugin::load(const std::string& fullPath) {
    std::optional<platform::Library> library = platform::Library::load(fullPath);
    if (!library)
        return std::nullopt;
    return LoadedPlugin(std::move(*library));
}

} // namespace spi
