#pragma once

#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/TableLayouter.h"
#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextTableBlock.h"

#include <memory>
#include <optional>
#include <vector>

namespace wendroft {

class LayoutManager;
class ParagraphLayouter;
class TextTable;
struct TextStorageEdit;

// Keys typed in a cell of a laid-out table, for one layout manager: the cell alone is laid out
// again while its column and row keep their sizes; when its column alone changes width, that
// column's cells are laid out again and the cells after it move there when next drawn or asked
// about, not all at once; when the cell alone changes its row's height, the row's other cells
// move down within it. What changed is redrawn: the cell, its column and the cells right of it,
// its row and all below it, or the whole table when it has to be laid out whole.
class TableCellEdits
{
public:
    explicit TableCellEdits(LayoutManager& manager);

    // The layouts are gone: neither the cell typed into nor the grid is kept.
    void forget();
    // An edit typed inside one table cell whose table keeps its other cells in place: the cell's
    // layout is taken aside and the cell redrawn. False leaves the edit to the caller.
    bool typed(const TextStorageEdit& edit);
    // The styler's pass over the cell typed into leaves the table as it is: the cell is redrawn.
    // False for any other change of attributes in range.
    bool restyledCell(TextRange range);
    // Any other change near the cell typed into places its table anew, as a whole.
    void settle();
    // The cell typed into is laid out before another cell of its table answers: its column may
    // have moved them.
    void layOutBefore(int paragraph);
    // Whether the cell typed into lies among paragraphs first to last.
    bool isAmong(int first, int last) const;
    // The cell typed into, of the table first to last, laid out again in place; whether a height
    // changed, or none when the table must be laid out whole (the cell is then given up).
    std::optional<bool> relayOut(ParagraphLayouter& layouter, int first, int last);

    // The columns of the table laid out last, and where its left edge stands.
    void keepGrid(
        const std::shared_ptr<const TextTable>& table, const TableLayouter::Grid& grid, qreal left);
    // The table moved sideways by dx: its kept grid's left edge with it.
    void tableScrolled(const std::shared_ptr<const TextTable>& table, qreal dx);
    // A cell of the kept grid's table moved to where its column stands now.
    void placeSideways(ParagraphLayout& layout) const;
    // Every lagging cell moved to its column, before the grid is given up.
    void placeAllSideways();

private:
    // A cell typed into since its table was laid out, with its layout from then.
    struct EditedCell
    {
        int paragraph = 0;
        std::unique_ptr<ParagraphLayout> before;
    };
    // When a column changes width alone, the cells after it lag until they are next asked about.
    struct KeptGrid
    {
        std::weak_ptr<const TextTable> table;
        TableLayouter::Grid grid;
        qreal left = 0;
        bool lagging = false;
    };

    // The paragraphs of a table row, its last holding its height.
    struct Row
    {
        int first = 0;
        int last = 0;
        qreal height = 0;
    };

    bool begin(int paragraph);
    std::optional<bool> relayOutInPlace(ParagraphLayouter& layouter, int first, int last);
    // The paragraph of each row's cell in the column, of the table first to last, the edited
    // cell's block being editedBlock; none when a row has none there laid out on its own.
    std::optional<std::vector<int>> cellsOfColumn(
        int column, int first, int last, const TextTableBlock& editedBlock) const;
    // The row of the cell typed into, of the table first to last, as tall as its tallest cell
    // now that the edited one is editedHeight tall (the row was rowHeight); none when its cells
    // are not one paragraph each, laid out, or when cells left unmade might be the tallest.
    std::optional<Row> rowAfterEdit(int first, int last, const TextTableBlock& editedBlock,
        qreal rowHeight, qreal editedHeight) const;
    // The row's cells other than the edited one placed again in it, its height kept by its last.
    void placeRow(const Row& row, int edited);
    // Whether the paragraph is all of its cell's text.
    bool isSoleParagraphOfCell(
        int paragraph, const TextTableBlockPtr& block, int first, int last) const;
    bool isKeptTable(const std::shared_ptr<const TextTable>& table) const;
    // The cell block of a paragraph, from its layout or, for a cell left unmade, its style.
    const TextTableBlock* blockOf(int paragraph) const;

    LayoutManager& m_manager;
    std::optional<EditedCell> m_editedCell;
    std::optional<KeptGrid> m_keptGrid;
};

} // namespace wendroft
