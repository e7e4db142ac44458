// Strict code page 932 around the platform's converter (see cp932.h).
//
// Decoding walks the bytes once by character (a lead byte takes the next byte with it), cutting
// them into runs at the five single bytes the C library's table lacks and at kMaxRun; each run
// goes to the platform's converter in one call. Encoding cuts the text the same way at the five
// characters those bytes stand for.
#include "core/cp932.h"

#include "core/platform/cp932_platform.h"

namespace quillet::cp932 {

namespace {

// The single bytes Windows maps one to one onto U+0080 and the private-use U+F8F0..U+F8F3.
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

constexpr char singleByteOf(char16_t c) {
    switch (c) {
    case 0x0080:
        return char(0x80);
    case 0xF8F0:
        return char(0xA0);
    case 0xF8F1:
        return char(0xFD);
    case 0xF8F2:
        return char(0xFE);
    case 0xF8F3:
        return char(0xFF);
    default:
        return 0;
    }
}

// Characters code page 932 lacks that the C library's table still writes, one way only, as the
// pair or byte of a look-alike ("¥" as "\", "〜" as "～", "−" as "－" ...): reading the file back
// would give another text. Windows refuses them; so does this code, on every platform.
constexpr bool isLookAlikeOnly(char16_t c) {
    switch (c) {
    case 0x00A2: // ¢
    case 0x00A3: // £
    case 0x00A5: // ¥
    case 0x00AC: // ¬
    case 0x2014: // em dash
    case 0x2016: // double vertical line
    case 0x203E: // overline
    case 0x2212: // minus sign
    case 0x301C: // wave dash
        return true;
    default:
        return false;
    }
}

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

} // namespace

Decoded decode(std::string_view bytes) {
    Decoded result;
    std::u16string& out = result.text;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end <= runStart)
            return true;
        std::size_t bad = 0;
        if (platform::decodeRun(bytes.substr(runStart, end - runStart), out, bad))
            return true;
        result.invalidOffset = static_cast<std::ptrdiff_t>(runStart + bad);
        return false;
    };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
        } else if (isLeadByte(b)) {
            i += 2; // a lead byte cut short by the end stays in the run, which then fails there
        } else if (const char16_t c = singleByteCharacter(b)) {
            if (!flush(i))
                break;
            out += c;
            runStart = ++i;
            continue;
        } else {
            ++i;
        }
        if (i - runStart >= platform::kMaxRun && i < n) {
            if (!flush(i))
                break;
            runStart = i;
        }
    }
    if (result.ok())
        flush(n < i ? n : i);
    if (!result.ok())
        out.clear();
    return result;
}

Encoded encode(std::u16string_view text) {
    Encoded result;
    std::string& out = result.bytes;
    out.reserve(text.size() * 2);
    std::size_t runStart = 0;
    auto flush = [&](std::size_t end) {
        if (end <= runStart)
            return true;
        std::size_t bad = 0;
        if (platform::encodeRun(text.substr(runStart, end - runStart), out, bad))
            return true;
        result.invalidIndex = static_cast<std::ptrdiff_t>(runStart + bad);
        return false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (const char b = singleByteOf(c)) {
            if (!flush(i))
                break;
            out += b;
            runStart = i + 1;
        } else if (isLookAlikeOnly(c)) {
            if (flush(i))
                result.invalidIndex = static_cast<std::ptrdiff_t>(i);
            break;
        } else if (i + 1 - runStart >= platform::kMaxRun && !isHighSurrogate(c)) {
            // Cut after a whole character, never between the halves of a surrogate pair.
            if (!flush(i + 1))
                break;
            runStart = i + 1;
        }
    }
    if (result.ok())
        flush(text.size());
    if (!result.ok())
        out.clear();
    return result;
}

} // namespace quillet::cp932
