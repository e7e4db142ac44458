// Code page 932 <-> document text, strict in both directions (see script_file.h).
//
// Code page 932 never uses 0x0D or 0x0A as the second byte of a double-byte character, so the
// line rules can run on the converted text: one pass finds the lone CRs (rare; only then is the
// text rebuilt) and the final line end is cut off.
#include "core/script_file.h"

#include "core/cp932.h"

#include <cstring>

namespace quillet {

namespace {

bool isHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Lone CRs become CR LF. The count is one branch-free pass; the text is rebuilt only when the
// file has lone CRs at all.
std::u16string withLineEnds(std::u16string&& text) {
    const std::size_t n = text.size();
    if (n == 0)
        return std::move(text);
    const char16_t* p = text.data();
    std::size_t lone = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        lone += static_cast<std::size_t>((p[i] == u'\r') & (p[i + 1] != u'\n'));
    lone += static_cast<std::size_t>(p[n - 1] == u'\r');
    if (lone == 0)
        return std::move(text);
    // The stretches between lone CRs are copied whole.
    std::u16string out(n + lone, u'\0');
    char16_t* w = out.data();
    std::size_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == u'\r' && (i + 1 == n || p[i + 1] != u'\n')) {
            std::memcpy(w, p + from, (i + 1 - from) * sizeof(char16_t));
            w += i + 1 - from;
            *w++ = u'\n';
            from = i + 1;
        }
    }
    std::memcpy(w, p + from, (n - from) * sizeof(char16_t));
    return out;
}

} // namespace

ScriptDecode scriptTextFromBytes(std::string_view bytes) {
    ScriptDecode result;
    if (bytes.empty()) {
        result.status = ScriptDecode::Status::Empty;
        return result;
    }
    cp932::Decoded decoded = cp932::decode(bytes);
    if (!decoded.ok()) {
        result.status = ScriptDecode::Status::Invalid;
        result.invalidOffset = decoded.invalidOffset;
        return result;
    }
    std::u16string text = withLineEnds(std::move(decoded.text));
    // A line end at the very end of the file gives no further, empty line.
    if (text.size() >= 2 && text[text.size() - 2] == u'\r' && text.back() == u'\n')
        text.resize(text.size() - 2);
    result.status = ScriptDecode::Status::Ok;
    result.text = std::move(text);
    return result;
}

ScriptEncode scriptBytesFromText(std::u16string_view text) {
    ScriptEncode result;
    cp932::Encoded encoded = cp932::encode(text);
    if (encoded.ok()) {
        result.ok = true;
        result.bytes = std::move(encoded.bytes);
        result.bytes += "\r\n";
        return result;
    }

    // Where the culprit stands; lines end as they will when read back.
    const std::size_t bad = static_cast<std::size_t>(encoded.invalidIndex);
    std::ptrdiff_t line = 1;
    std::ptrdiff_t column = 1;
    for (std::size_t i = 0; i < bad && i < text.size();) {
        const char16_t c = text[i];
        std::size_t width = 1;
        if (isHigh(c) && i + 1 < text.size() && isLow(text[i + 1]))
            width = 2;
        if (c == u'\r') {
            ++line;
            column = 1;
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                width = 2;
        } else {
            ++column;
        }
        i += width;
    }
    char32_t character = bad < text.size() ? text[bad] : 0;
    if (bad + 1 < text.size() && isHigh(text[bad]) && isLow(text[bad + 1]))
        character = 0x10000 + ((char32_t(text[bad]) - 0xD800) << 10) + (char32_t(text[bad + 1]) - 0xDC00);
    result.badCharacter = character;
    result.badLine = line;
    result.badColumn = column;
    return result;
}

} // namespace quillet
