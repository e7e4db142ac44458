// Writes the 24-bit BMP pictures the Wine tests feed to the wrappers through the stand-in, into
// the folder named by the one argument:
//   pair.bmp    640 x 480 side-by-side pair with a textured picture, an edge ring and a gradient mask
//   nopair.bmp  the same with a dark top-left pixel (the pair-testing wrappers leave it whole)
//   odd.bmp     101 x 37 random pixels (odd width)
#include "pair_cases.h"
#include "test_support.h"

#include <cmath>
#include <iostream>

using namespace jwtest;

namespace {

Image texturedPair(std::size_t w, std::size_t h) {
    Image img(2 * w, h, kWhite);
    std::mt19937 rng(42);
    const double cx = w / 2.0, cy = h / 2.0, r = h / 3.0;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d < r) {
                img.set(x, y,
                        {static_cast<std::uint8_t>(rng() % 128), static_cast<std::uint8_t>(x % 256),
                         static_cast<std::uint8_t>(128 + rng() % 128)});
            }
            // Mask: opaque inside, a ring that runs through every class, white outside.
            if (d < r - 6)
                img.set(w + x, y, kBlack);
            else if (d < r + 6)
                img.set(w + x, y, grey(static_cast<std::uint8_t>((d - (r - 6)) / 12 * 255)));
        }
    return img;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: write_fixtures FOLDER\n";
        return 2;
    }
    fs::path dir = argv[1];
    fs::create_directories(dir);
    Image pair = texturedPair(320, 480);
    writeBmp(dir / "pair.bmp", pair);
    // The same under the extensions the always-splitting wrappers claim.
    writeBmp(dir / "pair.jpgm", pair);
    writeBmp(dir / "pair.jpgc", pair);
    pair.set(0, 479, grey(200));
    writeBmp(dir / "nopair.bmp", pair);
    writeBmp(dir / "odd.bmp", randomImage(101, 37, 5));
    return 0;
}
