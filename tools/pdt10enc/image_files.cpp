// The encoder's input: BMP files are read here (BITMAPINFOHEADER or later, uncompressed or
// BI_BITFIELDS with the usual 32-bit masks, 24 or 32 bits, either row order); PNG files go to
// decodePng, which is libpng on Linux (png_libpng.cpp) and the system's imaging component on
// Windows (png_wic.cpp).
#include "image_files.h"

#include "tool_text.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace pdt10enc {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
    // Each byte is widened before its shift, because a plain uint8_t promotes to int, where a top
    // byte of 0x80 or more shifted by 24 would not fit. The bytes 36 00 00 00 (hex) give 54.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// Every size and offset from the file is checked before it is used as an index, and each failed
// check sets error. The order matters, since later checks rely on earlier ones.
std::optional<Image> readBmp(const std::vector<std::uint8_t>& f, std::string& error) {
    if (f.size() < 54) {
        error = "the BMP file is shorter than its headers";
        return std::nullopt;
    }
    const std::uint32_t off_bits = le32(&f[10]);
    const std::uint32_t header_size = le32(&f[14]);
    const std::int32_t width = static_cast<std::int32_t>(le32(&f[18]));
    const std::int32_t raw_height = static_cast<std::int32_t>(le32(&f[22]));
    const std::uint16_t bits = le16(&f[28]);
    const std::uint32_t compression = le32(&f[30]);
    // The subtraction cannot wrap, as at least 54 bytes are known to be there.
    if (header_size < 40 || header_size > f.size() - 14) {
        error = "the BMP file has an unknown header";
        return std::nullopt;
    }
    if (bits != 24 && bits != 32) {
        error = "only 24- and 32-bit BMP files are read";
        return std::nullopt;
    }
    if (!(compression == 0 || (compression == 3 && bits == 32))) {
        error = "compressed BMP files are not read";
        return std::nullopt;
    }
    if (compression == 3) {
        // Only the common B8G8R8A8 layout. The masks follow the 40-byte part of the header,
        // inside a longer header or after a short one.
        const std::size_t masks = 54;
        // The length test comes first so that the masks are only read when all 66 bytes exist.
        // These masks put red in byte 2 and blue in byte 0, which the copy loop below relies on.
        if (f.size() < masks + 12 || le32(&f[masks]) != 0x00FF0000 || le32(&f[masks + 4]) != 0x0000FF00 ||
            le32(&f[masks + 8]) != 0x000000FF) {
            error = "only BMP bit fields in the usual order are read";
            return std::nullopt;
        }
    }
    if (width <= 0 || raw_height == 0 || raw_height == INT32_MIN) {
        error = "the BMP file has no pixels";
        return std::nullopt;
    }
    const bool top_down = raw_height < 0;
    const std::int64_t height = top_down ? -std::int64_t(raw_height) : raw_height;
    // Both factors are positive and below 2^31, so the 64-bit product cannot overflow. A picture
    // of 16384 x 16384 is exactly the limit and passes; the limit also makes height fit an int.
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
        error = "the picture is too large";
        return std::nullopt;
    }
    const std::size_t bpp = bits / 8;
    // Rows are padded to a multiple of 4: 5 pixels of 24 bits take 15 bytes, stored as 16.
    const std::size_t row_bytes = (std::size_t(width) * bpp + 3) & ~std::size_t(3);
    // Dividing the bytes left by the row length avoids a product that could overflow where size_t
    // has 32 bits. The last row must be there with its padding.
    if (off_bits > f.size() || (f.size() - off_bits) / row_bytes < std::size_t(height)) {
        error = "the BMP file ends before its last row";
        return std::nullopt;
    }
    Image img;
    img.width = width;
    img.height = static_cast<int>(height);
    img.channels = bits == 32 ? 4 : 3;
    img.pixels.resize(std::size_t(width) * height * img.channels);
    for (std::int64_t y = 0; y < height; ++y) {
        // A positive height means the bottom row is stored first: with 3 rows, output row 0 comes
        // from stored row 2.
        const std::int64_t stored = top_down ? y : height - 1 - y;
        const std::uint8_t* src = &f[off_bits + std::size_t(stored) * row_bytes];
        std::uint8_t* dst = &img.pixels[std::size_t(y) * width * img.channels];
        for (std::int32_t x = 0; x < width; ++x, src += bpp, dst += img.channels) {
            // The file holds blue, green, red; Image wants red first.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (img.channels == 4)
                dst[3] = src[3];
        }
    }
    return img;
}

} // namespace

std::optional<Image> readImage(const std::filesystem::path& path, std::string& error) {
    const std::string name = tooltext::pathText(path);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + name;
        return std::nullopt;
    }
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + name;
        return std::nullopt;
    }
    static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (f.size() >= 8 && std::memcmp(f.data(), kPngSignature, 8) == 0)
        return decodePng(f, error);
    // Two bytes are enough to choose the BMP reader, which itself refuses a file too short for its
    // headers.
    if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M')
        return readBmp(f, error);
    error = name + " is neither a PNG nor a BMP file";
    return std::nullopt;
}

} // namespace pdt10enc
