// Binding of the outside JPEG plug-in (see jpeg_plugin.h).
#include "jpeg_plugin.h"

#include "host/input_source.h"
#include "jpegwrap.h"

#include <array>

namespace jpegwrap {

namespace pf = spi::platform;

std::optional<JpegPlugin> bindJpegPluginAt(const std::string& path) {
    std::optional<spi::LoadedPlugin> loaded = spi::LoadedPlugin::load(path);
    // GetPluginInfo is looked up as a host does, but never called: its absence is no failure.
    if (!loaded || !(*loaded)->IsSupported || !(*loaded)->GetPictureInfo || !(*loaded)->GetPicture)
        return std::nullopt; // the library is released with `loaded`
    return JpegPlugin(std::move(*loaded));
}

std::optional<JpegPlugin> bindJpegPluginFrom(std::span<const std::string> folders) {
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (folders[i].empty())
            continue;
        bool seen = false; // the program may lie in the wrapper's own folder
        for (std::size_t k = 0; k < i; ++k)
            seen = seen || folders[k] == folders[i];
        if (seen)
            continue;
        if (std::optional<JpegPlugin> plugin = bindJpegPluginAt(folders[i] + kJpegPluginName))
            return plugin;
    }
    return std::nullopt;
}

std::optional<JpegPlugin> BindJpegPlugin() {
    // The folder of this module (the wrapper), then the host program's; never the current folder
    // or a search path.
    const std::array<std::string, 2> folders = {pf::moduleDirectory(reinterpret_cast<const void*>(&BindJpegPlugin)),
                                                pf::executableDirectory()};
    return bindJpegPluginFrom(folders);
}

spi::Result OutsideInput::make(spi::BufArg buf, spi::Length len, unsigned flag) {
    m_len = len;
    m_flag = flag;
    m_buf = reinterpret_cast<const char*>(buf.bytes());
    const char16_t* wide = buf.path().wide();
    if (spi::isMemoryInput(flag) || !wide)
        return spi::Result::Success;
    if (std::optional<std::string> ansi = pf::utf16ToAnsi(spi::wideText(wide)); ansi && ansi->size() < kAnsiPathLimit) {
        m_name = std::move(*ansi);
        m_buf = m_name.c_str();
        return spi::Result::Success;
    }
    if (len < 0)
        return spi::Result::FileReadError;
    spi::InputSource input({spi::Result::FileReadError, spi::Result::FileReadError, spi::Result::NoMemory});
    if (spi::Result r = input.openFile(wide, static_cast<std::uint64_t>(len)); r != spi::Result::Success)
        return r;
    if (spi::Result r = input.readAll(m_bytes); r != spi::Result::Success)
        return r;
    m_bytes.push_back(0); // a valid address even for no bytes
    m_buf = reinterpret_cast<const char*>(m_bytes.data());
    m_len = static_cast<spi::Length>(m_bytes.size() - 1);
    m_flag = (flag & ~spi::kInputMask) | 1;
    return spi::Result::Success;
}

std::string ansiNameForSupport(const char16_t* name) {
    std::u16string_view text = spi::wideText(name);
    if (std::optional<std::string> whole = pf::utf16ToAnsi(text))
        return *whole;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() ? 2 : 1;
        std::optional<std::string> one = pf::utf16ToAnsi(text.substr(i, n));
        out += one ? *one : std::string("?");
        i += n;
    }
    return out;
}

} // namespace jpegwrap
