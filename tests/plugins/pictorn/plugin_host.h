// Loads the built Pictorn.so as a host does and calls its exports; records progress calls.
#pragma once

#include "picture_call.h"
#include "plugin_under_test.h"

#include <stdexcept>

namespace pictorn_test {

using testsupport::callPicture;
using testsupport::Output;
using testsupport::ProgressLog;

// Pictorn's exports; every one an image plug-in offers must be there.
inline const spi::PluginExports& plugin() {
    const spi::PluginExports& e = testsupport::pluginUnderTest("Pictorn");
    if (!e.GetPluginInfo || !e.IsSupported || !e.GetPictureInfo || !e.GetPicture || !e.GetPreview ||
        !e.ConfigurationDlg)
        throw std::runtime_error("Pictorn.so lacks an export of an image plug-in");
    return e;
}

} // namespace pictorn_test
