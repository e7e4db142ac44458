// BMP and PNG output of spihost (see image_writer.h).
#include "image_writer.h"

#include "host/binary_format.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace spihost {
namespace {

// The fields of a checked bitmap header together with the sizes derived from them. The values can
// be relied on only after parseHeader has returned true; on failure some may already be filled in.
struct Header {
    std::int32_t width = 0;
    std::int32_t height = 0; // negative: rows stored top-down
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::size_t paletteEntries = 0;
    std::size_t infoBytes = 0; // header plus colour table
    std::size_t stride = 0;
    std::size_t rows = 0;
};

bool parseHeader(const BitmapView& bitmap, Header& h, std::string& error) {
    if (bitmap.info.size() < 40) {
        error = "the info block is shorter than a BITMAPINFOHEADER";
        return false;
    }
    const std::uint8_t* p = bitmap.info.data();
    // Longer headers than the 40-byte one are accepted, since the fields read below sit at the
    // same offsets in them. The colour table's place is then worked out from this size.
    std::uint32_t headerSize = spi::readLe32(p);
    if (headerSize < 40 || headerSize > bitmap.info.size()) {
        error = "the info block has a header size of " + std::to_string(headerSize);
        return false;
    }
    h.width = static_cast<std::int32_t>(spi::readLe32(p + 4));
    h.height = static_cast<std::int32_t>(spi::readLe32(p + 8));
    h.bitCount = spi::readLe16(p + 14);
    h.compression = spi::readLe32(p + 16);
    std::uint32_t used = spi::readLe32(p + 32);
    // A zero count stands for the full table: 2, 16 or 256 entries for 1, 4 or 8 bits. At 24 and
    // 32 bits the count is ignored and paletteEntries stays 0.
    if (h.bitCount <= 8)
        h.paletteEntries = used ? used : (std::size_t(1) << h.bitCount);
    if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 24 && h.bitCount != 32) {
        error = "unsupported bit count " + std::to_string(h.bitCount);
        return false;
    }
    // INT32_MIN is refused because its magnitude does not fit the type. The width limit keeps the
    // stride sum below within a 32-bit size_t: 2^24 pixels of 32 bits are 2^29 bits.
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN || h.width > (1 << 24)) {
        error = "unusable size " + std::to_string(h.width) + " x " + std::to_string(h.height);
        return false;
    }
    // With a 40-byte header, BI_BITFIELDS puts its three colour masks between header and table.
    std::size_t masks = h.compression == 3 && headerSize == 40 ? 12 : 0;
    // Compared by division: biClrUsed is the plug-in's word, and 4 x it wraps a 32-bit size_t.
    std::size_t after = bitmap.info.size() - headerSize;
    if (masks > after || h.paletteEntries > (after - masks) / 4) {
        // The colour table of a 24-bit picture is absent; a missing palette is an error.
        error = "the info block ends inside its colour table";
        return false;
    }
    h.infoBytes = headerSize + masks + 4 * h.paletteEntries;
    // Rows are padded to whole 4-byte units. Five pixels of 24 bits are 120 bits, (120 + 31) / 32
    // = 4 units, so 16 bytes.
    h.stride = ((std::size_t(h.width) * h.bitCount + 31) / 32) * 4;
    h.rows = static_cast<std::size_t>(h.height < 0 ? -std::int64_t(h.height) : h.height);
    // The division comes first so that the product cannot wrap; the stride is at least 4 because
    // the width is positive.
    if (h.rows > SIZE_MAX / h.stride || h.stride * h.rows > bitmap.bits.size()) {
        error = "the bits block is shorter than its rows";
        return false;
    }
    return true;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}
// PNG stores its numbers high byte first, unlike the BMP fields written by put32.
void put32be(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

// The CRC-32 that PNG prescribes, a byte at a time through a table built on the first call. The
// value is inverted on entry and on return, so an earlier result can be passed as `crc` to
// continue over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32be(out, static_cast<std::uint32_t>(data.size()));
    // Marked after the length, because the CRC covers the type and the data but not the length.
    // The length itself counts the data alone.
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32be(out, crc32(out.data() + start, out.size() - start));
}

} // namespace

std::vector<std::uint8_t> makeBmpFile(const BitmapView& bitmap, std::string& error) {
    Header h;
    if (!parseHeader(bitmap, h, error))
        return {};
    // Only the bytes the header accounts for are copied, so anything beyond them in either block
    // is left out. A 2 x 2 picture of 24 bits has 2 rows of 8 bytes: the pixels start at 14 + 40 =
    // 54 and the file is 70 bytes long.
    std::size_t bitsBytes = h.stride * h.rows;
    std::vector<std::uint8_t> out;
    out.reserve(14 + h.infoBytes + bitsBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<std::uint32_t>(14 + h.infoBytes + bitsBytes));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(14 + h.infoBytes));
    out.insert(out.end(), bitmap.info.begin(), bitmap.info.begin() + static_cast<std::ptrdiff_t>(h.infoBytes));
    out.insert(out.end(), bitmap.bits.begin(), bitmap.bits.begin() + static_cast<std::ptrdiff_t>(bitsBytes));
    return out;
}

std::vector<std::uint8_t> makePngFile(const BitmapView& bitmap, std::string& error) {
    Header h;
    if (!parseHeader(bitmap, h, error))
        return {};
    if (h.compression != 0 && !(h.compression == 3 && h.bitCount == 32)) {
        error = "compressed bitmaps are not supported";
        return {};
    }
    // The colour table is the last part of infoBytes, so counting back from there finds it
    // whatever the header size and with or without masks.
    const std::uint8_t* palette = bitmap.info.data() + h.infoBytes - 4 * h.paletteEntries;
    std::size_t rowBytes = 1 + 3 * std::size_t(h.width);
    std::vector<std::uint8_t> raw;
    raw.reserve(rowBytes * h.rows);
    for (std::size_t y = 0; y < h.rows; ++y) {
        // A positive height means the bottom row is stored first: with 3 rows, y = 0 reads stored
        // row 2.
        std::size_t stored = h.height > 0 ? h.rows - 1 - y : y; // PNG rows go top first
        const std::uint8_t* row = bitmap.bits.data() + stored * h.stride;
        // Each PNG row begins with its filter type; 0 means the bytes are stored as they are.
        raw.push_back(0);
        for (std::int32_t x = 0; x < h.width; ++x) {
            const std::uint8_t* bgr;
            if (h.bitCount >= 24) {
                bgr = row + std::size_t(x) * (h.bitCount / 8);
            } else {
                std::size_t bit = std::size_t(x) * h.bitCount;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12,
                // so it is in byte 1 with a shift of 8 - 4 - 4 = 0, the low half.
                unsigned index = (row[bit / 8] >> (8 - h.bitCount - bit % 8)) & ((1u << h.bitCount) - 1);
                // The table may be shorter than the bit count allows. Entry 0 is there to fall
                // back on, since a palette bitmap gets at least one entry in parseHeader.
                if (index >= h.paletteEntries)
                    index = 0;
                bgr = palette + 4 * index;
            }
            raw.push_back(bgr[2]);
            raw.push_back(bgr[1]);
            raw.push_back(bgr[0]);
        }
    }

    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    // The height comes from `rows`, because h.height may be negative.
    put32be(ihdr, static_cast<std::uint32_t>(h.width));
    put32be(ihdr, static_cast<std::uint32_t>(h.rows));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0}); // 8-bit, RGB, deflate, no filter, no interlace
    chunk(out, "IHDR", ihdr);

    // zlib stream of stored blocks (at most 65535 bytes each) and the Adler-32 of the data.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t pos = 0;
    do {
        // 70000 bytes make a block of 65535 and a last one of 4465.
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        // The lowest bit marks the last block, and the zero bits above it select the stored type.
        // The length and its complement follow, low byte first.
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The checksum runs over the raw rows only, without the block headers. Reducing at each step
    // keeps both sums below 65521, so `b` fits the upper 16 bits; it is stored high byte first,
    // unlike the block lengths.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32be(z, b << 16 | a);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    return out;
}

} // namespace spihost
