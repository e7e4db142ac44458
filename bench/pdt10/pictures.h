// The benchmark's pictures, drawn in code so that every run decodes the same pixels:
//   sprite  640 x 480 RGBA: flat fills, a shaded gradient, anti-aliased edges, transparent
//           surround (a character-like figure as a game's pose pictures have)
//   photo   800 x 600 RGB: smooth multi-scale value noise with fine grain (a background)
//   icon    32 x 32 RGBA: a small figure with anti-aliased edges
#pragma once

#include <cstdint>
#include <vector>

namespace pdt10bench {

struct Rgba {
    int width = 0;
    int height = 0;
    int channels = 4;                 // 3: red green blue; 4: red green blue alpha
    std::vector<std::uint8_t> pixels; // rows top to bottom
};

Rgba makeSprite(int width, int height);
Rgba makePhoto(int width, int height);
Rgba makeIcon(int size);

} // namespace pdt10bench
