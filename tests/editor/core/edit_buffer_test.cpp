// The Windows document box's text: line starts mended by edits, caret moves, word moves, undo
// grouping and the selection rule of the edit-control messages.
#include "core/win32_edit_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace {

using quillet::CaretMove;
using quillet::EditBuffer;
using quillet::EditKind;

// Collects the starts through the public queries, so one comparison checks both the number of
// lines and each place.
std::vector<std::size_t> lineStarts(const EditBuffer& b) {
    std::vector<std::size_t> starts;
    for (std::size_t line = 0; line < b.lineCount(); ++line)
        starts.push_back(b.lineStart(line));
    return starts;
}

// The line starts of `text` found from scratch: one after each CR LF.
std::vector<std::size_t> scannedStarts(const std::u16string& text) {
    // The first line starts at 0 even in an empty text, so there is always at least one line.
    std::vector<std::size_t> starts{0};
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty text. In a CR LF
    // b the CR is at 1, ++i steps onto the LF at 2, and the pushed start is 3. A CR or LF alone
    // starts no line.
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == u'\r' && text[i + 1] == u'\n')
            starts.push_back(++i + 1);
    return starts;
}

// start and end are the selection that insert replaces; expected and starts describe the text
// afterwards. In the cases below linesChanged is true where the number of lines differs, and false
// where starts only shift or stay.
struct EditCase {
    const char* name;
    std::u16string text;
    std::size_t start, end;
    std::u16string insert;
    std::u16string expected;
    std::vector<std::size_t> starts;
    bool linesChanged;
};
// Googletest finds this through the argument's namespace and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}
class EditBufferLines : public testing::TestWithParam<EditCase> {};

TEST_P(EditBufferLines, MendsLineStarts) {
    const EditCase& c = GetParam();
    EditBuffer b;
    b.setText(c.text);
    b.setSelection(static_cast<long long>(c.start), static_cast<long long>(c.end));
    const quillet::EditChange change = b.replaceSelection(c.insert, EditKind::Step);
    EXPECT_EQ(b.text(), c.expected);
    EXPECT_EQ(lineStarts(b), c.starts);
    EXPECT_EQ(change.linesChanged, c.linesChanged);
    // The caret ends behind the inserted text, whatever was selected before.
    EXPECT_EQ(b.caret(), c.start + c.insert.size());
}

// The hard cases are edits that make or break a CR LF at their own edges. In "pair made of both
// edges" the units 2 to 4 (LF, b, CR) go, so the CR at 1 meets the LF that was at 5 and the next
// line starts at 3. Looking only at the inserted or removed text would miss such a pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditBufferLines,
    testing::Values(
        EditCase{"Enter in a line", u"ab", 1, 1, u"\r\n", u"a\r\nb", {0, 3}, true},
        EditCase{"line end removed", u"a\r\nb", 1, 3, u"", u"ab", {0}, true},
        EditCase{"LF after a lone CR", u"a\rb", 2, 2, u"\n", u"a\r\nb", {0, 3}, true},
        EditCase{"CR before a lone LF", u"a\nb", 1, 1, u"\r", u"a\r\nb", {0, 3}, true},
        EditCase{"unit between CR and LF", u"a\r\nb", 2, 2, u"x", u"a\rx\nb", {0}, true},
        EditCase{"pair made of both edges", u"a\r\nb\r\nc", 2, 5, u"", u"a\r\nc", {0, 3}, true},
        EditCase{
            "lines put in at the start", u"x\r\ny\r\nz", 0, 0, u"1\r\n2", u"1\r\n2x\r\ny\r\nz", {0, 3, 7, 10}, true},
        EditCase{"last line end removed", u"a\r\n", 1, 3, u"", u"a", {0}, true},
        EditCase{"inner units of two line ends", u"\r\n\r\n", 1, 3, u"", u"\r\n", {0, 2}, true},
        EditCase{"line ends replaced by as many", u"a\r\nb\r\nc", 1, 6, u"\r\nq\r\n", u"a\r\nq\r\nc", {0, 3, 6}, false},
        EditCase{"later lines shifted", u"ab\r\ncd\r\nef", 1, 1, u"xyz", u"axyzb\r\ncd\r\nef", {0, 7, 11}, false},
        EditCase{"lone LF stays in its line", u"a\r\nb", 3, 3, u"\n\n", u"a\r\n\n\nb", {0, 3}, false}));

TEST(EditBufferLinesRandom, MatchesAScanAfterEveryEdit) {
    // Many small edits made of the units that form and break line ends.
    const char16_t pieces[] = {u'\r', u'\n', u'a', u'\r', u'\n'};
    // CR and LF each stand twice among the five pieces, so four in five inserted units are halves
    // of a line end.
    EditBuffer b;
    b.setText(u"x\r\ny\r\n\r\nz");
    // A fixed seed, so a failing round comes back the same on every run.
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after a short period, so they are shifted out
        // before the remainder is taken.
        return (seed >> 8) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::size_t n = b.size();
        // The bound is n + 1 so that the end of the text can be drawn as well.
        const std::size_t start = next(std::uint32_t(n + 1));
        const std::size_t end = std::min(n, start + next(4));
        std::u16string insert;
        for (std::uint32_t k = next(4); k > 0; --k)
            insert += pieces[next(5)];
        b.setSelection(static_cast<long long>(start), static_cast<long long>(end));
        // Both kinds take turns, so the line starts are checked with grouped and with single undo
        // steps.
        b.replaceSelection(insert, round % 2 ? EditKind::Typing : EditKind::Step);
        ASSERT_EQ(lineStarts(b), scannedStarts(b.text())) << "after round " << round;
        std::size_t longest = 0;
        for (std::size_t line = 0; line < b.lineCount(); ++line)
            longest = std::max(longest, b.lineLength(line));
        // After edits the value need only be an upper bound. It is exact after a whole text is
        // set, which other tests check with EXPECT_EQ.
        ASSERT_GE(b.longestLineBound(), longest);
    }
}

TEST(EditBufferLinesQueries, FindLinesOfPositions) {
    EditBuffer b;
    b.setText(u"ab\r\n\r\ncde\nf");
    ASSERT_EQ(b.lineCount(), 3u);
    const std::size_t lines[] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 2, 2, 2};
    for (std::size_t p = 0; p <= b.size(); ++p)
        EXPECT_EQ(b.lineFromPosition(p), lines[p]) << "position " << p;
    EXPECT_EQ(b.lineEnd(0), 2u);
    EXPECT_EQ(b.lineLength(1), 0u);
    EXPECT_EQ(b.lineLength(2), 5u);
    EXPECT_EQ(b.longestLineBound(), 5u);
}

// A whole text set, copied or taken over: its line starts and longest line, for line ends at
// every place in and around the groups of units the search looks at together, lone CRs and LFs,
// CR CR LF, and units that differ from CR in one bit.
TEST(EditBufferLinesOfAText, SetOrTakenTextHasItsLines) {
    const std::u16string pieces[] = {u"\r\n", u"\r", u"\n", u"a", u"\u010D", u"\u0D0D", u"\r\r\n", u"\u000C"};
    std::uint32_t seed = 7;
    // The comma first stores the new seed and then returns fifteen of its upper bits.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 400; ++round) {
        std::u16string text;
        const std::size_t count = next() % 24;
        for (std::size_t k = 0; k < count; ++k)
            text += pieces[next() % std::size(pieces)];
        std::size_t longest = 0;
        const std::vector<std::size_t> starts = scannedStarts(text);
        // Every line but the last ends two units before the next start. For a CR LF b c the starts
        // are 0 and 3, so the lengths are 3 - 2 - 0 = 1 and 5 - 3 = 2.
        for (std::size_t line = 0; line < starts.size(); ++line)
            longest = std::max(longest, (line + 1 < starts.size() ? starts[line + 1] - 2 : text.size()) - starts[line]);

        EditBuffer copied;
        // The buffer first holds another text of two lines, so starts or a longest line left over
        // from it would show in the checks.
        copied.setText(u"old\r\ntext");
        copied.setText(text);
        EditBuffer taken;
        taken.setText(u"old\r\ntext");
        std::u16string moved = text;
        taken.takeText(std::move(moved));
        // With the starts an Open found on the way (and with none, when it found none).
        EditBuffer withLines;
        withLines.setText(u"old\r\ntext");
        std::u16string movedToo = text;
        // In every fifth round the list is empty whatever the text holds, and the same starts are
        // expected all the same. So an empty list must not be taken to mean a text of one line.
        withLines.takeText(std::move(movedToo), round % 5 == 0 ? std::vector<std::size_t>() : scannedStarts(text));
        for (const EditBuffer* b : {&copied, &taken, &withLines}) {
            ASSERT_EQ(b->text(), text) << "round " << round;
            ASSERT_EQ(lineStarts(*b), starts) << "round " << round;
            ASSERT_EQ(b->longestLineBound(), longest) << "round " << round;
            ASSERT_EQ(b->caret(), 0u);
            ASSERT_FALSE(b->canUndo());
        }
        // The string handed to takeText() must be left empty, as it is taken over and not copied.
        EXPECT_TRUE(moved.empty());
    }
}

// from and to are positions in UTF-16 units, so a surrogate pair or a CR LF counts as two.
struct MoveCase {
    const char* name;
    std::u16string text;
    std::size_t from;
    CaretMove how;
    std::size_t to;
};
void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}
class EditBufferMoves : public testing::TestWithParam<MoveCase> {};

// Each case runs twice from the same place, first without and then with selecting. The caret must
// land on the same position both times, and only the anchor differs.
TEST_P(EditBufferMoves, MovesTheCaret) {
    const MoveCase& c = GetParam();
    EditBuffer b;
    b.setText(c.text);
    b.moveTo(c.from, false);
    b.move(c.how, false);
    EXPECT_EQ(b.caret(), c.to);
    EXPECT_FALSE(b.hasSelection());
    // With Shift the anchor stays where the caret was.
    b.moveTo(c.from, false);
    b.move(c.how, true);
    EXPECT_EQ(b.caret(), c.to);
    EXPECT_EQ(b.anchor(), c.from);
}

// A word is a run of one kind of character, and WordRight also takes the spaces after it: in "abc
// def" it goes from 0 to 5. The line end is a stop of its own, so from 4 in "abc def" it halts at
// 7 and needs another move to cross the CR LF. In the last case two pairs fill units 1 to 4 and
// form one run, so WordLeft goes from 5 to 1 and never lands inside a pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditBufferMoves,
    testing::Values(MoveCase{"right over CR LF", u"a\r\nb", 1, CaretMove::Right, 3},
                    MoveCase{"left over CR LF", u"a\r\nb", 3, CaretMove::Left, 1},
                    MoveCase{"right over a surrogate pair", u"a\U0001F600b", 1, CaretMove::Right, 3},
                    MoveCase{"left over a surrogate pair", u"a\U0001F600b", 3, CaretMove::Left, 1},
                    MoveCase{"right over a lone LF", u"a\nb", 1, CaretMove::Right, 2},
                    MoveCase{"left at the start", u"ab", 0, CaretMove::Left, 0},
                    MoveCase{"right at the end", u"ab", 2, CaretMove::Right, 2},
                    MoveCase{"line end stops before CR LF", u"ab\r\ncd", 0, CaretMove::LineEnd, 2},
                    MoveCase{"line start", u"ab\r\ncd", 5, CaretMove::LineStart, 4},
                    MoveCase{"text end", u"ab\r\ncd", 1, CaretMove::TextEnd, 6},
                    MoveCase{"text start", u"ab\r\ncd", 5, CaretMove::TextStart, 0},
                    MoveCase{"word right past the spaces", u"abc  def", 0, CaretMove::WordRight, 5},
                    MoveCase{"word right to the line end", u"abc def\r\nx", 4, CaretMove::WordRight, 7},
                    MoveCase{"word right over the line end", u"abc\r\nx", 3, CaretMove::WordRight, 5},
                    MoveCase{"word right from spaces", u"a   b", 1, CaretMove::WordRight, 4},
                    MoveCase{"word right by script", u"漢字かなカナ", 0, CaretMove::WordRight, 2},
                    MoveCase{"word right hiragana", u"漢字かなカナ", 2, CaretMove::WordRight, 4},
                    MoveCase{"word right punctuation", u"「ab」", 1, CaretMove::WordRight, 3},
                    MoveCase{"word left to the word start", u"abc def", 6, CaretMove::WordLeft, 4},
                    MoveCase{"word left over spaces", u"abc  def", 5, CaretMove::WordLeft, 0},
                    MoveCase{"word left over the line end", u"ab\r\ncd", 4, CaretMove::WordLeft, 2},
                    MoveCase{"word left by script", u"漢字かなカナ", 6, CaretMove::WordLeft, 4},
                    MoveCase{"word left keeps a pair whole", u"a\U00020B9F\U00020B9F", 5, CaretMove::WordLeft, 1}));

TEST(EditBufferArrows, ArrowsCollapseASelectionToItsSide) {
    EditBuffer b;
    b.setText(u"abcdef");
    // Anchor 4, caret 2: Right goes to the upper side, 4, and not to 3, one place on from the
    // caret. Left below goes to the lower side in the same way.
    b.setSelection(4, 2);
    b.move(CaretMove::Right, false);
    EXPECT_EQ(b.caret(), 4u);
    b.setSelection(2, 4);
    b.move(CaretMove::Left, false);
    EXPECT_EQ(b.caret(), 2u);
}

TEST(EditBufferWords, DoubleClickWord) {
    EditBuffer b;
    b.setText(u"abc def\r\n漢字かな");
    // A position on a border belongs to the word that starts there: 11 lies between the two
    // scripts and gives 11 to 13. At 7 only the line end follows, so the word before it is taken.
    EXPECT_EQ(b.wordAt(1), std::make_pair(std::size_t(0), std::size_t(3)));
    EXPECT_EQ(b.wordAt(7), std::make_pair(std::size_t(4), std::size_t(7))); // at the line end
    EXPECT_EQ(b.wordAt(10), std::make_pair(std::size_t(9), std::size_t(11)));
    EXPECT_EQ(b.wordAt(11), std::make_pair(std::size_t(11), std::size_t(13)));
}

// start and end are signed because -1 has a meaning of its own in each of them.
struct SelectionCase {
    const char* name;
    long long start, end;
    std::size_t anchor, caret;
};
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}
class EditBufferSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(EditBufferSelection, FollowsTheEditControlRule) {
    const SelectionCase& c = GetParam();
    EditBuffer b;
    b.setText(u"0123456789");
    // Anchor and caret differ beforehand, so the cases with start -1 show that the selection
    // collapses to the caret at 4 and not to the anchor at 7.
    b.setSelection(7, 4); // caret at 4
    b.setSelection(c.start, c.end);
    EXPECT_EQ(b.anchor(), c.anchor);
    EXPECT_EQ(b.caret(), c.caret);
    EXPECT_EQ(b.selectionStart(), std::min(c.anchor, c.caret));
    EXPECT_EQ(b.selectionEnd(), std::max(c.anchor, c.caret));
}

// An end of -1 stands for the end of the text, here 10, and positions beyond it are cut to 10. A
// start of -1 wins over any end: with end 3 the result is still 4, 4.
INSTANTIATE_TEST_SUITE_P(Cases, EditBufferSelection,
                         testing::Values(SelectionCase{"forward", 2, 5, 2, 5}, SelectionCase{"backward", 5, 2, 5, 2},
                                         SelectionCase{"all", 0, -1, 0, 10},
                                         SelectionCase{"start -1 keeps only the caret", -1, 3, 4, 4},
                                         SelectionCase{"start -1 with end -1", -1, -1, 4, 4},
                                         SelectionCase{"past the end", 100, 200, 10, 10},
                                         SelectionCase{"empty at a place", 6, 6, 6, 6}));

TEST(EditBufferUndo, TypedCharactersAreOneStep) {
    EditBuffer b;
    b.setText(u"x");
    b.moveTo(1, false);
    for (char16_t c : std::u16string(u"abc"))
        b.replaceSelection(std::u16string(1, c), EditKind::Typing);
    // Enter joins the same step, so one undo takes back all four edits. Redo puts the caret at 1 +
    // 3 + 2 = 6, behind the line end.
    b.replaceSelection(u"\r\n", EditKind::Typing);
    EXPECT_EQ(b.text(), u"xabc\r\n");
    ASSERT_TRUE(b.canUndo());
    b.undo();
    EXPECT_EQ(b.text(), u"x");
    EXPECT_FALSE(b.canUndo());
    EXPECT_EQ(b.caret(), 1u);
    b.redo();
    EXPECT_EQ(b.text(), u"xabc\r\n");
    EXPECT_EQ(b.caret(), 6u);
}

TEST(EditBufferUndo, ACaretMoveEndsTheTypingStep) {
    EditBuffer b;
    b.setText(u"");
    b.replaceSelection(u"a", EditKind::Typing);
    b.replaceSelection(u"b", EditKind::Typing);
    // The caret is already at 2, so this moves nothing, yet it still ends the step: c is undone
    // alone, then a and b together.
    b.moveTo(2, false);
    b.replaceSelection(u"c", EditKind::Typing);
    b.undo();
    EXPECT_EQ(b.text(), u"ab");
    b.undo();
    EXPECT_EQ(b.text(), u"");
}

TEST(EditBufferUndo, EachInsertionIsAStepAndUndoSelectsWhatItRestores) {
    EditBuffer b;
    b.setText(u"0123");
    b.setSelection(1, 3);
    b.replaceSelection(u"AB", EditKind::Step);
    b.replaceSelection(u"C", EditKind::Step);
    EXPECT_EQ(b.text(), u"0ABC3");
    b.undo();
    EXPECT_EQ(b.text(), u"0AB3");
    // Brings back the replaced units 1 and 2 and selects them, as they were selected before the
    // edit.
    b.undo();
    EXPECT_EQ(b.text(), u"0123");
    EXPECT_EQ(b.selectionStart(), 1u);
    EXPECT_EQ(b.selectionEnd(), 3u);
    EXPECT_TRUE(b.canRedo());
    b.replaceSelection(u"z", EditKind::Typing); // a new change forgets what could be redone
    EXPECT_FALSE(b.canRedo());
}

TEST(EditBufferUndo, BackspacesAndDeletesGroupApart) {
    EditBuffer b;
    b.setText(u"ab\r\ncd\U0001F600ef");
    // Between c and d. The two backspaces remove c and then both units of the CR LF, which leaves
    // the caret at 2.
    b.moveTo(5, false);
    b.backspace();
    b.backspace(); // the CR LF as one
    EXPECT_EQ(b.text(), u"abd\U0001F600ef");
    b.moveTo(3, false);
    b.deleteForward(); // the pair as one
    b.deleteForward();
    EXPECT_EQ(b.text(), u"abdf");
    // Each undo takes back a whole group: first both forward deletes, then both backspaces.
    b.undo();
    EXPECT_EQ(b.text(), u"abd\U0001F600ef");
    b.undo();
    EXPECT_EQ(b.text(), u"ab\r\ncd\U0001F600ef");
    EXPECT_FALSE(b.canUndo());
}

TEST(EditBufferUndo, WithoutUndoForgetsTheSteps) {
    EditBuffer b;
    b.setText(u"a");
    b.replaceSelection(u"b", EditKind::Step);
    // This edit also drops the step of b, which could have been undone until now. The text still
    // counts as modified; only setText() below clears that flag.
    b.replaceSelection(u"c", EditKind::NoUndo);
    EXPECT_FALSE(b.canUndo());
    EXPECT_EQ(b.text(), u"bca");
    EXPECT_TRUE(b.modified());
    b.setText(u"new");
    EXPECT_FALSE(b.modified());
    EXPECT_EQ(b.caret(), 0u);
}

} // namespace
