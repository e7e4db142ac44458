// Text1's line layout (see text_layout.h).
#include "text_layout.h"

#include <optional>
#include <vector>

namespace quillet::win32 {

void LineLayout::setComposition(std::size_t from, std::size_t to, std::u16string_view text) {
    from = std::min(from, m_buffer.size());
    m_compLine = lineOf(from);
    m_compFrom = from;
    m_compTo = std::clamp(to, from, m_buffer.lineEnd(m_compLine));
    m_compText.assign(text);
    m_composing = true;
}

void LineLayout::clearComposition() {
    m_composing = false;
    m_compText.clear();
    m_compText.shrink_to_fit();
}

bool LineLayout::composedLine(std::size_t line) const {
    // A composition left behind by a change of the text (until it is placed again) shows nowhere.
    return m_composing && line == m_compLine && line < m_buffer.lineCount() && m_compFrom >= m_buffer.lineStart(line) &&
           m_compTo <= m_buffer.lineEnd(line);
}

int LineLayout::segments(std::size_t line, Segment out[3]) const {
    const char16_t* text = m_buffer.text().data();
    const std::size_t start = m_buffer.lineStart(line);
    const std::size_t end = m_buffer.lineEnd(line);
    if (!composedLine(line)) {
        out[0] = {text + start, end - start, 0};
        return 1;
    }
    const std::size_t before = m_compFrom - start;
    out[0] = {text + start, before, 0};
    out[1] = {m_compText.data(), m_compText.size(), before};
    out[2] = {text + m_compTo, end - m_compTo, before + m_compText.size()};
    return 3;
}

std::size_t LineLayout::columnCount(std::size_t line) const {
    const std::size_t length = m_buffer.lineLength(line);
    if (!composedLine(line))
        return length;
    return length - (m_compTo - m_compFrom) + m_compText.size();
}

std::size_t LineLayout::columnOf(std::size_t position) const {
    const std::size_t line = lineOf(position);
    const std::size_t column = position - m_buffer.lineStart(line);
    if (!composedLine(line) || position <= m_compFrom)
        return column;
    if (position < m_compTo)
        return compositionColumn();
    return column - (m_compTo - m_compFrom) + m_compText.size();
}

std::size_t LineLayout::positionOfColumn(std::size_t line, std::size_t column) const {
    const std::size_t start = m_buffer.lineStart(line);
    column = std::min(column, columnCount(line));
    if (!composedLine(line) || start + column <= m_compFrom)
        return start + column;
    const std::size_t compEnd = compositionColumn() + m_compText.size();
    if (column < compEnd)
        return m_compFrom;
    return m_compTo + (column - compEnd);
}

int LineLayout::xOfColumn(std::size_t line, std::size_t column) const {
    return walk(line, column, INT_MAX, {}, [](const LayoutPiece&) {});
}

std::size_t LineLayout::columnAtX(std::size_t line, int x) const {
    if (x <= 0)
        return 0;
    std::optional<std::size_t> found;
    std::vector<int> extents;
    walk(line, kNoPosition, x + 1, {}, [&](const LayoutPiece& p) {
        if (found || x >= p.x + p.width)
            return;
        if (p.tab || (p.length == 2 && isHighSurrogate(p.units[0]))) {
            // One character: the nearer edge.
            found = x < p.x + p.width / 2 ? p.column : p.column + p.length;
            return;
        }
        extents.resize(p.length);
        m_measure.extents(p.units, p.length, extents.data());
        std::size_t k = 0;
        int before = 0;
        while (k < p.length && x - p.x >= (before + extents[k]) / 2) {
            before = extents[k];
            ++k;
        }
        found = p.column + k;
    });
    return found ? *found : columnCount(line);
}

std::size_t LineLayout::lineAtY(std::size_t top, int y, int lineHeight, std::size_t lineCount) {
    lineHeight = std::max(1, lineHeight);
    long long line = static_cast<long long>(top) + (y < 0 ? -1 - (-(long long)y - 1) / lineHeight : y / lineHeight);
    line = std::clamp<long long>(line, 0, static_cast<long long>(lineCount) - 1);
    return std::size_t(line);
}

void LineLayout::measureAll() {
    m_widest = 0;
    m_widestExact = m_buffer.size() <= kMeasureWholeText;
    if (!m_widestExact)
        return;
    for (std::size_t line = 0; line < m_buffer.lineCount(); ++line)
        noteWidth(lineWidth(line));
}

void LineLayout::measureChange(const EditChange& change) {
    if (!m_widestExact)
        return;
    if (change.inserted > kMeasureWholeText) {
        m_widestExact = false;
        return;
    }
    const std::size_t last = lineOf(change.position + change.inserted);
    for (std::size_t line = lineOf(change.position); line <= last; ++line)
        noteWidth(lineWidth(line));
}

int LineLayout::contentWidth() const {
    long long estimate = m_widestExact ? 0 : static_cast<long long>(m_buffer.longestLineBound()) * m_fullWidth;
    if (m_composing)
        estimate += static_cast<long long>(m_compText.size()) * m_fullWidth;
    const long long width = std::max<long long>(m_widest, estimate);
    return int(std::min<long long>(width, INT_MAX / 4));
}

} // namespace quillet::win32
