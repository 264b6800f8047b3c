/*
 * Checks deleting ranges, inserting plain lines and inserting pasted blocks. Pasted content is
 * first cut into pieces by EditorOps::pieces, either from a fixture or from imported Markdown, and
 * insertPieces then fits those pieces into the containers at the caret. Each table case runs
 * through opstest::run and is compared as described lines, where "system" means the operation left
 * the work to the text system and "noop" that nothing is to happen. What those lines do not show,
 * such as inline styles, is read from the pieces directly.
 */
#include "Editor/Operations/EditorOps.h"

#include "BlockModel/AttributeKeys.h"
#include "Markdown/MarkdownImporter.h"
#include "OpsTestSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::run;

struct Case
{
    const char* name;
    QStringList input;
    QStringList expected;
};

// The operation is a parameter because the tests here differ in what they call, while the fixtures
// have the same shape.
void runCases(std::initializer_list<Case> cases,
    const std::function<OpResult(const EditorOps::Doc&, TextRange)>& op)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.input, op).join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

TEST(EditorOpsPaste, DeleteRangeJoinsItsEnds)
{
    // The brackets mark the selection. When it crosses a line feed, the joined line normally keeps
    // the kind of the first paragraph: h1:a[b and p:c]d give h1:a|d. If both ends are at paragraph
    // starts, nothing of the first is left, so the second kind wins. A selection that takes in
    // only some cells of a table is refused, but one that encloses the table removes it.
    runCases(
        {
            { "InsideOneParagraphIsSystem", { "p:[ab]c", "p:" }, { "system" } },
            { "OverLineFeedKeepsFirstKind", { "h1:a[b", "p:c]d", "p:" }, { "h1:a|d", "p:" } },
            { "StartToStartKeepsSecondKind", { "h1:[ab", "p:]cd", "p:" }, { "p:|cd", "p:" } },
            { "SelectAllKeepsHeading", { "h1:[ab", "p:cd]" }, { "h1:|" } },
            { "PartOfTableIsNoop", { "p:[x", "cell#1/0/0/2:A", "cell#1/0/1/2:]B", "p:" },
                { "noop" } },
            { "WholeTableGoes", { "p:x[", "cell#1/0/0/1:A", "p:]y" }, { "p:x|y" } },
            { "EndAtCodeStartLeavesCode", { "p:[x", "code#1:]c", "p:" },
                { "p:|", "code#1:c", "p:" } },
        },
        [](const EditorOps::Doc& doc, TextRange selection) {
            return EditorOps::deleteRange(doc, selection);
        });
}

TEST(EditorOpsPaste, SelectAllDeleteAfterLeadingTableLeavesNoOrphanCell)
{
    // The selection starts inside the first cell, not before the table. Keeping the first
    // paragraph's kind, as a heading does, would leave a single cell without its table, so the
    // result must be a plain paragraph.
    runCases(
        {
            { "TableFirst",
                { "cell#1/0/0/2:[A", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:2",
                    "p:text]" },
                { "p:|" } },
        },
        [](const EditorOps::Doc& doc, TextRange selection) {
            return EditorOps::deleteRange(doc, selection);
        });
}

TEST(EditorOpsPaste, InsertLinesContinuesTheBlock)
{
    const QStringList three { "1", "2", "3" };
    // The first line joins the text before the caret and the last one the text after it: a|b with
    // 1, 2, 3 becomes a1, 2 and 3|b. The lines in between and the last continue the block, but a
    // done task continues as open tasks with new ids, and a heading continues as paragraphs.
    runCases(
        {
            { "CodeLinesStayCode", { "code#1:a|b", "p:" },
                { "code#1:a1", "code#1:2", "code#1:3|b", "p:" } },
            { "CheckedTaskGivesUncheckedTasks", { "x#1 p:a|", "p:" },
                { "x#1 p:a1", "t#2 p:2", "t#3 p:3|", "p:" } },
            { "HeadingGivesParagraphs", { "h1:a|b", "p:" }, { "h1:a1", "p:2", "p:3|b", "p:" } },
        },
        [&three](const EditorOps::Doc& doc, TextRange selection) {
            return EditorOps::insertLines(doc, selection.location, three);
        });
    // One line needs no block work, so it is handed back to the text system.
    const auto one = opstest::build({ "p:a|", "p:" });
    EXPECT_EQ(EditorOps::insertLines(EditorOps::Doc(one.text), 1, { "x" }).kind(),
        OpResult::Kind::System);
}

// Uses the same EditorOps::pieces call as the Markdown test, so hand-written fixtures and imported
// text take one path into insertPieces.
std::vector<EditorOps::Piece> piecesOf(const QStringList& lines)
{
    return EditorOps::pieces({ opstest::build(lines).text });
}

TEST(EditorOpsPaste, InsertPiecesNestsIntoTheCaretContainers)
{
    struct PieceCase
    {
        const char* name;
        QStringList input;
        QStringList pieces;
        QStringList expected;
    };
    // Pasted ids are replaced when they would clash: code#1 pasted into quote 1 comes out as
    // code#2. An item pasted into an empty item takes its place, and the next one becomes a
    // sibling. A plain first piece joins the text before the caret and a plain last piece the text
    // after it; if the last piece is a code block, the tail gets a paragraph of its own. A cell
    // accepts a single plain piece only.
    const PieceCase cases[] = {
        { "OnePlainPieceIsInline", { "h1:a|b", "p:" }, { "p:XY" }, { "h1:aXY|b", "p:" } },
        { "ListIntoEmptyItemGivesSiblings", { "b#1 p:a", "b#2 p:|", "p:" },
            { "b#1 p:x", "b#2 p:y" }, { "b#1 p:a", "b#2 p:x", "b#3 p:y|", "p:" } },
        { "BlocksStayInQuote", { "q#1 p:|", "p:" }, { "h2:T", "code#1:c" },
            { "q#1 h2:T", "q#1 code#2:c|", "p:" } },
        { "CodeCaretIsSystem", { "code#1:|a", "p:" }, { "p:x" }, { "system" } },
        { "SplitAroundBlocks", { "p:a|b", "p:" }, { "h1:T", "p:x" },
            { "p:a", "h1:T", "p:x|b", "p:" } },
        { "BlockLastKeepsTail", { "p:a|b", "p:" }, { "p:x", "code#1:c" },
            { "p:ax", "code#1:c", "p:|b", "p:" } },
        { "CellTakesInlineText", { "cell#1/0/0/1:a|", "p:" }, { "p:x" },
            { "cell#1/0/0/1:ax|", "p:" } },
        { "CellRefusesSeveralPieces", { "cell#1/0/0/1:a|", "p:" }, { "p:x", "p:y" }, { "system" } },
        { "CellRefusesBlocks", { "cell#1/0/0/1:a|", "p:" }, { "h1:x" }, { "system" } },
    };
    for (const PieceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pasted = piecesOf(c.pieces);
        const QStringList actual
            = run(c.input, [&pasted](const EditorOps::Doc& doc, TextRange selection) {
                  return EditorOps::insertPieces(doc, selection.location, pasted);
              });
        EXPECT_EQ(actual.join(u'\n').toStdString(), c.expected.join(u'\n').toStdString());
    }
}

TEST(EditorOpsPaste, PastedMarkdownNestsIntoTheCaretContainers)
{
    // In a cell the numbers after the id are row, column and column count, so B in the header of a
    // two-column table is 0/1/2. The centred column adds /c to both of its cells.
    const std::tuple<const char*, QStringList, QString, QStringList> cases[] = {
        { "ListIntoEmptyItem", { "b#1 p:a", "b#2 p:|", "p:" }, "- x\n- y\n",
            { "b#1 p:a", "b#2 p:x", "b#3 p:y|", "p:" } },
        { "StyledTextInline", { "p:a|b", "p:" }, "**bold** text", { "p:abold text|b", "p:" } },
        { "BlocksIntoEmptyQuotedLine", { "q#1 p:|", "p:" }, "# Title\n\n```js\ncode\n```\n",
            { "q#1 h1:Title", "q#1 code#2.js:code|", "p:" } },
        { "TableIntoEmptyLine", { "p:|", "p:" }, "| A | B |\n|---|:-:|\n| 1 | 2 |\n",
            { "cell#1/0/0/2:A", "cell#1/0/1/2/c:B", "cell#1/1/0/2:1", "cell#1/1/1/2/c:2|", "p:" } },
        { "ParagraphsIntoCellRefused", { "cell#1/0/0/1:a|", "p:" }, "x\n\ny", { "system" } },
    };
    for (const auto& [name, input, markdown, expected] : cases) {
        SCOPED_TRACE(name);
        const auto pasted = EditorOps::pieces(MarkdownImporter().importFragment(markdown));
        const QStringList actual
            = run(input, [&pasted](const EditorOps::Doc& doc, TextRange selection) {
                  return EditorOps::insertPieces(doc, selection.location, pasted);
              });
        EXPECT_EQ(actual.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    }
    // The described line reads just "bold text", so the style has to be looked up on the first
    // character of the piece.
    const auto bold
        = EditorOps::pieces(MarkdownImporter().importFragment(QStringLiteral("**bold** text")));
    ASSERT_EQ(bold.size(), 1u);
    EXPECT_EQ(bold[0].content.attribute(kInlineAttribute, 0)->toInteger(), 1);
}

TEST(EditorOpsPaste, PiecesKeepAFinalEmptyLine)
{
    // The empty last line must survive as a piece, or pasting a heading followed by a line break
    // would lose the break. Text without a single character gives no pieces at all.
    const auto result = piecesOf({ "h1:T", "p:" });
    ASSERT_EQ(result.size(), 2u);
    EXPECT_TRUE(result[1].content.isEmpty());
    EXPECT_TRUE(result[0].info->leaf().is<Leaf::Heading>());
    EXPECT_TRUE(EditorOps::pieces({ AttributedString() }).empty());
}

} // namespace
} // namespace wendroft
