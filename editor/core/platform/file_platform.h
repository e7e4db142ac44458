// The file steps of Open and Save, one implementation per platform (file_posix.cpp,
// file_win32.cpp); what they mean for the user is decided in script_io.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet::platform {

enum class ReadStep { Open, Read, TooLarge };
struct ReadFailure {
    ReadStep step;
    std::error_code error;
};
// Reads the whole file into `out`; false with `failure` filled when it cannot. A file larger than
// `limit` bytes is not read.
bool readWholeFile(const std::filesystem::path& path, std::uintmax_t limit, std::string& out, ReadFailure& failure);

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
