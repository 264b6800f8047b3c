/*
 * Checks list nesting, task toggling and leaving a container, on documents written as one string
 * per paragraph. The chain of containers before a line shows its depth, and a table row names the
 * operation that perform then calls. The printed ids are renumbered by first appearance, so an
 * item can change its number without changing its identity.
 */
#include "Editor/Operations/EditorOps.h"

#include "OpsTestSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::run;

enum class Op { Indent, Outdent, Toggle, Exit };

struct Case
{
    const char* name;
    Op op;
    QStringList input;
    QStringList expected;
};

// Toggle and Exit look only at the start of the selection, while Indent and Outdent get the whole
// range. The return after the switch covers values outside the enumerators.
OpResult perform(Op op, const EditorOps::Doc& doc, TextRange selection)
{
    switch (op) {
    case Op::Indent:
        return EditorOps::indent(doc, selection);
    case Op::Outdent:
        return EditorOps::outdent(doc, selection);
    case Op::Toggle:
        return EditorOps::toggleTask(doc, selection.location);
    case Op::Exit:
        return EditorOps::exitInnermostContainer(doc, doc.para(selection.location));
    }
    return OpResult::noop();
}

void runCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList actual
            = run(c.input, [&c](const EditorOps::Doc& doc, TextRange selection) {
                  return perform(c.op, doc, selection);
              });
        EXPECT_EQ(actual.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

// An item moves under the item before it at its own level, which may belong to another list. So c
// lands beside b, not inside it. Sub-items travel along and keep their depth relative to their
// parent; in the selection case sub changes from b#4 to b#3 only because it is now met third.
TEST(EditorOpsLists, IndentNestsItemsUnderTheirPreviousSibling)
{
    runCases({
        { "AfterPlainParagraphIsNoop", Op::Indent, { "p:x", "b#1 p:|a", "p:" }, { "noop" } },
        { "SecondItemUnderFirst", Op::Indent, { "b#1 p:a", "b#2 p:|b", "b#3 p:c", "p:" },
            { "b#1 p:a", "b#1 b#2 p:|b", "b#3 p:c", "p:" } },
        { "ThirdBesideSecond", Op::Indent, { "b#1 p:a", "b#1 b#2 p:b", "b#3 p:|c", "p:" },
            { "b#1 p:a", "b#1 b#2 p:b", "b#1 b#3 p:|c", "p:" } },
        { "SelectionOverTwoItemsAndSubItems", Op::Indent,
            { "b#1 p:a", "b#2 p:[b", "b#2 b#4 p:sub", "b#3 p:c]", "p:" },
            { "b#1 p:a", "b#1 b#2 p:[b", "b#1 b#2 b#3 p:sub", "b#1 b#4 p:c]", "p:" } },
        { "AfterOtherListNestsIntoItsLastItem", Op::Indent, { "o#1 p:a", "b#2 p:|b", "p:" },
            { "o#1 p:a", "o#1 b#2 p:|b", "p:" } },
        { "CaretAtTextEndIsNoop", Op::Indent, { "b#1 p:a", "b#2 p:b", "p:|" }, { "noop" } },
    });
}

// Later siblings keep their depth and order, so they become children of the lifted item. A quote
// between the item and its outer item blocks the move.
TEST(EditorOpsLists, OutdentLiftsItemsAndAdoptsLaterSiblings)
{
    runCases({
        { "TopLevelIsNoop", Op::Outdent, { "b#1 p:|a", "p:" }, { "noop" } },
        { "FirstOfThreeNestedAdoptsTheOthers", Op::Outdent,
            { "b#1 p:a", "b#1 b#2 p:|x", "b#1 b#3 p:y", "b#1 b#4 p:z", "p:" },
            { "b#1 p:a", "b#2 p:|x", "b#2 b#3 p:y", "b#2 b#4 p:z", "p:" } },
        { "ItemInQuoteInItemIsNoop", Op::Outdent, { "b#1 p:a", "b#1 q#2 b#3 p:|x", "p:" },
            { "noop" } },
    });
}

TEST(EditorOpsLists, ToggleTaskFlipsOnlyTheItemItself)
{
    runCases({
        { "BulletIsNoop", Op::Toggle, { "b#1 p:|a", "p:" }, { "noop" } },
        { "TwoParagraphsFlipNestedKeeps", Op::Toggle,
            { "t#1 p:|a", "t#1 p:b", "t#1 x#2 p:c", "p:" },
            { "x#1 p:|a", "x#1 p:b", "x#1 x#2 p:c", "p:" } },
    });
}

// Leaving from the first paragraph takes the whole item out. Leaving from a later one splits the
// container, and what follows gets a new id, as with b#2 for c. Code blocks and tables leave as a
// whole.
TEST(EditorOpsLists, ExitInnermostContainerSplitsWhatRemains)
{
    runCases({
        { "FromFirstParagraphTakesWholeItem", Op::Exit, { "b#1 p:|a", "b#1 p:b", "p:" },
            { "p:|a", "p:b", "p:" } },
        { "FromSecondParagraphSplitsItem", Op::Exit, { "b#1 p:a", "b#1 p:|b", "b#1 p:c", "p:" },
            { "b#1 p:a", "p:|b", "b#2 p:c", "p:" } },
        { "FromQuoteMiddleSplitsQuote", Op::Exit, { "q#1 p:a", "q#1 p:|b", "q#1 p:c", "p:" },
            { "q#1 p:a", "p:|b", "q#2 p:c", "p:" } },
        { "AnyCodeLineMovesWholeBlock", Op::Exit, { "q#1 code#2:a", "q#1 code#2:|b", "p:" },
            { "code#1:a", "code#1:|b", "p:" } },
        { "AnyCellMovesWholeTable", Op::Exit,
            { "q#1 p:a", "q#1 cell#2/0/0/2:A", "q#1 cell#2/0/1/2:|B", "q#1 p:c", "p:" },
            { "q#1 p:a", "cell#2/0/0/2:A", "cell#2/0/1/2:|B", "q#3 p:c", "p:" } },
    });
}

} // namespace
} // namespace wendroft
