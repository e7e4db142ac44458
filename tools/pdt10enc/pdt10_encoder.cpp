// The PDT10 encoder. Both streams are sequences of tokens under control bytes (eight tokens per
// control byte, most significant bit first, 1 = literal, 0 = copy):
//
//   colour literal   3 bytes blue, green, red          copy  uint16 ((distance-1) << 4) | (count-1)
//                                                             count 1..16, distance 1..4096
//   mask literal     1 byte                             copy  bytes count-2, distance-1
//                                                             count 2..257, distance 1..256
//
// Matches are found with hash chains over the window. The values are laid out after a prefix of
// one window of zeros, because the decoder reads a copy that reaches back before the first
// value as zeros; so black or transparent openings compress like any repeat. A chain gives up
// after max_chain candidates, so for the colour stream, where a copy of one pixel (2 bytes)
// already beats a literal (3 bytes), a position left without a match looks its value up in an
// exact table of the latest position of every value in the window: every one-pixel match is
// found, which is what turns the fine noise of photographs into copies.
//
// With optimal_parse, the longest match is found at every position first, then a backward pass
// picks for each position the cheapest of a literal or a copy of any length up to that match
// (costs in bits: control bit plus token). Otherwise the longest match is taken greedily.
#include "pdt10_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>

namespace pdt10enc {

namespace {

struct StreamParams {
    std::uint32_t window;    // largest distance
    std::uint32_t min_match; // shortest copy
    std::uint32_t max_match; // longest copy
    std::uint32_t literal_bits;
    std::uint32_t copy_bits;
    std::uint32_t hash_bits;
};

constexpr StreamParams kColourParams{4096, 1, 16, 25, 17, 16};
constexpr StreamParams kMaskParams{256, 2, 257, 9, 17, 16};

// Gathers tokens under control bytes.
class TokenWriter {
public:
    void literal(std::span<const std::uint8_t> bytes) {
        bit(true);
        m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    }
    void copy(std::uint8_t b0, std::uint8_t b1) {
        bit(false);
        m_out.push_back(b0);
        m_out.push_back(b1);
    }
    std::vector<std::uint8_t> take() { return std::move(m_out); }

private:
    void bit(bool one) {
        if (m_mask == 0) {
            m_control = m_out.size();
            m_out.push_back(0);
            m_mask = 0x80;
        }
        if (one)
            m_out[m_control] |= m_mask;
        m_mask >>= 1;
    }
    std::vector<std::uint8_t> m_out;
    std::size_t m_control = 0;
    std::uint8_t m_mask = 0;
};

struct Match {
    std::uint32_t length = 0;
    std::uint32_t distance = 0;
};

// The latest position of each value among the last `window` positions inserted, exactly. Open
// addressing over a table that is rebuilt from the last window every `window` insertions, so it
// never holds more than two windows of values (at most a quarter of its slots).
template <typename T> class LatestPositions {
public:
    LatestPositions(const std::vector<T>& values, std::uint32_t window)
        : m_values(values), m_window(window), m_slots(std::bit_ceil(std::size_t(window) * 8), kEmpty) {}

    // The latest position before `i` holding values[i], when it lies within the window.
    std::optional<std::size_t> find(std::size_t i) const {
        const T v = m_values[i];
        for (std::size_t k = slotOf(v);; k = next(k)) {
            const std::uint32_t pos = m_slots[k];
            if (pos == kEmpty)
                return std::nullopt;
            if (m_values[pos] == v)
                return i - pos <= m_window ? std::optional<std::size_t>(pos) : std::nullopt;
        }
    }

    // Makes `i` the latest position of its value; positions are inserted in increasing order.
    void insert(std::size_t i) {
        if (++m_since_rebuild > m_window) {
            std::fill(m_slots.begin(), m_slots.end(), kEmpty);
            for (std::size_t j = i - std::min<std::size_t>(i, m_window); j < i; ++j)
                put(j);
            m_since_rebuild = 1;
        }
        put(i);
    }

private:
    static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();
    std::size_t slotOf(T v) const { return (std::uint32_t(v) * 2654435761u >> 7) & (m_slots.size() - 1); }
    std::size_t next(std::size_t k) const { return (k + 1) & (m_slots.size() - 1); }
    void put(std::size_t i) {
        const T v = m_values[i];
        std::size_t k = slotOf(v);
        while (m_slots[k] != kEmpty && m_values[m_slots[k]] != v)
            k = next(k);
        m_slots[k] = static_cast<std::uint32_t>(i);
    }
    const std::vector<T>& m_values;
    std::uint32_t m_window;
    std::vector<std::uint32_t> m_slots;
    std::size_t m_since_rebuild = 0;
};

// Longest matches for every position of values[start..), values[0..start) being the zero prefix.
template <typename T, typename Hash>
std::vector<Match> findMatches(const std::vector<T>& values, std::size_t start, const StreamParams& p,
                               const EncodeOptions& options, Hash hash, std::uint32_t hash_span) {
    const std::size_t n = values.size();
    std::vector<Match> matches(n - start);
    if (options.literals_only)
        return matches;
    const std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> head(std::size_t(1) << p.hash_bits, none);
    std::vector<std::uint32_t> prev(n, none);
    auto insert = [&](std::size_t i) {
        if (i + hash_span > n)
            return;
        const std::uint32_t h = hash(&values[i]);
        prev[i] = head[h];
        head[h] = static_cast<std::uint32_t>(i);
    };
    // Only where a one-value copy pays: the colour stream.
    std::optional<LatestPositions<T>> latest;
    if (p.min_match == 1)
        latest.emplace(values, p.window);
    for (std::size_t i = start - std::min<std::size_t>(start, p.window); i < start; ++i) {
        insert(i);
        if (latest)
            latest->insert(i);
    }
    const int max_chain = std::max(1, options.max_chain);
    for (std::size_t i = start; i < n; ++i) {
        const std::size_t limit = std::min<std::size_t>(p.max_match, n - i);
        Match best;
        if (i + hash_span <= n && limit >= p.min_match) {
            std::uint32_t j = head[hash(&values[i])];
            for (int tries = 0; j != none && tries < max_chain; ++tries, j = prev[j]) {
                const std::size_t dist = i - j;
                if (dist > p.window)
                    break;
                std::size_t len = 0;
                while (len < limit && values[j + len] == values[i + len])
                    ++len;
                if (len > best.length) {
                    best = {static_cast<std::uint32_t>(len), static_cast<std::uint32_t>(dist)};
                    if (len == limit)
                        break;
                }
            }
        }
        if (best.length == 0 && latest)
            if (const auto j = latest->find(i))
                best = {1, static_cast<std::uint32_t>(i - *j)};
        if (best.length >= p.min_match)
            matches[i - start] = best;
        insert(i);
        if (latest)
            latest->insert(i);
    }
    return matches;
}

// Chooses, for each position, a literal (length 0) or a copy length, by least total cost.
std::vector<std::uint32_t> choosePath(const std::vector<Match>& matches, const StreamParams& p, bool optimal) {
    const std::size_t n = matches.size();
    std::vector<std::uint32_t> step(n, 0);
    if (!optimal) {
        for (std::size_t i = 0; i < n; ++i)
            step[i] = matches[i].length;
        return step;
    }
    std::vector<std::uint64_t> cost(n + 1, 0);
    for (std::size_t i = n; i-- > 0;) {
        std::uint64_t best = cost[i + 1] + p.literal_bits;
        std::uint32_t choice = 0;
        for (std::uint32_t len = p.min_match; len <= matches[i].length; ++len) {
            const std::uint64_t c = cost[i + len] + p.copy_bits;
            if (c <= best) {
                best = c;
                choice = len;
            }
        }
        cost[i] = best;
        step[i] = choice;
    }
    return step;
}

std::uint32_t colourHash(const std::uint32_t* v) {
    return (v[0] * 2654435761u) >> 16;
}
std::uint32_t maskHash(const std::uint8_t* v) {
    return std::uint32_t(v[0]) << 8 | v[1];
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

} // namespace

std::vector<std::uint8_t> encodeColourStream(std::span<const std::uint8_t> bgr, const EncodeOptions& options) {
    const StreamParams& p = kColourParams;
    const std::size_t count = bgr.size() / 3;
    std::vector<std::uint32_t> values(p.window + count, 0);
    for (std::size_t i = 0; i < count; ++i)
        values[p.window + i] =
            std::uint32_t(bgr[3 * i]) | std::uint32_t(bgr[3 * i + 1]) << 8 | std::uint32_t(bgr[3 * i + 2]) << 16;
    const auto matches = findMatches(values, p.window, p, options, colourHash, 1);
    const auto step = choosePath(matches, p, options.optimal_parse);
    TokenWriter out;
    for (std::size_t i = 0; i < count;) {
        const std::uint32_t len = step[i];
        if (len == 0) {
            out.literal(bgr.subspan(3 * i, 3));
            ++i;
        } else {
            const std::uint32_t v = (matches[i].distance - 1) << 4 | (len - 1);
            out.copy(std::uint8_t(v), std::uint8_t(v >> 8));
            i += len;
        }
    }
    return out.take();
}

std::vector<std::uint8_t> encodeMaskStream(std::span<const std::uint8_t> mask, const EncodeOptions& options) {
    const StreamParams& p = kMaskParams;
    std::vector<std::uint8_t> values(p.window, 0);
    values.insert(values.end(), mask.begin(), mask.end());
    const auto matches = findMatches(values, p.window, p, options, maskHash, 2);
    const auto step = choosePath(matches, p, options.optimal_parse);
    TokenWriter out;
    for (std::size_t i = 0; i < mask.size();) {
        const std::uint32_t len = step[i];
        if (len == 0) {
            out.literal(mask.subspan(i, 1));
            ++i;
        } else {
            out.copy(std::uint8_t(len - 2), std::uint8_t(matches[i].distance - 1));
            i += len;
        }
    }
    return out.take();
}

std::vector<std::uint8_t> assembleBlock(int width, int height, std::span<const std::uint8_t> colour_stream,
                                        std::span<const std::uint8_t> mask_stream) {
    const std::size_t total = 32 + colour_stream.size() + mask_stream.size();
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("PDT10 block larger than 4 GiB");
    std::vector<std::uint8_t> block;
    block.reserve(total);
    block.resize(32);
    std::memcpy(block.data(), "PDT10\0\0\0", 8);
    putLe32(&block[8], static_cast<std::uint32_t>(total));
    putLe32(&block[12], static_cast<std::uint32_t>(width));
    putLe32(&block[16], static_cast<std::uint32_t>(height));
    const std::uint32_t mask_offset = mask_stream.empty() ? 0 : static_cast<std::uint32_t>(32 + colour_stream.size());
    putLe32(&block[28], mask_offset);
    block.insert(block.end(), colour_stream.begin(), colour_stream.end());
    block.insert(block.end(), mask_stream.begin(), mask_stream.end());
    return block;
}

std::vector<std::uint8_t> encodePdt10(const Picture& picture, const EncodeOptions& options) {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0)
        throw std::invalid_argument("picture without pixels");
    const int ch = channels(picture.format);
    const std::size_t width = static_cast<std::size_t>(picture.width);
    const std::size_t height = static_cast<std::size_t>(picture.height);
    const std::size_t stride = picture.stride != 0 ? picture.stride : width * ch;
    const bool bgr_order = picture.format == PixelFormat::Bgr || picture.format == PixelFormat::Bgra;
    const bool with_mask = hasAlpha(picture.format) && !options.no_mask;

    std::vector<std::uint8_t> bgr(width * height * 3);
    std::vector<std::uint8_t> alpha(with_mask ? width * height : 0);
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = picture.pixels + y * stride;
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* px = row + x * ch;
            std::uint8_t* out = &bgr[3 * (y * width + x)];
            out[0] = bgr_order ? px[0] : px[2];
            out[1] = px[1];
            out[2] = bgr_order ? px[2] : px[0];
            if (with_mask)
                alpha[y * width + x] = px[3];
        }
    }
    const auto colour = encodeColourStream(bgr, options);
    std::vector<std::uint8_t> mask;
    if (with_mask)
        mask = encodeMaskStream(alpha, options);
    return assembleBlock(picture.width, picture.height, colour, mask);
}

} // namespace pdt10enc
