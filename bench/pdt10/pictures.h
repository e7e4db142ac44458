// The benchmark's pictures, drawn in code so that every run decodes the same pixels:
//   sprite  640 x 480 RGBA: flat fills, a shaded gradient, anti-aliased edges, transparent
//           surround (a character-like figure as a game's pose pictures have)
//   photo   800 x 600 RGB: smooth multi-scale value noise with fine grain (a background)
//   icon    32 x 32 RGBA: a small figure with anti-aliased edges
//   camera  800 x 600 RGB: a smooth scene under fine sensor noise; nearly every pixel's exact
//           colour recurs somewhere in the window, so an encoder that takes every one-pixel
//           match makes its stream mostly one-pixel copies at scattered distances
//   mixed icon  32 x 32 RGBA: the icon under fine noise on most of its figure, so that its
//           colour stream is short literal runs and one-pixel copies mixed (about 42 % and 41 %
//           of the tokens with the encoder's default settings)
// and two streams written token by token, the extremes of the token mix:
//   all literals          every pixel a literal (random pixels)
//   distance-one runs     one literal, then only copies at distance 1 of scattered counts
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
Rgba makeCameraPhoto(int width, int height);
Rgba makeMixedIcon(int size);

// Whole PDT10 blocks without mask.
std::vector<std::uint8_t> makeAllLiteralsBlock(int width, int height);
std::vector<std::uint8_t> makeDistanceOneRunsBlock(int width, int height);

// A block without mask whose colour stream is that of `block` (also without mask) `times` over,
// token for token: a picture `times` as tall with the same token mix in every band of rows.
// (A copy that reached back before the first value now reads the band above.)
std::vector<std::uint8_t> repeatColourStream(const std::vector<std::uint8_t>& block, int times);

} // namespace pdt10bench
