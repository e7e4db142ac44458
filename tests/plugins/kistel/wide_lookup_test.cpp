// The look-up behind GetFileInfoW, on archives in memory: every name the wide listing hands out
// is found again with the ANSI look-up's rules, also where code page 932 holds several codes for
// one character, so that the UTF-16 name has no single code page 932 form to match bytes with.
#include "host/platform/platform.h"
#include "host/plugin_support.h"
#include "sar.h"
#include "sar_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace pf = spi::platform;

std::vector<std::uint8_t> archiveOf(const std::vector<std::pair<std::string, std::string>>& members) {
    std::vector<sarpack::Member> list;
    for (const auto& m : members)
        list.push_back(sarpack::memoryMember(m.first, m.second));
    return sarpack::buildArchive(list);
}

struct WideLookup {
    const char* name;
    std::u16string requested;
    spi::Result code;
    std::u16string filename, path; // of the record filled (as the wide export hands it out)
    std::uint64_t position;
};

class KistelWideLookup : public ::testing::TestWithParam<WideLookup> {};

// 0x87 0x90 is the NEC row's "≒": U+2252, which code page 932 writes back as 0x81 0xE0. The
// archive stores both, the NEC code first.
const std::string kNecNearlyEqual = "\x87\x90.txt", kNearlyEqual = "\x81\xE0.txt";
const std::string kFolderMember = "\x95\x5c\\\x83\x5c.jpg"; // 表\ソ.jpg: both end in the byte of "\"

TEST_P(KistelWideLookup, FindsWhatTheWideListingHandsOut) {
    const WideLookup& c = GetParam();
    std::vector<std::uint8_t> bytes =
        archiveOf({{kNecNearlyEqual, "nec"}, {kNearlyEqual, "jis"}, {kFolderMember, "j"}});
    spi::InputSource archive(kistel::kInputCodes);
    archive.openMemory(bytes);
    spi::fileInfo info{};
    ASSERT_EQ(kistel::findMemberWide(archive, c.requested, info), c.code);
    if (c.code != spi::Result::Success)
        return;
    spi::fileInfoW wide;
    spi::toWideRecord(info, wide);
    EXPECT_EQ(std::u16string(wide.filename), c.filename);
    EXPECT_EQ(std::u16string(wide.path), c.path);
    EXPECT_EQ(wide.position, c.position);
}

// The writer sorts members by name: 0x81E0 first (position 6), then 0x8790 (6 + 6 + 9 = 21),
// then 表\ソ.jpg (36).
INSTANTIATE_TEST_SUITE_P(
    Cases, KistelWideLookup,
    ::testing::Values(
        WideLookup{"nearly_equal_finds_the_first_of_both", u"\u2252.txt", spi::Result::Success, u"\u2252.txt", u"", 6},
        WideLookup{"alias", u"\u2252.txtm", spi::Result::Success, u"\u2252.txtm", u"", 6},
        WideLookup{"folder_split_at_the_real_backslash", u"表\\ソ.jpgc", spi::Result::Success, u"ソ.jpgc", u"表\\", 36},
        WideLookup{"letter_case_counts", u"表\\ソ.JPG", spi::Result::EndOfFile, u"", u"", 0},
        WideLookup{"outside_code_page_932", u"\U00020BB7.txt", spi::Result::EndOfFile, u"", u"", 0},
        WideLookup{"two_alias_letters", u"\u2252.txtmm", spi::Result::EndOfFile, u"", u"", 0},
        WideLookup{"empty", u"", spi::Result::EndOfFile, u"", u"", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KistelWideLookup, EveryListedWideNameIsFoundAgain) {
    std::vector<std::uint8_t> bytes =
        // A lone lead byte before a space, and one that ends a name: its "m" and "c" aliases join it
        // into one character (0x8D 0x6D, 0x8D 0x63), in the listing as in the look-up.
        archiveOf({{kNecNearlyEqual, "nec"},
                   {"img\\b.png", "png"},
                   {kFolderMember, "j"},
                   {"a\x81 .bin", "bad"},
                   {"z\x8d", "lead"}});
    spi::InputSource archive(kistel::kInputCodes);
    archive.openMemory(bytes);
    pf::LocalBlock list;
    ASSERT_EQ(kistel::listArchive(archive, list), spi::Result::Success);
    pf::LocalBlock wide;
    ASSERT_EQ(spi::wideList(std::move(list), pf::kLocalFixed, wide, spi::Result::NoMemory), spi::Result::Success);
    const auto* records = static_cast<const spi::fileInfoW*>(wide.get());
    int seen = 0;
    for (; records[seen].method[0]; ++seen) {
        const spi::fileInfoW& r = records[seen];
        std::u16string name = std::u16string(r.path) + std::u16string(r.filename);
        spi::fileInfo found{};
        ASSERT_EQ(kistel::findMemberWide(archive, name, found), spi::Result::Success) << seen;
        EXPECT_EQ(found.position, r.position) << seen;
        spi::fileInfoW again;
        spi::toWideRecord(found, again);
        EXPECT_EQ(std::u16string(again.filename), std::u16string(r.filename)) << seen;
    }
    EXPECT_EQ(seen, 15);
    // Converting the request to code page 932 and matching bytes would have missed the NEC code.
    EXPECT_NE(pf::utf16ToCp932(u"\u2252.txt"), kNecNearlyEqual);
}

} // namespace
