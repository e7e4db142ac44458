// Writes the pictures the Wine tests compare across the three builds into the folder given:
//   plain.pdt      13 x 9, no mask
//   masked.pdt     23 x 17 with a mask of every interesting value
//   offset.bin     masked.pdt after 100 bytes of something else
//   trailing.pdt   masked.pdt followed by one more byte
//   bg24.bmp, bg8.bmp, bgtd.bmp (24-bit, stored top-down), bg.pdt (with a mask of its own),
//   bg16.bmp (not usable as a background)
#include "pictorn_fixtures.h"

#include <cstdio>

int main(int argc, char** argv) {
    using namespace pictorn_test;
    if (argc != 2) {
        std::fprintf(stderr, "usage: pictorn_write_fixtures FOLDER\n");
        return 2;
    }
    try {
        const fs::path dir = argv[1];
        fs::create_directories(dir);
        const Image plain = makePicture(13, 9, false);
        const Image masked = makePicture(23, 17, true, 5);
        writeFile(dir / "plain.pdt", encodePdt(plain));
        const std::vector<std::uint8_t> m = encodePdt(masked);
        writeFile(dir / "masked.pdt", m);
        std::vector<std::uint8_t> offset(100, 0x5A);
        offset.insert(offset.end(), m.begin(), m.end());
        writeFile(dir / "offset.bin", offset);
        std::vector<std::uint8_t> trailing = m;
        trailing.push_back(0);
        writeFile(dir / "trailing.pdt", trailing);
        writeFile(dir / "bg24.bmp", makeBmp(makeBackground(45, 30)));
        writeFile(dir / "bg8.bmp", makeBmp(makePaletteBackground(31, 21), {.bits = 8}));
        writeFile(dir / "bgtd.bmp", makeBmp(makeBackground(19, 40), {.topDown = true}));
        writeFile(dir / "bg16.bmp", makeBmp(makeBackground(30, 20), {.bits = 16}));
        Image bgWithMask = makeBackground(29, 25);
        bgWithMask.mask.assign(std::size_t(29) * 25, 7);
        writeFile(dir / "bg.pdt", encodePdt(bgWithMask));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pictorn_write_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
