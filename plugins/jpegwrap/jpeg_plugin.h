// Binding of the outside JPEG plug-in, for the length of one call.
//
// The plug-in is looked for by full path in the folder of the wrapper's own module first, then in
// the folder of the host program (the process's executable), and nowhere else: neither the current
// folder, nor PATH, nor the system's search order is consulted, so a library of the same name
// planted in the current folder is never loaded. Its own dependencies are looked for under the
// platform layer's rule for libraries (its own folder, the program's folder, the system folders).
// The binding holds when the library offers IsSupported, GetPictureInfo and GetPicture
// (GetPluginInfo is looked up as well, but its absence does not matter: it is never called). The
// library is released when the binding goes.
//
// The outside plug-in is called through its ANSI exports, whichever export of the wrapper was
// called: OutsideInput turns a wide name into one it can take.
#pragma once

#include "host/platform/platform.h"
#include "host/plugin_loader.h"
#include "host/plugin_support.h"
#include "host/susie.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jpegwrap {

class JpegPlugin {
public:
    spi::IsSupportedFn isSupported = nullptr;
    spi::GetPictureInfoFn getPictureInfo = nullptr;
    spi::GetPictureFn getPicture = nullptr;

    JpegPlugin(JpegPlugin&&) = default;

private:
    friend std::optional<JpegPlugin> bindJpegPluginAt(const std::string& path);
    explicit JpegPlugin(spi::LoadedPlugin plugin)
        : isSupported(plugin->IsSupported), getPictureInfo(plugin->GetPictureInfo), getPicture(plugin->GetPicture),
          m_plugin(std::move(plugin)) {}
    spi::LoadedPlugin m_plugin;
};

// Binds the outside plug-in lying next to the module that holds this code, or else next to the
// host program.
std::optional<JpegPlugin> BindJpegPlugin();

// Binds the plug-in in the first of `folders` (each with its trailing separator; empty ones are
// skipped) where it can be bound.
std::optional<JpegPlugin> bindJpegPluginFrom(std::span<const std::string> folders);

// Binds the plug-in at a full path; nothing when it cannot be loaded or lacks an entry point.
std::optional<JpegPlugin> bindJpegPluginAt(const std::string& path);

// The longest ANSI name handed to the outside plug-in, in bytes: the system's ANSI file calls
// take no longer path (MAX_PATH with its terminator), and plug-ins commonly copy the name into a
// buffer of that size.
inline constexpr std::size_t kAnsiPathLimit = 260;

// The input of one call as the outside plug-in's ANSI exports take it. Memory input and narrow
// names pass as they are. A wide name passes in the ANSI code page when every character has an
// exact form there and the result is shorter than kAnsiPathLimit; otherwise the file's bytes from
// `len` on are read here and handed over as memory input (flag bits 0-2 set to 1), so a file under
// any name, and at any depth of folders, decodes the same.
class OutsideInput {
public:
    // FileReadError when such a file cannot be read.
    spi::Result make(spi::BufArg buf, spi::Length len, unsigned flag);
    const char* buf() const { return m_buf; }
    spi::Length len() const { return m_len; }
    unsigned flag() const { return m_flag; }

private:
    std::string m_name;
    std::vector<std::uint8_t> m_bytes;
    const char* m_buf = nullptr;
    spi::Length m_len = 0;
    unsigned m_flag = 0;
};

// The file name IsSupported is handed for a wide name: the ANSI form, with '?' for each character
// that has none (the outside plug-in judges by the bytes of `dw`, the name serves its extension).
std::string ansiNameForSupport(const char16_t* name);

} // namespace jpegwrap
