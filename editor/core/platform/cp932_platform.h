// The one platform-dependent step of code page 932: converting a run of bytes or characters with
// the system's table. One implementation per platform (cp932_win32.cpp, cp932_posix.cpp); the
// rules around it (the five single bytes, run lengths, results) live in cp932.cpp.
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

} // namespace quillet::cp932::platform
