// PNG input goes through libpng with its transforms set to give 8-bit RGB or RGBA whatever the
// file holds (palette, grey, 16-bit, tRNS); BMP input is read here: BITMAPINFOHEADER or later,
// uncompressed (or BI_BITFIELDS with the usual 32-bit masks), 24 or 32 bits, either row order.
#include "image_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace pdt10enc {

namespace {

// Pictures larger than this are refused rather than attempted: the PDT10 sizes are 32-bit and
// the decoder accepts at most 2 GiB of rows.
constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 28;

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

// Checks everything before allocating: header fields first, then the pixel count, then that the
// file holds all the rows. The copy loop at the end relies on these checks and tests nothing
// itself.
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
    // The subtraction cannot wrap, since the file has at least 54 bytes here.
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
        // The size test comes first so that the twelve mask bytes exist before they are read. Read
        // as little-endian values, these masks put blue in byte 0, green in byte 1 and red in byte
        // 2, which is the order the copy loop expects.
        if (f.size() < masks + 12 || le32(&f[masks]) != 0x00FF0000 || le32(&f[masks + 4]) != 0x0000FF00 ||
            le32(&f[masks + 8]) != 0x000000FF) {
            error = "only BMP bit fields in the usual order are read";
            return std::nullopt;
        }
    }
    // INT32_MIN is refused along with the empty sizes: its magnitude, 2^31, would not fit the int
    // height of Image.
    if (width <= 0 || raw_height == 0 || raw_height == INT32_MIN) {
        error = "the BMP file has no pixels";
        return std::nullopt;
    }
    const bool top_down = raw_height < 0;
    const std::int64_t height = top_down ? -std::int64_t(raw_height) : raw_height;
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
        error = "the picture is too large";
        return std::nullopt;
    }
    const std::size_t bpp = bits / 8;
    // Stored rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits take 15 bytes, and (15
    // + 3) & ~3 gives 16. At 32 bits the rounding changes nothing.
    const std::size_t row_bytes = (std::size_t(width) * bpp + 3) & ~std::size_t(3);
    // Testing off_bits first keeps the subtraction from wrapping, and dividing by row_bytes avoids
    // a product that could overflow. The last row must be there with its padding too.
    if (off_bits > f.size() || (f.size() - off_bits) / row_bytes < std::size_t(height)) {
        error = "the BMP file ends before its last row";
        return std::nullopt;
    }
    Image img;
    img.width = width;
    img.height = static_cast<int>(height);
    // A 32-bit file always gives four channels, its fourth byte being taken as alpha as it stands,
    // with or without bit fields.
    img.channels = bits == 32 ? 4 : 3;
    img.pixels.resize(std::size_t(width) * height * img.channels);
    for (std::int64_t y = 0; y < height; ++y) {
        // Image rows run top to bottom, so a bottom-up file is read from its end: with 3 rows, y =
        // 0 takes stored row 2.
        const std::int64_t stored = top_down ? y : height - 1 - y;
        const std::uint8_t* src = &f[off_bits + std::size_t(stored) * row_bytes];
        std::uint8_t* dst = &img.pixels[std::size_t(y) * width * img.channels];
        for (std::int32_t x = 0; x < width; ++x, src += bpp, dst += img.channels) {
            // The file holds blue, green, red; Image wants red, green, blue.
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (img.channels == 4)
                dst[3] = src[3];
        }
    }
    return img;
}

// Owns the libpng structures and frees them on every return from readPng, including the one
// reached by an error jump. The info pointer is passed on only once it has been created.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct MemorySource {
    const std::vector<std::uint8_t>* data;
    std::size_t pos;
};

// The callback through which libpng pulls its input. It must deliver exactly `count` bytes or not
// return: png_error jumps back to the setjmp in readPng. Since pos moves only after this check, it
// never passes the end of the data and the subtraction cannot wrap.
void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (src->data->size() - src->pos < count)
        png_error(png, "the PNG file ends early");
    std::memcpy(out, src->data->data() + src->pos, count);
    src->pos += count;
}

std::optional<Image> readPng(const std::vector<std::uint8_t>& f, std::string& error) {
    PngReader r;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!r.png) {
        error = "libpng could not start";
        return std::nullopt;
    }
    r.info = png_create_info_struct(r.png);
    if (!r.info) {
        error = "libpng could not start";
        return std::nullopt;
    }
    MemorySource src{&f, 0};
    Image img;
    std::vector<png_bytep> rows;
    // libpng reports errors by jumping back here, where setjmp then returns non-zero. It has to be
    // set before the reading calls below. `r`, `src`, `img` and `rows` are declared above it so
    // that such a jump skips none of their destructors.
    if (setjmp(png_jmpbuf(r.png))) {
        error = "the PNG file is damaged";
        return std::nullopt;
    }
    png_set_read_fn(r.png, &src, readFromMemory);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    if (std::uint64_t(width) * height > kMaxPixels) {
        error = "the picture is too large";
        return std::nullopt;
    }
    // Expands palettes to RGB, low-depth grey to 8 bits and tRNS to an alpha channel; the next two
    // calls cut 16-bit samples to 8 and turn grey into RGB. A 16-bit grey picture with alpha thus
    // comes out as 8-bit RGBA.
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_interlace_handling(r.png);
    // Must follow all the transform calls and precede png_get_channels, which otherwise would
    // still report the layout stored in the file.
    png_read_update_info(r.png, r.info);
    img.channels = png_get_channels(r.png, r.info);
    if (img.channels != 3 && img.channels != 4) {
        error = "the PNG file has an unexpected layout";
        return std::nullopt;
    }
    img.width = static_cast<int>(width);
    img.height = static_cast<int>(height);
    img.pixels.resize(std::size_t(width) * height * img.channels);
    rows.resize(height);
    // The row pointers point into img.pixels, so that vector must not be resized after this.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = &img.pixels[std::size_t(y) * width * img.channels];
    png_read_image(r.png, rows.data());
    // Reads on to the end of the file's chunks, so a file cut off after its pixel data also counts
    // as damaged.
    png_read_end(r.png, nullptr);
    return img;
}

} // namespace

// The whole file is loaded first, and its content, not its extension, picks the reader. An empty
// file matches neither signature and gets the last message.
std::optional<Image> readImage(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return std::nullopt;
    }
    std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (f.size() >= 8 && std::memcmp(f.data(), kPngSignature, 8) == 0)
        return readPng(f, error);
    // Two bytes are enough here, so a truncated BMP gets the more exact message from readBmp.
    if (f.size() >= 2 && f[0] == 'B' && f[1] == 'M')
        return readBmp(f, error);
    error = path + " is neither a PNG nor a BMP file";
    return std::nullopt;
}

} // namespace pdt10enc
