// Building SAR archives: a header, one record per member (code-page-932 name, zero byte,
// data_start and data_length, big-endian) and the members' bytes back to back in record order.
// Used by the sarpack tool and by tests that need archives.
//
// Every archive written here reads back through Kistel: 1 to 65535 members, names of 1 to 199
// bytes with no zero byte, a part after the last "\" short enough that its alias entries keep
// their zero byte inside the 200-byte name field (198 bytes), and every offset within 32 bits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sarpack {

inline constexpr std::size_t kMaxMembers = 65535;
inline constexpr std::size_t kMaxNameBytes = 199;
inline constexpr std::size_t kMaxFileNameBytes = 198;

struct Member {
    std::string name;               // code page 932, folders joined with "\"
    std::vector<std::uint8_t> data; // used when `source` is empty
    std::filesystem::path source;   // a file to copy the bytes from, if set
    std::uint64_t size = 0;         // the bytes' count (data.size() or the file's size)
};

// Why a name cannot be stored, or nothing when it can.
std::optional<std::string> checkName(const std::string& name);

// The archive's header and directory for these members, or an error message.
struct Layout {
    std::vector<std::uint8_t> directory; // header and records
    std::string error;
};
Layout layoutArchive(const std::vector<Member>& members);

// The whole archive in memory (members with `data`); throws std::invalid_argument on a bad set.
std::vector<std::uint8_t> buildArchive(const std::vector<Member>& members);

// Members in memory from (name, bytes) pairs.
Member memoryMember(std::string name, std::vector<std::uint8_t> data);
Member memoryMember(std::string name, std::string_view text);

// The regular files under `folder`, named by their relative paths converted from UTF-8 to code
// page 932 with "\" between folders, sorted by those names. `skip` (if it lies inside) is left out.
struct Collected {
    std::vector<Member> members;
    std::string error;
};
Collected collectFolder(const std::filesystem::path& folder, const std::filesystem::path& skip = {});

// Writes the archive to `out` (replacing it); the members' files are copied in blocks. An error
// message, or nothing on success; on failure no partial archive is left.
std::optional<std::string> writeArchive(const std::vector<Member>& members, const std::filesystem::path& out);

} // namespace sarpack
