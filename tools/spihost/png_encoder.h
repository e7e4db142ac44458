// PNG files of convert's pictures: through libpng on Linux (at a fast zlib level), through the
// system's imaging component (WIC) on Windows. Both write 8-bit RGB, or RGBA for a picture with
// an alpha channel.
#pragma once

#include "convert_picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace spihost {

// False with `error` in words when the picture cannot be encoded.
bool encodePng(const Picture& picture, std::vector<std::uint8_t>& out, std::string& error);

// Set up what the encoder needs on the calling thread (COM on Windows); once per worker thread.
class PngThreadScope {
public:
    PngThreadScope();
    ~PngThreadScope();
    PngThreadScope(const PngThreadScope&) = delete;
    PngThreadScope& operator=(const PngThreadScope&) = delete;

private:
    bool m_initialised = false;
};

} // namespace spihost
