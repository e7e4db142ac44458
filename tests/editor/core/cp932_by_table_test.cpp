// The tables encode() and decode() go by (read out of the platform's converter once) against the
// converter run by run: the same bytes for every character of the basic plane and the same
// character for every byte pair, and for long texts and files the same result or the same first
// refusal, wherever it stands, whatever it is. Natively and as a Windows program (under Wine),
// where the table is read out of the system's converter.
#include "core/cp932.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace cp932 = quillet::cp932;

namespace {

// The digits come without prefix or padding, so 0x0A gives "A"; callers put "U+" or "0x" in front
// themselves.
std::string hex(unsigned v) {
    std::ostringstream s;
    s << std::hex << std::uppercase << v;
    return s.str();
}

// The expectations don't stop the test, so one call can report a wrong verdict, a wrong index and
// wrong bytes together, each labelled with what. The index is compared on success too, so both
// ways must also agree on the value that stands for no refusal.
void expectSame(const cp932::Encoded& byTable, const cp932::Encoded& byConverter, const std::string& what) {
    EXPECT_EQ(byTable.ok(), byConverter.ok()) << what;
    EXPECT_EQ(byTable.invalidIndex, byConverter.invalidIndex) << what;
    EXPECT_EQ(byTable.bytes, byConverter.bytes) << what;
}

void expectSame(const cp932::Decoded& byTable, const cp932::Decoded& byConverter, const std::string& what) {
    EXPECT_EQ(byTable.ok(), byConverter.ok()) << what;
    EXPECT_EQ(byTable.invalidOffset, byConverter.invalidOffset) << what;
    EXPECT_EQ(byTable.text, byConverter.text) << what;
}

// Linux reads and writes by the tables; Windows reads by its table and writes run by run.
TEST(Cp932ByTable, ConvertsByTheTables) {
#ifdef _WIN32
    EXPECT_FALSE(cp932::encodesByTable());
#else
    EXPECT_TRUE(cp932::encodesByTable());
#endif
    EXPECT_TRUE(cp932::decodesByTable());
}

TEST(Cp932ByTable, EveryUnitAloneAndAfterText) {
    // The counter is wider than char16_t on purpose of the bound: a 16-bit one would wrap from
    // 0xFFFF to 0 and the loop would not end. Surrogates are included, each as a lone unit.
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
        const std::u16string alone(1, char16_t(c));
        expectSame(cp932::encode(alone), cp932::encodeByConverter(alone), "U+" + hex(c));
        // Six units stand before the tested one, so a refusal belongs at index 6 here and at 0
        // when alone. The unit after it is halfwidth katakana, so a high surrogate stays unpaired.
        const std::u16string after = u"日本語 ab" + alone + u"ｶﾅ";
        expectSame(cp932::encode(after), cp932::encodeByConverter(after), "after text, U+" + hex(c));
    }
}

// Every character the code page writes, one after another in one text.
std::u16string everyWritable() {
    // The converter picks the characters, not the tables. A character the tables lack therefore
    // still gets into the text and makes encode() fail on it.
    std::u16string text;
    for (std::uint32_t c = 0; c < 0x10000; ++c)
        if (cp932::encodeByConverter(std::u16string(1, char16_t(c))).ok())
            text += char16_t(c);
    return text;
}

TEST(Cp932ByTable, EveryWritableCharacterInOneText) {
    const std::u16string text = everyWritable();
    // Guards against a converter that refuses nearly everything: the text would be short or empty,
    // and the comparison would pass without testing much.
    EXPECT_GT(text.size(), 7000u);
    const cp932::Encoded e = cp932::encode(text);
    ASSERT_TRUE(e.ok());
    expectSame(e, cp932::encodeByConverter(text), "every writable character");
}

// A long text of what scripts hold (ASCII, kana, kanji, halfwidth katakana, NEC and IBM rows,
// the user-defined area, the five single bytes), drawn from a fixed sequence.
std::u16string mixedText(std::size_t length) {
    const std::u16string_view pieces[] = {
        u"<ACT NAME=\"人\" SRC=\"PDT\\CGTM10A.PDT\">\r\n",
        u"おはよう、今日は雪が降っているね。",
        u"ｶﾀｶﾅ",
        u"①№髙ⅰ∥－～￢",
        u"\x80\xF8F0\xF8F1\xF8F2\xF8F3",
        u"\uE000\uE757",
        u"a",
        u"\t\x1A\x7F\r\n",
        u"窓の外では、白い雪が静かに積もっていく",
    };
    std::u16string text;
    std::uint32_t state = 12345;
    while (text.size() < length) {
        // Unsigned 32-bit arithmetic wraps by definition, so the sequence is the same on every
        // platform. The first step takes 12345 to 3554416254; shifted right by 16 that is 54236,
        // and modulo the 9 pieces it is 2, the short katakana piece. The upper bits are used
        // because the low bits of such a sequence repeat after few steps.
        state = state * 1103515245u + 12345u;
        text += pieces[(state >> 16) % std::size(pieces)];
    }
    // The cut may fall inside a piece but can't split a surrogate pair, since the pieces hold only
    // characters of the basic plane. A piece outside it would break the tests that expect this
    // text to be writable.
    text.resize(length);
    return text;
}

// Offsets past the text's end stand for its end.
constexpr std::size_t kAtEnd = std::numeric_limits<std::size_t>::max();
// One below kAtEnd, so the two marks differ and neither can be a real offset in these texts.
constexpr std::size_t kNone = kAtEnd - 1;

struct Insertion {
    std::size_t at;
    // May hold a lone surrogate, so this need not be well-formed UTF-16.
    std::u16string units;
};
struct Mixed {
    const char* name;
    std::vector<Insertion> insertions; // made in order, each at its offset in the text so far
    std::size_t refusedAt;             // kNone when all is written
};
// GoogleTest finds this through the parameter's namespace and shows the case name in place of a
// dump of the object, so it has to stay in the same namespace as Mixed.
void PrintTo(const Mixed& m, std::ostream* os) {
    *os << m.name;
}
class Cp932ByTableMixed : public testing::TestWithParam<Mixed> {};
TEST_P(Cp932ByTableMixed, SameBytesOrSameRefusal) {
    // Each case runs at both lengths. The insertion at 60000 stands inside the long text, but in
    // the short one it is moved to the end, offset 200.
    for (std::size_t length : {std::size_t(200), std::size_t(70000)}) {
        std::u16string text = mixedText(length);
        for (const Insertion& insertion : GetParam().insertions) {
            // insert() throws when the offset is past the end, so it is clamped to the current
            // size. Later insertions push earlier ones back: with 150 then 120, the first ends up
            // at 151 and the refusal is due at 120.
            text.insert(std::min(insertion.at, text.size()), insertion.units);
        }
        const std::string what = std::string(GetParam().name) + ", length " + std::to_string(length);
        const cp932::Encoded e = cp932::encode(text);
        // The expected index is clamped to the length before the insertions, not to text.size().
        // For a euro sign at the end of 200 units the text has 201 units and the refusal stands at
        // 200.
        if (GetParam().refusedAt == kNone)
            EXPECT_TRUE(e.ok()) << what;
        else
            EXPECT_EQ(e.invalidIndex, std::ptrdiff_t(std::min(GetParam().refusedAt, length))) << what;
        expectSame(e, cp932::encodeByConverter(text), what);
    }
}
// Offsets 63, 64 and 65 lie around a multiple of 64, and the pair at 127 has its halves on both
// sides of 128. With two insertions at 70 the later one comes first, so the surrogate is refused
// at 70 and the euro sign has moved to 71.
INSTANTIATE_TEST_SUITE_P(Texts, Cp932ByTableMixed,
                         testing::Values(Mixed{"nothing refused", {}, kNone}, Mixed{"euro sign first", {{0, u"€"}}, 0},
                                         Mixed{"euro sign at 63", {{63, u"€"}}, 63},
                                         Mixed{"euro sign at 64", {{64, u"€"}}, 64},
                                         Mixed{"euro sign at 65", {{65, u"€"}}, 65},
                                         Mixed{"euro sign last", {{kAtEnd, u"€"}}, kAtEnd},
                                         Mixed{"pair outside the basic plane", {{130, u"😀"}}, 130},
                                         Mixed{"pair across a block edge", {{127, u"😀"}}, 127},
                                         Mixed{"lone high surrogate at the end", {{kAtEnd, u"\xD83D"}}, kAtEnd},
                                         Mixed{"lone high surrogate before text", {{40, u"\xD83D"}}, 40},
                                         Mixed{"lone high surrogate before a single byte", {{40, u"\xD83D\x80"}}, 40},
                                         Mixed{"lone low surrogate", {{150, u"\xDE00"}}, 150},
                                         Mixed{"pair after a single byte", {{90, u"\xF8F3\xD800\xDC00"}}, 91},
                                         Mixed{"look-alike only", {{100, u"〜"}}, 100},
                                         Mixed{"yen sign after a single byte", {{100, u"\x80¥"}}, 101},
                                         Mixed{"latin letter deep in", {{60000, u"ä"}}, 60000},
                                         Mixed{"the first of two refusals", {{150, u"\xDC00"}, {120, u"ä"}}, 120},
                                         Mixed{"two refusals in one block", {{70, u"€"}, {70, u"\xD800"}}, 70}));

TEST(Cp932ByTable, EveryByteAndPairAloneAndAfterBytes) {
    for (unsigned first = 0; first < 0x100; ++first) {
        const std::string single(1, char(first));
        expectSame(cp932::decode(single), cp932::decodeByConverter(single), "0x" + hex(first));
        for (unsigned second = 0; second < 0x100; ++second) {
            const std::string pair = {char(first), char(second)};
            const std::string what = "0x" + hex(first << 8 | second);
            expectSame(cp932::decode(pair), cp932::decodeByConverter(pair), what);
            const std::string after = "\x93\xFA\x96\x7B ab" + pair; // 日本 ab
            expectSame(cp932::decode(after), cp932::decodeByConverter(after), "after bytes, " + what);
            // Inside a long text, at each place of the sixteen bytes read at once.
            const std::string around = "\x93\xFA\x96\x7B"
                                       "ab\x82\xA0\x82\xA2\xB1"
                                       "c\x88\x9F\xE0\x40"; // 日本abあいｱc亜漾
            const std::string inside = around.substr(0, (first ^ second) % 17) + pair + around + around;
            expectSame(cp932::decode(inside), cp932::decodeByConverter(inside), "inside a text, " + what);
        }
    }
}

struct MixedBytes {
    const char* name;
    std::vector<std::pair<std::size_t, std::string>> insertions; // made in order, as for texts
    std::size_t refusedAt;                                       // kNone when all is read
};
void PrintTo(const MixedBytes& m, std::ostream* os) {
    *os << m.name;
}
class Cp932ByTableMixedBytes : public testing::TestWithParam<MixedBytes> {};
TEST_P(Cp932ByTableMixedBytes, SameTextOrSameRefusal) {
    for (std::size_t length : {std::size_t(200), std::size_t(70000)}) {
        // The input bytes come from the converter, so a fault in the encoding tables can't disturb
        // this test of decode().
        const cp932::Encoded written = cp932::encodeByConverter(mixedText(length));
        ASSERT_TRUE(written.ok());
        std::string bytes = written.bytes;
        // Taken before the insertions, because a refusal marked kAtEnd is due where the original
        // bytes ended. With 9F FD appended that is the offset of 9F, two bytes before the new end.
        const std::size_t size = bytes.size();
        // Two insertions at 0 end up in reverse order: "ab" 85 40 followed by EF 40 gives EF 40 at
        // 0 and 85 40 at 4, so the refusal is due at 0.
        for (const auto& [at, inserted] : GetParam().insertions)
            bytes.insert(std::min(at, bytes.size()), inserted);
        const std::string what = std::string(GetParam().name) + ", " + std::to_string(size) + " bytes";
        const cp932::Decoded d = cp932::decode(bytes);
        if (GetParam().refusedAt == kNone)
            EXPECT_TRUE(d.ok()) << what;
        else
            EXPECT_EQ(d.invalidOffset, std::ptrdiff_t(std::min(GetParam().refusedAt, size))) << what;
        expectSame(d, cp932::decodeByConverter(bytes), what);
    }
}
// Insertions stand between characters: offset 0, the end, or right after one of the ASCII bytes
// inserted first.
INSTANTIATE_TEST_SUITE_P(
    Files, Cp932ByTableMixedBytes,
    testing::Values(MixedBytes{"nothing refused", {}, kNone},
                    MixedBytes{"the five single bytes", {{0, "\x80\xA0\xFD\xFE\xFF"}, {kAtEnd, "\xFF\x80"}}, kNone},
                    MixedBytes{"lead byte at the end", {{kAtEnd, "\x81"}}, kAtEnd},
                    MixedBytes{"lead byte first, no second byte", {{0, "\x81\x20"}}, 0},
                    MixedBytes{"row without pairs", {{0, "\x85\x40"}}, 0},
                    MixedBytes{"unread pair at 63", {{0, std::string(63, 'a') + "\xEB\x40"}}, 63},
                    MixedBytes{"unread pair at 64", {{0, std::string(64, 'a') + "\xEB\x40"}}, 64},
                    MixedBytes{"unread pair across a block edge", {{0, std::string(63, 'a') + "\x81\x7F"}}, 63},
                    MixedBytes{"lead byte before a CR", {{0, std::string(100, 'a') + "\x81\r\n"}}, 100},
                    MixedBytes{"pairs ending in 0x80 and 0xA0", {{0, "\x81\x80\x81\xA0"}}, kNone},
                    MixedBytes{"the first of two refusals", {{0, "ab\x85\x40"}, {0, "\xEF\x40"}}, 0},
                    MixedBytes{"lead byte before the last byte", {{kAtEnd, "\x9F\xFD"}}, kAtEnd}));

} // namespace
