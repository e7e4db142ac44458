// Text1's line layout and measurement, apart from its window: where each unit of a line sits, how
// wide a line is, which position an x falls on, the widest line for the horizontal scroll range.
// Standard C++ over an EditBuffer and a TextMeasure (GDI in the window, a fixed table in tests).
//
// A line is laid out left to right from x 0 at its start: runs are cut at tabs (tab stops every
// `tabWidth` from the line's start), pieces hold at most kMeasureChunk units, and a surrogate pair
// is a piece of its own, so that the measure can draw a character outside the basic plane as one
// glyph (or one box) whatever the font has. A line is laid out only up to the x asked for, so a
// long line costs only what is shown or up to the caret.
//
// While an input method composes, its string is shown in place of the selection's part on the
// selection's first line (the composition): the line's "columns" are then its units before the
// selection, the composition's units, and its units after the hidden part. Every other line's
// columns are its units. The buffer itself never holds the composition.
#pragma once

#include "core/win32_edit_buffer.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quillet::win32 {

inline constexpr std::size_t kNoPosition = std::size_t(-1);
// Units measured by one call: long lines cost one call per piece up to what is shown.
inline constexpr std::size_t kMeasureChunk = 256;
// Lines up to this length are measured whole when drawn, to widen the scroll range.
inline constexpr std::size_t kMeasureWholeLine = 2048;
// A text up to this size is measured whole when set, so its scroll range is exact; a larger one
// starts from the estimate.
inline constexpr std::size_t kMeasureWholeText = 65536;

inline bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
inline bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Widths of runs of units without a tab or a line end inside (a surrogate pair comes alone).
class TextMeasure {
public:
    virtual int width(const char16_t* units, std::size_t n) const = 0;
    // after[k]: the width of units[0..k], for k < n.
    virtual void extents(const char16_t* units, std::size_t n, int* after) const = 0;

protected:
    ~TextMeasure() = default;
};

// One piece of a laid-out line: `length` units from `column`, at `x`, `width` wide.
struct LayoutPiece {
    std::size_t column;
    std::size_t length;
    const char16_t* units;
    int x;
    int width;
    bool tab;
};

class LineLayout {
public:
    LineLayout(const EditBuffer& buffer, const TextMeasure& measure) : m_buffer(buffer), m_measure(measure) {}

    void setTabWidth(int tabWidth) { m_tabWidth = std::max(1, tabWidth); }
    // The width of a full-width character: the estimate of a line's width from its length.
    void setFullWidth(int fullWidth) { m_fullWidth = std::max(1, fullWidth); }

    // The composition: shown in place of [from, to) cut at the end of from's line.
    void setComposition(std::size_t from, std::size_t to, std::u16string_view text);
    void clearComposition();
    bool composing() const { return m_composing; }
    std::size_t compositionLine() const { return m_compLine; }
    // The column where the composition starts on its line, and its text.
    std::size_t compositionColumn() const { return m_compFrom - m_buffer.lineStart(m_compLine); }
    const std::u16string& compositionText() const { return m_compText; }

    // Columns of a line and the positions they show (a column inside the composition shows the
    // position where the composition stands; a hidden position shows there too).
    std::size_t columnCount(std::size_t line) const;
    std::size_t columnOf(std::size_t position) const;
    std::size_t positionOfColumn(std::size_t line, std::size_t column) const;

    // Lays out `line` up to column `until` or until x reaches `xLimit`; `splits` (columns,
    // ascending) also end pieces. Calls piece(const LayoutPiece&); returns the x reached.
    template <class Piece>
    int walk(std::size_t line, std::size_t until, int xLimit, std::span<const std::size_t> splits, Piece&& piece) const;

    int xOfColumn(std::size_t line, std::size_t column) const;
    int xOfPosition(std::size_t position) const { return xOfColumn(lineOf(position), columnOf(position)); }
    // The x of unit k of the composition (k == its length: its end).
    int xOfComposition(std::size_t k) const { return xOfColumn(m_compLine, compositionColumn() + k); }
    // The line's end: the width of the whole line.
    int lineWidth(std::size_t line) const { return xOfColumn(line, kNoPosition); }
    // The column nearest x (between two units: the nearer edge); never inside a surrogate pair.
    std::size_t columnAtX(std::size_t line, int x) const;
    std::size_t positionAtX(std::size_t line, int x) const { return positionOfColumn(line, columnAtX(line, x)); }
    // The line a y falls on below the line `top` drawn at y 0, clamped to the text's lines.
    static std::size_t lineAtY(std::size_t top, int y, int lineHeight, std::size_t lineCount);

    // The widest line: exact while every line has been measured (a short text), otherwise the
    // widest seen so far; contentWidth also holds the estimate from the longest line's length,
    // so that the scroll range always reaches the text.
    int widest() const { return m_widest; }
    bool widestExact() const { return m_widestExact; }
    void noteWidth(int x) { m_widest = std::max(m_widest, x); }
    void measureAll();
    // After a change: its lines measured (a short text); the range never shrinks on its own.
    void measureChange(const EditChange& change);
    int contentWidth() const;

private:
    struct Segment {
        const char16_t* units;
        std::size_t length;
        std::size_t column;
    };
    std::size_t lineOf(std::size_t position) const { return m_buffer.lineFromPosition(position); }
    bool composedLine(std::size_t line) const;
    // The line's columns as up to three runs of units.
    int segments(std::size_t line, Segment out[3]) const;

    const EditBuffer& m_buffer;
    const TextMeasure& m_measure;
    int m_tabWidth = 64;
    int m_fullWidth = 16;
    int m_widest = 0;
    bool m_widestExact = false;
    bool m_composing = false;
    std::size_t m_compLine = 0;
    std::size_t m_compFrom = 0, m_compTo = 0; // the hidden units, inside one line
    std::u16string m_compText;
};

template <class Piece>
int LineLayout::walk(std::size_t line, std::size_t until, int xLimit, std::span<const std::size_t> splits,
                     Piece&& piece) const {
    Segment parts[3];
    const int count = segments(line, parts);
    std::size_t nextSplit = 0;
    int x = 0;
    for (int s = 0; s < count; ++s) {
        const Segment& part = parts[s];
        const char16_t* units = part.units;
        // Units of this part before `until`.
        const std::size_t end = until <= part.column ? 0 : std::min(part.length, until - part.column);
        std::size_t i = 0;
        while (i < end && x < xLimit) {
            const std::size_t column = part.column + i;
            while (nextSplit < splits.size() && splits[nextSplit] <= column)
                ++nextSplit;
            const std::size_t split = nextSplit < splits.size() ? splits[nextSplit] - part.column : kNoPosition;
            const char16_t c = units[i];
            if (c == u'\t') {
                const int next = (x / m_tabWidth + 1) * m_tabWidth;
                piece(LayoutPiece{column, 1, units + i, x, next - x, true});
                x = next;
                ++i;
                continue;
            }
            std::size_t n = 1;
            if (isHighSurrogate(c) && i + 1 < end && isLowSurrogate(units[i + 1]) && i + 1 != split) {
                n = 2; // a pair is a piece of its own
            } else {
                while (i + n < end && n < kMeasureChunk && i + n != split) {
                    const char16_t u = units[i + n];
                    if (u == u'\t' || isHighSurrogate(u))
                        break;
                    ++n;
                }
            }
            const int width = m_measure.width(units + i, n);
            piece(LayoutPiece{column, n, units + i, x, width, false});
            x += width;
            i += n;
        }
        if (end < part.length || x >= xLimit)
            break;
    }
    return x;
}

} // namespace quillet::win32
