// pdt10_heap_probe write DIR       writes sprite.pdt, photo.pdt and icon.pdt (the benchmark's pictures)
// pdt10_heap_probe decode FILE MODE  reads FILE, makes its target, then decodes it once
//                                  (MODE plain, key or blend) and prints the bytes of the file
//                                  copy and of the target, so that a heap profile's peak can be
//                                  split into those two and what the decoder itself used.
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "pictures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "write") == 0) {
        const struct {
            const char* name;
            pdt10bench::Rgba img;
        } pics[] = {{"sprite.pdt", pdt10bench::makeSprite(640, 480)},
                    {"photo.pdt", pdt10bench::makePhoto(800, 600)},
                    {"icon.pdt", pdt10bench::makeIcon(32)}};
        for (const auto& p : pics) {
            const auto fmt = p.img.channels == 4 ? pdt10enc::PixelFormat::Rgba : pdt10enc::PixelFormat::Rgb;
            const auto b = pdt10enc::EncodePdt10({p.img.pixels.data(), p.img.width, p.img.height, fmt, 0});
            std::ofstream(std::string(argv[2]) + "/" + p.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        }
        return 0;
    }
    if (argc != 4 || std::strcmp(argv[1], "decode") != 0) {
        std::fprintf(stderr, "usage: pdt10_heap_probe write DIR | decode FILE plain|key|blend\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto h = pdt10::ReadPdtHeader(file);
    const auto bytes = h ? pdt10::PictureBytes(h->width, h->height) : std::nullopt;
    if (!bytes) {
        std::fprintf(stderr, "pdt10_heap_probe: %s is not a PDT10 picture\n", argv[2]);
        return 1;
    }
    std::unique_ptr<std::uint8_t[]> bits(new std::uint8_t[*bytes]());
    pdt10::DecodeTarget t;
    t.width = h->width, t.height = h->height, t.bits = bits.get(), t.bits_size = *bytes;
    const std::string mode = argv[3];
    t.threshold = mode == "key" ? 64 : 0xFFFFFFFF;
    const pdt10::Result r = mode == "plain" ? pdt10::DecodePlain(t, file) : pdt10::DecodeComposed(t, file);
    std::printf("file %zu target %zu result %d\n", file.size(), *bytes, pdt10::toInt(r));
    return r == pdt10::Result::Success ? 0 : 1;
}
