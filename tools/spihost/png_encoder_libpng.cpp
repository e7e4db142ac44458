// convert's PNG writer on Linux: libpng with the "sub" filter on every row and zlib's run-length
// strategy (Z_RLE: matches at distance one only, so no search for matches). A filtered row of a
// drawn picture or a photo is mostly runs of small differences, which this codes nearly as well as
// zlib's full search: on the benchmark's pictures (bench/convert) it ran about 16 times as fast as
// libpng's defaults (level 6, every filter tried on every row), with files about 4 % (3.9 %)
// larger.
#include "png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace spihost {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

} // namespace

PngThreadScope::PngThreadScope() = default;
PngThreadScope::~PngThreadScope() = default;

bool encodePng(const Picture& picture, std::vector<std::uint8_t>& out, std::string& error) {
    out.clear();
    std::string pngError;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, onError, onWarning);
    if (!png) {
        error = "the PNG writer could not be set up";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "the PNG writer could not be set up";
        return false;
    }
    // Everything setjmp may skip over lives outside this frame or is not changed after it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "PNG encoding failed: " + pngError;
        return false;
    }
    out.reserve(picture.pixels.size() / 2 + 1024);
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 picture.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    const std::size_t rowBytes = std::size_t(picture.width) * picture.channels;
    for (std::int32_t y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + std::size_t(y) * rowBytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace spihost
