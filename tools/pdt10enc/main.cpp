// pdt10enc IN.png|IN.bmp OUT.pdt [--no-mask] [--verify] [--fast]
//
// A 24-bit picture gives a PDT10 without mask; a 32-bit one (PNG with alpha, 32-bit BMP) a
// PDT10 whose mask stream holds the alpha channel. --verify decodes the result with the decoder
// the plug-ins use and compares it with the input. Exit status 0 on success, 1 on failure,
// 2 on wrong usage. File names are UTF-8 on Linux and UTF-16 on Windows (see tool_text.h).
#include "image_files.h"
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "tool_text.h"
#include "toolkit_version.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

using tooltext::format;
using tooltext::print;

// Prints to stderr for --help as well; the caller picks the exit status.
void usage() {
    print(stderr, "usage: pdt10enc IN.png|IN.bmp OUT.pdt [--no-mask] [--verify] [--fast]\n"
                  "  --no-mask  leave out the mask stream even when the input has alpha\n"
                  "  --verify   decode the result and compare it with the input\n"
                  "  --fast     greedy matching with short hash chains (larger files)\n"
                  "  --version  print the version and stop\n");
}

// Decodes `block` and compares colour (and mask) with `img`; prints the first difference.
bool verify(const std::vector<std::uint8_t>& block, const pdt10enc::Image& img, bool with_mask) {
    const auto stride = pdt10::rowStride(img.width);
    const auto bytes = pdt10::pictureBytes(img.width, img.height);
    if (!stride || !bytes) {
        std::fprintf(stderr, "pdt10enc: verify: the picture is too large to decode\n");
        return false;
    }
    // The decoder writes the whole picture here, so the buffer has the padded size from
    // pictureBytes, not width x height x 3.
    std::vector<std::uint8_t> bits(*bytes);
    pdt10::DecodeTarget t;
    t.width = img.width;
    t.height = img.height;
    t.bits = bits.data();
    t.bits_size = bits.size();
    if (const auto r = pdt10::DecodePlain(t, block); r != pdt10::Result::Success) {
        std::fprintf(stderr, "pdt10enc: verify: the decoder refused the result (code %d)\n", pdt10::toInt(r));
        return false;
    }
    const std::size_t w = static_cast<std::size_t>(img.width);
    for (std::size_t y = 0; y < std::size_t(img.height); ++y) {
        // Decoded rows lie bottom-up while img runs top to bottom: with 3 rows, y = 0 is compared
        // with decoded row 2.
        const std::uint8_t* row = &bits[(img.height - 1 - y) * *stride];
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t* in = &img.pixels[(y * w + x) * img.channels];
            const std::uint8_t* out = row + 3 * x;
            // The decoder gives blue, green, red and img holds red, green, blue, so the outer two
            // are compared crosswise.
            if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0]) {
                std::fprintf(stderr, "pdt10enc: verify: pixel (%zu, %zu) differs\n", x, y);
                return false;
            }
        }
    }
    if (with_mask) {
        // The mask offset counts from the start of the block: assembleBlock sets it to 32 plus the
        // length of the colour stream.
        const auto h = *pdt10::readPdtHeader(block);
        auto history = std::make_unique<pdt10::MaskHistory>();
        auto dec =
            pdt10::startMaskDecoder(std::span(block).subspan(h.mask_offset), *history, static_cast<std::uint32_t>(w));
        std::vector<std::uint8_t> row(w);
        // Unlike the colour rows, mask rows come top to bottom, in the order encodePdt10 gathered
        // them. The decoder carries its state from row to row, so they must be taken in sequence.
        for (std::size_t y = 0; y < std::size_t(img.height); ++y) {
            if (pdt10::DecodeMaskRow(dec, row) != pdt10::Result::Success) {
                std::fprintf(stderr, "pdt10enc: verify: the mask stream ends early\n");
                return false;
            }
            // The factor 4 holds because run asks for the mask comparison only when the picture
            // has four channels.
            for (std::size_t x = 0; x < w; ++x)
                if (row[x] != img.pixels[(y * w + x) * 4 + 3]) {
                    std::fprintf(stderr, "pdt10enc: verify: mask value (%zu, %zu) differs\n", x, y);
                    return false;
                }
        }
    }
    return true;
}

// Returns the exit status. Nothing is written to disk until reading, encoding and any requested
// verification have succeeded.
int run(const std::vector<tooltext::Argument>& args) {
    std::vector<const tooltext::Argument*> files;
    pdt10enc::EncodeOptions options;
    bool do_verify = false;
    // Options and file names may be mixed freely. Arguments are handled from left to right, so an
    // unknown option before --version still ends with status 2.
    for (const tooltext::Argument& arg : args) {
        const std::string& a = arg.text;
        if (a == "--no-mask")
            options.no_mask = true;
        else if (a == "--verify")
            do_verify = true;
        else if (a == "--fast") {
            // Takes the longest match found at each position instead of the cheapest path, and
            // looks at no more than 8 chain candidates for it.
            options.optimal_parse = false;
            options.max_chain = 8;
        } else if (a == "--version") {
            print(stdout, format("pdt10enc %s\n", TOOLKIT_VERSION));
            return 0;
        } else if (a == "-h" || a == "--help") {
            usage();
            // A lone "-" is not an option and counts as a file name.
            return 0;
        } else if (a.size() > 1 && a[0] == '-') {
            print(stderr, "pdt10enc: unknown option " + a + "\n");
            usage();
            return 2;
        } else
            files.push_back(&arg);
    }
    if (files.size() != 2) {
        usage();
        return 2;
    }
    std::string error;
    const auto img = pdt10enc::readImage(files[0]->path, error);
    if (!img) {
        print(stderr, "pdt10enc: " + error + "\n");
        return 1;
    }
    // Must stay the same condition as in encodePdt10, or verify would look for a mask stream that
    // was not written.
    const bool with_mask = img->channels == 4 && !options.no_mask;
    pdt10enc::Picture pic;
    // The encoder reads through this pointer, so img has to outlive the encodePdt10 call.
    pic.pixels = img->pixels.data();
    pic.width = img->width;
    pic.height = img->height;
    pic.format = img->channels == 4 ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb;
    std::vector<std::uint8_t> block;
    // encodePdt10 reports failure by throwing, for instance std::length_error for a block over 4
    // GiB; running out of memory arrives here too.
    try {
        block = pdt10enc::encodePdt10(pic, options);
    } catch (const std::exception& e) {
        print(stderr, std::string("pdt10enc: ") + e.what() + "\n");
        return 1;
    }
    if (do_verify && !verify(block, *img, with_mask))
        return 1;
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    const std::filesystem::path& target = files[1]->path;
    // The suffix is appended to the full name, out.pdt becoming out.pdt.tmp, which keeps both in
    // one directory for the rename. An existing file of that temporary name is overwritten.
    std::filesystem::path tmp = target;
    tmp += ".tmp";
    const std::string cannot = "pdt10enc: cannot write " + files[1]->text;
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
        // Closing flushes what is still buffered, so a full disk may show only now; the test has
        // to come after it. It also catches a failed open, and the file must be closed before it
        // is renamed on Windows.
        out.close();
        if (!out) {
            // A failure to remove the temporary file is dropped, since the failed write is what
            // the user needs to hear about.
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            print(stderr, cannot + "\n");
            return 1;
        }
    }
    std::error_code ec;
    // Replaces an existing target file. With an error_code the call reports failure through ec
    // instead of throwing.
    std::filesystem::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        print(stderr, cannot + ": " + ec.message() + "\n");
        return 1;
    }
    // The raw size counts 4 bytes per pixel with a mask and 3 without, even if --no-mask dropped
    // an alpha channel. A 100 x 100 picture without mask is 30000 raw bytes, so a block of 6000
    // bytes prints 20.0 %.
    print(stdout, files[1]->text +
                      format(": %d x %d, %s, %zu bytes (%.1f %% of the raw pixels)\n", img->width, img->height,
                             with_mask ? "with mask" : "no mask", block.size(),
                             100.0 * double(block.size()) / (double(img->width) * img->height * (with_mask ? 4 : 3))));
    return 0;
}

} // namespace

TOOL_TEXT_MAIN("pdt10enc", run)
