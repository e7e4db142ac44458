// JPEG decoding of the ifjpeg stand-in, through libjpeg-turbo's TurboJPEG (Linux only).
#include "picture_source.h"

#include <turbojpeg.h>

namespace ifjpeg {

namespace {
class Decompressor {
public:
    Decompressor() : m_handle(tjInitDecompress()) {}
    ~Decompressor() {
        if (m_handle)
            tjDestroy(m_handle);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;
    tjhandle get() const { return m_handle; }

private:
    tjhandle m_handle;
};
} // namespace

std::optional<PictureSize> jpegSize(std::span<const std::uint8_t> data) {
    Decompressor d;
    if (!d.get())
        return std::nullopt;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(d.get(), data.data(), static_cast<unsigned long>(data.size()), &width, &height,
                            &subsampling, &colourspace) != 0)
        return std::nullopt;
    PictureSize s;
    s.width = width;
    s.height = height;
    return s;
}

bool decodeJpeg(std::span<const std::uint8_t> data, const PictureSize& size, std::uint8_t* bits) {
    Decompressor d;
    if (!d.get())
        return false;
    int rc = tjDecompress2(d.get(), data.data(), static_cast<unsigned long>(data.size()), bits, size.width,
                           static_cast<int>(size.stride), size.height, TJPF_BGR, TJFLAG_BOTTOMUP);
    // A warning (a damaged but decodable stream) still delivers every row, as viewers show it.
    return rc == 0 || tjGetErrorCode(d.get()) == TJERR_WARNING;
}

} // namespace ifjpeg
