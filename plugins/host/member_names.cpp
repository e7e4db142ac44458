// The member-name rule (see member_names.h).
#include "member_names.h"

#include "host/binary_format.h"
#include "host/platform/platform.h"

#include <optional>

namespace spi {

namespace {

namespace pf = spi::platform;

// Splits an archive member's name into components, decodes each to UTF-8 and passes it through one
// mending step, so the code page 932 and UTF-8 entry points share the same file-name rules. The
// two entry points differ only in how they find separators and decode bytes. The SafeMemberPath
// being built travels through the helpers, which append surviving components to parts and a
// description of each kind of change to mends. Decoding comes before mending, because the mending
// tests work on UTF-8 text.
constexpr char kHex[] = "0123456789ABCDEF";

// Byte 0x1F gives "%1F". A "%" already in the name is not escaped, so the result cannot be decoded
// back unambiguously.
void appendEscaped(std::string& out, std::uint8_t b) {
    out += '%';
    out += kHex[b >> 4];
    out += kHex[b & 15];
}

// Each text is kept once, in order of first use, however many characters or components needed that
// change.
void addMend(SafeMemberPath& path, std::string text) {
    for (const std::string& m : path.mends)
        if (m == text)
            return;
    path.mends.push_back(std::move(text));
}

// Length of the UTF-8 sequence starting at `s[i]`, 0 when it is not a valid one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<std::uint8_t>(s[i + k]) & 0xC0) != 0x80)
            return 0;
    // The bit tests above accept overlong forms and encoded surrogates such as ED A0 80; the
    // conversion to UTF-16 is what refuses them.
    return pf::utf8ToUtf16(s.substr(i, n)) ? n : 0;
}

bool isDeviceName(std::string_view component) {
    // The base ends at the first dot, not the last, so "con.tar.gz" is tested as "con". Spaces
    // before the dot are stripped next, so "NUL .txt" matches too.
    std::string base(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = asciiLower(c);
    static constexpr std::string_view kPlain[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (std::string_view d : kPlain)
        if (base == d)
            return true;
    // The size test comes first, which keeps base[3] in range and leaves "com10" an ordinary name;
    // "com0" is one too.
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

// One component already decoded to valid UTF-8 text (with "%XX" escapes where bytes were not
// text): the characters and shapes a file name cannot have are mended. Empty when the component
// is dropped.
std::string mendComponent(std::string_view text, SafeMemberPath& path) {
    if (text.empty())
        return {};
    // Only one or two dots are steps. "..." goes on and becomes ".._" by the trailing-dot rule.
    if (text.size() <= 2 && text.find_first_not_of('.') == std::string_view::npos) {
        addMend(path, text.size() == 2 ? "a parent-folder step (..) was dropped" : "a \".\" step was dropped");
        return {};
    }
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<std::uint8_t>(ch);
        if (c < 0x20 || c == 0x7F) {
            appendEscaped(out, c);
            addMend(path, "control characters were written as %XX");
        } else if (ch == '<' || ch == '>' || ch == ':' || ch == '"' || ch == '|' || ch == '?' || ch == '*') {
            out += '_';
            addMend(path, "characters a file name cannot hold (< > : \" | ? *) became _");
        } else {
            out += ch;
        }
    }
    // out cannot be empty here, since text was not and every character adds at least one byte.
    // Replacing the last character is enough: "a.." becomes "a._".
    if (out.back() == '.' || out.back() == ' ') {
        out.back() = '_';
        addMend(path, "a trailing dot or space became _");
    }
    // Tested on the mended text, so "con:" is already "con_" and gets no prefix. It precedes the
    // length check so that the added byte is counted.
    if (isDeviceName(out)) {
        out.insert(out.begin(), '_');
        addMend(path, "a device name got a _ before it");
    }
    if (out.size() > kMaxComponentBytes) {
        // Keep a short extension; cut the rest at the start of a UTF-8 character.
        std::size_t dot = out.rfind('.');
        // The extension counts its dot and is kept only up to 16 bytes, so keep starts at 239 or
        // more.
        std::string ext = dot != std::string::npos && out.size() - dot <= 16 ? out.substr(dot) : std::string();
        std::size_t keep = kMaxComponentBytes - ext.size();
        // A 300-byte name ending in ".txt" starts with keep at 251. If out[251] is inside a
        // character that begins at 250, keep drops to 250 and the result has 254 bytes.
        while (keep > 0 && (static_cast<std::uint8_t>(out[keep]) & 0xC0) == 0x80)
            --keep;
        out = out.substr(0, keep) + ext;
        addMend(path, "a name longer than 255 bytes was cut");
    }
    return out;
}

void addComponent(SafeMemberPath& path, const std::string& decoded) {
    std::string mended = mendComponent(decoded, path);
    if (!mended.empty())
        path.parts.push_back(std::move(mended));
}

// One code page 932 component as UTF-8: the whole at once in the common case; otherwise character
// by character, each byte that starts no character written as "%XX" and the next byte tried anew.
std::string decodeCp932(std::string_view bytes, SafeMemberPath& path) {
    if (std::optional<std::string> whole = pf::cp932ToUtf8(bytes))
        return *whole;
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto b = static_cast<std::uint8_t>(bytes[i]);
        // A lead byte at the very end has no partner, so it is tried alone, fails to convert and
        // is escaped.
        std::size_t n = isCp932LeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
        std::optional<std::string> one = pf::cp932ToUtf8(bytes.substr(i, n));
        if (one && !one->empty()) {
            out += *one;
            i += n;
        } else {
            appendEscaped(out, b);
            addMend(path, "bytes that are not code page 932 text were written as %XX");
            ++i;
        }
    }
    return out;
}

// Needed because the empty component before a leading separator is dropped without a mend of its
// own.
void noteLeadingSeparator(std::string_view name, SafeMemberPath& path) {
    if (!name.empty() && (name[0] == '\\' || name[0] == '/'))
        addMend(path, "an absolute name was made relative");
}

} // namespace

std::string SafeMemberPath::joined(char separator) const {
    std::string out;
    for (const std::string& p : parts) {
        // Testing out works as a "not first" check because addComponent never stores an empty
        // part.
        if (!out.empty())
            out += separator;
        out += p;
    }
    return out;
}

SafeMemberPath safeMemberPath(std::string_view cp932Name) {
    SafeMemberPath path;
    noteLeadingSeparator(cp932Name, path);
    std::size_t start = 0, i = 0;
    while (i < cp932Name.size()) {
        auto b = static_cast<std::uint8_t>(cp932Name[i]);
        if (isCp932LeadByte(b) && i + 1 < cp932Name.size()) {
            i += 2; // a "\" here is the second byte of a character, not a separator
            continue;
        }
        if (b == '\\' || b == '/') {
            addComponent(path, decodeCp932(cp932Name.substr(start, i - start), path));
            start = i + 1;
        }
        ++i;
    }
    // The last component has no separator after it. For an empty name or one ending in a separator
    // it is empty and is dropped.
    addComponent(path, decodeCp932(cp932Name.substr(start), path));
    return path;
}

SafeMemberPath safeMemberPathUtf8(std::string_view utf8Name) {
    SafeMemberPath path;
    noteLeadingSeparator(utf8Name, path);
    std::string component;
    for (std::size_t i = 0; i < utf8Name.size();) {
        std::size_t n = utf8SequenceLength(utf8Name, i);
        // Only one byte is consumed before trying again: E3 81 41 becomes "%E3%81A", because
        // neither E3 nor 81 starts a valid sequence there.
        if (n == 0) {
            appendEscaped(component, static_cast<std::uint8_t>(utf8Name[i]));
            addMend(path, "bytes that are not UTF-8 text were written as %XX");
            ++i;
            continue;
        }
        // UTF-8 never uses ASCII values inside a longer sequence, so a one-byte match is a real
        // separator.
        if (n == 1 && (utf8Name[i] == '\\' || utf8Name[i] == '/')) {
            addComponent(path, component);
            component.clear();
        } else {
            component.append(utf8Name.substr(i, n));
        }
        i += n;
    }
    addComponent(path, component);
    return path;
}

} // namespace spi
