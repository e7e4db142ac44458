// The document box's text, lines, selection and undo (see win32_edit_buffer.h).
#include "core/win32_edit_buffer.h"

#include "core/cr_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace quillet {

namespace {

// Enough steps for any session; a limit so that undo cannot hold the text many times over.
constexpr std::size_t kUndoSteps = 1000;

bool isHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The word moves and wordAt() treat neighbouring units of equal class as one word, so a change
// from kanji to hiragana ends a word even without a space.
enum class CharClass { Space, Break, Word, Kanji, Hiragana, Katakana, Mark };

CharClass classify(char16_t c) {
    if (c == u' ' || c == u'\t' || c == 0x3000)
        return CharClass::Space;
    // The word functions stop at lineEnd(), before a line's CR LF, so inside a line this class
    // means a lone CR or LF.
    if (c == u'\r' || c == u'\n')
        return CharClass::Break;
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
        (c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || (c >= 0x370 && c <= 0x4FF) ||
        (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A))
        return CharClass::Word;
    if (c >= 0x3041 && c <= 0x309F)
        return CharClass::Hiragana;
    if ((c >= 0x30A0 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9F))
        return CharClass::Katakana;
    // Characters beyond the first plane are mostly ideographs; both halves of a pair stay together.
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3005 ||
        c == 0x3006 || (c >= 0xD800 && c <= 0xDFFF))
        return CharClass::Kanji;
    return CharClass::Mark;
}

} // namespace

// Even an empty text has one line. lineFromPosition() and m_lineStarts.back() depend on that first
// entry being there.
EditBuffer::EditBuffer() : m_lineStarts{0} {}

void EditBuffer::setText(std::u16string_view text) {
    m_text.assign(text);
    textReplaced();
}

void EditBuffer::takeText(std::u16string&& text) {
    // The old storage goes back in `text`, to be freed by the caller once the new text shows.
    m_text.swap(text);
    text.clear();
    textReplaced();
}

void EditBuffer::takeText(std::u16string&& text, std::vector<std::size_t>&& lineStarts) {
    // A valid list holds at least the 0, so an empty one can only mean that the lines were not
    // looked for. A list that is given is used unchecked and must fit the text exactly, since
    // lineEnd() subtracts the CR LF from the next start.
    if (lineStarts.empty())
        return takeText(std::move(text));
    m_text.swap(text);
    text.clear();
    // Into the room the last text's lines left, where they fit (no new pages to touch).
    if (m_lineStarts.capacity() >= lineStarts.size())
        m_lineStarts.assign(lineStarts.begin(), lineStarts.end());
    else
        m_lineStarts = std::move(lineStarts);
    textReplacedWithLines();
}

void EditBuffer::textReplaced() {
    m_lineStarts.assign(1, 0);
    const std::size_t n = m_text.size();
    const char16_t* p = m_text.data();
    // Requiring i + 1 < n keeps a CR that is the very last unit from being compared with a unit
    // past the end. In "ab", CR, LF, "cd" the CR is at 2, so the second line starts at 4.
    for (std::size_t i = nextCr(p, 0, n); i + 1 < n; i = nextCr(p, i + 1, n))
        if (p[i + 1] == u'\n')
            m_lineStarts.push_back(i + 2);
    textReplacedWithLines();
}

// Expects m_text and m_lineStarts to agree already. Each line but the last is measured to the next
// start less 2 for its CR LF; the last has none and runs to the end of the text.
void EditBuffer::textReplacedWithLines() {
    std::size_t longest = 0;
    for (std::size_t line = 0; line + 1 < m_lineStarts.size(); ++line)
        longest = std::max(longest, m_lineStarts[line + 1] - 2 - m_lineStarts[line]);
    m_longestLine = std::max(longest, m_text.size() - m_lineStarts.back());
    m_anchor = m_caret = 0;
    m_undo.clear();
    m_redo.clear();
    m_mergeOpen = false;
    m_modified = false;
}

std::size_t EditBuffer::lineFromPosition(std::size_t position) const {
    const auto after = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return std::size_t(after - m_lineStarts.begin()) - 1;
}

std::size_t EditBuffer::lineEnd(std::size_t line) const {
    if (line + 1 < m_lineStarts.size())
        return m_lineStarts[line + 1] - 2;
    return m_text.size();
}

std::u16string_view EditBuffer::selectedText() const {
    return std::u16string_view(m_text).substr(selectionStart(), selectionEnd() - selectionStart());
}

void EditBuffer::setSelection(long long start, long long end) {
    breakMerging();
    const long long size = static_cast<long long>(m_text.size());
    // Decided before `end` is looked at, so with a negative start the end has no effect.
    if (start < 0) {
        m_anchor = m_caret;
        return;
    }
    if (end < 0 || end > size)
        end = size;
    if (start > size)
        start = size;
    // The two are not put in order: with start 8 and end 2 the anchor is 8 and the caret 2, and
    // selectionStart() and selectionEnd() sort them out.
    m_anchor = std::size_t(start);
    m_caret = std::size_t(end);
}

void EditBuffer::moveTo(std::size_t position, bool extend) {
    // Moving the caret closes the current undo step, even if the caret comes back to the same
    // place before the next key.
    breakMerging();
    m_caret = std::min(position, m_text.size());
    if (!extend)
        m_anchor = m_caret;
}

// Only works out the target; moveTo() sets the caret and ends merging. Word and line moves start
// from the caret even when there is a selection.
void EditBuffer::move(CaretMove how, bool extend) {
    std::size_t to = m_caret;
    switch (how) {
    case CaretMove::Left:
        // Without Shift a selection collapses to its side.
        to = hasSelection() && !extend ? selectionStart() : previousPosition(m_caret);
        break;
    case CaretMove::Right:
        to = hasSelection() && !extend ? selectionEnd() : nextPosition(m_caret);
        break;
    case CaretMove::WordLeft:
        to = wordLeft(m_caret);
        break;
    case CaretMove::WordRight:
        to = wordRight(m_caret);
        break;
    case CaretMove::LineStart:
        to = lineStart(lineFromPosition(m_caret));
        break;
    case CaretMove::LineEnd:
        to = lineEnd(lineFromPosition(m_caret));
        break;
    case CaretMove::TextStart:
        to = 0;
        break;
    case CaretMove::TextEnd:
        to = m_text.size();
        break;
    }
    moveTo(to, extend);
}

void EditBuffer::selectAll() {
    breakMerging();
    m_anchor = 0;
    m_caret = m_text.size();
}

std::size_t EditBuffer::previousPosition(std::size_t position) const {
    position = std::min(position, m_text.size());
    if (position == 0)
        return 0;
    // From between a CR and its LF the two units before are not a pair, so the step is one unit
    // and lands before the CR. A surrogate without its other half also counts as one.
    if (position >= 2) {
        const char16_t a = m_text[position - 2], b = m_text[position - 1];
        if ((a == u'\r' && b == u'\n') || (isHighSurrogate(a) && isLowSurrogate(b)))
            return position - 2;
    }
    return position - 1;
}

std::size_t EditBuffer::nextPosition(std::size_t position) const {
    if (position >= m_text.size())
        return m_text.size();
    if (position + 1 < m_text.size()) {
        const char16_t a = m_text[position], b = m_text[position + 1];
        if ((a == u'\r' && b == u'\n') || (isHighSurrogate(a) && isLowSurrogate(b)))
            return position + 2;
    }
    return position + 1;
}

// Skips the rest of the current word and then the spaces after it, but does not cross the line end
// in the same move. In "ab  cd" the stops from 0 are 2 + 2 spaces = 4, then 6.
std::size_t EditBuffer::wordRight(std::size_t position) const {
    const std::size_t n = m_text.size();
    std::size_t p = std::min(position, n);
    if (p == n)
        return n;
    const std::size_t end = lineEnd(lineFromPosition(p));
    if (p >= end)
        return nextPosition(p); // the line end, or a unit between CR and LF
    const CharClass kind = classify(m_text[p]);
    // A lone CR or LF is passed by itself, so a run of them takes one move each.
    if (kind == CharClass::Break) {
        ++p;
    } else if (kind != CharClass::Space) {
        while (p < end && classify(m_text[p]) == kind)
            ++p;
    }
    while (p < end && classify(m_text[p]) == CharClass::Space)
        ++p;
    return p;
}

std::size_t EditBuffer::wordLeft(std::size_t position) const {
    std::size_t p = std::min(position, m_text.size());
    if (p == 0)
        return 0;
    const std::size_t start = lineStart(lineFromPosition(p));
    // At a line's start, or between a CR and its LF, there is no word to the left on this line, so
    // the move goes back to the end of the text before the CR LF.
    if (p <= start || p > lineEnd(lineFromPosition(p)))
        return previousPosition(p);
    while (p > start && classify(m_text[p - 1]) == CharClass::Space)
        --p;
    // Only spaces lay between the line's start and the caret, so the move ends at the line's
    // start.
    if (p == start)
        return p;
    const CharClass kind = classify(m_text[p - 1]);
    if (kind == CharClass::Break)
        return p - 1;
    while (p > start && classify(m_text[p - 1]) == kind)
        --p;
    return p;
}

std::pair<std::size_t, std::size_t> EditBuffer::wordAt(std::size_t position) const {
    std::size_t p = std::min(position, m_text.size());
    const std::size_t line = lineFromPosition(p);
    const std::size_t start = lineStart(line), end = lineEnd(line);
    // Only a position between CR and LF is past its line's end; it is taken back in front of the
    // CR.
    if (p > end)
        p = end;
    // An empty line has no character to classify, so the range is empty.
    if (start == end)
        return {p, p};
    if (p == end)
        --p; // past the line's last character: the word it ends
    const CharClass kind = classify(m_text[p]);
    std::size_t first = p, second = p + 1;
    if (kind != CharClass::Break) {
        while (first > start && classify(m_text[first - 1]) == kind)
            --first;
        while (second < end && classify(m_text[second]) == kind)
            ++second;
    }
    return {first, second};
}

// Works in a fixed order: drop the starts that may be broken, change the text, shift the later
// starts, then look for new pairs. Callers pass a range that lies inside the text.
EditChange EditBuffer::replace(std::size_t position, std::size_t removed, std::u16string_view insert) {
    const std::size_t linesBefore = m_lineStarts.size();
    // A CR LF that touches the removed units (or sits across its edges) may be broken: its line
    // start goes, and any pair the new units make with their neighbours is found again below.
    const auto first = std::lower_bound(m_lineStarts.begin() + 1, m_lineStarts.end(), position + 1);
    // A start s belongs to a CR at s - 2 and an LF at s - 1, so those from position + 1 to
    // position + removed + 1 go. Putting "x" at 2 into "a", CR, LF, "b" drops the start at 3, as
    // the pair is split.
    const auto last = std::upper_bound(first, m_lineStarts.end(), position + removed + 1);
    const std::size_t at = std::size_t(first - m_lineStarts.begin());
    m_lineStarts.erase(first, last);
    m_text.replace(position, removed, insert.data(), insert.size());
    const std::size_t added = insert.size();
    // The starts left here are past the removed units, so taking `removed` away cannot go below
    // zero.
    for (std::size_t i = at; i < m_lineStarts.size(); ++i)
        m_lineStarts[i] = m_lineStarts[i] + added - removed;

    std::vector<std::size_t> found;
    // Begins one unit early so that a CR before the change can pair with a new LF; the last step
    // pairs the last new unit with the one after it. The limit keeps i + 1 inside the text, and
    // the empty case keeps size() - 1 from wrapping.
    const std::size_t scanFrom = position > 0 ? position - 1 : 0;
    const std::size_t scanTo = std::min(position + added, m_text.size() - (m_text.empty() ? 0 : 1));
    for (std::size_t i = scanFrom; i < scanTo; ++i)
        if (m_text[i] == u'\r' && m_text[i + 1] == u'\n')
            found.push_back(i + 2);
    // The starts before `at` are at most `position` and those after it lie beyond the scanned
    // units, so the list stays sorted without a sort.
    m_lineStarts.insert(m_lineStarts.begin() + std::ptrdiff_t(at), found.begin(), found.end());

    const std::size_t firstLine = lineFromPosition(position);
    const std::size_t lastLine = lineFromPosition(position + added);
    for (std::size_t line = firstLine; line <= lastLine; ++line)
        m_longestLine = std::max(m_longestLine, lineLength(line));
    m_modified = true;
    return EditChange{position, removed, added, m_lineStarts.size() != linesBefore};
}

// Any new change makes the undone steps useless, as their positions fit a text that no longer
// exists. NoUndo clears the older steps for the same reason.
void EditBuffer::record(Step step) {
    m_redo.clear();
    if (step.kind == EditKind::NoUndo) {
        m_undo.clear();
        return;
    }
    if (m_mergeOpen && !m_undo.empty() && m_undo.back().kind == step.kind) {
        Step& last = m_undo.back();
        switch (step.kind) {
        case EditKind::Typing:
            // Only the new step must have removed nothing. Typing over a selection therefore
            // starts a step that later characters join: at 5 with "ab" inserted, it takes a
            // character typed at 7.
            if (step.removed.empty() && last.position + last.inserted.size() == step.position) {
                last.inserted += step.inserted;
                return;
            }
            break;
        case EditKind::Backspace:
            // Backspace runs leftwards, so the new units go in front: "e" removed at 4, then "d"
            // at 3, becomes "de" at 3.
            if (last.inserted.empty() && step.position + step.removed.size() == last.position) {
                last.removed.insert(0, step.removed);
                last.position = step.position;
                return;
            }
            break;
        case EditKind::Delete:
            // With Delete the text closes up at the same position, so the units are added at the
            // end.
            if (last.inserted.empty() && step.position == last.position) {
                last.removed += step.removed;
                return;
            }
            break;
        default:
            break;
        }
    }
    if (m_undo.size() >= kUndoSteps)
        m_undo.erase(m_undo.begin());
    m_undo.push_back(std::move(step));
}

EditChange EditBuffer::replaceSelection(std::u16string_view insert, EditKind kind) {
    const std::size_t position = selectionStart();
    const std::size_t length = selectionEnd() - position;
    // Returns before anything is touched: no step, no modified flag, and an open typing step stays
    // open.
    if (length == 0 && insert.empty())
        return EditChange{position, 0, 0, false};
    Step step;
    step.position = position;
    if (kind != EditKind::NoUndo) {
        // Copied before replace() runs, since the units are gone from m_text afterwards.
        step.removed.assign(m_text, position, length);
        step.inserted.assign(insert);
    }
    step.anchorBefore = m_anchor;
    step.caretBefore = m_caret;
    step.kind = kind;
    const EditChange change = replace(position, length, insert);
    m_anchor = m_caret = position + insert.size();
    record(std::move(step));
    // Set after record(), which has to see whether the step before this one was still open.
    m_mergeOpen = kind == EditKind::Typing || kind == EditKind::Backspace || kind == EditKind::Delete;
    return change;
}

EditChange EditBuffer::backspace() {
    if (hasSelection())
        return replaceSelection({}, EditKind::Step);
    if (m_caret == 0)
        return EditChange{0, 0, 0, false};
    // The anchor is set directly because moveTo() would end merging and make each Backspace a step
    // of its own. deleteForward() does the same.
    m_anchor = previousPosition(m_caret);
    return replaceSelection({}, EditKind::Backspace);
}

EditChange EditBuffer::deleteForward() {
    if (hasSelection())
        return replaceSelection({}, EditKind::Step);
    if (m_caret >= m_text.size())
        return EditChange{m_caret, 0, 0, false};
    m_anchor = nextPosition(m_caret);
    return replaceSelection({}, EditKind::Delete);
}

// Calls replace() directly, so nothing is recorded and the redo steps survive. For a step at 5
// that turned "ab" into "x", undo puts "ab" back and selects 5 to 7; redo puts "x" back with the
// caret at 6 and no selection.
EditChange EditBuffer::applyStep(const Step& step, bool forward) {
    const std::u16string& out = forward ? step.removed : step.inserted;
    const std::u16string& in = forward ? step.inserted : step.removed;
    const EditChange change = replace(step.position, out.size(), in);
    if (forward) {
        m_anchor = m_caret = step.position + in.size();
    } else {
        m_anchor = step.position;
        m_caret = step.position + in.size();
    }
    m_mergeOpen = false;
    return change;
}

// Steps must be applied strictly last first, because a step's position fits the text only as it
// stood right after that step, or right before it for redo.
EditChange EditBuffer::moveStep(std::vector<Step>& from, std::vector<Step>& to, bool forward) {
    if (from.empty())
        return EditChange{m_caret, 0, 0, false};
    Step step = std::move(from.back());
    from.pop_back();
    const EditChange change = applyStep(step, forward);
    to.push_back(std::move(step));
    return change;
}

EditChange EditBuffer::undo() {
    return moveStep(m_undo, m_redo, false);
}

EditChange EditBuffer::redo() {
    return moveStep(m_redo, m_undo, true);
}

// Only the history goes; text, selection and the modified flag stay.
void EditBuffer::emptyUndo() {
    m_undo.clear();
    m_redo.clear();
    m_mergeOpen = false;
}

} // namespace quillet
