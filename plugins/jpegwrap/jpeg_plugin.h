// Binding of the outside JPEG plug-in, for the length of one call.
//
// The plug-in is looked for in the folder of the wrapper's own module, by full path, and nowhere
// else: neither the current folder nor the system's search order is consulted, so a library of the
// same name planted in the current folder is never loaded. The binding holds when the library
// offers IsSupported, GetPictureInfo and GetPicture (GetPluginInfo is looked up as well, but its
// absence does not matter: it is never called). The library is released when the binding goes.
#pragma once

#include "host/platform/platform.h"
#include "host/susie.h"

#include <optional>
#include <string>

namespace jpegwrap {

class JpegPlugin {
public:
    spi::IsSupportedFn isSupported = nullptr;
    spi::GetPictureInfoFn getPictureInfo = nullptr;
    spi::GetPictureFn getPicture = nullptr;

    JpegPlugin(JpegPlugin&&) = default;

private:
    friend std::optional<JpegPlugin> bindJpegPluginAt(const std::string& path);
    explicit JpegPlugin(spi::platform::Library library) : m_library(std::move(library)) {}
    spi::platform::Library m_library;
};

// Binds the outside plug-in lying next to the module that holds this code.
std::optional<JpegPlugin> BindJpegPlugin();

// Binds the plug-in at a full path; nothing when it cannot be loaded or lacks an entry point.
std::optional<JpegPlugin> bindJpegPluginAt(const std::string& path);

} // namespace jpegwrap
