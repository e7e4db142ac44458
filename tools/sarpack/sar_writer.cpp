// Building SAR archives (see sar_writer.h). The directory is laid out first, so that every limit
// is checked before a byte is written; members' files are then copied in blocks into a temporary
// file that replaces the output only when it is complete. File names are std::filesystem paths
// throughout (UTF-16 on Windows), and reach messages as UTF-8.
#include "sar_writer.h"

#include "host/binary_format.h"
#include "host/platform/platform.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace sarpack {

namespace fs = std::filesystem;

namespace {

// Appends `v` with its high byte first, the order every 32-bit field of the directory uses: 20
// becomes 00 00 00 14.
void putBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t bytes[4];
    spi::writeBe32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

// Offset after the last "\" that is a character of its own (not a double-byte character's second
// byte); 0 when there is none.
std::size_t fileNamePart(const std::string& name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size();) {
        auto b = static_cast<std::uint8_t>(name[i]);
        // In code page 932 the second byte of a character can be 0x5C, the same value as "\". For
        // example 83 5C is one character, and stepping over both bytes keeps its 5C from being
        // taken for a folder separator. A lead byte at the end of the name, or one followed by a
        // byte outside the two ranges, is stepped over alone, so the next byte is examined in its
        // own right.
        if (spi::isCp932LeadByte(b) && i + 1 < name.size()) {
            auto t = static_cast<std::uint8_t>(name[i + 1]);
            if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC)) {
                i += 2;
                continue;
            }
        }
        if (b == '\\')
            start = i + 1;
        ++i;
    }
    // For a name ending in a separator this equals name.size(), which checkName uses to detect an
    // empty file part.
    return start;
}

// A path as UTF-8 text for messages.
std::string text(const fs::path& path) {
#if defined(_WIN32)
    std::wstring_view wide = path.native();
    std::optional<std::string> utf8 = spi::platform::utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
    return utf8 ? *utf8 : std::string("?");
#else
    return path.native();
#endif
}

// A relative path as a member name in code page 932, folders still joined with "/": from the
// UTF-8 bytes on Linux, from the UTF-16 name on Windows (never through the ANSI code page, which
// need not be 932).
// A character outside ASCII never becomes an ASCII byte: glibc's table maps "¥" to the byte of
// "\" (and "‾" to "~") one way, which would split a name into folders that were never there.
// Such a name is refused, as the Windows converter (which has no such mappings) refuses it.
std::optional<std::string> cp932Name(const fs::path& relative) {
#if defined(_WIN32)
    std::wstring wide = relative.generic_wstring();
    std::u16string text(wide.begin(), wide.end());
    std::size_t ascii = std::count_if(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    std::optional<std::string> name = spi::platform::utf16ToCp932(text);
#else
    std::string text = relative.generic_string();
    std::size_t ascii =
        std::count_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::optional<std::string> name = spi::platform::utf8ToCp932(text);
#endif
    if (!name)
        return std::nullopt;
    std::size_t asciiOut = 0;
    for (std::size_t i = 0; i < name->size(); ++i) {
        auto b = static_cast<std::uint8_t>((*name)[i]);
        if (spi::isCp932LeadByte(b) && i + 1 < name->size())
            ++i; // the second byte of a double-byte character may be any value
        else if (b < 0x80)
            ++asciiOut;
    }
    if (asciiOut != ascii)
        return std::nullopt;
    return name;
}

} // namespace

std::optional<std::string> checkName(const std::string& name) {
    if (name.empty())
        return "an empty name";
    if (name.find('\0') != std::string::npos)
        return "a name with a zero byte";
    // The two length limits work together. A name without a folder is all file part, so 199 bytes
    // pass here but fail the 198-byte check below, while "d\" followed by 197 bytes passes both.
    if (name.size() > kMaxNameBytes)
        return "a name longer than " + std::to_string(kMaxNameBytes) + " bytes";
    std::size_t file = fileNamePart(name);
    if (name.size() - file > kMaxFileNameBytes)
        return "a file name longer than " + std::to_string(kMaxFileNameBytes) + " bytes";
    if (file == name.size())
        return "a name that ends in a folder separator";
    return std::nullopt;
}

Layout layoutArchive(const std::vector<Member>& members) {
    Layout layout;
    if (members.empty()) {
        layout.error = "no members: an archive holds at least one";
        return layout;
    }
    if (members.size() > kMaxMembers) {
        // Appended rather than "..." + std::to_string(...): GCC 12 warns falsely (-Wrestrict) on that in 32-bit.
        layout.error = std::string("more than ").append(std::to_string(kMaxMembers)).append(" members");
        return layout;
    }
    std::uint64_t directorySize = 6;
    for (const Member& m : members) {
        if (std::optional<std::string> why = checkName(m.name)) {
            layout.error = *why;
            return layout;
        }
        directorySize += m.name.size() + 9;
    }
    std::uint64_t dataSize = 0;
    for (const Member& m : members) {
        // data_start and data_length are 32-bit, and so is data_offset.
        if (dataSize + m.size > 0xFFFFFFFFull || directorySize + dataSize + m.size > 0xFFFFFFFFull) {
            layout.error = "the archive would pass 4 GiB";
            return layout;
        }
        dataSize += m.size;
    }
    std::vector<std::uint8_t>& out = layout.directory;
    out.reserve(static_cast<std::size_t>(directorySize));
    std::uint8_t count[2];
    spi::writeBe16(count, static_cast<std::uint16_t>(members.size()));
    out.insert(out.end(), count, count + 2);
    putBe32(out, static_cast<std::uint32_t>(directorySize));
    std::uint64_t start = 0;
    for (const Member& m : members) {
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.push_back(0);
        putBe32(out, static_cast<std::uint32_t>(start));
        putBe32(out, static_cast<std::uint32_t>(m.size));
        start += m.size;
    }
    return layout;
}

std::vector<std::uint8_t> buildArchive(const std::vector<Member>& members) {
    Layout layout = layoutArchive(members);
    if (!layout.error.empty())
        throw std::invalid_argument(layout.error);
    std::vector<std::uint8_t> out = std::move(layout.directory);
    for (const Member& m : members) {
        // The directory was laid out from `size`, while the bytes come from `data`. If the two
        // differed, every later member's start would point at the wrong place.
        if (!m.source.empty() || m.size != m.data.size())
            throw std::invalid_argument("buildArchive takes members in memory");
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    return out;
}

Member memoryMember(std::string name, std::vector<std::uint8_t> data) {
    Member m;
    m.name = std::move(name);
    // The count is taken before `data` is moved from; afterwards the vector no longer tells it.
    m.size = data.size();
    m.data = std::move(data);
    return m;
}

Member memoryMember(std::string name, std::string_view text) {
    return memoryMember(std::move(name), std::vector<std::uint8_t>(text.begin(), text.end()));
}

Collected collectFolder(const fs::path& folder, const fs::path& skip) {
    Collected result;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        result.error = text(folder) + " is not a folder";
        return result;
    }
    fs::path skipFull = skip.empty() ? fs::path() : fs::weakly_canonical(skip, ec);
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        if (!entry.is_regular_file(ec))
            continue; // folders are implied by their files' names; other kinds are not stored
        if (!skipFull.empty() && fs::weakly_canonical(entry.path(), ec) == skipFull)
            continue;
        fs::path relativePath = fs::relative(entry.path(), folder, ec);
        std::string relative = text(relativePath.generic_string<fs::path::value_type>());
        if (relative.find('\\') != std::string::npos || relative.find(':') != std::string::npos) {
            result.error = relative + ": names holding \"\\\" or \":\" cannot be stored";
            return result;
        }
        std::optional<std::string> name = cp932Name(relativePath);
        if (!name) {
            result.error = relative + ": the name has no code page 932 form";
            return result;
        }
        std::replace(name->begin(), name->end(), '/', '\\');
        if (std::optional<std::string> why = checkName(*name)) {
            result.error = relative + ": " + *why;
            return result;
        }
        Member m;
        m.name = std::move(*name);
        m.source = entry.path();
        m.size = entry.file_size(ec);
        if (ec)
            break;
        result.members.push_back(std::move(m));
    }
    if (ec) {
        result.error = text(folder) + ": " + ec.message();
        result.members.clear();
        return result;
    }
    std::sort(result.members.begin(), result.members.end(),
              [](const Member& a, const Member& b) { return a.name < b.name; });
    return result;
}

std::optional<std::string> writeArchive(const std::vector<Member>& members, const fs::path& out) {
    Layout layout = layoutArchive(members);
    if (!layout.error.empty())
        return layout.error;
    fs::path temporary = out;
    temporary += ".part";
    auto fail = [&](std::string why) -> std::optional<std::string> {
        std::error_code ec;
        fs::remove(temporary, ec);
        return why;
    };
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file)
        return "cannot create " + text(temporary);
    file.write(reinterpret_cast<const char*>(layout.directory.data()),
               static_cast<std::streamsize>(layout.directory.size()));
    std::vector<char> block(1 << 20);
    for (const Member& m : members) {
        if (m.source.empty()) {
            file.write(reinterpret_cast<const char*>(m.data.data()), static_cast<std::streamsize>(m.data.size()));
            continue;
        }
        std::ifstream in(m.source, std::ios::binary);
        if (!in)
            return fail("cannot read " + text(m.source));
        std::uint64_t left = m.size;
        while (left > 0) {
            std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
            in.read(block.data(), static_cast<std::streamsize>(want));
            if (static_cast<std::size_t>(in.gcount()) != want)
                return fail(text(m.source) + " changed while it was being stored");
            file.write(block.data(), static_cast<std::streamsize>(want));
            left -= want;
        }
        if (in.peek() != std::char_traits<char>::eof())
            return fail(text(m.source) + " changed while it was being stored");
    }
    file.close();
    if (!file)
        return fail("cannot write " + text(temporary));
    std::error_code ec;
    fs::rename(temporary, out, ec);
    if (ec)
        return fail("cannot write " + text(out) + ": " + ec.message());
    return std::nullopt;
}

} // namespace sarpack
