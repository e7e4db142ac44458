// Binding of the outside JPEG plug-in (see jpeg_plugin.h).
#include "jpeg_plugin.h"

#include "jpegwrap.h"

namespace jpegwrap {

namespace pf = spi::platform;

std::optional<JpegPlugin> bindJpegPluginAt(const std::string& path) {
    std::optional<pf::Library> library = pf::Library::load(path);
    if (!library)
        return std::nullopt;
    JpegPlugin plugin(std::move(*library));
    // Looked up as the host interface expects, but never called: its absence is no failure.
    (void)plugin.m_library.symbol("GetPluginInfo");
    plugin.isSupported = reinterpret_cast<spi::IsSupportedFn>(plugin.m_library.symbol("IsSupported"));
    plugin.getPictureInfo = reinterpret_cast<spi::GetPictureInfoFn>(plugin.m_library.symbol("GetPictureInfo"));
    plugin.getPicture = reinterpret_cast<spi::GetPictureFn>(plugin.m_library.symbol("GetPicture"));
    if (!plugin.isSupported || !plugin.getPictureInfo || !plugin.getPicture)
        return std::nullopt; // the library is released with `plugin`
    return plugin;
}

std::optional<JpegPlugin> BindJpegPlugin() {
    // The folder of this module (the wrapper), never the current folder or the search path.
    std::string folder = pf::moduleDirectory(reinterpret_cast<const void*>(&BindJpegPlugin));
    if (folder.empty())
        return std::nullopt;
    return bindJpegPluginAt(folder + kJpegPluginName);
}

} // namespace jpegwrap
