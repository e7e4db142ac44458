// The text of the Windows front end's document box Text1, with its lines, caret, selection and
// undo (the Qt front end's text box keeps its own; qt_text_model.h converts for it).
//
// The text is the script text exactly as it is kept (UTF-16 units; a line ends with CR LF and a
// lone CR or LF stays a character inside its line), so every position is a script offset. The
// line starts are kept beside the text and mended on each change: only the few units around the
// change are looked at, and the starts after it are shifted, so an edit never scans the whole
// text. The caret never stops inside a CR LF or a surrogate pair by its own moves (a position set
// from outside is taken as it is). Consecutive typed characters, consecutive Backspaces and
// consecutive Deletes each make one undo step; every other change is a step of its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// How a change is undone.
enum class EditKind {
    Typing,    // a typed character: joins the typing step before it
    Backspace, // Backspace: joins the Backspaces before it
    Delete,    // Delete: joins the Deletes before it
    Step,      // one undoable step of its own (a paste, an insertion by the program)
    NoUndo,    // cannot be undone; forgets the steps before it
};

// Caret moves that need nothing but the text.
enum class CaretMove {
    Left,
    Right,
    WordLeft,
    WordRight,
    LineStart,
    LineEnd,
    TextStart,
    TextEnd,
};

// What a change did, for the window to redraw: `length` units at `position` became `inserted`
// units; `linesChanged` when the number of lines differs.
struct EditChange {
    std::size_t position = 0;
    std::size_t removed = 0;
    std::size_t inserted = 0;
    bool linesChanged = false;
};

class EditBuffer {
public:
    EditBuffer();

    const std::u16string& text() const { return m_text; }
    std::size_t size() const { return m_text.size(); }

    // All text replaced, caret at the start, undo forgotten, not modified.
    void setText(std::u16string_view text);
    // The same, taking over the string's storage instead of copying it; `text` is left empty
    // (holding the old text's storage, freed with it).
    void takeText(std::u16string&& text);
    // The same with where the text's lines start (0, and after each CR LF, as lineStart() gives
    // them), found by whoever made the text; empty `lineStarts` are looked for here.
    void takeText(std::u16string&& text, std::vector<std::size_t>&& lineStarts);

    // Lines, counted from 0; a line's end is before its CR LF.
    std::size_t lineCount() const { return m_lineStarts.size(); }
    std::size_t lineFromPosition(std::size_t position) const;
    std::size_t lineStart(std::size_t line) const { return m_lineStarts[line]; }
    std::size_t lineEnd(std::size_t line) const;
    std::size_t lineLength(std::size_t line) const { return lineEnd(line) - lineStart(line); }
    // At least the length of the longest line: exact after setText, raised by edits, never
    // lowered by them (enough to size a scroll range).
    std::size_t longestLineBound() const { return m_longestLine; }

    // Selection: the anchor stays, the caret moves; start <= end.
    std::size_t caret() const { return m_caret; }
    std::size_t anchor() const { return m_anchor; }
    std::size_t selectionStart() const { return m_anchor < m_caret ? m_anchor : m_caret; }
    std::size_t selectionEnd() const { return m_anchor < m_caret ? m_caret : m_anchor; }
    bool hasSelection() const { return m_anchor != m_caret; }
    std::u16string_view selectedText() const;
    // The edit control's rule: a negative start removes the selection (caret kept), a negative
    // end means the end of the text, the caret goes to `end`; positions past the end are clamped.
    void setSelection(long long start, long long end);
    // Caret to `position` (clamped), the anchor with it unless `extend`.
    void moveTo(std::size_t position, bool extend);
    void move(CaretMove how, bool extend);
    void selectAll();

    // The selection replaced by `insert`; the caret ends after it.
    EditChange replaceSelection(std::u16string_view insert, EditKind kind);
    // Backspace and Delete: the selection, or the unit (a CR LF, a surrogate pair) before or
    // after the caret. Nothing changes at the start or end of the text (removed == inserted == 0).
    EditChange backspace();
    EditChange deleteForward();

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // Undo and redo select what they put back; nothing happens when there is no step.
    EditChange undo();
    EditChange redo();
    void emptyUndo();

    bool modified() const { return m_modified; }
    void setModified(bool modified) { m_modified = modified; }

    // Positions one unit before and after (CR LF and surrogate pairs as one).
    std::size_t previousPosition(std::size_t position) const;
    std::size_t nextPosition(std::size_t position) const;
    // Word moves: to the start of the next word (past the spaces after this one), or the start
    // of this or the previous one; a line end is a word of its own.
    std::size_t wordLeft(std::size_t position) const;
    std::size_t wordRight(std::size_t position) const;
    // The run of one kind of character (letters and digits, kanji, hiragana, katakana, spaces,
    // other marks) at `position`, for a double click: [first, second).
    std::pair<std::size_t, std::size_t> wordAt(std::size_t position) const;

private:
    struct Step {
        std::size_t position = 0;
        std::u16string removed;
        std::u16string inserted;
        std::size_t anchorBefore = 0;
        std::size_t caretBefore = 0;
        EditKind kind = EditKind::Step;
    };

    // The one place text changes: `removed` units at `position` become `insert`; lines mended.
    EditChange replace(std::size_t position, std::size_t removed, std::u16string_view insert);
    void record(Step step);
    EditChange applyStep(const Step& step, bool forward);
    // Undo (forward false) or redo: the last step of `from` applied and moved onto `to`.
    EditChange moveStep(std::vector<Step>& from, std::vector<Step>& to, bool forward);
    void breakMerging() { m_mergeOpen = false; }
    // After the whole text is replaced: lines found, caret at the start, undo forgotten.
    void textReplaced();
    // The same with the lines already in m_lineStarts.
    void textReplacedWithLines();

    std::u16string m_text;
    std::vector<std::size_t> m_lineStarts; // m_lineStarts[0] == 0; a start follows each CR LF
    std::size_t m_longestLine = 0;
    std::size_t m_anchor = 0;
    std::size_t m_caret = 0;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_mergeOpen = false; // the last step may take the next typed unit
    bool m_modified = false;
};

} // namespace quillet
