// Text1's line layout on its own: positions and widths, tabs, pieces, hit tests, the widest line
// and the composition shown in a line. Natively with a measure of fixed widths; under Wine also
// with the real GDI measure and the editor's font (a character outside the basic plane as one
// glyph or one box, bold drawn bold).
#include "text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include "gdi_text.h"
#include "script_font.h"
#endif

namespace {

using quillet::EditBuffer;
using quillet::EditKind;
using quillet::win32::LayoutPiece;
using quillet::win32::LineLayout;
using quillet::win32::TextMeasure;

// Latin 10, full-width (U+3000 and up) 20, a surrogate pair 20 (one box), a lone half 10.
class FixedMeasure final : public TextMeasure {
public:
    static int unit(char16_t c) { return c >= 0x3000 && !(c >= 0xD800 && c <= 0xDFFF) ? 20 : 10; }
    int width(const char16_t* units, std::size_t n) const override {
        ++calls;
        if (n == 2 && quillet::win32::isHighSurrogate(units[0]))
            return 20;
        int w = 0;
        for (std::size_t i = 0; i < n; ++i)
            w += unit(units[i]);
        return w;
    }
    void extents(const char16_t* units, std::size_t n, int* after) const override {
        int w = 0;
        for (std::size_t i = 0; i < n; ++i)
            after[i] = w += unit(units[i]);
    }
    mutable int calls = 0;
};

struct Fixture {
    explicit Fixture(std::u16string_view text) {
        buffer.setText(text);
        layout.setTabWidth(64);
        layout.setFullWidth(20);
    }
    EditBuffer buffer;
    FixedMeasure measure;
    LineLayout layout{buffer, measure};
};

struct XCase {
    const char* name;
    std::u16string text;
    std::vector<int> xs; // x of every position of line 0, 0 .. its length
};

class LayoutX : public testing::TestWithParam<XCase> {};

TEST_P(LayoutX, PositionsAndHitsAgree) {
    const XCase& c = GetParam();
    Fixture f(c.text);
    ASSERT_EQ(c.xs.size(), f.buffer.lineLength(0) + 1);
    for (std::size_t p = 0; p < c.xs.size(); ++p) {
        EXPECT_EQ(f.layout.xOfPosition(p), c.xs[p]) << "position " << p;
        // A click on a position's own x lands on it, unless it is inside a pair.
        const bool insidePair = p > 0 && p < c.text.size() && quillet::win32::isHighSurrogate(c.text[p - 1]) &&
                                quillet::win32::isLowSurrogate(c.text[p]);
        if (!insidePair) {
            EXPECT_EQ(f.layout.positionAtX(0, c.xs[p]), p) << "x " << c.xs[p];
        }
    }
    EXPECT_EQ(f.layout.lineWidth(0), c.xs.back());
}

INSTANTIATE_TEST_SUITE_P(Lines, LayoutX,
                         testing::Values(XCase{"latin", u"abc", {0, 10, 20, 30}},
                                         XCase{"kana", u"a\u3042b", {0, 10, 30, 40}},
                                         XCase{"tab_stops", u"a\tb\t\tc", {0, 10, 64, 74, 128, 192, 202}},
                                         XCase{"pair_is_one_box", u"a\U00020BB7b", {0, 10, 20, 30, 40}},
                                         XCase{"pair_after_kana", u"\u3042\U00020BB7", {0, 20, 30, 40}},
                                         XCase{"empty", u"", {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, NeverHitsInsideAPair) {
    Fixture f(u"a\U00020BB7b");
    for (int x = 0; x <= 40; ++x)
        EXPECT_NE(f.layout.positionAtX(0, x), 2u) << "x " << x;
    EXPECT_EQ(f.layout.positionAtX(0, 19), 1u);
    EXPECT_EQ(f.layout.positionAtX(0, 21), 3u);
}

TEST(Layout, PairIsAPieceOfItsOwnAndChunksAreBounded) {
    std::u16string text(1000, u'x');
    text.insert(500, u"\U00020BB7");
    Fixture f(text);
    std::vector<LayoutPiece> pieces;
    f.layout.walk(0, quillet::win32::kNoPosition, INT_MAX, {}, [&](const LayoutPiece& p) { pieces.push_back(p); });
    std::size_t column = 0;
    bool sawPair = false;
    for (const LayoutPiece& p : pieces) {
        EXPECT_EQ(p.column, column);
        EXPECT_LE(p.length, quillet::win32::kMeasureChunk);
        if (p.column == 500) {
            EXPECT_EQ(p.length, 2u);
            sawPair = true;
        }
        column += p.length;
    }
    EXPECT_TRUE(sawPair);
    EXPECT_EQ(column, text.size());
}

TEST(Layout, StopsAtTheRightEdge) {
    Fixture f(std::u16string(100000, u'x'));
    f.measure.calls = 0;
    const int reached = f.layout.walk(0, quillet::win32::kNoPosition, 600, {}, [](const LayoutPiece&) {});
    EXPECT_GE(reached, 600);
    EXPECT_LE(f.measure.calls, 3); // pieces of 256 units: 2560 px each
}

TEST(Layout, SplitsEndPieces) {
    Fixture f(u"abcdefgh");
    const std::size_t splits[] = {2, 5};
    std::vector<std::size_t> starts;
    f.layout.walk(0, quillet::win32::kNoPosition, INT_MAX, splits,
                  [&](const LayoutPiece& p) { starts.push_back(p.column); });
    EXPECT_EQ(starts, (std::vector<std::size_t>{0, 2, 5}));
}

TEST(Layout, LineAtY) {
    EXPECT_EQ(LineLayout::lineAtY(0, 0, 16, 10), 0u);
    EXPECT_EQ(LineLayout::lineAtY(0, 15, 16, 10), 0u);
    EXPECT_EQ(LineLayout::lineAtY(0, 16, 16, 10), 1u);
    EXPECT_EQ(LineLayout::lineAtY(5, -1, 16, 10), 4u);
    EXPECT_EQ(LineLayout::lineAtY(5, -17, 16, 10), 3u);
    EXPECT_EQ(LineLayout::lineAtY(0, -100, 16, 10), 0u);
    EXPECT_EQ(LineLayout::lineAtY(8, 1000, 16, 10), 9u);
}

TEST(Layout, WidestLineOfAShortTextIsExact) {
    Fixture f(u"ab\r\nabcdef\r\nx");
    f.layout.measureAll();
    EXPECT_TRUE(f.layout.widestExact());
    EXPECT_EQ(f.layout.widest(), 60);
    EXPECT_EQ(f.layout.contentWidth(), 60);
    // A longer line typed in widens it.
    f.buffer.setSelection(1, 1);
    const auto change = f.buffer.replaceSelection(u"0123456789", EditKind::Typing);
    f.layout.measureChange(change);
    EXPECT_EQ(f.layout.widest(), 120);
}

TEST(Layout, LongTextRangeReachesTheLongestLine) {
    std::u16string text;
    for (int i = 0; i < 20000; ++i)
        text += u"abcd\r\n";
    text += std::u16string(300, u'x');
    Fixture f(text);
    f.layout.measureAll();
    EXPECT_FALSE(f.layout.widestExact());
    EXPECT_GE(f.layout.contentWidth(), 300 * 10);
}

struct CompositionCase {
    const char* name;
    std::u16string text;
    std::size_t from, to;
    std::u16string composition;
    std::u16string shown; // line 0 as drawn
    std::size_t column;   // where the composition starts
};

class Composition : public testing::TestWithParam<CompositionCase> {};

TEST_P(Composition, ShownInPlaceOfTheSelection) {
    const CompositionCase& c = GetParam();
    Fixture f(c.text);
    const std::u16string line1Before(f.buffer.text().substr(f.buffer.lineStart(1), f.buffer.lineLength(1)));
    f.layout.setComposition(c.from, c.to, c.composition);
    ASSERT_TRUE(f.layout.composing());
    EXPECT_EQ(f.layout.compositionLine(), 0u);
    EXPECT_EQ(f.layout.compositionColumn(), c.column);
    std::u16string shown;
    f.layout.walk(0, quillet::win32::kNoPosition, INT_MAX, {},
                  [&](const LayoutPiece& p) { shown.append(p.units, p.length); });
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(f.layout.columnCount(0), c.shown.size());
    // Its units' x follow the text before it; the caret inside it is where its units are.
    int x = f.layout.xOfColumn(0, c.column);
    for (std::size_t k = 0; k <= c.composition.size(); ++k) {
        EXPECT_EQ(f.layout.xOfComposition(k), x) << "unit " << k;
        if (k < c.composition.size())
            x += FixedMeasure::unit(c.composition[k]);
    }
    // Columns map back to positions of the text; inside the composition: where it stands.
    const std::size_t hiddenEnd = std::min(c.to, f.buffer.lineEnd(0));
    EXPECT_EQ(f.layout.positionOfColumn(0, c.column), c.from);
    EXPECT_EQ(f.layout.positionOfColumn(0, c.column + c.composition.size()), hiddenEnd);
    EXPECT_EQ(f.layout.columnOf(c.from), c.column);
    if (hiddenEnd > c.from) { // the unit after the hidden ones: right after the composition
        EXPECT_EQ(f.layout.columnOf(hiddenEnd), c.column + c.composition.size());
    }
    // The other lines are as they were.
    std::u16string second;
    f.layout.walk(1, quillet::win32::kNoPosition, INT_MAX, {},
                  [&](const LayoutPiece& p) { second.append(p.units, p.length); });
    EXPECT_EQ(second, line1Before);
    f.layout.clearComposition();
    EXPECT_EQ(f.layout.columnCount(0), f.buffer.lineLength(0));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Composition,
    testing::Values(CompositionCase{"at_caret", u"abc\r\ndef", 1, 1, u"\u306b\u307b", u"a\u306b\u307bbc", 1},
                    CompositionCase{"over_selection", u"abcd\r\ndef", 1, 3, u"\u65e5", u"a\u65e5d", 1},
                    CompositionCase{"at_line_end", u"abc\r\ndef", 3, 3, u"xy", u"abcxy", 3},
                    // A selection over lines: only its part on the first line is hidden.
                    CompositionCase{"over_lines", u"abc\r\ndef\r\nghi", 2, 7, u"Z", u"abZ", 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Composition, LeftBehindByAChangeShowsNowhere) {
    Fixture f(u"abcdef\r\nxyz");
    f.layout.setComposition(4, 6, u"Q");
    f.buffer.setText(u"ab");
    EXPECT_EQ(f.layout.columnCount(0), 2u);
    EXPECT_EQ(f.layout.lineWidth(0), 20);
    f.layout.setComposition(f.buffer.selectionStart(), f.buffer.selectionEnd(), f.layout.compositionText());
    EXPECT_EQ(f.layout.lineWidth(0), 30);
}

TEST(Composition, PositionAfterItShiftsByItsLength) {
    Fixture f(u"abcdef");
    f.layout.setComposition(2, 4, u"XYZ");
    EXPECT_EQ(f.layout.columnOf(4), 5u);
    EXPECT_EQ(f.layout.columnOf(6), 7u);
    EXPECT_EQ(f.layout.positionOfColumn(0, 5), 4u);
    EXPECT_EQ(f.layout.xOfPosition(6), 70);
    EXPECT_EQ(f.layout.columnAtX(0, 31), 3u); // inside the composition
}

#ifdef _WIN32
// The ink of `units` drawn through `text` (holding `font`) on white, into a bitmap of the
// screen's kind as Text1 paints.
long long ink(const quillet::win32::GdiText& text, HFONT font, std::u16string_view units) {
    constexpr int kWidth = 200, kHeight = 40;
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    const RECT box{0, 0, kWidth, kHeight};
    text.draw(dc, 4, 4, box, units.data(), units.size());
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof info.bmiHeader, kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    long long sum = 0;
    if (GetDIBits(dc, bitmap, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS) == kHeight)
        for (std::uint32_t p : pixels)
            sum += 255 - (p & 0xFF);
    DeleteDC(dc);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
    return sum;
}

// The editor's own font through GDI (under Wine: the Japanese font the prefix substitutes).
class GdiLayout : public testing::Test {
protected:
    void SetUp() override {
        font = quillet::win32::createScriptFont(96);
        ASSERT_NE(font, nullptr);
        text.setFont(font);
    }
    void TearDown() override {
        text.setFont(nullptr);
        DeleteObject(font);
    }
    HFONT font = nullptr;
    quillet::win32::GdiText text;
};

TEST_F(GdiLayout, HitsLandOnTheCharacterDrawnThere) {
    EditBuffer buffer;
    buffer.setText(u"\u65e5\u672c\u8a9e\u306e\tscript \U00020BB7 \u30c6\u30ad\u30b9\u30c8");
    LineLayout layout(buffer, text);
    layout.setTabWidth(64);
    for (std::size_t p = 0;; p = buffer.nextPosition(p)) {
        EXPECT_EQ(layout.positionAtX(0, layout.xOfPosition(p)), p) << "position " << p;
        if (p >= buffer.size())
            break;
    }
}

TEST_F(GdiLayout, CharacterOutsideTheBasicPlaneIsOneGlyph) {
    const std::u16string pair = u"\U00020BB7";
    WORD glyph = text.glyphOf(0x20BB7);
    // Drawn as the font's one glyph for it (the one missing-glyph box when it has none), never
    // as the two halves' boxes.
    SIZE one{};
    GetTextExtentPointI(text.measureDC(), &glyph, 1, &one);
    EXPECT_EQ(text.width(pair.data(), 2), one.cx);
    const long long drawn = ink(text, font, pair);
    const long long half = ink(text, font, std::u16string_view(pair.data(), 1));
    EXPECT_GT(drawn, 0);
    if (glyph == 0) { // one box: the ink of one half's box, not of two
        EXPECT_LT(drawn, half * 3 / 2);
    }
}

TEST_F(GdiLayout, BoldIsDrawnBold) {
    LOGFONTW regular{};
    ASSERT_TRUE(GetObjectW(font, sizeof regular, &regular));
    ASSERT_GE(regular.lfWeight, FW_BOLD);
    regular.lfWeight = FW_NORMAL;
    HFONT plainFont = CreateFontIndirectW(&regular);
    {
        quillet::win32::GdiText plain;
        plain.setFont(plainFont);
        const std::u16string sample = u"\u65e5\u672c\u8a9e\u306e\u6587";
        // Bold puts clearly more ink down than regular, by the face or by the overstrike.
        EXPECT_GT(ink(text, font, sample) * 10, ink(plain, plainFont, sample) * 11);
        plain.setFont(nullptr);
    }
    DeleteObject(plainFont);
}
#endif

} // namespace
