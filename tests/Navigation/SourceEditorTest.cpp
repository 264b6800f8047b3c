/*
 * Drives a source editor with simulated key presses and direct calls, then checks its text,
 * selection, undo steps, callback counts and restyled ranges. The tests build their own
 * SourceEditorHarness, which loads a text, shows the view and forgets the restyles done by
 * loading. The table tests build a new one for each row, so no undo history or count carries over.
 * Restyle tests keep one order: edit, run restyleNow() or wait for the timer, then call
 * takeRestyle(), which returns the last recorded range and empties the record. The column test
 * also changes the shared EditorTheme and puts it back.
 */
#include "Navigation/SourceEditor.h"

#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/TextAttributes.h"
#include "SourceEditorTestSupport.h"
#include "SourceLooks.h"
#include "Support/Drain.h"
#include "Support/TextPrinters.h"

#include <QInputMethodEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// Return -------------------------------------------------------------------------------------

struct ReturnCase
{
    const char* name;
    // A plain UTF-16 pointer lets the table be constexpr, which a QString member would not; the
    // test converts it with fromUtf16.
    const char16_t* text;
    // Offset in UTF-16 units, so a tab counts as one: 4 is the end of "\t  x".
    int caret;
    const char16_t* expected;
};

// The break copies the line's indentation when the caret is at or past its end. Inside it nothing
// is copied: in "    x" with the caret at 2, the two spaces after the caret move down by
// themselves, giving "  \n  x". Copying as well would indent the new line too far.
constexpr ReturnCase kReturnCases[] = {
    { "KeepsTheIndentation", u"    - item", 10, u"    - item\n    " },
    { "KeepsTabsAndSpacesAsTheyAre", u"\t  x", 4, u"\t  x\n\t  " },
    { "InsideTheIndentationOnlyBreaks", u"    x", 2, u"  \n  x" },
    { "AtTheIndentationsEndKeepsIt", u"    x", 4, u"    \n    x" },
    { "UnindentedLineOnlyBreaks", u"- item", 6, u"- item\n" },
    { "NoListMarkerIsAdded", u"1. one", 6, u"1. one\n" },
    { "BreaksInsideALine", u"  ab", 3, u"  a\n  b" },
};

TEST(SourceEditor, ReturnKeepsTheLineIndentation)
{
    for (const ReturnCase& c : kReturnCases) {
        SCOPED_TRACE(c.name);
        SourceEditorHarness h(QString::fromUtf16(c.text));
        h.select(c.caret);
        h.press(Qt::Key_Return);
        EXPECT_EQ(h.text(), QString::fromUtf16(c.expected));
    }
}

TEST(SourceEditor, OneUndoTakesBackTheBreakAndItsIndentation)
{
    SourceEditorHarness h(QStringLiteral("    - item"));
    h.select(10);
    h.press(Qt::Key_Return);
    h.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.text(), QStringLiteral("    - item"));
    // The extra parentheses are needed because the preprocessor would take the comma inside the
    // braces as a separator between macro arguments.
    EXPECT_EQ(h.view().selectedRange(), (TextRange { 10, 0 }));
}

// Tab and Shift-Tab ------------------------------------------------------------------------

struct ShiftCase
{
    const char* name;
    const char16_t* text;
    TextRange selection;
    Qt::Key key;
    const char16_t* expected;
    // Selection after the key, in offsets of the changed text.
    TextRange expectedSelection;
};

// Over several lines, each end of the selection moves by what was added or removed before it. In
// "a\n\nb\nc" with 0 to 6 selected, Tab adds four spaces to three lines: the start goes to 4, the
// end to 6 + 12 = 18, hence { 4, 14 }. In "    a\n\tb\nc" with 2 to 9 selected, Backtab removes 4
// + 1 characters: the start, inside the removed spaces, stops at 0 and the end goes to 4. A line
// whose start is just where the selection ends is not shifted.
constexpr ShiftCase kShiftCases[] = {
    { "TabInOneLineReplacesTheSelection", u"abc", { 1, 1 }, Qt::Key_Tab, u"a    c", { 5, 0 } },
    { "TabAtACaretTypesFourSpaces", u"ab", { 1, 0 }, Qt::Key_Tab, u"a    b", { 5, 0 } },
    { "TabOverLinesIndentsAllButBlankOnes", u"a\n\nb\nc", { 0, 6 }, Qt::Key_Tab,
        u"    a\n\n    b\n    c", { 4, 14 } },
    { "TabKeepsAMidLineSelectionOnItsText", u"ab\ncd\n", { 1, 3 }, Qt::Key_Tab, u"    ab\n    cd\n",
        { 5, 7 } },
    { "TabOverBlankLinesChangesNothing", u"\n\n\nx", { 0, 2 }, Qt::Key_Tab, u"\n\n\nx", { 0, 2 } },
    { "TabFromABlankFirstLineKeepsTheStart", u"\nab\ncd", { 0, 6 }, Qt::Key_Tab,
        u"\n    ab\n    cd", { 0, 14 } },
    { "TabEndingAtALineStartLeavesThatLine", u"a\nb\n", { 0, 2 }, Qt::Key_Tab, u"    a\nb\n",
        { 4, 2 } },
    { "BacktabRemovesALeadingTab", u"\tx", { 2, 0 }, Qt::Key_Backtab, u"x", { 1, 0 } },
    { "BacktabRemovesTwoSpaces", u"  x", { 3, 0 }, Qt::Key_Backtab, u"x", { 1, 0 } },
    { "BacktabRemovesAtMostFourSpaces", u"      x", { 7, 0 }, Qt::Key_Backtab, u"  x", { 3, 0 } },
    { "BacktabRemovesSpacesBeforeATab", u"  \tx", { 4, 0 }, Qt::Key_Backtab, u"\tx", { 2, 0 } },
    { "BacktabOverLines", u"    a\n\tb\nc", { 2, 7 }, Qt::Key_Backtab, u"a\nb\nc", { 0, 4 } },
    { "BacktabOfAWholeIndentedTextStaysInIt", u"    a", { 0, 5 }, Qt::Key_Backtab, u"a", { 0, 1 } },
    { "BacktabOnAnUnindentedLineChangesNothing", u"ab", { 1, 0 }, Qt::Key_Backtab, u"ab",
        { 1, 0 } },
};

TEST(SourceEditor, TabAndBacktabShiftLines)
{
    for (const ShiftCase& c : kShiftCases) {
        SCOPED_TRACE(c.name);
        SourceEditorHarness h(QString::fromUtf16(c.text));
        h.select(c.selection.location, c.selection.length);
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so the simulated
        // key carries both.
        h.press(c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(h.text(), QString::fromUtf16(c.expected));
        EXPECT_EQ(h.view().selectedRange(), c.expectedSelection);
    }
}

TEST(SourceEditor, ShiftingLinesIsOneUndoStep)
{
    SourceEditorHarness h(QStringLiteral("a\nb\nc"));
    h.select(0, 5);
    h.press(Qt::Key_Tab);
    ASSERT_EQ(h.text(), QStringLiteral("    a\n    b\n    c"));
    // Three lines are indented but reported as one change, so the single undo below has to restore
    // all three together with the selection.
    EXPECT_EQ(h.changes, 1);
    h.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.text(), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(h.view().selectedRange(), (TextRange { 0, 5 }));
}

// Loading, callbacks and undo --------------------------------------------------------------

TEST(SourceEditor, LoadingLeavesNothingToUndoAndReportsNothing)
{
    SourceEditorHarness h(QStringLiteral("# a"));
    h.select(3);
    h.type(QStringLiteral("b"));
    h.editor.setText(QStringLiteral("# new"));
    // The one change counted is the typed "b"; replacing the text through setText() adds none, and
    // neither does the undo key below, which finds nothing to take back.
    EXPECT_EQ(h.changes, 1);
    const int selections = h.selectionChanges;
    EXPECT_FALSE(h.editor.undo().canUndo());
    h.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.text(), QStringLiteral("# new"));
    EXPECT_EQ(h.editor.baseline(), QStringLiteral("# new"));
    EXPECT_EQ(h.view().selectedRange(), (TextRange { 0, 0 }));
    EXPECT_EQ(h.changes, 1);
    EXPECT_EQ(h.selectionChanges, selections);
}

TEST(SourceEditor, EachUserChangeAndSelectionChangeIsReported)
{
    SourceEditorHarness h(QStringLiteral("abc"));
    h.type(QStringLiteral("xy"));
    EXPECT_EQ(h.changes, 2);
    // Typing may move the caret and report it too, so the count is taken here and the arrow key is
    // measured against it.
    const int selections = h.selectionChanges;
    h.press(Qt::Key_Right);
    EXPECT_EQ(h.selectionChanges, selections + 1);
    h.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(h.changes, 3) << "an undo is a change too";
}

TEST(SourceEditor, UndoKeepsFiveHundredSteps)
{
    // Braces are needed here: with parentheses, h(QString()) would declare a function instead of a
    // harness.
    SourceEditorHarness h { QString() };
    for (int i = 0; i < 510; ++i) {
        h.type(QStringLiteral("a"));
        // Ends the current undo step, so that the next letter starts its own instead of joining a
        // run of typing. The 510 steps are meant to exceed the limit, so the count checked below
        // is the cap and not the number typed.
        h.view().undoRecording().breakCoalescing();
    }
    EXPECT_EQ(h.editor.undo().undoCount(), SourceEditor::kUndoLevels);
}

TEST(SourceEditor, TypedTextIsPlainUntilRestyled)
{
    SourceEditorHarness h { QString() };
    h.type(QStringLiteral("# T"));
    h.editor.restyleNow();
    // sourceLooks gives one letter per character: here b for the hash and B for the rest of the
    // heading. A dot stands for uncoloured text in the tests below.
    EXPECT_EQ(sourceLooks(h.storage().text()), QStringLiteral("bBB"));
    // Colouring the heading must not leak into the typing attributes, or the next letter typed
    // would take on the look of the text beside it.
    EXPECT_EQ(
        h.view().typing().attributes(), SourceStyler::baseAttributes(SourceTextView::fontSize()));
}

// Restyling --------------------------------------------------------------------------------

const QString kFenced = QStringLiteral("intro\n```js\nlet a = 1\n```\nafter\n");

TEST(SourceEditor, TypingInsideAFenceRestylesThatBlock)
{
    SourceEditorHarness h(kFenced);
    const int code = int(kFenced.indexOf(u"let"));
    h.select(code);
    h.type(QStringLiteral("x"));
    h.editor.restyleNow();
    // The fenced block runs from 6, after "intro\n", to 26, where "after" begins. That is 20
    // characters, and 21 with the typed x; the lines around it are left alone.
    EXPECT_EQ(h.takeRestyle(), (TextRange { 6, 21 }));
}

TEST(SourceEditor, TypingOnAPlainLineRestylesThatLine)
{
    SourceEditorHarness h(kFenced);
    // One before the end puts the caret at 31, ahead of the final line feed, so the x joins
    // "after" and the restyled line is 26 to 33.
    h.select(int(h.text().size()) - 1);
    h.type(QStringLiteral("x"));
    h.editor.restyleNow();
    EXPECT_EQ(h.takeRestyle(), (TextRange { 26, 7 }));
}

TEST(SourceEditor, BlocksMoveWithEditsAboveThem)
{
    SourceEditorHarness h(kFenced);
    h.select(0);
    h.type(QStringLiteral("ab"));
    h.editor.restyleNow();
    EXPECT_EQ(h.takeRestyle(), (TextRange { 0, 8 }));
    h.select(int(h.text().indexOf(u"let")));
    h.type(QStringLiteral("x"));
    h.editor.restyleNow();
    // The two letters typed at the top moved the block from 6 to 8 without restyling it. The
    // editor has to shift its remembered block positions with each edit, or this range would start
    // in the wrong place.
    EXPECT_EQ(h.takeRestyle(), (TextRange { 8, 21 }));
}

struct WholeCase
{
    const char* name;
    int location; // where the edit happens
    int length; // what it removes
    const char16_t* typed;
};

// Offsets refer to kFenced: 9 is just after the opening backticks, 22 starts the closing line,
// whose four characters include its line feed, and 26 is the start of "after". Each edit can
// change where a block begins or ends, so colours far from the edit may be out of date.
constexpr WholeCase kWholeCases[] = {
    { "TypingOnTheOpeningLine", 9, 0, u"x" },
    { "TypingOnTheClosingLine", 22, 0, u"x" },
    { "DeletingTheClosingLine", 22, 4, u"" },
    { "TypingRightAfterTheBlock", 26, 0, u"x" },
    { "TypingAFenceOnAPlainLine", 0, 0, u"~~~" },
    { "TypingFrontMatterOnTheFirstLine", 0, 0, u"---\n" },
};

TEST(SourceEditor, EditsThatMayMoveABlockEndRestyleEverything)
{
    for (const WholeCase& c : kWholeCases) {
        SCOPED_TRACE(c.name);
        SourceEditorHarness h(kFenced);
        h.select(c.location, c.length);
        // Delete with nothing selected would remove the character after the caret, so it is
        // pressed only for rows that have a selection.
        if (c.length > 0)
            h.press(Qt::Key_Delete);
        h.type(QString::fromUtf16(c.typed));
        h.editor.restyleNow();
        EXPECT_EQ(h.takeRestyle(), h.whole());
    }
}

TEST(SourceEditor, RestyleWaitsForTheTypingToPause)
{
    SourceEditorHarness h(QStringLiteral("text\n"));
    h.select(0);
    h.type(QStringLiteral("# "));
    // Checked straight after the keys, before the event loop is given time to run the timer; the
    // wait below then shows that the restyle comes without restyleNow().
    EXPECT_FALSE(h.takeRestyle());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.restyled.empty(); }, 2000));
    EXPECT_EQ(sourceLooks(h.storage().text()), QStringLiteral("bBBBBB\n"));
}

TEST(SourceEditor, NoRestyleWhileAnInputMethodComposes)
{
    SourceEditorHarness h(QStringLiteral("text\n"));
    h.view().setFocus();
    h.select(0);
    h.type(QStringLiteral("# "));
    QInputMethodEvent compose(QStringLiteral("ni"), {});
    QApplication::sendEvent(&h.view(), &compose);
    ASSERT_TRUE(h.view().composition().isActive());
    // The timer has to run out while the composition is still active; otherwise the check below
    // would pass merely because the restyle was not due yet.
    ASSERT_TRUE(test::waitForTimeout(h.editor.restyleTimer())) << "the restyle came due";
    EXPECT_FALSE(h.takeRestyle()) << "the composition is left alone";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&h.view(), &commit);
    EXPECT_FALSE(h.view().composition().isActive());
    // No key follows the commit, so the restyle put off during the composition has to come by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.restyled.empty(); }, 2000));
    EXPECT_EQ(h.text(), QStringLiteral("# 你text\n"));
    EXPECT_EQ(sourceLooks(h.storage().text()), QStringLiteral("bBBBBBB\n"));
}

TEST(SourceEditor, CrossingTheSizeLimitUncoloursAndColoursAgain)
{
    QString text = QStringLiteral("# a\n");
    // Fills up to exactly kMaxStyledLength, which is still coloured. One more letter crosses the
    // limit and Backspace returns to it, and both crossings need the whole text restyled: first to
    // remove the colours, then to bring them back.
    text += QString(SourceStyler::kMaxStyledLength - text.size(), u'x');
    SourceEditorHarness h(text);
    EXPECT_TRUE(sourceLooks(h.storage().text()).startsWith(u"bBB"));
    h.select(int(text.size()));
    h.type(QStringLiteral("y"));
    h.editor.restyleNow();
    EXPECT_EQ(h.takeRestyle(), h.whole());
    EXPECT_TRUE(sourceLooks(h.storage().text()).startsWith(u"..."));
    h.press(Qt::Key_Backspace);
    h.editor.restyleNow();
    EXPECT_EQ(h.takeRestyle(), h.whole());
    EXPECT_TRUE(sourceLooks(h.storage().text()).startsWith(u"bBB"));
}

TEST(SourceEditor, LongTextsLoadUncoloured)
{
    const QString text = QStringLiteral("# a\n") + QString(SourceStyler::kMaxStyledLength, u'x');
    SourceEditorHarness h(text);
    EXPECT_TRUE(sourceLooks(h.storage().text().attributedSubstring({ 0, 4 })).startsWith(u"..."));
    // A text over the limit must not stay marked for a whole restyle, as none is going to be done
    // for it.
    EXPECT_FALSE(h.editor.needsWholeStyle());
    h.select(1);
    h.type(QStringLiteral("#"));
    h.editor.restyleNow();
    EXPECT_FALSE(h.takeRestyle()) << "nothing is coloured above the limit";
}

TEST(SourceEditor, WholeRestyleOnRequest)
{
    SourceEditorHarness h(QStringLiteral("# a\nb\n"));
    h.editor.setNeedsWholeStyle();
    h.editor.restyleNow();
    // Nothing was edited, so the range comes from the request alone.
    EXPECT_EQ(h.takeRestyle(), h.whole());
}

// Scrolling and the column -----------------------------------------------------------------

TEST(SourceEditor, ScrollPutsTheLineEightyPointsBelowTheTop)
{
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    SourceEditorHarness h(text, { 600, 300 });
    const int target = int(text.indexOf(u"line 120"));
    h.editor.scroll(target);
    EXPECT_EQ(h.view().selectedRange(), (TextRange { target, 0 }));
    // lineTop returns an optional, which is empty for an empty text; here the line exists, so it
    // can be dereferenced.
    const qreal top = *lineTop(h.view(), target);
    EXPECT_NEAR(h.view().verticalScrollBar()->value(), top - 80, 1);
    EXPECT_NEAR(h.view().textGeometry().caretRect().top(), 80, 1);
}

// A jump near the end of a long text lays out what the view shows around the line, not every
// line before it, and still puts the line eighty points below the top.
TEST(SourceEditor, ScrollFarIntoALongTextLaysOutOnlyAroundTheLine)
{
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += QStringLiteral("line %1 of a long text\n").arg(i);
    SourceEditorHarness h(text, { 600, 300 });
    const LayoutManager& layout = h.view().layoutManager();
    // Loading and showing the view may already have laid out lines, so only the increase caused by
    // the jump is compared with the bound.
    const quint64 before = layout.layoutCount();
    const int target = int(text.indexOf(u"line 19000 "));
    h.editor.scroll(target);
    EXPECT_LT(layout.layoutCount() - before, 100u);
    EXPECT_EQ(h.view().selectedRange(), (TextRange { target, 0 }));
    EXPECT_NEAR(h.view().textGeometry().caretRect().top(), 80, 1);
    EXPECT_NEAR(h.view().verticalScrollBar()->value(), *lineTop(h.view(), target) - 80, 1);
}

TEST(SourceEditor, ScrollClampsTheLocation)
{
    SourceEditorHarness h(QStringLiteral("abc"));
    h.editor.scroll(99);
    // 99 is past the end of "abc", so the caret lands at 3, its length. An empty text leaves 0 as
    // the one valid place.
    EXPECT_EQ(h.view().selectedRange(), (TextRange { 3, 0 }));
    SourceEditorHarness empty { QString() };
    empty.editor.scroll(5);
    EXPECT_EQ(empty.view().selectedRange(), (TextRange { 0, 0 }));
    EXPECT_EQ(lineTop(empty.view(), 0), std::nullopt);
}

struct InsetCase
{
    const char* name;
    int viewWidth;
    qreal contentWidth;
    // Expected inset on the left and on the right; the text gets viewWidth less twice this.
    qreal side;
};

// In the two wide rows the text is 160 wider than contentWidth, and the rest is split evenly:
// (1200 - 920) / 2 = 140 and (1600 - 1200) / 2 = 200. At 400 the sides of 56 leave 288 for text,
// and at 300 the sides shrink to 24 and leave 252.
constexpr InsetCase kInsetCases[] = {
    { "WideViewCentresTheColumnAndItsMargin", 1200, 760, 140 },
    { "WideLayoutTakesMore", 1600, 1040, 200 },
    { "NarrowViewKeepsFiftySixEachSide", 400, 760, 56 },
    { "NarrowestColumnIs280", 300, 760, 24 },
};

TEST(SourceEditor, TextColumnIsCentred)
{
    const EditorTheme saved = EditorTheme::current();
    for (const InsetCase& c : kInsetCases) {
        SCOPED_TRACE(c.name);
        // Set before the harness is built, so the editor is created, loaded and shown with this
        // width.
        EditorTheme::current().contentWidth = c.contentWidth;
        SourceEditorHarness h(QStringLiteral("text"), { c.viewWidth, 300 });
        // The expected sides are worked out from the full width, so a frame or scroll bar taking
        // room from the viewport would make the checks below meaningless.
        ASSERT_EQ(h.view().viewport()->width(), c.viewWidth);
        EXPECT_EQ(h.view().textGeometry().textContainerInset(), QSizeF(c.side, 44));
        EXPECT_EQ(h.view().textContainer().width(), c.viewWidth - 2 * c.side);
        EXPECT_EQ(h.view().textContainerOrigin().x(), c.side);
    }
    // The theme is shared within the process, so the copy is put back for whatever runs next.
    EditorTheme::current() = saved;
}

} // namespace
} // namespace wendroft
