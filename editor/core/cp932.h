// Code page 932 (Shift-JIS as Windows has it) <-> UTF-16, strict in both directions.
//
// The table is the platform's own: the system's converter on Windows, the C library's "CP932"
// on Linux, the same table (see docs/architecture.md for the few places where it needs help).
// Nothing is ever replaced: bytes that are not code page 932 are reported by the offset of the
// character they start, and a character code page 932 lacks by its index, in UTF-16 units.
//
// Five single bytes that Windows reads as characters and writes back unchanged (0x80 -> U+0080,
// 0xA0 -> U+F8F0, 0xFD..0xFF -> U+F8F1..U+F8F3) are handled here on every platform, since the C
// library's table lacks them. A character that two byte pairs share (NEC row 13 and the NEC-
// selected IBM rows duplicate some of each other) is written back in the one form Windows writes.
// A character the code page lacks is refused even where a table would write a look-alike for it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::cp932 {

struct Decoded {
    std::u16string text;               // empty unless ok()
    std::ptrdiff_t invalidOffset = -1; // the first byte that starts no character, or -1
    bool ok() const { return invalidOffset < 0; }
};
Decoded decode(std::string_view bytes);

struct Encoded {
    std::string bytes;                // empty unless ok()
    std::ptrdiff_t invalidIndex = -1; // UTF-16 index of the first character that cannot be written, or -1
    bool ok() const { return invalidIndex < 0; }
};
Encoded encode(std::u16string_view text);

// encode() goes by a table of every character, read out of the platform's converter once per
// process, where the platform offers one (Linux; Windows writes run by run). The run-by-run
// conversion gives the same results; it is what encode() falls back to, and what tests compare with.
bool encodesByTable();
Encoded encodeByConverter(std::u16string_view text);

// The same for decode(): a table of every single byte and byte pair (Linux and Windows), or the
// converter run by run.
bool decodesByTable();
Decoded decodeByConverter(std::string_view bytes);

// decode() by the table for bytes read a piece at a time (only where decodesByTable()): the
// characters of `bytes` into `out`, which has room for bytes.size() units. Unless `last`, a lead
// byte at the very end is left for the next piece (not read). On a refusal, `invalidOffset` is
// its offset in `bytes`, and nothing else counts.
struct Piece {
    std::size_t read = 0;    // bytes read
    std::size_t written = 0; // units written
    std::ptrdiff_t invalidOffset = -1;
};
Piece decodePiece(std::string_view bytes, bool last, char16_t* out);

// Lead bytes of double-byte characters; every other byte stands alone.
constexpr bool isLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The single bytes Windows maps one to one onto U+0080 and the private-use U+F8F0..U+F8F3, or 0.
constexpr char16_t singleByteCharacter(unsigned char b) {
    switch (b) {
    case 0x80:
        return 0x0080;
    case 0xA0:
        return 0xF8F0;
    case 0xFD:
        return 0xF8F1;
    case 0xFE:
        return 0xF8F2;
    case 0xFF:
        return 0xF8F3;
    default:
        return 0;
    }
}

} // namespace quillet::cp932
