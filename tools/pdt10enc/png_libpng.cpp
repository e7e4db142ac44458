// PNG input through libpng (Linux), its transforms set to give 8-bit RGB or RGBA whatever the
// file holds: palette and grey expanded, tRNS turned into alpha, 16-bit samples cut to their high
// byte (png_set_strip_16), no gamma.
#include "image_files.h"

#include <png.h>

#include <cstring>

namespace pdt10enc {

namespace {

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Runs on every return from decodePng, including the early ones where png or info is still
    // null; libpng does nothing for a null png.
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct MemorySource {
    const std::vector<std::uint8_t>* data;
    std::size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    // pos never passes the end of the data, so the subtraction below cannot wrap. png_error does
    // not return: it jumps to the setjmp in decodePng, so the copy runs only when all count bytes
    // are there.
    auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (src->data->size() - src->pos < count)
        png_error(png, "the PNG file ends early");
    std::memcpy(out, src->data->data() + src->pos, count);
    src->pos += count;
}

} // namespace

std::optional<Image> decodePng(const std::vector<std::uint8_t>& f, std::string& error) {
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
    // These locals stand before setjmp so that a jump back from libpng crosses no constructor or
    // destructor.
    MemorySource src{&f, 0};
    Image img;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(r.png))) {
        error = "the PNG file is damaged";
        return std::nullopt;
    }
    png_set_read_fn(r.png, &src, readFromMemory);
    png_read_info(r.png, r.info);
    const png_uint_32 width = png_get_image_width(r.png, r.info);
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    // Multiplied in 64 bits, as 65536 x 65536 would wrap to 0 in 32, and checked before any pixel
    // memory is taken.
    if (std::uint64_t(width) * height > kMaxPixels) {
        error = "the picture is too large";
        return std::nullopt;
    }
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_gray_to_rgb(r.png);
    png_set_interlace_handling(r.png);
    // Makes info describe the transformed rows, so it must follow the png_set calls and precede
    // the channel count: a palette file counts 1 channel before it, 3 or 4 after.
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
    // Rows are packed without padding: at width 5 with 4 channels, row 2 starts at byte 40.
    // Interlaced files revisit rows, so libpng needs all the pointers at once.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = &img.pixels[std::size_t(y) * width * img.channels];
    png_read_image(r.png, rows.data());
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(r.png, nullptr);
    return img;
}

} // namespace pdt10enc
