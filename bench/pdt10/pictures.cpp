// Shapes are drawn by signed distance: coverage = clamp(0.5 - distance, 0, 1), which gives the
// one-pixel anti-aliased rims that drawn sprites have.
#include "pictures.h"

#include "pdt10_encoder.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace pdt10bench {

namespace {

// Draws the benchmark's pictures and writes its token streams, with the same result on each run.
// For the sprite and icon, a distance function measures how far a pixel's centre lies from a
// shape's edge, cover turns that into an opacity, and over blends the colour in, so later shapes
// lie on top of earlier ones. The noise pictures draw from generators with fixed seeds in a fixed
// pixel order, so an added draw or a swapped loop changes the values that follow. Blocks come
// either from pixels passed to the encoder or from tokens laid out here and wrapped by
// assembleBlock.
struct Colour {
    double r, g, b;
};

// Scales the point so that the rim lies at k = 1, then turns the excess back into pixels with the
// smaller radius. This is exact for circles and an estimate for ellipses: with radii 85 and 95, a
// point 10 pixels above the top gives k = 1.105 and a distance of about 8.9. Both radii must be
// above zero.
double ellipseDistance(double x, double y, double cx, double cy, double rx, double ry) {
    const double nx = (x - cx) / rx, ny = (y - cy) / ry;
    const double k = std::sqrt(nx * nx + ny * ny);
    return (k - 1.0) * std::min(rx, ry);
}

// Measures to a box shrunk by r on each side, then subtracts r, which rounds the corners. Outside
// the inner box the length of (ox, oy) counts; inside it, the larger of the two negative offsets
// does. r may be at most half the shorter side, or the half extents turn negative.
double roundedBoxDistance(double x, double y, double x0, double y0, double x1, double y1, double r) {
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const double hx = (x1 - x0) / 2 - r, hy = (y1 - y0) / 2 - r;
    const double qx = std::abs(x - cx) - hx, qy = std::abs(y - cy) - hy;
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// Draws `cover` (0..1) of colour `c` over pixel p (straight alpha).
void over(std::uint8_t* p, const Colour& c, double cover) {
    // Besides saving work, this keeps a above zero for the division in mix: no cover over a
    // transparent pixel would give 0 / 0.
    if (cover <= 0)
        return;
    const double a0 = p[3] / 255.0;
    const double a = cover + a0 * (1 - cover);
    auto mix = [&](std::uint8_t dst, double src) {
        // Dividing by the resulting alpha keeps the colour straight. Cover 0.5 over a transparent
        // pixel gives a = 0.5 and the full source colour, so rims don't darken; over an opaque
        // pixel it gives the average of both.
        const double v = (src * cover + dst * a0 * (1 - cover)) / a;
        return std::uint8_t(std::clamp(std::lround(v), 0L, 255L));
    };
    p[0] = mix(p[0], c.r);
    p[1] = mix(p[1], c.g);
    p[2] = mix(p[2], c.b);
    p[3] = std::uint8_t(std::lround(a * 255));
}

double cover(double distance) {
    return std::clamp(0.5 - distance, 0.0, 1.0);
}

// Positions are laid out for a canvas 480 high and scaled by s, while the figure stays centred
// across the width. The image must have four channels.
void drawFigure(Rgba& img, double s) {
    const int w = img.width, h = img.height;
    const double cx = w / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &img.pixels[(std::size_t(y) * w + x) * 4];
            const double fx = x + 0.5, fy = y + 0.5;
            // Body: a rounded box, shaded top to bottom (a gradient).
            const double body = roundedBoxDistance(fx, fy, cx - 150 * s, 200 * s, cx + 150 * s, 470 * s, 40 * s);
            // Runs from 0 at the body's top (200) to 1 at its bottom (470); the clamp holds the
            // end colours for rows outside the body.
            const double shade = std::clamp((fy - 200 * s) / (270 * s), 0.0, 1.0);
            over(p, {40 + 120 * shade, 60 + 60 * shade, 160 - 80 * shade}, cover(body));
            // Collar and buttons: flat fills.
            over(p, {240, 240, 235},
                 cover(roundedBoxDistance(fx, fy, cx - 60 * s, 195 * s, cx + 60 * s, 240 * s, 10 * s)));
            for (int b = 0; b < 3; ++b)
                over(p, {220, 180, 40}, cover(ellipseDistance(fx, fy, cx, (270 + 60 * b) * s, 9 * s, 9 * s)));
            // Head, hair, eyes.
            over(p, {250, 214, 186}, cover(ellipseDistance(fx, fy, cx, 120 * s, 85 * s, 95 * s)));
            // Hair must follow the head, whose upper part it covers, and precede the eyes, whose
            // tops at 116 reach into the hair above them.
            over(p, {70, 40, 30}, cover(ellipseDistance(fx, fy, cx, 75 * s, 95 * s, 55 * s)));
            over(p, {30, 30, 60}, cover(ellipseDistance(fx, fy, cx - 32 * s, 130 * s, 10 * s, 14 * s)));
            over(p, {30, 30, 60}, cover(ellipseDistance(fx, fy, cx + 32 * s, 130 * s, 10 * s, 14 * s)));
        }
}

} // namespace

Rgba makeSprite(int width, int height) {
    // Zeroed pixels are transparent, so whatever no shape touches stays the surround.
    Rgba img{width, height, 4, std::vector<std::uint8_t>(std::size_t(width) * height * 4, 0)};
    drawFigure(img, height / 480.0);
    return img;
}

Rgba makeIcon(int size) {
    Rgba img{size, size, 4, std::vector<std::uint8_t>(std::size_t(size) * size * 4, 0)};
    const double c = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = &img.pixels[(std::size_t(y) * size + x) * 4];
            const double fx = x + 0.5, fy = y + 0.5;
            over(p, {30, 110, 200}, cover(roundedBoxDistance(fx, fy, 2, 2, size - 2, size - 2, size / 6.0)));
            over(p, {255, 255, 255}, cover(ellipseDistance(fx, fy, c, c, size / 4.0, size / 4.0)));
            over(p, {240, 60, 40}, cover(ellipseDistance(fx, fy, c, c, size / 8.0, size / 8.0)));
        }
    return img;
}

Rgba makePhoto(int width, int height) {
    Rgba img{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    std::mt19937 rng(2024);
    // Value noise: lattices of random values at several scales, bilinearly interpolated.
    struct Layer {
        int cell;
        double weight;
        int gw, gh;
        std::vector<double> v;
    };
    std::vector<Layer> layers;
    // The weights add up to 1, so each channel's summed noise stays within 0 to 1.
    for (auto [cell, weight] : {std::pair{160, 0.5}, {48, 0.25}, {12, 0.15}, {3, 0.1}}) {
        // Interpolation reads the point after the pixel's cell, hence two extra points: width 800
        // with cell 48 gives 18 points, and the last pixel, 799, reads points 16 and 17.
        Layer l{cell, weight, width / cell + 2, height / cell + 2, {}};
        l.v.resize(std::size_t(l.gw) * l.gh * 3);
        for (auto& e : l.v)
            e = std::uniform_real_distribution<double>(0, 1)(rng);
        layers.push_back(std::move(l));
    }
    std::normal_distribution<double> grain(0, 2.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double c[3] = {0, 0, 0};
            for (const auto& l : layers) {
                const double gx = double(x) / l.cell, gy = double(y) / l.cell;
                const int ix = int(gx), iy = int(gy);
                const double tx = gx - ix, ty = gy - iy;
                for (int k = 0; k < 3; ++k) {
                    // Each lattice point holds three values, one per channel, so the channels vary
                    // independently.
                    auto at = [&](int i, int j) { return l.v[(std::size_t(j) * l.gw + i) * 3 + k]; };
                    const double top = at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx;
                    const double bottom = at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx;
                    c[k] += l.weight * (top * (1 - ty) + bottom * ty);
                }
            }
            // A sky-to-ground tint so that channels are correlated, as in photographs.
            const double sky = double(y) / height;
            const double base[3] = {90 + 80 * sky, 120 + 40 * sky, 200 - 110 * sky};
            std::uint8_t* p = &img.pixels[(std::size_t(y) * width + x) * 3];
            for (int k = 0; k < 3; ++k)
                p[k] = std::uint8_t(std::clamp(std::lround(base[k] * 0.6 + c[k] * 110 + grain(rng)), 0L, 255L));
        }
    return img;
}

Rgba makeCameraPhoto(int width, int height) {
    Rgba img{width, height, 3, std::vector<std::uint8_t>(std::size_t(width) * height * 3)};
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0, 1.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double fx = double(x) / width, fy = double(y) / height;
            const double base[3] = {90 + 70 * fy + 20 * std::sin(fx * 6 + fy * 2),
                                    120 + 40 * fy + 15 * std::cos(fx * 4 - fy * 3),
                                    200 - 110 * fy + 10 * std::sin(fx * 9)};
            std::uint8_t* p = &img.pixels[(std::size_t(y) * width + x) * 3];
            // Noise is drawn afresh for each channel. The smooth base stays between 70 and 210,
            // far from both limits.
            for (int k = 0; k < 3; ++k)
                p[k] = std::uint8_t(std::clamp(std::lround(base[k] + noise(rng)), 0L, 255L));
        }
    return img;
}

Rgba makeMixedIcon(int size) {
    Rgba img = makeIcon(size);
    // Noise of sigma 1.45 on 78 % of the figure's pixels: most colours then recur only now and
    // then within the picture, as in a small dithered or photographic icon.
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0, 1.45);
    std::uniform_real_distribution<double> pick(0, 1);
    // The alpha test comes first, so transparent pixels use up no random values and stay
    // untouched. Alpha itself is never changed, and on the white disc the clamp lets noise only
    // darken.
    for (std::size_t i = 0; i < img.pixels.size(); i += 4)
        if (img.pixels[i + 3] > 0 && pick(rng) < 0.78)
            for (int k = 0; k < 3; ++k)
                img.pixels[i + k] = std::uint8_t(std::clamp(std::lround(img.pixels[i + k] + noise(rng)), 0L, 255L));
    return img;
}

namespace {

// Writes tokens with their control bytes: each control byte before the eight tokens it governs.
class TokenWriter {
public:
    void token(bool literal, const std::uint8_t* bytes, std::size_t n) {
        if (m_used == 8) {
            // An index rather than a pointer, because later insertions may move the vector's
            // storage.
            m_control = m_stream.size();
            m_stream.push_back(0);
            m_used = 0;
        }
        if (literal)
            m_stream[m_control] |= std::uint8_t(0x80 >> m_used);
        ++m_used;
        m_stream.insert(m_stream.end(), bytes, bytes + n);
    }
    const std::vector<std::uint8_t>& stream() const { return m_stream; }

private:
    std::vector<std::uint8_t> m_stream;
    std::size_t m_control = 0;
    // Starting as if full makes the first token open a control byte.
    int m_used = 8;
};

} // namespace

std::vector<std::uint8_t> repeatColourStream(const std::vector<std::uint8_t>& block, int times) {
    // Little-endian header fields; the top byte is widened to unsigned so that its shift can't
    // overflow a signed int.
    const int width = int(block[12] | block[13] << 8 | block[14] << 16 | std::uint32_t(block[15]) << 24);
    const int height = int(block[16] | block[17] << 8 | block[18] << 16 | std::uint32_t(block[19]) << 24);
    const std::uint64_t values = std::uint64_t(width) * std::uint64_t(height);
    // One writer serves all repeats because a pass need not end on a full control byte. After 10
    // tokens, the next pass's first token takes the third flag of the second control byte, so
    // copying the bytes whole would misplace the flags.
    TokenWriter out;
    for (int t = 0; t < times; ++t) {
        std::size_t pos = 32;
        unsigned control = 0, left = 0;
        // The pixel count ends each pass, so unused flags in the last control byte are not taken
        // for tokens.
        for (std::uint64_t produced = 0; produced < values;) {
            if (left == 0) {
                control = block.at(pos++);
                left = 8;
            }
            const bool literal = control & 0x80;
            control <<= 1;
            --left;
            const std::size_t n = literal ? 3 : 2;
            if (pos + n > block.size())
                throw std::invalid_argument("the colour stream ends early");
            out.token(literal, &block[pos], n);
            // A copy's length less one sits in the low four bits of its first byte: 0x23 yields 4
            // pixels.
            produced += literal ? 1 : (block[pos] & 0x0F) + 1u;
            pos += n;
        }
    }
    return pdt10enc::assembleBlock(width, height * times, out.stream(), {});
}

std::vector<std::uint8_t> makeAllLiteralsBlock(int width, int height) {
    std::mt19937 rng(11);
    std::vector<std::uint8_t> px(std::size_t(width) * height * 3);
    for (auto& b : px)
        b = std::uint8_t(rng());
    pdt10enc::EncodeOptions options;
    // Random pixels can still repeat by chance, so the option, not the data, rules out copies.
    options.literals_only = true;
    return pdt10enc::encodePdt10({px.data(), width, height, pdt10enc::PixelFormat::Rgb, 0}, options);
}

std::vector<std::uint8_t> makeDistanceOneRunsBlock(int width, int height) {
    std::mt19937 rng(13);
    std::vector<std::uint8_t> stream;
    std::size_t control = 0;
    int used = 8;
    // Only sets the flag; the caller appends the token's bytes right afterwards, since the next
    // control byte is placed at the stream's current end.
    auto token = [&](bool literal) {
        if (used == 8) {
            control = stream.size();
            stream.push_back(0);
            used = 0;
        }
        if (literal)
            stream[control] |= std::uint8_t(0x80 >> used);
        ++used;
    };
    token(true);
    stream.insert(stream.end(), {40, 160, 220});
    // The literal already supplies one pixel, so the picture needs at least one.
    std::uint64_t left = std::uint64_t(width) * height - 1;
    while (left > 0) {
        // Counts range from 1 to 16, the most four bits can hold, and the last is cut to the
        // pixels left.
        const std::uint32_t count = std::uint32_t(std::min<std::uint64_t>(left, rng() % 16 + 1));
        // The low four bits hold the count less one and the zero bits above them mean distance 1,
        // so a count of 16 is written as bytes 0x0F, 0x00.
        const std::uint32_t v = count - 1; // distance 1
        token(false);
        stream.insert(stream.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
        left -= count;
    }
    return pdt10enc::assembleBlock(width, height, stream, {});
}

} // namespace pdt10bench
