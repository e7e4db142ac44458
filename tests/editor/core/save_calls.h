// The durability steps a save asks of the system, recorded from the real calls as they pass (the
// test program is linked so that the core's calls reach the recorder first; each then makes the
// real call): flushing a file's bytes, putting the new file in the target's place, and making that
// replacement itself durable (the folder's flush on POSIX, a write-through move on Windows).
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

namespace save_calls {

struct Call {
    enum Kind { FlushFile, Replace, FlushFolder };
    Kind kind;
    std::uint64_t file; // identity (inode, file index) of the file flushed or moved, or of the folder
    bool ok;            // what the real call answered
    bool operator==(const Call&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Call& c) {
    static const char* const kNames[] = {"flush file", "replace", "flush folder"};
    return os << kNames[c.kind] << " #" << c.file << (c.ok ? "" : " (failed)");
}

std::vector<Call>& recorded();
// The identity a Call names a file or folder by.
std::uint64_t identity(const std::filesystem::path& path);

} // namespace save_calls
