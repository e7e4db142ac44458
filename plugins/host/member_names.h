// The one rule that turns an archive member's name (code page 932 bytes, folders separated by
// "\") into a relative path that is safe to create under an output folder, on Linux and on
// Windows alike. spihost's convert, `extract --to-folder` (through the archive plug-in) and
// Kistel's GetFile/GetFileW to a folder all write names through it, so a member lands under the
// same name whichever way it is written.
//
// The rule, component by component ("\" and "/" both separate folders):
//   - empty components (a leading "\" of an absolute name, "\\"), "." and ".." are dropped, so
//     nothing climbs out of the output folder;
//   - bytes that start no code page 932 character, and control characters, become "%XX";
//   - characters a Windows file name cannot hold (< > : " | ? *) become "_", so a drive letter
//     ("C:") or a stream name stays an ordinary name;
//   - a trailing dot or space becomes "_" (Windows would drop it and write another name);
//   - a device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with any extension) gets a "_" before it;
//   - a component longer than 255 bytes of UTF-8 is cut at a character, keeping its extension.
// Each change is listed in words, so a caller can warn naming the member. The result has no
// components when nothing of the name is left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace spi {

struct SafeMemberPath {
    std::vector<std::string> parts; // UTF-8 components, each a valid file name on both systems
    std::vector<std::string> mends; // what was changed, in words; empty when the name is used as it is
    bool empty() const { return parts.empty(); }
    // The components joined with `separator`.
    std::string joined(char separator) const;
};

// A member name as an archive stores it (code page 932 bytes).
SafeMemberPath safeMemberPath(std::string_view cp932Name);
// A name already decoded to UTF-8 (a wide listing's name, converted); invalid UTF-8 bytes are
// mended as "%XX" as invalid code page 932 bytes are.
SafeMemberPath safeMemberPathUtf8(std::string_view utf8Name);

// The longest component written, in bytes of UTF-8 (Linux's limit; Windows allows 255 UTF-16
// units, which 255 bytes of UTF-8 never exceed).
inline constexpr std::size_t kMaxComponentBytes = 255;

} // namespace spi
