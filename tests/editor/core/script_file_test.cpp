// Script file bytes <-> document text: the line rules, code page 932 and strictness.
#include "core/script_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <iterator>
#include <string>
#include <vector>

#if defined(__linux__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

using quillet::scriptBytesFromText;
using quillet::ScriptDecode;
using quillet::ScriptEncode;
using quillet::scriptTextFromBytes;

namespace {

// Open's way: the bytes handed over a piece at a time, cut every `size` bytes, read as they come.
ScriptDecode inPieces(std::string_view bytes, std::size_t size) {
    quillet::ScriptTextReader reader;
    reader.start(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += size)
        reader.take(bytes.substr(at, size));
    return reader.finish();
}
// The line starts of a text: 0, and one after each CR LF.
std::vector<std::size_t> startsOf(const std::u16string& text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            starts.push_back(++i + 1);
    return starts;
}
// Cut everywhere (one byte a piece), between every pair, at odd places, and not at all.
constexpr std::size_t kPieceSizes[] = {1, 2, 3, 5, 1 << 20};

struct ReadCase {
    const char* name;
    std::string bytes;
    std::u16string text;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}
class ReadsLines : public testing::TestWithParam<ReadCase> {};
TEST_P(ReadsLines, ByTheLineRules) {
    const ScriptDecode decoded = scriptTextFromBytes(GetParam().bytes);
    ASSERT_EQ(decoded.status, ScriptDecode::Status::Ok);
    EXPECT_EQ(decoded.text, GetParam().text);
    // Open's way, in the bytes' own buffer, gives the same.
    const ScriptDecode taken = quillet::scriptTextTakingBytes(std::string(GetParam().bytes));
    ASSERT_EQ(taken.status, ScriptDecode::Status::Ok);
    EXPECT_EQ(taken.text, GetParam().text);
    for (std::size_t size : kPieceSizes) {
        const ScriptDecode pieces = inPieces(GetParam().bytes, size);
        ASSERT_EQ(pieces.status, ScriptDecode::Status::Ok) << "pieces of " << size;
        EXPECT_EQ(pieces.text, GetParam().text) << "pieces of " << size;
        EXPECT_EQ(pieces.lineStarts, startsOf(GetParam().text)) << "pieces of " << size;
    }
}
const ReadCase kReadCases[] = {
    {"last line without end", "A\r\nB", u"A\r\nB"},
    {"last line with end", "A\r\nB\r\n", u"A\r\nB"},
    {"two line ends at the end", "A\r\nB\r\n\r\n", u"A\r\nB\r\n"},
    {"lone CR ends a line", "A\rB\r", u"A\r\nB"},
    {"lone LF stays in its line", "A\nB\r\nC", u"A\nB\r\nC"},
    {"LF CR is LF then a line end", "A\n\rB", u"A\n\r\nB"},
    {"only a line end", "\r\n", u""},
    {"only a lone CR", "\r", u""},
    {"only a lone LF", "\n", u"\n"},
    {"empty lines kept", "\r\n\r\nX", u"\r\n\r\nX"},
    {"CR CR LF", "A\r\r\nB", u"A\r\n\r\nB"},
    {"CR CR at the end", "A\r\r", u"A\r\n"},
    {"lone CRs first and last", "\r\rX\r", u"\r\n\r\nX"},
    {"lone CRs among CR LF", "\rA\r\nB\rC", u"\r\nA\r\nB\r\nC"},
    {"lone CRs and LFs mixed", "a\rb\rc\r\nd\n\re\r\n\r", u"a\r\nb\r\nc\r\nd\n\r\ne\r\n"},
    {"lone CR after double-byte text", "\x93\xfa\r\x96\x7b\r", u"日\r\n本"},
    {"Japanese", "\x93\xfa\x96\x7b\x8c\xea\r\n", u"日本語"},
    // 0x5C is the second byte of "表"; it is no line end and no escape.
    {"trail byte 0x5C", "\x95\x5c\r\n", u"表"},
    // Control bytes are themselves, unlike in some other Shift-JIS tables.
    {"control bytes 0x1A 0x1C 0x7F", "\x1a\x1c\x7f", u"\x1a\x1c\x7f"},
    {"a NUL byte", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"a lone CR before a double-byte character", "a\r\x93\xfa", u"a\r\n日"},
    {"CR LF between double-byte characters", "\x93\xfa\r\n\x96\x7b", u"日\r\n本"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ReadsLines, testing::ValuesIn(kReadCases));

TEST(ScriptFile, EmptyFileHoldsNoLine) {
    for (std::size_t size : kPieceSizes)
        EXPECT_EQ(inPieces("", size).status, ScriptDecode::Status::Empty) << "pieces of " << size;
    EXPECT_EQ(scriptTextFromBytes("").status, ScriptDecode::Status::Empty);
}

// A large file: its text's pages are got ready on another thread while it is read. Whatever the
// size the metadata gave (the file may have grown or shrunk since), the text and its lines are
// those of the bytes read all at once, so nothing the conversion wrote was disturbed.
TEST(ScriptFile, ALargeFileReadsAsAllAtOnceWhateverItsSizeWas) {
    const std::string lines[] = {"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8d\x73\r\n", "<P>ascii markup line\r\n",
                                 "a lone CR\rand a lone LF\n\r\n", "\xb6\xc0\xb6\xc5 half-width\r\n"};
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t(3) << 20) + 12345; ++i)
        bytes += lines[i % std::size(lines)];
    const ScriptDecode whole = scriptTextFromBytes(bytes);
    ASSERT_EQ(whole.status, ScriptDecode::Status::Ok);
    const std::size_t sizes[] = {bytes.size(), bytes.size() / 3, bytes.size() * 2};
    for (std::size_t sizeHint : sizes) {
        quillet::ScriptTextReader reader;
        reader.start(sizeHint);
        for (std::size_t at = 0; at < bytes.size(); at += std::size_t(1) << 18)
            reader.take(std::string_view(bytes).substr(at, std::size_t(1) << 18));
        const ScriptDecode pieces = reader.finish();
        ASSERT_EQ(pieces.status, ScriptDecode::Status::Ok) << "size hint " << sizeHint;
        EXPECT_TRUE(pieces.text == whole.text) << "size hint " << sizeHint;
        EXPECT_TRUE(pieces.lineStarts == startsOf(whole.text)) << "size hint " << sizeHint;
    }
    // Dropped halfway, the reader stops its thread before the room goes.
    for (int k = 0; k < 3; ++k) {
        quillet::ScriptTextReader reader;
        reader.start(bytes.size());
        reader.take(std::string_view(bytes).substr(0, std::size_t(1) << 18));
    }
}

#if defined(__linux__) && defined(__GLIBC__)
// The pages the warmer brings in are held as long as the text is: for a file of double-byte
// characters (half as many units as bytes) it stops near where the text ends, never going on to
// the room the file's size alone would give.
TEST(ScriptFile, ALargeFileOfPairsHoldsNoPagesFarPastItsText) {
    mallopt(M_MMAP_THRESHOLD, 1 << 17); // the text's room mapped fresh, not taken from the heap
    std::string bytes;
    while (bytes.size() < (std::size_t(4) << 20))
        bytes += "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8d\x73\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x8d\x73\r\n";
    quillet::ScriptTextReader reader;
    reader.start(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += std::size_t(1) << 18)
        reader.take(std::string_view(bytes).substr(at, std::size_t(1) << 18));
    const ScriptDecode pieces = reader.finish();
    ASSERT_EQ(pieces.status, ScriptDecode::Status::Ok);
    const long page = sysconf(_SC_PAGESIZE);
    const auto text = reinterpret_cast<std::uintptr_t>(pieces.text.data());
    // From 1 MB past the text's end to the end of its room.
    const std::uintptr_t from = (text + pieces.text.size() * 2 + (std::size_t(1) << 20)) / page * page;
    const std::uintptr_t to = (text + pieces.text.capacity() * 2) / page * page;
    ASSERT_GT(to, from);
    std::vector<unsigned char> resident((to - from) / page);
    ASSERT_EQ(mincore(reinterpret_cast<void*>(from), to - from, resident.data()), 0);
    EXPECT_EQ(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }), 0);
}
#endif

struct WriteCase {
    const char* name;
    std::u16string text;
    std::string bytes;
};
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}
class WritesTextAndOneLineEnd : public testing::TestWithParam<WriteCase> {};
TEST_P(WritesTextAndOneLineEnd, AsCodePage932) {
    const ScriptEncode encoded = scriptBytesFromText(GetParam().text);
    ASSERT_TRUE(encoded.ok);
    EXPECT_EQ(encoded.bytes, GetParam().bytes);
}
// The writer adds one CR LF whatever the text ends with, so "A\r\n" becomes "A\r\n\r\n". This is
// the counterpart of the reader, which drops one. A lone LF is not widened to CR LF.
const WriteCase kWriteCases[] = {
    {"empty", u"", "\r\n"},
    {"two lines", u"A\r\nB", "A\r\nB\r\n"},
    {"ends with a line end", u"A\r\n", "A\r\n\r\n"},
    {"lone LF", u"A\nB", "A\nB\r\n"},
    {"Japanese, no byte-order mark", u"「人」", "\x81\x75\x90\x6c\x81\x76\r\n"},
    {"backslash and tilde stay ASCII", u"PDT\\A~", "PDT\\A~\r\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, WritesTextAndOneLineEnd, testing::ValuesIn(kWriteCases));

struct RoundCase {
    const char* name;
    std::u16string character;
    std::string bytes;
};
void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}
class RoundTripsCodePage932Extensions : public testing::TestWithParam<RoundCase> {};
TEST_P(RoundTripsCodePage932Extensions, ReadAndWrittenBack) {
    // The line end is needed for the last check: the reader drops it and the writer puts it back,
    // so the bytes can match the file exactly.
    const std::string file = GetParam().bytes + "\r\n";
    const ScriptDecode decoded = scriptTextFromBytes(file);
    ASSERT_EQ(decoded.status, ScriptDecode::Status::Ok);
    EXPECT_EQ(decoded.text, GetParam().character);
    const ScriptEncode encoded = scriptBytesFromText(decoded.text);
    ASSERT_TRUE(encoded.ok);
    EXPECT_EQ(encoded.bytes, file);
}
// Characters of code page 932 that plain Shift-JIS lacks or maps elsewhere, and the single bytes
// Windows reads as characters of their own.
const RoundCase kRoundCases[] = {
    {"fullwidth tilde", u"～", "\x81\x60"},
    {"parallel to", u"∥", "\x81\x61"},
    {"circled one", u"①", "\x87\x40"},
    {"ladder-high taka", u"髙", "\xfb\xfc"},
    {"fullwidth minus", u"－", "\x81\x7c"},
    {"fullwidth reverse solidus", u"＼", "\x81\x5f"},
    {"single byte 0x80", u"\u0080", "\x80"},
    {"single byte 0xA0", u"\uF8F0", "\xa0"},
    {"single byte 0xFD", u"\uF8F1", "\xfd"},
    {"single byte 0xFE", u"\uF8F2", "\xfe"},
    {"single byte 0xFF", u"\uF8F3", "\xff"},
    {"the five amid text", u"a\u0080b\uF8F0表\uF8F1\uF8F2\uF8F3c",
     "a\x80"
     "b\xa0\x95\x5c\xfd\xfe\xff"
     "c"},
    {"0x80 and 0xA0 as trail bytes", u"÷□", "\x81\x80\x81\xa0"},
};
// The row of five amid text splits its byte string into several literals because a hex escape
// takes every hex digit that follows: "\x80b" would be read as one escape, not as 0x80 and a b.
INSTANTIATE_TEST_SUITE_P(Cases, RoundTripsCodePage932Extensions, testing::ValuesIn(kRoundCases));

class WriteThenReadGivesTextBack : public testing::TestWithParam<std::u16string> {};
TEST_P(WriteThenReadGivesTextBack, Exactly) {
    const ScriptEncode encoded = scriptBytesFromText(GetParam());
    ASSERT_TRUE(encoded.ok);
    const ScriptDecode decoded = scriptTextFromBytes(encoded.bytes);
    ASSERT_EQ(decoded.status, ScriptDecode::Status::Ok);
    EXPECT_EQ(decoded.text, GetParam());
}
// Texts that end in line ends survive because the writer adds one and the reader takes one away. A
// lone CR has no row, since the reader turns it into CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteThenReadGivesTextBack,
    testing::Values(u"<COVER\r\n TITLE = \"題\"\r\n>\r\n\r\n<ENTER NAME=\"人\">\r\n", // opening-like
                    u"a\nb\r\nc",                                                     // lone LF
                    u"x\r\n\r\n\r\n",                                                 // trailing empty lines
                    u"ｱｲｳ"));                                                         // halfwidth katakana

struct InvalidCase {
    const char* name;
    std::string bytes;
    std::ptrdiff_t offset;
};
void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.name;
}
class RefusesInvalidBytes : public testing::TestWithParam<InvalidCase> {};
TEST_P(RefusesInvalidBytes, AtTheFirstBadCharacter) {
    const ScriptDecode decoded = scriptTextFromBytes(GetParam().bytes);
    EXPECT_EQ(decoded.status, ScriptDecode::Status::Invalid);
    EXPECT_TRUE(decoded.text.empty());
    EXPECT_EQ(decoded.invalidOffset, GetParam().offset);
    const ScriptDecode taken = quillet::scriptTextTakingBytes(std::string(GetParam().bytes));
    EXPECT_EQ(taken.status, ScriptDecode::Status::Invalid);
    EXPECT_EQ(taken.invalidOffset, GetParam().offset);
    for (std::size_t size : kPieceSizes) {
        const ScriptDecode pieces = inPieces(GetParam().bytes, size);
        EXPECT_EQ(pieces.status, ScriptDecode::Status::Invalid) << "pieces of " << size;
        EXPECT_TRUE(pieces.text.empty()) << "pieces of " << size;
        EXPECT_EQ(pieces.invalidOffset, GetParam().offset) << "pieces of " << size;
    }
}
const InvalidCase kInvalidCases[] = {
    {"lead byte then space", "x\r\n\x81 y", 3},
    {"lead byte cut by the end", "abc\x81", 3},
    {"lead byte then 0xFF", "\xff\x81\xff", 1},
    {"lead byte then 0x7F", "ab\x81\x7f", 2},
    {"lead byte then a line end", "\x81\r\n", 0},
    {"unassigned double byte", "\x88\x9f\x85\x40", 2},
    {"UTF-8 text", "ok \xe3\x81\x82\r\n", 5},
    {"after one of the five single bytes", "\xa0\x81", 1},
    {"after lone CRs, at its offset in the file", "a\rb\r\x81 ", 4},
    {"a lead byte before a CR", "ab\x81\rc", 2},
    {"a lead byte before a lone CR at the end", "ab\x81\r", 2},
    {"a lead byte after a lone CR", "a\r\x81", 2},
    {"a lead byte after a CR, before a good one", "a\r\x81 \x93\xfa", 2},
};
INSTANTIATE_TEST_SUITE_P(Cases, RefusesInvalidBytes, testing::ValuesIn(kInvalidCases));

// line and column count from 1. character is a char32_t, so that one beyond U+FFFF, such as the
// emoji, is reported whole and not as half a pair.
struct UnencodableCase {
    const char* name;
    std::u16string text;
    char32_t character;
    std::ptrdiff_t line;
    std::ptrdiff_t column;
};
void PrintTo(const UnencodableCase& c, std::ostream* os) {
    *os << c.name;
}
class RefusesUnencodableCharacter : public testing::TestWithParam<UnencodableCase> {};
TEST_P(RefusesUnencodableCharacter, WithItsLineAndColumn) {
    const UnencodableCase& c = GetParam();
    const ScriptEncode encoded = scriptBytesFromText(c.text);
    EXPECT_FALSE(encoded.ok);
    // A refused text yields no bytes at all, not the part before the bad character.
    EXPECT_TRUE(encoded.bytes.empty());
    EXPECT_EQ(encoded.badCharacter, c.character);
    EXPECT_EQ(encoded.badLine, c.line);
    EXPECT_EQ(encoded.badColumn, c.column);
}
const UnencodableCase kUnencodableCases[] = {
    {"euro sign on line 2", u"abc\r\nx€y", 0x20AC, 2, 2},
    {"emoji after a lone LF", u"a\nb\r\n\r\n😀", 0x1F600, 3, 1},
    {"first of two", u"ä€", 0xE4, 1, 1},
    {"lone surrogate", u"ok\xd800", 0xD800, 1, 3},
    {"lone low surrogate", u"\xdc00z", 0xDC00, 1, 1},
    {"after one of the five characters", u"\uF8F0€", 0x20AC, 1, 2},
    {"after a lone CR", u"a\rb€", 0x20AC, 2, 2},
    // Look-alikes only: writing them as "\\", "～" or "－" would read back as another text.
    {"yen sign", u"a¥", 0xA5, 1, 2},
    {"wave dash", u"〜", 0x301C, 1, 1},
    {"minus sign after an earlier line", u"x\r\n−", 0x2212, 2, 1},
    {"unencodable before a look-alike", u"€¥", 0x20AC, 1, 1},
};
INSTANTIATE_TEST_SUITE_P(Cases, RefusesUnencodableCharacter, testing::ValuesIn(kUnencodableCases));

} // namespace
