// The seed corpus of the script file fuzz target: the opening block as the editor saves it, a
// script with the characters that differ between Shift-JIS tables and pairs that share a
// character, the five single bytes, lone CRs and LFs, and a file cut inside a character.
#include "fuzz_seeds.h"

#include "core/fragments.h"
#include "core/script_file.h"

namespace fuzzseeds {

const char* const kReplayName = "script_file_replay";

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::uint8_t> utf16Of(std::u16string_view text) {
    std::vector<std::uint8_t> out;
    for (char16_t c : text) {
        out.push_back(std::uint8_t(c & 0xFF));
        out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}

} // namespace

std::vector<Seed> makeSeeds() {
    const std::u16string opening = quillet::openingBlock();
    return {
        {"opening.zeko", bytesOf(quillet::scriptBytesFromText(opening).bytes)},
        {"tables.zeko", bytesOf("\x81\x60\x81\x61\x81\x7c\x81\xca\x87\x40\xfb\xfc\r\n"
                                "\x87\x90\x81\xe0\xed\x40\xfa\x5c\xee\xf9\xfa\x54\r\n")},
        {"singles.zeko", bytesOf("a\x80"
                                 "b\xa0\xfd\xfe\xff\x81\x80\x81\xa0\r\n")},
        {"lines.zeko", bytesOf("A\rB\nC\r\n\r\rD\n\r")},
        {"cut.zeko", bytesOf("\x93\xfa\x96")},
        {"text.utf16", utf16Of(u"「人」\r\n～①\u0080\uF8F0\r€")},
    };
}

} // namespace fuzzseeds
