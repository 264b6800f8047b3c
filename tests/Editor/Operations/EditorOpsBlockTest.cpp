/*
 * Checks what Return, Backspace and Delete do to whole paragraphs, lists, quotes, code, tables and
 * dividers. Most tests are tables of cases: a document is written as one string per paragraph with
 * a bar for the caret, the key's operation is applied to it, and the outcome is compared in the
 * same notation. Where the operation makes no edit of its own, a single word such as "system" or
 * "noop" stands in place of the document. The last test calls the function that builds the block
 * after a list item directly.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "OpsTestSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::run;

enum class Key { Return, Backspace, Delete, DeleteDivider };

// A prefix such as `b#1` names a container around the paragraph, and paragraphs with the same
// number share it. Expected numbers follow the order of appearance: when a new `b#2` is inserted
// before an old `b#2`, the old one is written as `b#3`.
struct Case
{
    const char* name;
    Key key;
    QStringList input;
    QStringList expected;
};

// Only the start of the selection is used, so the cases describe a caret and not a selected range.
OpResult press(Key key, const EditorOps::Doc& doc, TextRange selection)
{
    switch (key) {
    case Key::Return:
        return EditorOps::newline(doc, selection.location);
    case Key::Backspace:
        return EditorOps::backspaceAtStart(doc, selection.location);
    case Key::Delete:
        return EditorOps::deleteForwardAtEnd(doc, selection.location);
    case Key::DeleteDivider:
        return EditorOps::deleteDivider(doc, selection.location);
    }
    // The switch has no default, which lets a compiler warn when a new key is not handled; the
    // return serves values outside the enumeration.
    return OpResult::noop();
}

void runCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList actual
            = run(c.input, [&c](const EditorOps::Doc& doc, TextRange selection) {
                  return press(c.key, doc, selection);
              });
        // Joined into one text, so that a missing or extra paragraph fails the comparison just as
        // a changed one does.
        EXPECT_EQ(actual.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

// Return in an empty paragraph moves it out by one level instead of adding another: a nested item
// becomes a first-level one, and a first-level item or a quote paragraph becomes plain. At the
// start of an item's first paragraph a new item goes above, while a later paragraph of the item
// gets only an empty paragraph above it.
TEST(EditorOpsBlock, ReturnSplitsTextAndListParagraphs)
{
    runCases({
        { "BulletEndGivesSiblingItem", Key::Return, { "b#1 p:one|" }, { "b#1 p:one", "b#2 p:|" } },
        { "CheckedTaskGivesUncheckedTask", Key::Return, { "x#1 p:done|" },
            { "x#1 p:done", "t#2 p:|" } },
        { "NestedListFollowingGivesFirstChild", Key::Return, { "b#1 p:one|", "b#1 b#2 p:sub" },
            { "b#1 p:one", "b#1 b#2 p:|", "b#1 b#3 p:sub" } },
        { "EmptyFirstLevelItemLeavesList", Key::Return, { "b#1 p:one", "b#2 p:|" },
            { "b#1 p:one", "p:|" } },
        { "EmptyNestedItemMovesOut", Key::Return, { "b#1 p:one", "b#1 b#2 p:|" },
            { "b#1 p:one", "b#2 p:|" } },
        { "EmptyQuoteParagraphLeavesQuote", Key::Return, { "q#1 p:a", "q#1 p:|" },
            { "q#1 p:a", "p:|" } },
        { "EmptyHeadingStays", Key::Return, { "h2:|" }, { "h2:", "p:|" } },
        { "HeadingStartMovesHeadingDown", Key::Return, { "h1:|Title" }, { "p:", "h1:|Title" } },
        { "ItemStartGivesNewItemAbove", Key::Return, { "x#1 p:|task" },
            { "t#1 p:", "x#2 p:|task" } },
        { "LaterItemParagraphStartStaysInItem", Key::Return, { "b#1 p:one", "b#1 p:|two" },
            { "b#1 p:one", "b#1 p:", "b#1 p:|two" } },
        { "HeadingMiddleGivesPlainTail", Key::Return, { "h2:Hea|ding" }, { "h2:Hea", "p:|ding" } },
        { "QuoteParagraphStaysInQuote", Key::Return, { "q#1 p:ab|", "p:" },
            { "q#1 p:ab", "q#1 p:|", "p:" } },
        { "EmptyTextIsSystem", Key::Return, {}, { "system" } },
        { "TableCellIsSystem", Key::Return, { "cell#1/0/0/1:a|", "p:" }, { "system" } },
        { "DividerGetsParagraphAfter", Key::Return, { "hr:|", "p:" }, { "hr:", "p:|", "p:" } },
    });
}

// Only indentation before the caret is copied. With four leading spaces and the caret after two,
// the old line keeps two; the new one gets two copied and two moved along with the `x`, so four
// again. Leaving the block takes an empty last line with another line before it; an empty
// paragraph that follows is then reused, not doubled.
TEST(EditorOpsBlock, ReturnInCodeKeepsIndentationAndExitsOnEmptyLastLine)
{
    runCases({
        { "IndentCarried", Key::Return, { "code#1:    x|", "p:" },
            { "code#1:    x", "code#1:    |", "p:" } },
        { "IndentCutAtCaret", Key::Return, { "code#1:  |  x", "p:" },
            { "code#1:  ", "code#1:  |  x", "p:" } },
        { "EmptyLastLineIntoFollowingEmptyParagraph", Key::Return, { "code#1:a", "code#1:|", "p:" },
            { "code#1:a", "p:|" } },
        { "EmptyLastLineBecomesParagraph", Key::Return, { "code#1:a", "code#1:|", "p:b" },
            { "code#1:a", "p:|", "p:b" } },
        { "EmptyOnlyLineAddsLine", Key::Return, { "code#1:|", "p:" },
            { "code#1:", "code#1:|", "p:" } },
        { "RawNeverExits", Key::Return, { "raw#1:a", "raw#1:|", "p:" },
            { "raw#1:a", "raw#1:", "raw#1:|", "p:" } },
    });
}

// Structure is undone before text is joined: a heading, item or quote first loses its own form. An
// item takes its further paragraphs out of the list with it, whereas a quote releases just the
// paragraph with the caret. After a table, text stays where it is and the caret moves into the
// cell; an empty paragraph is removed, provided another follows in the case shown.
TEST(EditorOpsBlock, BackspaceAtParagraphStart)
{
    runCases({
        { "SecondCodeLineIsSystem", Key::Backspace, { "code#1:a", "code#1:|b", "p:" },
            { "system" } },
        { "FirstCodeLineIsNoop", Key::Backspace, { "p:x", "code#1:|a", "code#1:b", "p:" },
            { "noop" } },
        { "EmptyOnlyCodeLineBecomesParagraph", Key::Backspace, { "p:x", "code#1:|", "p:" },
            { "p:x", "p:|", "p:" } },
        { "HeadingBecomesParagraph", Key::Backspace, { "p:x", "h1:|T" }, { "p:x", "p:|T" } },
        { "FirstLevelItemLeavesList", Key::Backspace, { "b#1 p:|one", "b#1 p:more" },
            { "p:|one", "p:more" } },
        { "QuoteLeaves", Key::Backspace, { "q#1 p:|a", "q#1 p:b" }, { "p:|a", "q#1 p:b" } },
        { "NestedItemMovesOut", Key::Backspace, { "b#1 p:a", "b#1 b#2 p:|b" },
            { "b#1 p:a", "b#2 p:|b" } },
        { "TableCellIsNoop", Key::Backspace, { "cell#1/0/0/2:a", "cell#1/0/1/2:|b", "p:" },
            { "noop" } },
        { "AfterTableMovesCaret", Key::Backspace, { "cell#1/0/0/1:a", "p:|x" },
            { "moveCaret", "cell#1/0/0/1:a|", "p:x" } },
        { "EmptyAfterTableGoes", Key::Backspace, { "cell#1/0/0/1:a", "p:|", "p:" },
            { "cell#1/0/0/1:a|", "p:" } },
        { "FirstParagraphIsNoop", Key::Backspace, { "p:|a" }, { "noop" } },
        { "AfterDividerRemovesDivider", Key::Backspace, { "p:x", "hr:", "p:|y" },
            { "p:x", "p:|y" } },
        { "JoinsIntoHeading", Key::Backspace, { "h2:ab", "p:|cd" }, { "h2:ab|cd" } },
        { "InsideWordIsSystem", Key::Backspace, { "p:a|b" }, { "system" } },
    });
}

// A join keeps the form of the first paragraph, so an item pulled into a heading becomes heading
// text. Text is never merged into a code block: an empty paragraph before it is dropped, one with
// text stays as it is. A deleted divider leaves an empty paragraph within the same quote.
TEST(EditorOpsBlock, DeleteAtParagraphEndAndOnDividers)
{
    runCases({
        { "LastParagraphIsNoop", Key::Delete, { "p:x|" }, { "noop" } },
        { "ListItemJoinsHeading", Key::Delete, { "h1:T|", "b#1 p:item" }, { "h1:T|item" } },
        { "EmptyBeforeCodeGoes", Key::Delete, { "p:|", "code#1:c", "p:" }, { "code#1:|c", "p:" } },
        { "TextBeforeCodeIsNoop", Key::Delete, { "p:a|", "code#1:c", "p:" }, { "noop" } },
        { "CodeLinesJoinBySystem", Key::Delete, { "code#1:a|", "code#1:b", "p:" }, { "system" } },
        { "DividerAfterGoes", Key::Delete, { "p:a|", "hr:", "p:" }, { "p:a|", "p:" } },
        { "InCellIsNoop", Key::Delete, { "cell#1/0/0/1:a|", "p:" }, { "noop" } },
        { "DividerBecomesParagraph", Key::DeleteDivider, { "q#1 hr:|", "p:" },
            { "q#1 p:|", "p:" } },
        { "NotADividerIsSystem", Key::DeleteDivider, { "p:|a" }, { "system" } },
    });
}

TEST(EditorOpsBlock, InfoAfterMakesFreshItemsWithTheSameMarker)
{
    // Every field differs from a plain unchecked item, so that the checks can tell what is carried
    // over (marker, start, looseness) from what is renewed (id, checked state).
    const Container item { 7, Container::Kind::item(ItemKind::task(true)), u'+', 3, true };
    const BlockInfo info(Leaf::Heading { 2 }, { item });
    const BlockInfoPtr sibling = EditorOps::infoAfter(info, false);
    const BlockInfoPtr child = EditorOps::infoAfter(info, true);
    EXPECT_TRUE(sibling->leaf().is<Leaf::Paragraph>());
    ASSERT_EQ(sibling->chain().size(), 1);
    // A reused id would make the new block part of the old item instead of an item of its own.
    EXPECT_NE(sibling->chain()[0].id, 7);
    EXPECT_EQ(sibling->chain()[0].kind, Container::Kind::item(ItemKind::task(false)));
    EXPECT_EQ(sibling->chain()[0].marker, u'+');
    EXPECT_EQ(sibling->chain()[0].start, 3);
    EXPECT_TRUE(sibling->chain()[0].loose);
    // With `true` the old item stays in the chain unchanged, id 7 included, and the fresh item is
    // nested within it; with `false` the fresh item takes its place.
    ASSERT_EQ(child->chain().size(), 2);
    EXPECT_EQ(child->chain()[0], item);
}

} // namespace
} // namespace wendroft
