#include "Editor/Operations/EditorOps.h"

#include "OpsTestSupport.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::run;

enum class Op { Up, Down, Duplicate, Delete };

struct Case
{
    const char* name;
    Op op;
    QStringList input;
    QStringList expected;
};

OpResult perform(Op op, const EditorOps::Doc& doc, TextRange selection)
{
    if (op == Op::Up || op == Op::Down)
        return EditorOps::moveBlock(doc, selection, op == Op::Down);
    const auto unit = EditorOps::blockUnit(doc, selection);
    if (!unit)
        return OpResult::noop();
    return op == Op::Duplicate ? EditorOps::duplicateBlock(doc, *unit) : EditorOps::deleteBlock(doc, *unit);
}

void runCases(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList actual = run(c.input, [&c](const EditorOps::Doc& doc, TextRange selection) {
            return perform(c.op, doc, selection);
        });
        EXPECT_EQ(actual.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

TEST(EditorOpsMove, UnitsAreWholeItemsOrBlockGroups)
{
    const auto fixture = opstest::build({"b#1 p:a", "b#1 p:b", "b#1 b#2 p:c", "code#3:x", "code#3:y", "p:"});
    const EditorOps::Doc doc(fixture.text);
    const auto item = EditorOps::blockUnit(doc, 0);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->range, (TextRange{0, 6}));
    EXPECT_TRUE(item->parent.isEmpty());
    const auto second = EditorOps::blockUnit(doc, 2);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->range, (TextRange{2, 2}));
    EXPECT_EQ(second->parent.size(), 1);
    const auto code = EditorOps::blockUnit(doc, 8);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->range, (TextRange{6, 4}));
    EXPECT_FALSE(EditorOps::blockUnit(EditorOps::Doc(AttributedString()), 0));
}

TEST(EditorOpsMove, MovingSwapsWithTheSibling)
{
    runCases({
        {"DownBeforeTrailingParagraphIsNoop", Op::Down, {"p:a", "p:|b", "p:"}, {"noop"}},
        {"UpOnFirstIsNoop", Op::Up, {"p:|a", "p:"}, {"noop"}},
        {"UpSwapsWithWholeQuote", Op::Up, {"q#1 p:a", "q#1 p:b", "p:|c", "p:"}, {"p:|c", "q#1 p:a", "q#1 p:b", "p:"}},
        {"DownSwapsItems", Op::Down, {"b#1 p:|a", "b#2 p:b", "p:"}, {"b#1 p:b", "b#2 p:|a", "p:"}},
        {"LastNestedItemStaysInParent", Op::Down, {"b#1 p:a", "b#1 b#2 p:|b", "p:x", "p:"}, {"noop"}},
        {"NestedItemSwapsWithParentParagraph", Op::Down, {"b#1 p:a", "b#1 b#2 p:|b", "b#1 p:c", "p:"},
         {"b#1 p:a", "b#1 p:c", "b#1 b#2 p:|b", "p:"}},
    });
}

TEST(EditorOpsMove, FrontMatterNeverMovesOrDuplicates)
{
    runCases({
        {"UpUnderFrontMatter", Op::Up, {"fm#1:a: b", "fm#1:c", "p:|text", "p:"}, {"noop"}},
        {"DownOnFrontMatter", Op::Down, {"fm#1:|a: b", "p:text", "p:"}, {"noop"}},
        {"Duplicate", Op::Duplicate, {"fm#1:|a: b", "p:text", "p:"}, {"noop"}},
    });
}

TEST(EditorOpsMove, DuplicateAndDelete)
{
    runCases({
        {"TableGetsNewId", Op::Duplicate, {"cell#1/0/0/1:|A", "p:"}, {"cell#1/0/0/1:A", "cell#2/0/0/1:|A", "p:"}},
        {"ItemInQuoteStaysInQuote", Op::Duplicate, {"q#1 b#2 p:|a", "p:"}, {"q#1 b#2 p:a", "q#1 b#3 p:|a", "p:"}},
        {"LastBlockCaretToPrevious", Op::Delete, {"p:a", "p:|b"}, {"p:a|"}},
        {"OnlyBlockLeavesEmptyParagraph", Op::Delete, {"h1:|a"}, {"p:|"}},
    });
}

} // namespace
} // namespace wendroft
