// One way to load a plug-in as a host does: by full path (never the current folder or the search
// path), every export of the interface looked up by its plain name and typed once, each absent one
// null. spihost, the JPEG wrappers' binding of the outside plug-in, the tests and the benchmarks
// all load through it, so no caller casts a symbol itself.
#pragma once

#include "host/platform/platform.h"
#include "host/susie.h"

#include <optional>
#include <string>

namespace spi {

// The exports present, named as the interface names them.
struct PluginExports {
    GetPluginInfoFn GetPluginInfo = nullptr;
    IsSupportedFn IsSupported = nullptr;
    GetPictureInfoFn GetPictureInfo = nullptr;
    GetPictureFn GetPicture = nullptr;
    GetPictureFn GetPreview = nullptr;
    ConfigurationDlgFn ConfigurationDlg = nullptr;
    GetArchiveInfoFn GetArchiveInfo = nullptr;
    GetFileInfoFn GetFileInfo = nullptr;
    GetFileFn GetFile = nullptr;
    // The wide-character twins (Windows builds of this toolkit; absent elsewhere).
    GetPluginInfoWFn GetPluginInfoW = nullptr;
    IsSupportedWFn IsSupportedW = nullptr;
    GetPictureInfoWFn GetPictureInfoW = nullptr;
    GetPictureWFn GetPictureW = nullptr;
    GetPictureWFn GetPreviewW = nullptr;
    GetArchiveInfoWFn GetArchiveInfoW = nullptr;
    GetFileInfoWFn GetFileInfoW = nullptr;
    GetFileWFn GetFileW = nullptr;
};

class LoadedPlugin {
public:
    // Nothing when the library cannot be loaded. A library without any export of the interface
    // loads too; callers decide which exports they need.
    static std::optional<LoadedPlugin> load(const std::string& fullPath);

    LoadedPlugin(LoadedPlugin&&) = default;
    const PluginExports& exports() const { return m_exports; }
    const PluginExports* operator->() const { return &m_exports; }

private:
    explicit LoadedPlugin(platform::Library library);
    platform::Library m_library;
    PluginExports m_exports;
};

} // namespace spi
