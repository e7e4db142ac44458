// The file steps of Open and Save, one implementation per platform (file_posix.cpp,
// file_win32.cpp); what they mean for the user is decided in script_io.cpp.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillet::platform {

enum class ReadStep { Open, Read, TooLarge };
struct ReadFailure {
    ReadStep step;
    std::error_code error;
};
// Reads the whole file into `out`; false with `failure` filled when it cannot. A file larger than
// `limit` bytes is not read.
bool readWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& out, ReadFailure& failure);

// The read loop of readWholeFile on every platform, for an open file of `size` bytes by its
// metadata. The size is only a hint (a file may grow while it is read); the limit holds whatever
// the file does: the reads are never offered more room than `limit` + 1 bytes in all (the one
// past the limit shows the file is too large), so a file that grows without end costs no more
// memory than the limit before it is refused. What comes past the size goes into pieces of its
// own and joins the rest only at the end. `readSome(data, room)` reads up to `room` bytes and
// gives how many (0 at the end), or nothing after filling `failure`.
template <class ReadSome>
bool readAllOf(std::uintmax_t size, std::uintmax_t limit, std::string& out, ReadFailure& failure, ReadSome readSome) {
    const ReadFailure tooLarge{ReadStep::TooLarge, std::make_error_code(std::errc::file_too_large)};
    if (size > limit) {
        failure = tooLarge;
        return false;
    }
    const std::size_t most = limit < SIZE_MAX ? static_cast<std::size_t>(limit) + 1 : SIZE_MAX;
    out.clear();
    // Room beyond the bytes for the LFs the line rules may add, so that they go in without a copy;
    // pages never written are never touched. One byte more than the size shows the end.
    out.reserve(static_cast<std::size_t>(size) + static_cast<std::size_t>(size) / 16 + 64);
    out.resize(static_cast<std::size_t>(size) + 1);
    std::size_t used = 0;
    while (used < out.size()) {
        const std::optional<std::size_t> n = readSome(out.data() + used, out.size() - used);
        if (!n)
            return false;
        if (*n == 0) {
            out.resize(used);
            return true;
        }
        used += *n;
    }

    // The file has grown since its size was read.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    std::vector<std::string> pieces;
    std::size_t total = used;
    while (true) {
        if (total >= most) {
            failure = tooLarge;
            std::string().swap(out);
            return false;
        }
        std::string piece(std::min(kPiece, most - total), '\0');
        std::size_t filled = 0;
        while (filled < piece.size()) {
            const std::optional<std::size_t> n = readSome(piece.data() + filled, piece.size() - filled);
            if (!n)
                return false;
            if (*n == 0)
                break;
            filled += *n;
        }
        total += filled;
        const bool atEnd = filled < piece.size();
        piece.resize(filled);
        pieces.push_back(std::move(piece));
        if (atEnd)
            break;
    }
    // Exactly the size needed (growing the string itself would double its room).
    std::string whole;
    whole.reserve(total);
    whole.assign(out.data(), used);
    std::string().swap(out);
    for (std::string& piece : pieces) {
        whole += piece;
        std::string().swap(piece);
    }
    out.swap(whole);
    return true;
}

// What readFileInPieces hands a file to: its size by its metadata first (a hint only, as for
// readAllOf), then its bytes in order, a piece at a time.
class PieceReader {
public:
    virtual void start(std::uintmax_t sizeHint) = 0;
    virtual void take(std::string_view piece) = 0;

protected:
    ~PieceReader() = default;
};
// readWholeFile, the bytes handed to `reader` as they are read instead of gathered: the same
// checks, the same refusals, the same limit (what comes past it is never handed over).
bool readFileInPieces(const std::filesystem::path& path, std::uintmax_t limit, PieceReader& reader,
                      ReadFailure& failure);

// The read loop of readFileInPieces on every platform, like readAllOf: pieces of kReadPiece bytes
// at most, through one buffer, and never more than `limit` + 1 bytes offered in all.
inline constexpr std::size_t kReadPiece = std::size_t(1) << 18;
template <class ReadSome>
bool readPiecesOf(std::uintmax_t size, std::uintmax_t limit, PieceReader& reader, ReadFailure& failure,
                  ReadSome readSome) {
    const ReadFailure tooLarge{ReadStep::TooLarge, std::make_error_code(std::errc::file_too_large)};
    if (size > limit) {
        failure = tooLarge;
        return false;
    }
    reader.start(size);
    std::string piece(kReadPiece, '\0');
    std::uintmax_t total = 0;
    while (true) {
        const std::uintmax_t left = limit - total; // total <= limit here
        const std::size_t room = left < piece.size() ? static_cast<std::size_t>(left) + 1 : piece.size();
        const std::optional<std::size_t> n = readSome(piece.data(), room);
        if (!n)
            return false;
        if (*n == 0)
            return true;
        total += *n;
        if (total > limit) {
            failure = tooLarge;
            return false;
        }
        reader.take(std::string_view(piece.data(), *n));
    }
}

// Makes the memory pages of [begin, begin + bytes) present, as the first write to each of them
// would (a fresh page comes zeroed), without reading or writing what they hold, so that another
// thread may be writing there meanwhile. False where the system offers no way or refuses; nothing
// is changed then. For a helper thread that gets a large buffer's pages ready ahead of its writer
// (the first write of a fresh page costs about as much as converting what goes into it).
bool bringInPages(void* begin, std::size_t bytes);

// Whether `name` is what a save of the file named `target` writes first and renames:
// "." + target + ".saving-" + digits. One left by a save that was killed is removed by the next
// save of the same file (unless a running save still holds it), and never taken for the script.
template <class Char> bool isSavingName(std::basic_string_view<Char> name, std::basic_string_view<Char> target) {
    constexpr Char kTail[] = {'.', 's', 'a', 'v', 'i', 'n', 'g', '-'};
    constexpr std::size_t kTailLength = sizeof kTail / sizeof kTail[0];
    if (name.size() <= 1 + target.size() + kTailLength || name[0] != Char('.') ||
        name.substr(1, target.size()) != target ||
        name.substr(1 + target.size(), kTailLength) != std::basic_string_view<Char>(kTail, kTailLength))
        return false;
    for (const Char c : name.substr(1 + target.size() + kTailLength))
        if (c < Char('0') || c > Char('9'))
            return false;
    return true;
}

enum class ReplaceStep { ReadOnly, Create, Write, Replace };
struct ReplaceFailure {
    ReplaceStep step;
    std::error_code error;
};

// A new file beside a target that takes the target's place only when commit() succeeds: created
// in the target's folder under a name no other file has, written piece by piece (the system may
// start putting each piece on the disk while the next one is made), then flushed to the disk and
// moved over the target in one step. Dropped without commit(), or on a failing step, the new file
// is removed and the target is untouched.
class ReplacementFile {
public:
    // Nothing when the target is read-only, a folder, or no file can be made beside it.
    static std::optional<ReplacementFile> create(const std::filesystem::path& target, ReplaceFailure& failure);
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ~ReplacementFile();

    bool write(std::string_view bytes, ReplaceFailure& failure);
    bool commit(ReplaceFailure& failure);

private:
    ReplacementFile() = default;
    void discard();

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    std::intptr_t m_handle = -1; // a descriptor on POSIX, a HANDLE on Windows
    std::uint64_t m_written = 0;
    bool m_open = false;
};

} // namespace quillet::platform
