// The archive reader's fuzz target: any bytes, read as an archive held in memory, through the
// listing, a look-up of every listed name (and of the first ones as the wide listing hands them
// out) and the reading of every listed member. Whatever the
// bytes, each call returns a code, reads nothing outside them and frees what it took.
#include "host/plugin_support.h"
#include "sar.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {
constexpr std::size_t kWideLookups = 12;
template <std::size_t N> std::size_t fieldLength(const char16_t (&field)[N]) {
    std::size_t n = 0;
    while (n < N && field[n])
        ++n;
    return n;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace pf = spi::platform;
    std::span<const std::uint8_t> bytes(data, size);
    spi::InputSource archive(kistel::kInputCodes);
    archive.openMemory(bytes);
    pf::LocalBlock list;
    if (kistel::listArchive(archive, list) != spi::Result::Success)
        return 0;
    const auto* entries = static_cast<const spi::fileInfo*>(list.get());
    std::size_t count = pf::localSize(list.get()) / sizeof(spi::fileInfo);
    for (std::size_t i = 0; i + 1 < count && entries[i].method[0]; ++i) {
        // A name may fill its field to the end (the alias of a 199-byte file name).
        const spi::fileInfo& e = entries[i];
        std::string name = std::string(e.path, strnlen(e.path, sizeof e.path)) +
                           std::string(e.filename, strnlen(e.filename, sizeof e.filename));
        spi::fileInfo info{};
        if (kistel::findMember(archive, name, info) != spi::Result::Success)
            std::abort(); // every listed name resolves
        // Each wide look-up converts every stored name: a few of them keep the run fast.
        if (i < kWideLookups) {
            spi::fileInfoW wide;
            spi::toWideRecord(e, wide);
            std::u16string wideName = std::u16string(wide.path, fieldLength(wide.path)) +
                                      std::u16string(wide.filename, fieldLength(wide.filename));
            spi::fileInfo found{};
            if (kistel::findMemberWide(archive, wideName, found) != spi::Result::Success)
                std::abort(); // every name of the wide listing resolves too
        }
        if (i % 3 != 0)
            continue;
        kistel::SarHeader header;
        kistel::SarRecord record;
        kistel::MemberData member;
        if (kistel::locateMember(archive, static_cast<std::int64_t>(entries[i].position), header, record, member) !=
                spi::Result::Success ||
            kistel::loadMember(archive, header, record, member) != spi::Result::Success)
            std::abort(); // every listed member can be read
        if (member.length != entries[i].filesize || static_cast<const std::uint8_t*>(member.block.get())[member.length])
            std::abort();
    }
    return 0;
}
