#pragma once

#include "BlockModel/BlockInfo.h"
#include "BlockModel/ParagraphEntry.h"
#include "Editor/Operations/BlockTarget.h"
#include "Editor/Operations/OpResult.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"

#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace wendroft {

// Pure structural edits of the rich text. Each operation reads a Doc and answers an OpResult that
// the editing view applies as one undo step; nothing here changes the text or keeps state.
namespace EditorOps {

// A read-only view of the live text. The text must outlive the Doc.
class Doc
{
public:
    explicit Doc(const AttributedString& text)
        : m_text(&text)
    { }

    const AttributedString& text() const { return *m_text; }
    const QString& string() const { return m_text->string(); }
    int length() const { return m_text->length(); }

    // Asked only of a non-empty text; the location is clamped into it.
    ParagraphEntry para(int location) const;
    ParagraphEntry make(TextRange paragraphRange) const;
    // At least the paragraph at range's location; none for an empty text.
    std::vector<ParagraphEntry> paragraphs(TextRange range) const;
    std::optional<ParagraphEntry> next(const ParagraphEntry& para) const;
    std::optional<ParagraphEntry> prev(const ParagraphEntry& para) const;
    // The neighbouring paragraphs that share para's outermost container.
    std::vector<ParagraphEntry> outermostWindow(const ParagraphEntry& para) const;
    // The attributes of the paragraph's last character, from which new line feeds are made.
    Attributes templateOf(const ParagraphEntry& para) const;

private:
    const AttributedString* m_text;
};

// Return, Backspace and Delete where the plain text system would break the blocks.
OpResult newline(const Doc& doc, int caret);
OpResult backspaceAtStart(const Doc& doc, int caret);
OpResult deleteForwardAtEnd(const Doc& doc, int caret);
OpResult deleteDivider(const Doc& doc, int caret);

OpResult convert(const Doc& doc, TextRange selection, BlockTarget target);

// Containers and list nesting.
OpResult exitInnermostContainer(const Doc& doc, const ParagraphEntry& para);
OpResult indent(const Doc& doc, TextRange selection);
OpResult outdent(const Doc& doc, TextRange selection);
OpResult toggleTask(const Doc& doc, int location);

// A block with everything inside it, as moved, copied or deleted whole; parent is the chain it
// sits in.
struct BlockUnit
{
    TextRange range;
    QList<Container> parent;
};
std::optional<BlockUnit> blockUnit(const Doc& doc, int location);
std::optional<BlockUnit> blockUnit(const Doc& doc, TextRange selection);
// The unit before or after unit under the same parent; none at its parent's edges.
std::optional<BlockUnit> previousSibling(const Doc& doc, const BlockUnit& unit);
std::optional<BlockUnit> nextSibling(const Doc& doc, const BlockUnit& unit);
// The paragraphs of a code, table or raw block around para; any other paragraph alone.
TextRange groupRange(const Doc& doc, const ParagraphEntry& para);
// A paragraph boundary where a dragged unit may land, and the chain it is to sit in there.
struct DropSlot
{
    int location = 0;
    QList<Container> parent;
};
// The slot to drop on, possibly moved before the trailing empty paragraph; none when refused.
std::optional<DropSlot> validated(const Doc& doc, const DropSlot& slot, const BlockUnit& moving);
OpResult moveUnit(const Doc& doc, const BlockUnit& unit, const DropSlot& slot);
OpResult moveBlock(const Doc& doc, TextRange selection, bool down);
OpResult duplicateBlock(const Doc& doc, const BlockUnit& unit);
OpResult deleteBlock(const Doc& doc, const BlockUnit& unit);

enum class Side { Left, Right };
OpResult tableAddColumn(const Doc& doc, int location, Side side);
OpResult tableDeleteRow(const Doc& doc, int location);
OpResult tableDeleteColumn(const Doc& doc, int location);
OpResult tableSetAlignment(const Doc& doc, int location, ColumnAlign align);
OpResult tableDelete(const Doc& doc, int location);
enum class Direction { Backward, Forward };
// The start of the neighbouring cell of the same table in text order; none at the table's edge.
std::optional<int> adjacentCell(const Doc& doc, int location, Direction direction);
// Return in a cell: down one row, or a new last row.
OpResult cellBelow(const Doc& doc, int location);
enum class Indentation { Indent, Outdent };
OpResult indentCode(const Doc& doc, TextRange selection, Indentation indentation);

// New blocks at the caret: after a code block, table or raw block rather than inside it, and in
// place of an empty paragraph (which then follows the block).
OpResult insertCode(
    const Doc& doc, int caret, const QString& language, const QStringList& lines, int caretOffset);
OpResult insertDivider(const Doc& doc, int caret);
OpResult insertMath(const Doc& doc, int caret);
OpResult insertTable(const Doc& doc, int caret, int rows, int cols);
OpResult setCodeLanguage(const Doc& doc, int location, const QString& language);
// The whole body of the code block at location; the new body ends up selected.
OpResult replaceCodeBody(const Doc& doc, int location, const QString& text);

// One paragraph of pasted material; its chain is relative to the fragment's top level.
struct Piece
{
    AttributedString content;
    BlockInfoPtr info;
};
// Deletes a selection so that its first and last paragraphs become one; noop when a table
// would be cut in part.
OpResult deleteRange(const Doc& doc, TextRange range);
OpResult insertLines(const Doc& doc, int caret, const QStringList& lines);
std::vector<Piece> pieces(const QList<AttributedString>& fragments);
OpResult insertPieces(const Doc& doc, int caret, const std::vector<Piece>& pieces);
// A table read whole from its cell paragraphs; row 0 is the header row, whose cells hold the
// column alignments. Tables are changed as grids and rendered back over their whole range.
struct TableGrid
{
    int id = 0;
    QList<Container> chain;
    QList<ColumnAlign> aligns; // one per column
    std::vector<std::vector<AttributedString>> rows;

    // The cell paragraphs; a row with fewer cells gets empty ones, cells past the columns drop.
    AttributedString render() const;
    // Where a cell starts within render().
    int offset(int row, int col) const;
};
struct TableContext
{
    TableGrid grid;
    TextRange range; // every cell paragraph, line feeds included
    int row = 0;
    int col = 0;
};
// The table around a location and the cell holding it; the view's table commands use it too.
std::optional<TableContext> tableContext(const Doc& doc, int location);
// content followed by its line feed, all of it carrying info.
AttributedString paragraph(const AttributedString& content, const BlockInfoPtr& info,
    const std::optional<Attributes>& templ);
// A line feed carrying info and the template's paragraph-level attributes (no inline ones).
AttributedString newlineString(const BlockInfoPtr& info, const std::optional<Attributes>& templ);

} // namespace EditorOps

} // namespace wendroft
