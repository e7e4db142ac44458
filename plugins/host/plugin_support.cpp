// Shared export helpers (see plugin_support.h).
#include "plugin_support.h"

#include <algorithm>
#include <cstring>

namespace spi {

const char* describe(int code) {
    switch (code) {
    case -1:
        return "not implemented";
    case 0:
        return "success";
    case 1:
        return "stopped by the progress callback";
    case 2:
        return "unknown format";
    case 3:
        return "broken data";
    case 4:
        return "out of memory";
    case 5:
        return "memory error";
    case 6:
        return "file read error";
    case 7:
        return "window error";
    case 8:
        return "internal error";
    case 9:
        return "file write error";
    case 10:
        return "end of file";
    default:
        return "unknown code";
    }
}

namespace {
const std::string_view* entry(std::span<const std::string_view> table, int number) {
    if (number < 0 || static_cast<std::size_t>(number) >= table.size())
        return nullptr;
    return &table[static_cast<std::size_t>(number)];
}
} // namespace

int copyInfoExact(std::span<const std::string_view> table, int number, char* buffer, int size) {
    const std::string_view* text = entry(table, number);
    if (!text || size <= 0 || !buffer)
        return 0;
    auto n = static_cast<int>(text->size());
    if (n < size) {
        std::memcpy(buffer, text->data(), text->size());
        buffer[n] = '\0';
        return n;
    }
    std::memcpy(buffer, text->data(), static_cast<std::size_t>(size));
    return size;
}

int copyInfoTerminated(std::span<const std::string_view> table, int number, char* buffer, int size) {
    const std::string_view* text = entry(table, number);
    if (!text || size <= 0 || !buffer)
        return 0;
    std::size_t n = std::min(text->size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text->data(), n);
    buffer[n] = '\0';
    return static_cast<int>(std::strlen(buffer));
}

std::vector<std::uint8_t> readSupportHead(std::uintptr_t dw) {
    std::vector<std::uint8_t> head(kSupportHeadSize);
    if ((dw & ~std::uintptr_t(0xFFFF)) == 0) {
        std::optional<std::size_t> got = platform::readAtOpenHandle(dw, head);
        head.resize(got ? *got : 0);
    } else {
        std::memcpy(head.data(), reinterpret_cast<const void*>(dw), kSupportHeadSize);
    }
    return head;
}

std::optional<FileTail> readFileTail(const char* path, std::uint64_t offset) {
    if (!path)
        return std::nullopt;
    std::optional<platform::File> file = platform::File::openRead(path);
    if (!file)
        return std::nullopt;
    std::optional<std::uint64_t> size = file->size();
    if (!size)
        return std::nullopt;
    FileTail tail;
    tail.fileSize = *size;
    if (offset >= *size)
        return tail;
    std::uint64_t count = *size - offset;
    if (count > SIZE_MAX / 2)
        throw std::bad_alloc();
    if (!file->seek(offset))
        return std::nullopt;
    tail.bytes.resize(static_cast<std::size_t>(count));
    std::optional<std::size_t> got = file->read(tail.bytes);
    if (!got)
        return std::nullopt;
    tail.bytes.resize(*got);
    return tail;
}

std::optional<std::vector<std::uint8_t>> readFileAt(const char* path, std::uint64_t offset, std::size_t count) {
    if (!path)
        return std::nullopt;
    std::optional<platform::File> file = platform::File::openRead(path);
    if (!file)
        return std::nullopt;
    std::optional<std::uint64_t> size = file->size();
    if (!size)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (offset >= *size)
        return bytes;
    bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(count, *size - offset)));
    if (!file->seek(offset))
        return std::nullopt;
    std::optional<std::size_t> got = file->read(bytes);
    if (!got)
        return std::nullopt;
    bytes.resize(*got);
    return bytes;
}

} // namespace spi
