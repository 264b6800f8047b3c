/*
 * Checks table editing and code indentation, mostly by running an operation on a small document
 * written as paragraph strings and comparing the result in the same notation. A cell reads
 * cell#table/row/column/column count, with an optional alignment letter, then its text; | marks
 * the caret and [ ] a selection. The factories at the top bring operations with different
 * parameters into the one Op shape that runCases and run can drive. Checks that need raw offsets
 * or the grid itself build a Doc directly.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "OpsTestSupport.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using opstest::Case;
using opstest::Op;
using opstest::run;
using opstest::runCases;

// Adapts an operation that needs only a position by passing the start of the selection as the
// caret. The function pointer is captured by value because the returned Op outlives this call.
Op at(OpResult (*op)(const EditorOps::Doc&, int))
{
    return [op](const EditorOps::Doc& doc, TextRange selection) {
        return op(doc, selection.location);
    };
}

// Fixes the side now and leaves document and caret to the later run, so the same operation can
// stand in the case table once for each side.
Op addColumn(EditorOps::Side side)
{
    return [side](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::tableAddColumn(doc, s.location, side);
    };
}

Op align(ColumnAlign align)
{
    return [align](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::tableSetAlignment(doc, s.location, align);
    };
}

// Unlike the table wrappers, this passes the whole selection, because indentation can change
// several code lines at once.
Op indentCode(EditorOps::Indentation indentation)
{
    return [indentation](const EditorOps::Doc& doc, TextRange s) {
        return EditorOps::indentCode(doc, s, indentation);
    };
}

TEST(EditorOpsTable, RowsAndColumns)
{
    // After a row is deleted the caret goes to the start of the same column in the row that takes
    // over its index, or in the row above if it was the last: from row 2, column 1 to row 1,
    // column 1 in the second case. The header row and a table's only column cannot be deleted.
    // Each cell carries the column count, so inserting a column rewrites every cell from /2 to /3.
    // Alignment is read from the header, which is why the body's /r in column 1 disappears in
    // AlignmentsComeFromHeaderOnly.
    runCases({
        { "DeleteRowInHeaderIsNoop", at(EditorOps::tableDeleteRow),
            { "cell#1/0/0/2:|A", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:2", "p:" },
            { "noop" } },
        { "DeleteLastBodyRowMovesCaretUp", at(EditorOps::tableDeleteRow),
            { "p:x", "cell#1/0/0/2:A", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:2",
                "cell#1/2/0/2:3", "cell#1/2/1/2:4|", "p:" },
            { "p:x", "cell#1/0/0/2:A", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:|2",
                "p:" } },
        { "DeleteMiddleRowKeepsRowIndex", at(EditorOps::tableDeleteRow),
            { "cell#1/0/0/1:A", "cell#1/1/0/1:|1", "cell#1/2/0/1:2", "p:" },
            { "cell#1/0/0/1:A", "cell#1/1/0/1:|2", "p:" } },
        { "DeleteColumnOfOneColumnTableIsNoop", at(EditorOps::tableDeleteColumn),
            { "cell#1/0/0/1:|A", "cell#1/1/0/1:1", "p:" }, { "noop" } },
        { "DeleteLastColumnMovesCaretLeft", at(EditorOps::tableDeleteColumn),
            { "cell#1/0/0/2/l:A", "cell#1/0/1/2/r:B", "cell#1/1/0/2/l:1", "cell#1/1/1/2/r:2|",
                "p:" },
            { "cell#1/0/0/1/l:A", "cell#1/1/0/1/l:|1", "p:" } },
        { "InsertColumnLeftOfFirst", addColumn(EditorOps::Side::Left),
            { "cell#1/0/0/1/c:A", "cell#1/1/0/1/c:1|", "p:" },
            { "cell#1/0/0/2:", "cell#1/0/1/2/c:A", "cell#1/1/0/2:|", "cell#1/1/1/2/c:1", "p:" } },
        { "InsertColumnRight", addColumn(EditorOps::Side::Right),
            { "cell#1/0/0/2:A|", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:2", "p:" },
            { "cell#1/0/0/3:A", "cell#1/0/1/3:|", "cell#1/0/2/3:B", "cell#1/1/0/3:1",
                "cell#1/1/1/3:", "cell#1/1/2/3:2", "p:" } },
        { "AlignmentFromBodyCellAppliesToColumn", align(ColumnAlign::Right),
            { "cell#1/0/0/2:A", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:2|", "p:" },
            { "cell#1/0/0/2:A", "cell#1/0/1/2/r:B", "cell#1/1/0/2:1", "cell#1/1/1/2/r:|2", "p:" } },
        { "AlignmentsComeFromHeaderOnly", align(ColumnAlign::Center),
            { "cell#1/0/0/2/l:A|", "cell#1/0/1/2:B", "cell#1/1/0/2/r:1", "cell#1/1/1/2/r:2", "p:" },
            { "cell#1/0/0/2/c:|A", "cell#1/0/1/2:B", "cell#1/1/0/2/c:1", "cell#1/1/1/2:2", "p:" } },
        { "DeleteTableInQuoteLeavesQuotedParagraph", at(EditorOps::tableDelete),
            { "q#1 p:a", "q#1 cell#2/0/0/1:A", "q#1 cell#2/1/0/1:|1", "q#1 p:b", "p:" },
            { "q#1 p:a", "q#1 p:|", "q#1 p:b", "p:" } },
        { "NeighbouringTableUntouched", at(EditorOps::tableDeleteRow),
            { "cell#1/0/0/1:A", "cell#1/1/0/1:|1", "cell#2/0/0/1:B", "cell#2/1/0/1:2", "p:" },
            { "cell#1/0/0/1:|A", "cell#2/0/0/1:B", "cell#2/1/0/1:2", "p:" } },
    });
}

TEST(EditorOpsTable, OutsideATableNothingHappens)
{
    // The caret is in the paragraph directly before a table, so an operation that reached for the
    // nearest table would be caught.
    const QStringList input { "p:|x", "cell#1/0/0/1:A", "p:" };
    for (const Op& op : { at(EditorOps::tableDeleteRow), at(EditorOps::tableDeleteColumn),
             at(EditorOps::tableDelete), at(EditorOps::cellBelow), addColumn(EditorOps::Side::Left),
             align(ColumnAlign::Left) }) {
        EXPECT_EQ(run(input, op), QStringList { "noop" });
    }
    EXPECT_FALSE(EditorOps::tableContext(EditorOps::Doc(AttributedString()), 0));
}

TEST(EditorOpsTable, ReturnAndTabMoveBetweenCells)
{
    // Moving to an existing row leaves the text alone and is reported as moveCaret, with the caret
    // at the start of the cell below. With no row below, an edit appends an empty row that takes
    // over the column alignments, /c here, and keeps the caret in its column.
    runCases({
        { "ReturnInBodyRowMovesDown", at(EditorOps::cellBelow),
            { "cell#1/0/0/2:A", "cell#1/0/1/2:B|", "cell#1/1/0/2:1", "cell#1/1/1/2:22", "p:" },
            { "moveCaret", "cell#1/0/0/2:A", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:|22",
                "p:" } },
        { "ReturnInLastRowAppendsRow", at(EditorOps::cellBelow),
            { "cell#1/0/0/2/c:A", "cell#1/0/1/2:B", "cell#1/1/0/2/c:|1", "cell#1/1/1/2:2", "p:" },
            { "cell#1/0/0/2/c:A", "cell#1/0/1/2:B", "cell#1/1/0/2/c:1", "cell#1/1/1/2:2",
                "cell#1/2/0/2/c:|", "cell#1/2/1/2:", "p:" } },
    });
    // Every paragraph here is one letter and a line feed, except the empty last one, so x starts
    // at 0, A at 2, B at 4 and C, in the second table, at 6.
    const auto fixture
        = opstest::build({ "p:x", "cell#1/0/0/2:A", "cell#1/0/1/2:B", "cell#2/0/0/1:C", "p:" });
    const EditorOps::Doc doc(fixture.text);
    using EditorOps::Direction;
    EXPECT_EQ(EditorOps::adjacentCell(doc, 2, Direction::Forward), 4);
    // Offset 5 is the end of cell B, yet the answer is 2, the start of A: the position inside the
    // cell does not carry over.
    EXPECT_EQ(EditorOps::adjacentCell(doc, 5, Direction::Backward), 2);
    EXPECT_EQ(EditorOps::adjacentCell(doc, 2, Direction::Backward), std::nullopt) << "no wrapping";
    EXPECT_EQ(EditorOps::adjacentCell(doc, 4, Direction::Forward), std::nullopt)
        << "the next table is another";
    EXPECT_EQ(EditorOps::adjacentCell(doc, 0, Direction::Forward), std::nullopt);
}

TEST(EditorOpsTable, GridKeepsInlineAttributesAndRendersMissingCellsEmpty)
{
    auto fixture = opstest::build(
        { "cell#1/0/0/2:Ab|", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:2", "p:" });
    // Styles only the two letters of the first cell, so the comparison below would fail if
    // rendering kept the text but lost its attributes.
    fixture.text.addAttribute(kInlineAttribute, AttributeValue(1), TextRange { 0, 2 });
    const auto context = EditorOps::tableContext(EditorOps::Doc(fixture.text), 1);
    ASSERT_TRUE(context);
    // The range takes in the line feed of every cell: 3 for Ab, then 2 for each of the other
    // three, 9 in all.
    EXPECT_EQ(context->range, (TextRange { 0, 9 }));
    EXPECT_EQ(context->grid.render(), fixture.text.attributedSubstring(context->range))
        << "an unchanged grid renders the same";

    // Makes the grid ragged: the body row loses its second cell and the header gains a third.
    // Rendering must still give two columns, filling the gap with an empty cell and leaving out
    // the surplus one.
    EditorOps::TableGrid grid = context->grid;
    grid.rows[1].pop_back();
    grid.rows[0].push_back(AttributedString(QStringLiteral("dropped")));
    EXPECT_EQ(opstest::describe(grid.render()),
        (QStringList { "cell#1/0/0/2:Ab", "cell#1/0/1/2:B", "cell#1/1/0/2:1", "cell#1/1/1/2:" }));
    // Counted in the rendered text: Ab takes 3, B takes 2 and 1 takes 2, so the missing cell
    // starts at 7. The surplus header cell adds nothing.
    EXPECT_EQ(grid.offset(1, 1), 7);
}

TEST(EditorOpsTable, CodeIndentation)
{
    using EditorOps::Indentation;
    // Outdenting removes leading spaces up to and including a tab, or at most four spaces, so six
    // spaces leave two. A caret inside the removed part ends at the line start. A code line with
    // nothing to remove still counts as an edit, while a selection without any code or math line
    // is a noop.
    runCases({
        { "OutdentSpacesUpToATab", indentCode(Indentation::Outdent), { "code#1:  \tx|", "p:" },
            { "code#1:x|", "p:" } },
        { "OutdentAtMostFourSpaces", indentCode(Indentation::Outdent), { "code#1:      x|", "p:" },
            { "code#1:  x|", "p:" } },
        { "OutdentWithCaretInsideIndent", indentCode(Indentation::Outdent), { "code#1: | x", "p:" },
            { "code#1:|x", "p:" } },
        { "OutdentOfUnindentedLineIsStillAnEdit", indentCode(Indentation::Outdent),
            { "code#1:a|b", "p:" }, { "code#1:a|b", "p:" } },
        { "IndentSelectionOfThreeLines", indentCode(Indentation::Indent),
            { "code#1.js:[a", "code#1.js:b", "code#1.js:c]", "p:" },
            { "code#1.js:[    a", "code#1.js:    b", "code#1.js:    c]", "p:" } },
        { "IndentSkipsParagraphBetweenBlocks", indentCode(Indentation::Indent),
            { "code#1:[a", "p:x", "math#2:b]", "p:" },
            { "code#1:[    a", "p:x", "math#2:    b]", "p:" } },
        { "OutdentSelectionInQuote", indentCode(Indentation::Outdent),
            { "q#1 code#2:  [a", "q#1 code#2:b]", "p:" },
            { "q#1 code#2:[a", "q#1 code#2:b]", "p:" } },
        { "NoCodeLineIsNoop", indentCode(Indentation::Indent), { "p:[a", "h1:b]", "p:" },
            { "noop" } },
    });
}

} // namespace
} // namespace wendroft
