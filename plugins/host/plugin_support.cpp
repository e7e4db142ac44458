// Shared export helpers (see plugin_support.h).
#include "plugin_support.h"

#include <algorithm>
#include <cstring>

namespace spi {

// Gives plug-in exports their shared, stateless helpers: result codes to text, table texts into a
// host's buffer, names and records from code page 932 to UTF-16, and a file's first bytes for
// format checks. The narrow and wide info copies share two templates, which rely on their callers
// to refuse a null buffer or a size below 1. A list is converted in steps: wideList walks the
// records, toWideRecord converts one, and wideName fits each name into its field.
const char* describe(int code) {
    // Codes a host may meet that are none of ours (a foreign plug-in's) fall to the default.
    switch (static_cast<Result>(code)) {
    case Result::NotImplemented:
        return "not implemented";
    case Result::Success:
        return "success";
    case Result::Aborted:
        return "stopped by the progress callback";
    case Result::UnknownFormat:
        return "unknown format";
    case Result::BrokenData:
        return "broken data";
    case Result::NoMemory:
        return "out of memory";
    case Result::MemoryError:
        return "memory error";
    case Result::FileReadError:
        return "file read error";
    case Result::WindowError:
        return "window error";
    case Result::InternalError:
        return "internal error";
    case Result::FileWriteError:
        return "file write error";
    case Result::EndOfFile:
        return "end of file";
    }
    return "unknown code";
}

namespace {
const std::string_view* entry(std::span<const std::string_view> table, int number) {
    if (number < 0 || static_cast<std::size_t>(number) >= table.size())
        return nullptr;
    return &table[static_cast<std::size_t>(number)];
}

// The two rules on a text of either width.
template <class Char> int copyExact(std::basic_string_view<Char> text, Char* buffer, int size) {
    auto n = static_cast<int>(text.size());
    // The test is strict because the terminator needs a place too: five characters with size 6 are
    // stored with a zero, with size 5 without one. Both return 5, so a result equal to size tells
    // the caller that no terminator was written.
    if (n < size) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[n] = Char(0);
        return n;
    }
    std::copy(text.begin(), text.begin() + size, buffer);
    return size;
}

template <class Char> int copyTerminated(std::basic_string_view<Char> text, Char* buffer, int size) {
    // One place is kept for the terminator: "abcdef" with size 4 stores "abc" and a zero and
    // returns 3, and size 1 stores the zero alone. A size of 0 would wrap to a huge limit here.
    std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), buffer);
    buffer[n] = Char(0);
    // Measured in the buffer, so a text with a zero inside counts only up to that zero.
    return static_cast<int>(std::basic_string_view<Char>(buffer).size());
}

// The entry's text as UTF-16, or nothing (no entry, or not valid code page 932).
std::optional<std::u16string> wideEntry(std::span<const std::string_view> table, int number) {
    const std::string_view* text = entry(table, number);
    if (!text)
        return std::nullopt;
    return platform::cp932ToUtf16(*text);
}

} // namespace

int copyInfoExact(std::span<const std::string_view> table, int number, char* buffer, int size) {
    const std::string_view* text = entry(table, number);
    return text && size > 0 && buffer ? copyExact(*text, buffer, size) : 0;
}

int copyInfoTerminated(std::span<const std::string_view> table, int number, char* buffer, int size) {
    const std::string_view* text = entry(table, number);
    return text && size > 0 && buffer ? copyTerminated(*text, buffer, size) : 0;
}

int copyInfoExactW(std::span<const std::string_view> table, int number, char16_t* buffer, int size) {
    if (size <= 0 || !buffer)
        return 0;
    std::optional<std::u16string> text = wideEntry(table, number);
    return text ? copyExact(std::u16string_view(*text), buffer, size) : 0;
}

int copyInfoTerminatedW(std::span<const std::string_view> table, int number, char16_t* buffer, int size) {
    if (size <= 0 || !buffer)
        return 0;
    std::optional<std::u16string> text = wideEntry(table, number);
    return text ? copyTerminated(std::u16string_view(*text), buffer, size) : 0;
}

std::u16string_view wideText(const char16_t* text) {
    // A string_view must not be built from a null pointer, hence the test.
    return text ? std::u16string_view(text) : std::u16string_view();
}

std::optional<std::string> memberNameFromWide(const char16_t* name) {
    return platform::utf16ToCp932(wideText(name));
}

namespace {

// One 200-byte name field into a 200-unit one.
template <std::size_t N> void wideName(const char (&narrow)[N], char16_t (&wide)[N]) {
    // strnlen stops at the field's end, so a name filling all 200 bytes is read without running
    // into the next field.
    std::u16string converted = cp932ToWideName(std::string_view(narrow, strnlen(narrow, N)));
    std::size_t n = std::min(converted.size(), N);
    std::copy(converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(n), wide);
    std::fill(wide + n, wide + N, u'\0');
}

} // namespace

std::u16string cp932ToWideName(std::string_view text) {
    if (std::optional<std::u16string> whole = platform::cp932ToUtf16(text))
        return *whole;
    // Character by character, so that one bad byte costs one U+FFFD and nothing else.
    std::u16string converted;
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte takes the next byte with it; one that ends the text is tried alone.
        std::size_t n = isCp932LeadByte(static_cast<std::uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
        std::optional<std::u16string> one = platform::cp932ToUtf16(text.substr(i, n));
        // When a pair fails, only its first byte is given up and the second is looked at again on
        // the next turn. For 0x81 0x20 that gives U+FFFD and then a normal space.
        if (!one && n == 2) {
            n = 1;
            one = platform::cp932ToUtf16(text.substr(i, 1));
        }
        converted += one ? *one : std::u16string(1, u'\uFFFD');
        i += n;
    }
    return converted;
}

void toWideRecord(const fileInfo& narrow, fileInfoW& wide) {
    wide = fileInfoW{};
    std::memcpy(wide.method, narrow.method, sizeof wide.method);
    wide.position = narrow.position;
    wide.compsize = narrow.compsize;
    wide.filesize = narrow.filesize;
    wide.timestamp = narrow.timestamp;
    wideName(narrow.path, wide.path);
    wideName(narrow.filename, wide.filename);
    wide.crc = narrow.crc;
}

Result wideList(platform::LocalBlock narrow, unsigned flags, platform::LocalBlock& wide, Result onMemory) {
    // Bounds the scan below for a list without an end record; the division drops a partial record
    // at the block's end.
    const std::size_t capacity = platform::localSize(narrow.get()) / sizeof(fileInfo);
    // The lock is a local and the block a parameter, so the lock is released before the block is
    // freed, on early returns too.
    platform::LocalLockGuard from(narrow.get());
    if (!from)
        return onMemory;
    const auto* bytes = from.as<const std::uint8_t>();
    std::size_t count = 0;
    auto record = [&](std::size_t i) {
        fileInfo r;
        // Copied out bytewise, so the packed or padded layout in the block sets no alignment
        // demand.
        std::memcpy(&r, bytes + i * sizeof(fileInfo), sizeof r);
        return r;
    };
    // The capacity test must come first, as it keeps record from reading past the block.
    while (count < capacity && record(count).method[0] != 0)
        ++count;
    // The extra record is never written by the loop; zero-initialised memory makes it the end
    // record. Two entries in the 64-bit layout take 3 * 848 = 2544 bytes.
    platform::LocalBlock made =
        platform::LocalBlock::allocate(flags | platform::kLocalZeroInit, (count + 1) * sizeof(fileInfoW));
    if (!made)
        return onMemory;
    {
        // This inner scope unlocks the new block before it is handed over.
        platform::LocalLockGuard to(made.get());
        if (!to)
            return onMemory;
        auto* out = to.as<std::uint8_t>();
        for (std::size_t i = 0; i < count; ++i) {
            fileInfoW w;
            toWideRecord(record(i), w);
            std::memcpy(out + i * sizeof(fileInfoW), &w, sizeof w);
        }
    }
    wide = std::move(made);
    return Result::Success;
}

std::vector<std::uint8_t> readSupportHead(std::uintptr_t dw) {
    std::vector<std::uint8_t> head(kSupportHeadSize);
    // 0x01A4 has no bit above bit 15 and is read as a handle, 0x00120000 is taken as an address.
    // Zero also goes the handle way.
    if ((dw & ~std::uintptr_t(0xFFFF)) == 0) {
        std::optional<std::size_t> got = platform::readAtOpenHandle(dw, head);
        // A failed read gives an empty head and a short file a shorter one, so callers must check
        // the size before they look at a byte.
        head.resize(got ? *got : 0);
    } else {
        // No length comes with the address: the host must have all 2048 bytes readable there, even
        // for a smaller file.
        std::memcpy(head.data(), reinterpret_cast<const void*>(dw), kSupportHeadSize);
    }
    return head;
}

} // namespace spi
