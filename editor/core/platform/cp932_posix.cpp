// Code page 932 through the C library's iconv "CP932" (Linux).
//
// iconv stops at the first sequence it cannot convert and leaves the input pointer on it, which
// is exactly the offset to report. A cut-short character at the end (EINVAL) is reported the
// same way. The UTF-16 side is the machine's own byte order, as char16_t holds it.
//
// The tables for the core are read out of one descriptor a character at a time: a call per
// character gives its exact length with no need to split a longer output, and tells a refused
// character from the rest. Any answer a table could not hold (a replacement counted, more than two
// bytes or more than one unit, nothing at all, input left over) gives no table, so the core stays
// with the runs.
#include "core/platform/cp932_platform.h"

#include "core/cp932.h"

#include <bit>
#include <cerrno>
#include <iconv.h>

namespace quillet::cp932::platform {

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kCodePage = "CP932";

// One conversion descriptor for the length of a call.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

} // namespace

bool decodeRun(std::string_view bytes, std::u16string& out, std::size_t& badOffset) {
    Converter cd(kUtf16, kCodePage);
    if (!cd.valid()) {
        badOffset = 0;
        return false;
    }
    // Every character takes at least one byte and gives one UTF-16 unit (code page 932 lies in
    // the basic plane), so the input's length bounds the output.
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = reinterpret_cast<char*>(out.data() + start);
    std::size_t toLeft = bytes.size() * sizeof(char16_t);
    const std::size_t r = iconv(cd.get(), &in, &inLeft, &to, &toLeft);
    const std::size_t written = (bytes.size() * sizeof(char16_t) - toLeft) / sizeof(char16_t);
    out.resize(start + written);
    if (r == static_cast<std::size_t>(-1)) {
        badOffset = static_cast<std::size_t>(in - bytes.data());
        return false;
    }
    return true;
}

bool encodeRun(std::u16string_view text, std::string& out, std::size_t& badIndex) {
    Converter cd(kCodePage, kUtf16);
    if (!cd.valid()) {
        badIndex = 0;
        return false;
    }
    // At most two bytes per UTF-16 unit.
    const std::size_t start = out.size();
    const std::size_t room = text.size() * 2;
    out.resize(start + room);
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data()));
    std::size_t inLeft = text.size() * sizeof(char16_t);
    char* to = out.data() + start;
    std::size_t toLeft = room;
    const std::size_t r = iconv(cd.get(), &in, &inLeft, &to, &toLeft);
    out.resize(start + (room - toLeft));
    if (r == static_cast<std::size_t>(-1)) {
        badIndex = static_cast<std::size_t>(reinterpret_cast<const char16_t*>(in) - text.data());
        return false;
    }
    // iconv counts what it had to replace; a strict write replaces nothing.
    if (r != 0) {
        badIndex = 0;
        return false;
    }
    return true;
}

namespace {

enum class Alone { Converted, Refused, Unusable };

// One character's bytes or units through `cd` with nothing around it: Converted with the output's
// length in `written`, Refused (the descriptor back in its initial state), or Unusable when the
// answer fits no table (input left over, a replacement counted, no output or more than `room`).
Alone convertAlone(iconv_t cd, const void* input, std::size_t length, void* output, std::size_t room,
                   std::size_t& written) {
    char* in = const_cast<char*>(static_cast<const char*>(input));
    std::size_t inLeft = length;
    char* to = static_cast<char*>(output);
    std::size_t toLeft = room;
    const std::size_t r = iconv(cd, &in, &inLeft, &to, &toLeft);
    if (r == static_cast<std::size_t>(-1)) {
        if (errno != EILSEQ)
            return Alone::Unusable;
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
        return Alone::Refused;
    }
    written = room - toLeft;
    return r == 0 && inLeft == 0 && written > 0 ? Alone::Converted : Alone::Unusable;
}

} // namespace

bool encodeEveryUnit(UnitBytes* table) {
    Converter cd(kCodePage, kUtf16);
    if (!cd.valid())
        return false;
    for (std::size_t c = 0; c < kUnits; ++c) {
        table[c] = UnitBytes{};
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const char16_t unit = static_cast<char16_t>(c);
        unsigned char out[8];
        std::size_t written = 0;
        const Alone answer = convertAlone(cd.get(), &unit, sizeof unit, out, sizeof out, written);
        if (answer == Alone::Unusable || (answer == Alone::Converted && written > 2))
            return false;
        if (answer == Alone::Refused)
            continue;
        table[c].count = static_cast<unsigned char>(written);
        table[c].bytes[0] = out[0];
        table[c].bytes[1] = written == 2 ? out[1] : 0;
    }
    return true;
}

namespace {

// The one character `bytes` read to alone; kNoCharacter when refused; false when the converter's
// answer fits no table (among them a byte or pair it takes for the start of a longer character).
bool readAlone(iconv_t cd, std::string_view bytes, char32_t& c) {
    char16_t out[4];
    std::size_t written = 0;
    switch (convertAlone(cd, bytes.data(), bytes.size(), out, sizeof out, written)) {
    case Alone::Refused:
        c = kNoCharacter;
        return true;
    case Alone::Converted:
        if (written != sizeof(char16_t))
            return false;
        c = out[0];
        return true;
    case Alone::Unusable:
        break;
    }
    return false;
}

} // namespace

bool decodeEveryPair(char32_t* singles, char32_t* pairs) {
    Converter cd(kUtf16, kCodePage);
    if (!cd.valid())
        return false;
    for (unsigned b = 0; b < 0x100; ++b) {
        if (isLeadByte(static_cast<unsigned char>(b))) {
            singles[b] = kNoCharacter;
            for (unsigned trail = 0; trail < 0x100; ++trail) {
                const char pair[2] = {static_cast<char>(b), static_cast<char>(trail)};
                if (!readAlone(cd.get(), std::string_view(pair, 2), pairs[b << 8 | trail]))
                    return false;
            }
        } else {
            const char single = static_cast<char>(b);
            if (!readAlone(cd.get(), std::string_view(&single, 1), singles[b]))
                return false;
        }
    }
    return true;
}

} // namespace quillet::cp932::platform
