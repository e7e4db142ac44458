// The data files of data/ as the build put them into the program (embed_data.cmake): each one's
// name ("music.txt", "roster.txt") and its bytes, unchanged. Every front end links the same
// generated source, so both read exactly the same title data.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quillet::catalogue_data {

struct EmbeddedFile {
    const char* name;
    const char* bytes;
    std::size_t size;
};
extern const EmbeddedFile kFiles[];
extern const std::size_t kFileCount;

// The bytes of the data file of that name, or nothing.
inline std::optional<std::string_view> find(std::string_view name) {
    for (std::size_t i = 0; i < kFileCount; ++i)
        if (name == kFiles[i].name)
            return std::string_view(kFiles[i].bytes, kFiles[i].size);
    return std::nullopt;
}

} // namespace quillet::catalogue_data
