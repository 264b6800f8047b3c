#pragma once

#include "Editor/Model/BlockInfo.h"
#include "Editor/Operations/BlockTarget.h"
#include "Editor/Operations/OpResult.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextRange.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace wendroft {

// Pure structural edits of the rich text. Each operation reads a Doc and answers an OpResult that
// the editing view applies as one undo step; nothing here changes the text or keeps state.
namespace EditorOps {

// One paragraph: range includes its line feed, content does not.
struct Para
{
    TextRange range;
    TextRange content;
    BlockInfoPtr info;
};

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
    Para para(int location) const;
    Para make(TextRange paragraphRange) const;
    // At least the paragraph at range's location; none for an empty text.
    std::vector<Para> paragraphs(TextRange range) const;
    std::optional<Para> next(const Para& para) const;
    std::optional<Para> prev(const Para& para) const;
    // The neighbouring paragraphs that share para's outermost container.
    std::vector<Para> outermostWindow(const Para& para) const;
    // The attributes of the paragraph's last character, from which new line feeds are made.
    Attributes templateOf(const Para& para) const;

private:
    const AttributedString* m_text;
};

using Infos = std::vector<BlockInfoPtr>;

BlockInfoPtr makeInfo(Leaf leaf, QList<Container> chain);

// A line feed carrying info and the template's paragraph-level attributes (no inline ones).
AttributedString newlineString(const BlockInfoPtr& info, const std::optional<Attributes>& templ);
// content followed by its line feed, all of it carrying info.
AttributedString paragraph(const AttributedString& content, const BlockInfoPtr& info,
    const std::optional<Attributes>& templ);
// Gives every separated piece of a code or raw block an id of its own.
void fixGroups(Infos& infos);
// Rewrites the block infos of a window without touching its text; noop when nothing differs.
OpResult retag(const Doc& doc, const std::vector<Para>& window, Infos infos, TextRange selection);

// Code, raw and cell paragraphs with the same id (table id for cells) and equal chains.
bool sameLeafGroup(const BlockInfo& a, const BlockInfo& b);
// The id of a code or raw leaf.
std::optional<int> blockGroupId(const Leaf& leaf);
// Front matter only ever opens the document, so no edit may put it anywhere else.
bool isFrontMatter(const BlockInfo& info);

// Return, Backspace and Delete where the plain text system would break the blocks.
OpResult newline(const Doc& doc, int caret);
OpResult backspaceAtStart(const Doc& doc, int caret);
OpResult deleteForwardAtEnd(const Doc& doc, int caret);
OpResult deleteDivider(const Doc& doc, int caret);
BlockInfoPtr infoAfter(const BlockInfo& info, bool hasFollowing);
bool hasFollowingContent(const Doc& doc, const Para& para);

// Block conversion. A run replaces the window paragraphs [lower, upper) by new text.
struct Run
{
    int lower = 0;
    int upper = 0;
    AttributedString replacement;
};
using SelectionFor = std::function<TextRange(int)>;
OpResult convert(const Doc& doc, TextRange selection, BlockTarget target);
OpResult finish(const Doc& doc, const std::vector<Para>& window, Infos infos,
    const std::vector<Run>& runs, const SelectionFor& selection);
// Both chains hold at least count containers and their first count ids agree.
bool prefixEqual(const QList<Container>& a, const QList<Container>& b, qsizetype count);

// Containers and list nesting.
std::vector<Para> coveringWindow(const std::vector<Para>& paras, const Doc& doc);
OpResult exitInnermostContainer(const Doc& doc, const Para& para);
OpResult indent(const Doc& doc, TextRange selection);
OpResult outdent(const Doc& doc, TextRange selection);
OpResult toggleTask(const Doc& doc, int location);

// Half-open run of indices around index whose chains hold the container id.
std::pair<int, int> region(int containerId, int index, const Infos& infos);
BlockInfoPtr replacing(int containerId, const Container& container, const BlockInfo& info);
BlockInfoPtr removing(int containerId, const BlockInfo& info);
void reassign(const Container& container, Infos& infos, std::pair<int, int> range);
void removeInnermostContainer(Infos& infos, int index, int count);
QList<int> selectedItemIDs(const std::vector<Para>& window, TextRange selection);
bool indentItem(Infos& infos, int itemId, const BlockInfoPtr& before);
bool outdentItem(Infos& infos, int itemId);

// A block with everything inside it, as moved, copied or deleted whole; parent is the chain it
// sits in.
struct BlockUnit
{
    TextRange range;
    QList<Container> parent;
};
TextRange groupRange(const Doc& doc, const Para& para);
TextRange containerRange(const Doc& doc, const Para& para, qsizetype level);
std::optional<BlockUnit> blockUnit(const Doc& doc, int location);
std::optional<BlockUnit> blockUnit(const Doc& doc, TextRange selection);
std::optional<BlockUnit> sibling(const Doc& doc, const Para& para, const QList<Container>& parent);
std::optional<BlockUnit> previousSibling(const Doc& doc, const BlockUnit& unit);
std::optional<BlockUnit> nextSibling(const Doc& doc, const BlockUnit& unit);
// A paragraph boundary where a dragged unit may land, and the chain it is to sit in there.
struct DropSlot
{
    int location = 0;
    QList<Container> parent;
};
// The slot to drop on, possibly moved before the trailing empty paragraph; none when refused.
std::optional<DropSlot> validated(const Doc& doc, const DropSlot& slot, const BlockUnit& moving);
OpResult moveUnit(const Doc& doc, const BlockUnit& unit, const DropSlot& slot);
// A list item moved beside a list of its family takes that list's marker, start and looseness.
void adoptNeighborList(
    AttributedString& moved, const Doc& doc, const DropSlot& slot, TextRange excluding);
OpResult moveBlock(const Doc& doc, TextRange selection, bool down);
OpResult duplicateBlock(const Doc& doc, const BlockUnit& unit);
OpResult deleteBlock(const Doc& doc, const BlockUnit& unit);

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
std::optional<TableContext> tableContext(const Doc& doc, int location);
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
using BlockMaker = std::function<AttributedString(const QList<Container>& chain)>;
OpResult insertBlock(const Doc& doc, int caret, const BlockMaker& make, int caretOffset);
OpResult insertCode(
    const Doc& doc, int caret, const QString& language, const QStringList& lines, int caretOffset);
OpResult insertDivider(const Doc& doc, int caret);
OpResult insertMath(const Doc& doc, int caret);
// A divider attachment and its line feed, both carrying the divider's block.
AttributedString dividerParagraph(const QList<Container>& chain);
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

} // namespace EditorOps

} // namespace wendroft
