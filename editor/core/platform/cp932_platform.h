// The one platform-dependent step of code page 932: converting a run of bytes or characters with
// the system's table, or reading that table out once for the core to write text by it. One
// implementation per platform (cp932_win32.cpp, cp932_posix.cpp); the rules around it (the five
// single bytes, run lengths, results) live in cp932.cpp.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::cp932::platform {

// Appends the characters of `bytes` to `out`. On failure returns false with `badOffset` the
// offset (in `bytes`) of the first character that cannot be read, and `out` holding the
// characters before it. The five single bytes of cp932.h may be refused or read (as the same
// characters); a refused one is reported like any other.
bool decodeRun(std::string_view bytes, std::u16string& out, std::size_t& badOffset);

// Appends the bytes of `text` to `out`, never replacing a character. On failure returns false with
// `badIndex` the index (in `text`) of the first character that cannot be written.
bool encodeRun(std::u16string_view text, std::string& out, std::size_t& badIndex);

// What encodeRun writes for each character of the basic plane alone.
struct UnitBytes {
    unsigned char count = 0; // 0: refused, else 1 or 2
    unsigned char bytes[2] = {};
};
constexpr std::size_t kUnits = 0x10000;

// Fills `table` (kUnits entries, indexed by the UTF-16 unit) with the converter's answer for every
// character of the basic plane; the surrogates stay refused. False where the platform offers no
// such table (Windows, where encodeRun does all the work) or the converter cannot give one; the
// core then converts run by run.
bool encodeEveryUnit(UnitBytes* table);

// What decodeRun reads for byte sequences alone: `singles[b]` for the single byte b (every byte but
// the lead bytes of cp932.h) and `pairs[lead << 8 | trail]` for every pair that starts with a lead
// byte, or kNoCharacter where it reads none. The other entries of `pairs` are left alone. False
// where the converter cannot give one.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;
bool decodeEveryPair(char32_t* singles, char32_t* pairs);

} // namespace quillet::cp932::platform
