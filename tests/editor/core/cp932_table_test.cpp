// Code page 932 as a whole, through the platform's converter (the system's on Windows, iconv on
// Linux): every single byte and every byte pair read, every character written, the refusals, and
// the pairs that share a character with another pair. The same program runs on both platforms
// and must give the same table, the one Windows has.
//
// Where the converters themselves differ, the core steps in; those places are listed here with
// the reason (kCoreDecides), and the core's answer is the one checked.
#include "core/cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>

namespace cp932 = quillet::cp932;

namespace {

// The characters of the five single bytes that the C library's table lacks (and Wine's reads
// only in part); Windows reads and writes them one to one.
struct Single {
    // Unsigned, so that it compares equal to loop counters from 0x80 up; a signed char would turn
    // negative there.
    unsigned char byte;
    char16_t character;
};
constexpr Single kSingles[] = {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// Where a converter would decide otherwise, and why the core decides as Windows does.
struct CoreDecides {
    char16_t character;
    const char* why;
};
// The tests tell two kinds apart by looking the character up in kSingles: those found there must
// be written as their single byte, and the others must be refused. A new entry is therefore
// expected to be refused unless kSingles has it too.
constexpr CoreDecides kCoreDecides[] = {
    {0x0080, "0x80: the C library's table lacks the byte"},
    {0xF8F0, "0xA0: the C library's and Wine's tables lack the byte"},
    {0xF8F1, "0xFD: the C library's and Wine's tables lack the byte"},
    {0xF8F2, "0xFE: the C library's and Wine's tables lack the byte"},
    {0xF8F3, "0xFF: the C library's and Wine's tables lack the byte"},
    // The C library writes these as a look-alike that reads back as another character.
    {0x00A2, "¢: the C library writes 0x8191 (which reads as ￠)"},
    {0x00A3, "£: the C library writes 0x8192 (which reads as ￡)"},
    {0x00A5, "¥: the C library writes 0x5C (which reads as \\)"},
    {0x00AC, "¬: the C library writes 0x81CA (which reads as ￢)"},
    {0x2014, "em dash: the C library writes 0x815C (which reads as ―)"},
    {0x2016, "‖: the C library writes 0x8161 (which reads as ∥)"},
    {0x203E, "‾: the C library writes 0x7E (which reads as ~)"},
    {0x2212, "−: the C library writes 0x817C (which reads as －)"},
    {0x301C, "〜: the C library writes 0x8160 (which reads as ～)"},
};

// Each lead byte's row: how many pairs it reads and a digest of what they read to (FNV-1a over
// the trail byte and the character of every pair read, in trail order).
struct Row {
    unsigned lead;
    // At most 188, the number of possible trail bytes: 63 from 0x40 to 0x7E and 125 from 0x80 to
    // 0xFC.
    int pairs;
    std::uint64_t digest;
};
// Rows that read nothing are listed as well, so that a pair suddenly read there is noticed. Their
// digest is the start value of the hash, since nothing is mixed in. readable() goes through these
// rows too, so a lead byte left out here would also be missing from the tests built on it.
constexpr Row kRows[] = {
    {0x81, 147, 0x6B92890363CC1393u}, {0x82, 145, 0x2CA8272A66978683u}, {0x83, 134, 0xA39D2F05B28BDC6Au},
    {0x84, 98, 0x2E931B4D6607BCE5u},  {0x85, 0, 0xCBF29CE484222325u},   {0x86, 0, 0xCBF29CE484222325u},
    {0x87, 83, 0x3D5FE39E7C9D4098u},  {0x88, 94, 0x9143180B31F4B3C4u},  {0x89, 188, 0x675B76494B420B72u},
    {0x8A, 188, 0x2A8AB673F28C7387u}, {0x8B, 188, 0x8C7B67478E28FBD6u}, {0x8C, 188, 0x68CB7C2127A55C55u},
    {0x8D, 188, 0xB519EAA2F8EAAFECu}, {0x8E, 188, 0x253BBACCB6974869u}, {0x8F, 188, 0x35988C4B862BB888u},
    {0x90, 188, 0x089704FC0CFBB63Du}, {0x91, 188, 0x2BEAEA1AC70721F3u}, {0x92, 188, 0xFE6F396D21BAF2ABu},
    {0x93, 188, 0xC9E7AF551628F3C4u}, {0x94, 188, 0x020F7A0CD2E9C130u}, {0x95, 188, 0xEE8FED131FD87A51u},
    {0x96, 188, 0xAF9E9CE4066D60B4u}, {0x97, 188, 0x7F6EF88CB4A71363u}, {0x98, 145, 0xCDC7C2622A5B64FFu},
    {0x99, 188, 0x43E134C540AFA53Cu}, {0x9A, 188, 0xB98488A978C703A2u}, {0x9B, 188, 0x41F88C044743ABDFu},
    {0x9C, 188, 0x463A2963C7D8C4BAu}, {0x9D, 188, 0x484142717ACA99D0u}, {0x9E, 188, 0x3E38369973A1C78Cu},
    {0x9F, 188, 0xF7BD3CC5F02C05A2u}, {0xE0, 188, 0x60D41F61D695BF79u}, {0xE1, 188, 0x496DBD14AD0D01BFu},
    {0xE2, 188, 0xC23528ACA14E44D7u}, {0xE3, 188, 0x38AA53F17DDBB05Bu}, {0xE4, 188, 0x3485864F240E4CADu},
    {0xE5, 188, 0xCBBE10E07496CF48u}, {0xE6, 188, 0x0F7E007ADEE0D77Fu}, {0xE7, 188, 0x32EC23C3DF6F7624u},
    {0xE8, 188, 0xF0CDAD4D931FB67Bu}, {0xE9, 188, 0xCBAC3180CAFD84ADu}, {0xEA, 100, 0x76E3A59AC5FE464Du},
    {0xEB, 0, 0xCBF29CE484222325u},   {0xEC, 0, 0xCBF29CE484222325u},   {0xED, 188, 0x1D67B9BC74F4708Eu},
    {0xEE, 186, 0xC43FE9509B90BDFBu}, {0xEF, 0, 0xCBF29CE484222325u},   {0xF0, 188, 0x48434EB0AA9004A6u},
    {0xF1, 188, 0x51D66E1771994AB6u}, {0xF2, 188, 0x1FD1B55417A7E28Eu}, {0xF3, 188, 0x4C4CB64C8D768C42u},
    {0xF4, 188, 0x9AC1C56B4FCFEFFAu}, {0xF5, 188, 0x7E0ECA0897854F62u}, {0xF6, 188, 0x3A16DDF6A94C20E6u},
    {0xF7, 188, 0xA6F8EC00AFB435EEu}, {0xF8, 188, 0xCCE7E795F1E67C8Au}, {0xF9, 188, 0x47356634C8D7E9AAu},
    {0xFA, 188, 0x13EB4EFB3C2EF3E1u}, {0xFB, 188, 0x86ACF9AF55297490u}, {0xFC, 12, 0x1985C9E1A31878D8u},
};

// The 398 pairs that share their character with another pair, and the pair Windows writes for
// that character: {first pair, written pair, run length}, runs of consecutive pairs.
struct Duplicates {
    unsigned pair;
    unsigned written;
    int count;
};
// Runs break where either side reaches trail byte 0x7F, which no pair has. {0xED40, 0xFA5C, 35}
// covers ED40 to ED62 and FA5C to FA7E, so the next run has to start at ED63 and FA80. That one
// ends at ED7E after 28 pairs, for the same reason on the other side.
constexpr Duplicates kDuplicates[] = {
    {0x8790, 0x81E0, 1},  {0x8791, 0x81DF, 1},  {0x8792, 0x81E7, 1},  {0x8795, 0x81E3, 1},  {0x8796, 0x81DB, 1},
    {0x8797, 0x81DA, 1},  {0x879A, 0x81E6, 1},  {0x879B, 0x81BF, 1},  {0x879C, 0x81BE, 1},  {0xED40, 0xFA5C, 35},
    {0xED63, 0xFA80, 28}, {0xED80, 0xFA9C, 97}, {0xEDE1, 0xFB40, 28}, {0xEE40, 0xFB5C, 35}, {0xEE63, 0xFB80, 28},
    {0xEE80, 0xFB9C, 97}, {0xEEE1, 0xFC40, 12}, {0xEEEF, 0xFA40, 10}, {0xEEF9, 0x81CA, 1},  {0xEEFA, 0xFA55, 3},
    {0xFA4A, 0x8754, 10}, {0xFA54, 0x81CA, 1},  {0xFA58, 0x878A, 1},  {0xFA59, 0x8782, 1},  {0xFA5A, 0x8784, 1},
    {0xFA5B, 0x81E6, 1},
};

// The lead byte is the high one: 0x8140 gives 81 40. The result has two bytes even when the trail
// byte is zero.
std::string pairBytes(unsigned pair) {
    return {char(pair >> 8), char(pair & 0xFF)};
}

// Expects bytes that make up at most one character: a single byte, or a lead byte with any trail
// byte. Returns nullopt when decode() refuses them. Its checks are reported in whichever test
// makes the call.
std::optional<char16_t> readOne(const std::string& bytes) {
    const cp932::Decoded d = cp932::decode(bytes);
    if (!d.ok()) {
        EXPECT_EQ(d.invalidOffset, 0) << "a refused character is reported at its first byte";
        EXPECT_TRUE(d.text.empty());
        return std::nullopt;
    }
    EXPECT_EQ(d.text.size(), 1u) << "one character per byte pair";
    // The expectation above doesn't end the function, so an empty text can get this far and must
    // not be taken for a character.
    return d.text.empty() ? std::nullopt : std::optional<char16_t>(d.text[0]);
}

// The unnamed namespace keeps this apart from a function of the same name and signature in another
// test linked into the same program.
std::string hex(unsigned v) {
    std::ostringstream s;
    s << std::hex << std::uppercase << v;
    return s.str();
}

// Every character the code page reads, with the bytes that read to it (in byte order).
const std::map<char16_t, std::vector<std::string>>& readable() {
    // Built on the first call and kept until the program ends, so the tests share one table and
    // the returned reference stays valid. A failed check in readOne() during the build shows up in
    // the test that happened to ask first.
    static const auto table = [] {
        std::map<char16_t, std::vector<std::string>> t;
        for (unsigned b = 0; b < 256; ++b)
            if (const auto c = readOne(std::string(1, char(b))))
                t[*c].push_back(std::string(1, char(b)));
        // All 256 trail bytes are tried, not just the valid range, so a pair wrongly accepted
        // outside it would get into the table as well.
        for (const Row& row : kRows)
            for (unsigned trail = 0; trail < 256; ++trail)
                if (const auto c = readOne(pairBytes(row.lead << 8 | trail)))
                    t[*c].push_back(pairBytes(row.lead << 8 | trail));
        return t;
    }();
    return table;
}

TEST(Cp932Table, SingleBytes) {
    for (unsigned b = 0; b < 256; ++b) {
        const std::optional<char16_t> c = readOne(std::string(1, char(b)));
        const auto single =
            std::find_if(std::begin(kSingles), std::end(kSingles), [&](const Single& s) { return s.byte == b; });
        // The branches leave 0x81 to 0x9F and 0xE0 to 0xFC for the last one: lead bytes, which are
        // refused when nothing follows. The katakana run in step with their bytes: 0xB1 is 0x10
        // past 0xA1 and so reads as U+FF71.
        if (b < 0x80)
            EXPECT_EQ(c, char16_t(b)) << "byte 0x" << hex(b);
        else if (b >= 0xA1 && b <= 0xDF)
            EXPECT_EQ(c, char16_t(0xFF61 + (b - 0xA1))) << "halfwidth katakana 0x" << hex(b);
        else if (single != std::end(kSingles))
            EXPECT_EQ(c, single->character) << "byte 0x" << hex(b);
        else
            EXPECT_EQ(c, std::nullopt) << "lead byte 0x" << hex(b) << " cut short by the end";
    }
}

TEST(Cp932Table, EveryPairOfEveryRow) {
    for (const Row& row : kRows) {
        int pairs = 0;
        std::uint64_t digest = 0xCBF29CE484222325u;
        std::string listing;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const std::optional<char16_t> c = readOne(pairBytes(row.lead << 8 | trail));
            // 0x7F is left out between the two ranges. This check names an accepted pair with a
            // bad trail byte directly, where count and digest would only show that the row is off.
            const bool trailRange = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
            if (!trailRange) {
                EXPECT_EQ(c, std::nullopt) << "0x" << hex(row.lead) << hex(trail) << ": no second byte";
            }
            // Gaps in a row add nothing to the digest themselves, but as the trail byte is hashed
            // with its character, a gap in another place still changes the result.
            if (!c)
                continue;
            ++pairs;
            // Each value goes in as four bytes, lowest first: for 81 40, which reads as U+3000,
            // that is 40 00 00 00 and then 00 30 00 00. Shifting makes this independent of the
            // machine's byte order, and the product wraps at 64 bits as the hash requires. Any
            // change to width or order makes every digest of a non-empty row in kRows invalid.
            for (std::uint32_t v : {std::uint32_t(trail), std::uint32_t(*c)})
                for (int k = 0; k < 4; ++k)
                    digest = (digest ^ ((v >> (8 * k)) & 0xFF)) * 0x100000001B3u;
            // A digest can't tell which pair is wrong, so the whole row is printed with a failure
            // for comparison with a known table.
            listing += hex(row.lead << 8 | trail) + "=" + hex(*c) + " ";
        }
        EXPECT_EQ(pairs, row.pairs) << "row 0x" << hex(row.lead) << ": " << listing;
        EXPECT_EQ(digest, row.digest) << "row 0x" << hex(row.lead) << ": " << listing;
    }
}

// Text and bytes must turn into each other in both directions. A pair that is written back as
// another one can't be a case here: 0xFA54 reads as the fullwidth not sign, but that is written as
// 0x81CA.
struct Named {
    const char* name;
    std::u16string text;
    std::string bytes;
};
// Makes GoogleTest show the case by its name when it fails.
void PrintTo(const Named& n, std::ostream* os) {
    *os << n.name;
}
class Cp932Named : public testing::TestWithParam<Named> {};
TEST_P(Cp932Named, ReadsAndWritesAsWindows) {
    const cp932::Decoded d = cp932::decode(GetParam().bytes);
    // Without a successful read there is no text worth comparing, so the case ends here; the same
    // goes for the write below.
    ASSERT_TRUE(d.ok());
    EXPECT_EQ(d.text, GetParam().text);
    const cp932::Encoded e = cp932::encode(GetParam().text);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ(e.bytes, GetParam().bytes);
}
// The characters that differ between Shift-JIS tables, as code page 932 has them.
INSTANTIATE_TEST_SUITE_P(
    Characters, Cp932Named,
    testing::Values(Named{"fullwidth tilde", u"～", "\x81\x60"}, Named{"parallel to", u"∥", "\x81\x61"},
                    Named{"fullwidth minus", u"－", "\x81\x7C"}, Named{"fullwidth not sign", u"￢", "\x81\xCA"},
                    Named{"circled one (NEC row 13)", u"①", "\x87\x40"}, Named{"numero (NEC row 13)", u"№", "\x87\x82"},
                    Named{"ladder-high taka (IBM rows)", u"髙", "\xFB\xFC"},
                    Named{"small roman one (IBM rows)", u"ⅰ", "\xFA\x40"},
                    Named{"approximately equal", u"≒", "\x81\xE0"},
                    Named{"control bytes", u"\x1A\x1C\x7F", "\x1A\x1C\x7F"},
                    Named{"user-defined area", u"\uE000\uE757", "\xF0\x40\xF9\xFC"}));

TEST(Cp932Table, DuplicatePairsReadTheSameAndWriteAsWindows) {
    int count = 0;
    // Filled by the first half of the test and used by the second, which looks for shared
    // characters outside the list.
    std::set<unsigned> listed;
    for (const Duplicates& run : kDuplicates) {
        for (int i = 0; i < run.count; ++i) {
            // Both sides advance together: the third step of {0xEEFA, 0xFA55, 3} compares 0xEEFC
            // with 0xFA57.
            const unsigned pair = run.pair + unsigned(i);
            const unsigned written = run.written + unsigned(i);
            listed.insert(pair);
            ++count;
            const std::optional<char16_t> a = readOne(pairBytes(pair));
            const std::optional<char16_t> b = readOne(pairBytes(written));
            // Has to come before the dereferences below, and ends the test at the first pair that
            // isn't read.
            ASSERT_TRUE(a && b) << hex(pair);
            EXPECT_EQ(*a, *b) << "0x" << hex(pair) << " and 0x" << hex(written) << " share a character";
            const cp932::Encoded e = cp932::encode(std::u16string(1, *a));
            ASSERT_TRUE(e.ok());
            EXPECT_EQ(e.bytes, pairBytes(written)) << "0x" << hex(pair) << " is written back as 0x" << hex(written);
        }
    }
    EXPECT_EQ(count, 398);
    // And no pair beyond the list shares its character.
    int shared = 0;
    for (const auto& [character, sources] : readable()) {
        if (sources.size() < 2)
            continue;
        // One of the sources is the form encode() chooses; the others must all be in the list.
        const std::string written = cp932::encode(std::u16string(1, character)).bytes;
        for (const std::string& s : sources) {
            ++shared;
            // The casts come before the shift because char may be signed, and a byte such as 0xED
            // would otherwise fill the upper bits with ones. A one-byte source would give the
            // string's terminating null as its second byte, hence a number that isn't in the list.
            const unsigned pair = unsigned(static_cast<unsigned char>(s[0])) << 8 | static_cast<unsigned char>(s[1]);
            if (s != written && !listed.count(pair))
                ADD_FAILURE() << "unlisted duplicate 0x" << hex(pair) << " for U+" << hex(character);
        }
    }
    // Each shared character counts all its pairs: the listed ones and the one that is written.
    // There are two fewer characters than listed pairs because 0x81CA and 0x81E6 are each the
    // written form of two listed pairs, and the other written forms occur once.
    EXPECT_EQ(shared, 398 + 396) << "398 extra pairs over 396 characters";
}

TEST(Cp932Table, EveryCharacterIsWrittenOrRefused) {
    const auto& table = readable();
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        // A surrogate alone is no character; Cp932Refuses below covers its refusal.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const char16_t ch = char16_t(c);
        const cp932::Encoded e = cp932::encode(std::u16string(1, ch));
        const auto found = table.find(ch);
        // A character that no bytes read to must be refused outright: index 0, no bytes, and no
        // look-alike in its place.
        if (found == table.end()) {
            EXPECT_FALSE(e.ok()) << "U+" << hex(c) << " is no character of code page 932";
            EXPECT_EQ(e.invalidIndex, 0);
            EXPECT_TRUE(e.bytes.empty());
            continue;
        }
        // Any of the character's sources will do here. Which one is right for a shared character
        // is settled by the test of duplicate pairs.
        ASSERT_TRUE(e.ok()) << "U+" << hex(c);
        // Written as one of the bytes that read to it: read back, the text is unchanged.
        EXPECT_NE(std::find(found->second.begin(), found->second.end(), e.bytes), found->second.end())
            << "U+" << hex(c);
    }
}

TEST(Cp932Table, WhereTheConvertersDifferTheCoreAnswersAsWindows) {
    for (const CoreDecides& d : kCoreDecides) {
        const cp932::Encoded e = cp932::encode(std::u16string(1, d.character));
        // Searches by character, not by byte as the test of single bytes does, and so decides
        // which of the two outcomes is expected.
        const auto single = std::find_if(std::begin(kSingles), std::end(kSingles),
                                         [&](const Single& s) { return s.character == d.character; });
        if (single != std::end(kSingles)) {
            ASSERT_TRUE(e.ok()) << d.why;
            EXPECT_EQ(e.bytes, std::string(1, char(single->byte))) << d.why;
            EXPECT_EQ(readOne(e.bytes), d.character) << d.why;
        } else {
            // Refusing keeps the text from changing unnoticed: a yen sign written as 0x5C would
            // come back as a backslash.
            EXPECT_FALSE(e.ok()) << d.why;
        }
    }
}

struct Refused {
    const char* name;
    std::u16string text;
    // Counted in UTF-16 units, not in bytes: the euro sign after two kanji is at 2, though those
    // kanji take four bytes in the code page. For a surrogate pair it is the index of the high
    // half.
    std::ptrdiff_t index;
};
void PrintTo(const Refused& r, std::ostream* os) {
    *os << r.name;
}
class Cp932Refuses : public testing::TestWithParam<Refused> {};
// The bytes must be empty even when writable characters come first, so a caller never gets the
// "ab" before a refused character as if it were the result.
TEST_P(Cp932Refuses, TheFirstCharacterItLacks) {
    const cp932::Encoded e = cp932::encode(GetParam().text);
    EXPECT_FALSE(e.ok());
    EXPECT_EQ(e.invalidIndex, GetParam().index);
    EXPECT_TRUE(e.bytes.empty());
}
// The lone surrogates stand once at the end of a text and once as the whole text, where no other
// half can follow.
INSTANTIATE_TEST_SUITE_P(Characters, Cp932Refuses,
                         testing::Values(Refused{"outside the basic plane", u"ab😀", 2},
                                         Refused{"lone high surrogate", u"a\xD800", 1},
                                         Refused{"lone low surrogate", u"\xDC00", 0},
                                         Refused{"euro sign after text", u"日本€", 2},
                                         Refused{"latin small a with diaeresis", u"ä", 0}));

} // namespace
