// pdt10_heap_probe write DIR       writes sprite.pdt, photo.pdt and icon.pdt (the benchmark's pictures)
// pdt10_heap_probe decode FILE MODE  reads FILE, makes its target, then decodes it once
//                                  (MODE plain, key or blend; none skips the decode) and prints the bytes of the file
//                                  copy and of the target, so that a heap profile's peak can be
//                                  split into those two and what the decoder itself used.
#include "pdt10.h"
#include "pdt10_encoder.h"
#include "pictures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
            const auto b = pdt10enc::encodePdt10({p.img.pixels.data(), p.img.width, p.img.height, fmt, 0});
            std::ofstream(std::string(argv[2]) + "/" + p.name, std::ios::binary)
                .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        }
        return 0;
    }
    if (argc != 4 || std::strcmp(argv[1], "decode") != 0) {
        std::fprintf(stderr, "usage: pdt10_heap_probe write DIR | decode FILE plain|key|blend|none\n");
        return 2;
    }
    // The file is read with plain system calls into a block of its exact size, so that no
    // stream buffer comes and goes: the heap's peak is then the file, the target and what
    // the decoder itself takes.
    std::setvbuf(stdout, nullptr, _IONBF, 0); // no stdout buffer appearing after the decode
    std::vector<std::uint8_t> file;
    {
        const int fd = open(argv[2], O_RDONLY);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            std::fprintf(stderr, "pdt10_heap_probe: cannot open %s\n", argv[2]);
            return 1;
        }
        file.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < file.size()) {
            const ssize_t n = read(fd, file.data() + got, file.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        close(fd);
        file.resize(got);
    }
    const auto h = pdt10::readPdtHeader(file);
    const auto bytes = h ? pdt10::pictureBytes(h->width, h->height) : std::nullopt;
    if (!bytes) {
        std::fprintf(stderr, "pdt10_heap_probe: %s is not a PDT10 picture\n", argv[2]);
        return 1;
    }
    std::unique_ptr<std::uint8_t[]> bits(new std::uint8_t[*bytes]());
    pdt10::DecodeTarget t;
    t.width = h->width, t.height = h->height, t.bits = bits.get(), t.bits_size = *bytes;
    const std::string mode = argv[3];
    t.threshold = mode == "key" ? 64 : 0xFFFFFFFF;
    pdt10::Result r = pdt10::Result::Success;
    if (mode == "plain")
        r = pdt10::DecodePlain(t, file);
    else if (mode == "key" || mode == "blend")
        r = pdt10::DecodeComposed(t, file);
    // "none": everything but the decode, the baseline of a heap profile.
    std::printf("file %zu target %zu result %d\n", file.size(), *bytes, pdt10::toInt(r));
    return r == pdt10::Result::Success ? 0 : 1;
}
