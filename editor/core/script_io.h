// Open and Save of script files as the core does them: read the whole file and turn it into the
// document's text, or turn the text into bytes and put them in place of the file atomically.
// Each returns what happened and why; the window only words the message and asks the questions.
//
// Save never destroys the old file: the bytes are written to a new file beside the target,
// flushed to the disk, and only then put in the target's place in one step (a rename on POSIX,
// MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH on Windows). A failure at any
// step removes the new file and leaves the old one as it was. Text that code page 932 cannot hold
// is refused before anything is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillet {

// Scripts are text typed by a person; a file this large is no script, and refusing it keeps a
// 32-bit editor from running out of address space on the bytes and their UTF-16 copy.
inline constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t(256) << 20;

struct LoadResult {
    enum class Status {
        Ok,         // `text` holds the document text
        Empty,      // the file holds no line at all; the document keeps its text
        Invalid,    // not code page 932; `invalidOffset` is the first byte that cannot be read
        CannotOpen, // `error` says why
        CannotRead, // `error` says why
        TooLarge,   // larger than kMaxScriptBytes
    };
    Status status = Status::CannotOpen;
    std::u16string text;
    // Where the lines of `text` start (0, and after each CR LF), when the read found them on the
    // way; may be empty (then whoever needs them looks).
    std::vector<std::size_t> lineStarts;
    std::ptrdiff_t invalidOffset = -1;
    std::error_code error;
};
LoadResult loadScript(const std::filesystem::path& path);

struct SaveResult {
    enum class Status {
        Ok,
        Unencodable,   // a character code page 932 lacks: `badCharacter` at `badLine`, `badColumn`
        ReadOnly,      // the target is marked read-only; it is not replaced
        CannotCreate,  // the new file beside the target could not be made (`error`)
        CannotWrite,   // writing or flushing it failed (`error`)
        CannotReplace, // putting it in the target's place failed (`error`)
    };
    Status status = Status::CannotCreate;
    char32_t badCharacter = 0;
    std::ptrdiff_t badLine = 0;
    std::ptrdiff_t badColumn = 0;
    std::error_code error;
    bool ok() const { return status == Status::Ok; }
};
// The check Save makes before its dialog: whether the text can be written at all.
SaveResult checkScriptText(std::u16string_view text);
SaveResult saveScript(const std::filesystem::path& path, std::u16string_view text);

} // namespace quillet
