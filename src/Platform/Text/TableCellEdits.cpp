/*
 * Spares a table a full layout when text is typed into one of its cells. typed() takes the cell's
 * old layout out of the paragraph list and holds it, and relayOut() later compares it with the new
 * text, adjusts the kept grid and lays out the cell, or its column, again. When a condition fails,
 * the answer is false or nullopt and the work falls to the whole table. keepGrid() must have
 * supplied a grid before an edit can be taken. After a column changes width, the cells beside it
 * may lag behind the grid until placeSideways() moves them.
 */
#include "Platform/Text/TableCellEdits.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"

#include <algorithm>
#include <cmath>

namespace wendroft {

TableCellEdits::TableCellEdits(LayoutManager& manager)
    : m_manager(manager)
{ }

// Without a kept grid begin() refuses, so edits are not taken again until the next keepGrid().
void TableCellEdits::forget()
{
    m_editedCell.reset();
    m_keptGrid.reset();
}

// Returns true when the edit was taken: the paragraph list then has the new length, and the cell
// waits for relayOut(). On false the list's lengths are untouched.
bool TableCellEdits::typed(const TextStorageEdit& edit)
{
    ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const AttributedString& text = m_manager.m_storage->text();
    // The edit's range is in the new text, while the paragraph list still has the old positions.
    // Replacing 3 characters at 10 by 5 gives the range 10 to 15 and a change of 2, so the old
    // text ended at 13.
    const int oldEnd = edit.range.end() - edit.changeInLength;
    const int paragraph = paragraphs.indexAt(edit.range.location);
    if (paragraph != paragraphs.indexAt(oldEnd))
        return false;
    // Typed anywhere before the cell's terminator, the end of its text included.
    const QStringView inserted = text.string(edit.range);
    // The old range, whose length is corrected by the change before the terminator is looked up in
    // the new text.
    const TextRange before = paragraphs.range(paragraph);
    const int terminator = ParagraphLayouter::terminatorLength(
        text, { before.location, before.length + edit.changeInLength });
    // A typed terminator would split the paragraph, and an edit reaching into the existing one
    // could join it to the next. begin() stands last because it takes the layout out of the list,
    // which must not happen for an edit refused here.
    if (std::any_of(inserted.begin(), inserted.end(), isParagraphTerminator) || terminator == 0
        || oldEnd > before.end() - terminator || !begin(paragraph))
        return false;
    // The old height stands in until the cell is laid out again, so nothing below moves yet.
    paragraphs.replace(paragraph, 1,
        { { paragraphs.length(paragraph) + edit.changeInLength, paragraphs.height(paragraph) } });
    ++m_manager.m_layoutEpoch;
    // The cell alone is redrawn now; its column and row when its layout shows they changed.
    emit m_manager.displayInvalidated(
        m_editedCell->before->cell->frame.translated(0, paragraphs.top(paragraph)));
    return true;
}

// Moves the paragraph's layout from the list into m_editedCell, or returns false and leaves it
// there.
bool TableCellEdits::begin(int paragraph)
{
    ParagraphList& paragraphs = *m_manager.m_paragraphs;
    ParagraphLayout* layout = paragraphs.layout(paragraph);
    // More typing before the next layout: the layout held since the first edit stays the one to
    // compare with.
    if (m_editedCell && m_editedCell->paragraph == paragraph && !layout)
        return true;
    // Only one cell is held at a time, and its old layout must be a finished one of the kept
    // table: placed, undamaged and of exact height. Otherwise its measurements could not be
    // compared with the new ones.
    const auto table = m_keptGrid ? m_keptGrid->table.lock() : nullptr;
    if (m_editedCell || m_manager.m_composition.isActive() || !table || !layout || !layout->cell
        || layout->cell->needsPlacement || layout->damage || !paragraphs.isExact(paragraph)
        || layout->cell->block->table() != table)
        return false;
    // Where it stands now: that is where it is redrawn.
    placeSideways(*layout);
    m_editedCell = EditedCell { paragraph, paragraphs.takeLayout(paragraph) };
    // The held layout has left the list, so its pieces no longer count towards the shaping kept
    // there.
    m_manager.m_shaping.remove(m_editedCell->before->shapedPieces());
    return true;
}

// Takes a change of attributes that lies within the held cell. Its layout is pending anyway, so a
// redraw is enough, provided the cell still belongs to the same block; a different block would
// mean a different place in the table.
bool TableCellEdits::restyledCell(TextRange range)
{
    const ParagraphList& paragraphs = *m_manager.m_paragraphs;
    if (!m_editedCell || paragraphs.layout(m_editedCell->paragraph))
        return false;
    const TextRange cell = paragraphs.range(m_editedCell->paragraph);
    const ParagraphStylePtr style
        = ParagraphLayouter::styleAt(m_manager.m_storage->text(), cell.location);
    if (range.location < cell.location || range.end() > cell.end() || !style
        || style->textBlock != m_editedCell->before->cell->block)
        return false;
    emit m_manager.displayInvalidated(
        m_editedCell->before->cell->frame.translated(0, paragraphs.top(m_editedCell->paragraph)));
    return true;
}

// Gives up the held cell and marks the laid out cells of its table for placement, so that the
// table is laid out whole. Does nothing when no cell is held.
void TableCellEdits::settle()
{
    if (!m_editedCell)
        return;
    ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const int paragraph = m_editedCell->paragraph;
    // Fetched before the reset, since the table is reached through the held layout.
    const TextTable* table = m_editedCell->before->cell->block->table().get();
    m_editedCell.reset();
    m_manager.m_tableScroller.offsets().dropGrid(table);
    // Its neighbours tell where the table ends.
    const auto ofTable = [&](int k) {
        const TextTableBlock* block = blockOf(k);
        return block && block->table().get() == table;
    };
    int from = paragraph;
    int to = paragraph;
    // The paragraphs of a table adjoin, so walking out from the cell until the table changes finds
    // both ends.
    while (from > 0 && ofTable(from - 1))
        --from;
    while (to + 1 < paragraphs.count() && ofTable(to + 1))
        ++to;
    paragraphs.forEachLayout(from, to, [&](int k, ParagraphLayout& layout) {
        if (!layout.cell || layout.cell->needsPlacement)
            return;
        layout.cell->needsPlacement = true;
        // An inexact height marks the paragraph as still to be laid out, along with the flag on
        // its cell.
        paragraphs.setExact(k, false);
    });
    ++m_manager.m_layoutEpoch;
    // Only the cell was redrawn when it was typed into.
    emit m_manager.displayInvalidated(QRectF(0, paragraphs.top(from), TextContainer::kUnlimited,
        paragraphs.top(to + 1) - paragraphs.top(from)));
}

// Lays out the held cell ahead of another paragraph of its table, because the edit may still
// change the grid that paragraph is placed by. A paragraph outside the table does not depend on
// it.
void TableCellEdits::layOutBefore(int paragraph)
{
    if (!m_editedCell || paragraph == m_editedCell->paragraph)
        return;
    const TextTableBlock* block = blockOf(paragraph);
    if (block && block->table() == m_editedCell->before->cell->block->table())
        m_manager.layOutUnit(m_editedCell->paragraph);
}

// Prefers the block in the layout and falls back to the style at the paragraph's start, so it also
// answers for paragraphs not laid out. Null means the paragraph is in no table cell.
const TextTableBlock* TableCellEdits::blockOf(int paragraph) const
{
    if (const ParagraphLayout* layout = m_manager.m_paragraphs->layout(paragraph))
        return layout->cell ? layout->cell->block.get() : nullptr;
    const ParagraphStylePtr style = ParagraphLayouter::styleAt(
        m_manager.m_storage->text(), m_manager.m_paragraphs->start(paragraph));
    return style ? style->textBlock.get() : nullptr;
}

bool TableCellEdits::isAmong(int first, int last) const
{
    return m_editedCell && first <= m_editedCell->paragraph && m_editedCell->paragraph <= last;
}

// Needs a held cell, and leaves none behind whichever way it ends. The value tells whether the
// row's height changed; nullopt asks for the whole table to be laid out.
std::optional<bool> TableCellEdits::relayOut(ParagraphLayouter& layouter, int first, int last)
{
    const std::optional<bool> heightChanged = relayOutInPlace(layouter, first, last);
    if (!heightChanged)
        m_editedCell.reset();
    return heightChanged;
}

// The kept left edge follows the scroll, or cells placed later would land where the table used to
// be.
void TableCellEdits::tableScrolled(const std::shared_ptr<const TextTable>& table, qreal dx)
{
    if (isKeptTable(table))
        m_keptGrid->left += dx;
}

// Compares ownership instead of locking the weak pointer: two pointers share an owner when neither
// is ordered before the other, which holds even after the table is gone.
bool TableCellEdits::isKeptTable(const std::shared_ptr<const TextTable>& table) const
{
    return m_keptGrid && !table.owner_before(m_keptGrid->table)
        && !m_keptGrid->table.owner_before(table);
}

// Moves a lagging cell to where the kept grid has its column. It measures from the cell's present
// frame, so a repeated call finds nothing left to move.
void TableCellEdits::placeSideways(ParagraphLayout& layout) const
{
    if (!m_keptGrid || !m_keptGrid->lagging || !layout.cell
        || !isKeptTable(layout.cell->block->table()))
        return;
    const TableLayouter::Grid& grid = m_keptGrid->grid;
    const auto column = std::size_t(
        std::clamp(layout.cell->block->startingColumn(), 0, int(grid.lefts.size()) - 1));
    // With the table at 0, the column at 120 and a margin of 2, a frame still at 112 moves by 10.
    const qreal dx = m_keptGrid->left + grid.lefts[column] + layout.cell->block->look().margin.left
        - layout.cell->frame.left();
    // Smaller differences are rounding noise.
    if (std::abs(dx) > 1e-6)
        layout.shiftSideways(dx);
}

// Brings every laid out cell of the kept table into place at once, after which nothing lags.
void TableCellEdits::placeAllSideways()
{
    if (!m_keptGrid || !m_keptGrid->lagging)
        return;
    m_manager.m_paragraphs->forEachLayout(
        [this](int, ParagraphLayout& layout) { placeSideways(layout); });
    m_keptGrid->lagging = false;
}

void TableCellEdits::keepGrid(
    const std::shared_ptr<const TextTable>& table, const TableLayouter::Grid& grid, qreal left)
{
    // Only one grid is kept. Lagging cells of the previous table must be moved before it goes, as
    // their right places are known from it alone.
    if (m_keptGrid && !isKeptTable(table))
        placeAllSideways();
    m_keptGrid = KeptGrid { table, grid, left, false };
}

// Paragraphs of one cell share a block and adjoin, so the two neighbours suffice. A neighbour
// without a block also gives false, while one outside first to last is not looked at.
bool TableCellEdits::isSoleParagraphOfCell(
    int paragraph, const TextTableBlockPtr& block, int first, int last) const
{
    for (const int neighbour : { paragraph - 1, paragraph + 1 }) {
        if (neighbour < first || neighbour > last)
            continue;
        const TextTableBlock* other = blockOf(neighbour);
        if (!other || other == block.get())
            return false;
    }
    return true;
}

// Finds the paragraph of the column's cell in each row, or nullopt when the rows are not regular
// enough: a row without a cell in the column, a cell of several paragraphs or one without a
// layout.
std::optional<std::vector<int>> TableCellEdits::cellsOfColumn(
    int column, int first, int last, const TextTableBlock& editedBlock) const
{
    const ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const int edited = m_editedCell->paragraph;
    const ParagraphLayout& before = *m_editedCell->before;
    // The edited cell's layout is out of the list, so its block is handed in.
    const auto blockOf = [&](int k) -> const TextTableBlock* {
        return k == edited ? &editedBlock : this->blockOf(k);
    };
    std::vector<int> cells;
    for (int row = first; row <= last;) {
        // A row's last cell holds its height; the cells after it start another row.
        const int rowLast = std::clamp(paragraphs.indexAtY(paragraphs.top(row)), row, last);
        const TextTableBlock* rowFirstBlock = blockOf(row);
        const TextTableBlock* rowLastBlock = blockOf(rowLast);
        const TextTableBlock* nextBlock = rowLast < last ? blockOf(rowLast + 1) : nullptr;
        // Checks the row found by height against the blocks: its ends must agree on the row, and
        // the next paragraph must start another.
        if (!rowFirstBlock || !rowLastBlock || (rowLast < last && !nextBlock)
            || rowFirstBlock->startingRow() != rowLastBlock->startingRow()
            || (nextBlock && nextBlock->startingRow() == rowLastBlock->startingRow()))
            return std::nullopt;
        int low = row;
        int high = rowLast + 1;
        // Binary search for the first cell at or beyond the column, relying on columns rising
        // along a row. For column 2 among 0, 1, 2 and 3 it tests index 2, then 1, and ends at 2,
        // so few blocks are looked up in a wide row.
        while (low < high) {
            const int middle = low + (high - low) / 2;
            const TextTableBlock* at = blockOf(middle);
            if (!at)
                return std::nullopt;
            if (at->startingColumn() < column)
                low = middle + 1;
            else
                high = middle;
        }
        // Every row has a cell in the column, or the table is laid out whole.
        if (low > rowLast || !blockOf(low) || blockOf(low)->startingColumn() != column)
            return std::nullopt;
        // A cell left unmade in the column: the table is laid out whole.
        const ParagraphLayout* old = low == edited ? &before : paragraphs.layout(low);
        if (!old || !old->cell || !isSoleParagraphOfCell(low, old->cell->block, first, last))
            return std::nullopt;
        cells.push_back(low);
        row = rowLast + 1;
    }
    return cells;
}

// Works in two stages. New layouts are first collected in placed, and every return of nullopt
// happens there, with the list still holding its layouts; only then are they put in and the grid
// replaced.
std::optional<bool> TableCellEdits::relayOutInPlace(
    ParagraphLayouter& layouter, int first, int last)
{
    ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const int edited = m_editedCell->paragraph;
    const ParagraphLayout& before = *m_editedCell->before;
    const auto table = m_keptGrid ? m_keptGrid->table.lock() : nullptr;
    const TextRange range = paragraphs.range(edited);
    const ParagraphStylePtr style
        = ParagraphLayouter::styleAt(m_manager.m_storage->text(), range.location);
    const TextTableBlockPtr block = style ? style->textBlock : nullptr;
    const bool scrolls = m_manager.m_container->tablesMayOverflow();
    // The kept grid must still describe this table at this container width and overflow setting,
    // and the cell must have kept its block.
    if (!table || !block || block != before.cell->block || block->table() != table
        || m_keptGrid->grid.width != m_manager.containerWidth()
        || m_keptGrid->grid.mayOverflow != scrolls
        || !isSoleParagraphOfCell(edited, block, first, last))
        return std::nullopt;
    // The edited cell is shaped once: its measure's shaping goes on into its layout.
    std::unique_ptr<QTextLayout> shaping;
    const ParagraphLayouter::Widths measured = layouter.measure(range, &shaping);
    const auto column = std::size_t(
        std::clamp(block->startingColumn(), 0, int(m_keptGrid->grid.widths.size()) - 1));
    // The cell of the column in each row; found when the column changes.
    std::optional<std::vector<int>> columnCells;
    std::optional<TableLayouter::Grid> grid = TableLayouter::gridAfterEdit(m_keptGrid->grid, *block,
        { before.cell->naturalWidth, before.cell->minimumWidth }, measured);
    if (!grid) {
        // The column's widest cell narrowed: its other cells tell how wide it is now.
        columnCells = cellsOfColumn(int(column), first, last, *block);
        if (!columnCells)
            return std::nullopt;
        std::vector<TableLayouter::CellWidths> widths;
        for (const int k : *columnCells) {
            const ParagraphLayout* old = k == edited ? &before : paragraphs.layout(k);
            // Estimated widths could give the column a wrong width, so they are not used.
            if (!old || old->cell->estimated)
                return std::nullopt;
            widths.push_back({ old->cell->block.get(),
                k == edited ? measured
                            : ParagraphLayouter::Widths {
                                old->cell->naturalWidth, old->cell->minimumWidth } });
        }
        grid = TableLayouter::gridWithColumn(m_keptGrid->grid, column, widths);
        if (!grid)
            return std::nullopt;
    }
    const qreal dx = grid->widths[column] - m_keptGrid->grid.widths[column];
    TableScrolls::Entry scroll
        = scrolls ? m_manager.m_tableScroller.offsets().entry(table.get()) : TableScrolls::Entry();
    // A narrower table may not reach as far as it is scrolled: at a width of 900 in a container of
    // 600, scrolled by 300, losing 20 leaves only 280 to scroll.
    if (scrolls
        && scroll.offset > std::max<qreal>(0, scroll.width + dx - m_manager.containerWidth()))
        return std::nullopt;

    // The cells laid out anew: the edited one, and its column's others when it changes width.
    struct Placed
    {
        int paragraph = 0;
        std::unique_ptr<ParagraphLayout> layout;
    };
    std::vector<Placed> placed;
    // The column's other cells whose lines hold in it grown wider: they keep their layouts.
    std::vector<int> widened;
    TableLayouter tables(layouter);
    // Lays out another cell of the column, giving null when its row would have to change height.
    const auto layOutInRow
        = [&](int paragraph, const ParagraphLayout& old, ParagraphLayouter::Widths widths,
              std::unique_ptr<QTextLayout> measuredShaping) -> std::unique_ptr<ParagraphLayout> {
        const qreal rowHeight = TableLayouter::rowHeight(old);
        auto layout = tables.layOutCell(paragraphs.range(paragraph), old.cell->block, *grid,
            m_keptGrid->left, rowHeight, widths, std::move(measuredShaping));
        // Its row keeps its height while no cell grows past it and the tallest keeps its own.
        const qreal was = TableLayouter::cellHeight(old);
        const qreal is = TableLayouter::cellHeight(*layout);
        // In a row of 30, a cell going from 20 to 28 fits. Growing to 34 does not, and one
        // shrinking from 30 to 24 may have been what held the row at 30.
        if (is > rowHeight || (was >= rowHeight && is != was))
            return nullptr;
        layout->height = old.height;
        return layout;
    };
    // The edited cell's row, placed again when the cell alone changes its height.
    std::optional<Row> changedRow;
    // Unlike the other cells, the edited one may change its row's height: rowAfterEdit() then
    // finds the new height, and null is returned only if it cannot.
    const auto layOutEdited = [&]() -> std::unique_ptr<ParagraphLayout> {
        const qreal rowHeight = TableLayouter::rowHeight(before);
        auto layout = tables.layOutCell(
            range, block, *grid, m_keptGrid->left, rowHeight, measured, std::move(shaping));
        const qreal was = TableLayouter::cellHeight(before);
        const qreal is = TableLayouter::cellHeight(*layout);
        layout->height = before.height;
        if (is > rowHeight || (was >= rowHeight && is != was)) {
            changedRow = rowAfterEdit(first, last, *block, rowHeight, is);
            if (!changedRow)
                return nullptr;
            TableLayouter::placeInRow(*layout, changedRow->height);
            // Only the row's last cell carries the height in the paragraph list; another cell
            // keeps the value it had.
            if (edited == changedRow->last)
                layout->height = changedRow->height;
        }
        return layout;
    };
    // With the column's width unchanged the edit cannot affect other rows, so one cell is enough.
    if (dx == 0) {
        auto layout = layOutEdited();
        if (!layout)
            return std::nullopt;
        placed.push_back({ edited, std::move(layout) });
    } else {
        if (!columnCells)
            columnCells = cellsOfColumn(int(column), first, last, *block);
        if (!columnCells)
            return std::nullopt;
        for (const int cell : *columnCells) {
            ParagraphLayout* kept = cell == edited ? nullptr : paragraphs.layout(cell);
            if (kept) {
                // A lagging cell must stand in its proper place before it is tested against the
                // new grid.
                placeSideways(*kept);
                if (TableLayouter::holdsWhenWider(*kept, *grid, m_keptGrid->left)) {
                    widened.push_back(cell);
                    continue;
                }
            }
            // cellsOfColumn() returned only cells with a layout, so kept is null for the edited
            // cell alone.
            auto layout = cell == edited ? layOutEdited()
                                         : layOutInRow(cell, *kept,
                                             ParagraphLayouter::Widths { kept->cell->naturalWidth,
                                                 kept->cell->minimumWidth },
                                             nullptr);
            if (!layout)
                return std::nullopt;
            placed.push_back({ cell, std::move(layout) });
        }
    }

    // From here on nothing fails, and the collected results are applied.
    for (const int paragraph : widened)
        TableLayouter::widen(*paragraphs.layout(paragraph), *grid, m_keptGrid->left);
    for (Placed& cell : placed) {
        // The edited cell's old pieces were already subtracted in begin(); the others are
        // subtracted as they are replaced.
        if (cell.paragraph != edited)
            m_manager.m_shaping.remove(paragraphs.takeLayout(cell.paragraph)->shapedPieces());
        cell.layout->lastUse = m_manager.m_shaping.use();
        m_manager.m_shaping.add(cell.layout->shapedPieces());
        paragraphs.setHeight(cell.paragraph, cell.layout->height, true);
        paragraphs.setLayout(cell.paragraph, std::move(cell.layout));
    }
    if (changedRow)
        placeRow(*changedRow, edited);
    m_editedCell.reset();
    m_keptGrid->grid = std::move(*grid);
    // Cells right of the column are not moved here, only marked as lagging; an earlier lag remains
    // until they are placed.
    m_keptGrid->lagging = m_keptGrid->lagging || dx != 0;
    ++m_manager.m_layoutEpoch;
    // With the width unchanged, typed() has already had the cell redrawn, and placeRow() sees to a
    // changed row.
    if (dx != 0) {
        if (scrolls) {
            scroll.width += dx;
            scroll.grid = std::make_shared<const TableLayouter::Grid>(m_keptGrid->grid);
            m_manager.m_tableScroller.offsets().set(block->table(), scroll);
        }
        // The table's right edge moved with its widest frame.
        if (scrolls && dx > 0 && m_manager.m_usedWidth)
            m_manager.m_usedWidth = std::max(*m_manager.m_usedWidth, scroll.width - scroll.offset);
        else
            m_manager.m_usedWidth.reset();
        // The column and the cells right of it, in every row.
        const qreal columnLeft = m_keptGrid->left + m_keptGrid->grid.lefts[column];
        emit m_manager.displayInvalidated(QRectF(columnLeft, paragraphs.top(first),
            TextContainer::kUnlimited, paragraphs.top(last + 1) - paragraphs.top(first)));
    }
    return changedRow.has_value();
}

// Finds the bounds of the edited cell's row and the height it needs now: the tallest of the edited
// cell's new height and the other cells' heights.
std::optional<TableCellEdits::Row> TableCellEdits::rowAfterEdit(int first, int last,
    const TextTableBlock& editedBlock, qreal rowHeight, qreal editedHeight) const
{
    const ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const int edited = m_editedCell->paragraph;
    const int row = editedBlock.startingRow();
    const auto inRow = [&](int k) {
        const TextTableBlock* block = k == edited ? &editedBlock : blockOf(k);
        return block && block->startingRow() == row;
    };
    Row found { edited, std::clamp(paragraphs.indexAtY(paragraphs.top(edited)), edited, last),
        editedHeight };
    // The row's end comes from the heights, as in cellsOfColumn(); its start has to be walked to,
    // since the cells before the last have no extent of their own.
    while (found.first > first && inRow(found.first - 1))
        --found.first;
    if (!inRow(found.last) || (found.last < last && inRow(found.last + 1)))
        return std::nullopt;
    // Each of its cells one paragraph. A cell left unmade (its height known, no layout) is one
    // paragraph on one line, no taller than the row was: its style is not looked up.
    bool unmade = false;
    for (int k = found.first; k <= found.last; ++k) {
        if (k == edited)
            continue;
        const ParagraphLayout* layout = paragraphs.layout(k);
        if (!layout) {
            if (!paragraphs.isExact(k))
                return std::nullopt;
            unmade = true;
            continue;
        }
        // Two adjoining paragraphs with one block form a single cell, whose height cannot be read
        // from one of them.
        const ParagraphLayout* next = k < found.last ? paragraphs.layout(k + 1) : nullptr;
        if (!layout->cell || layout->cell->needsPlacement || layout->damage
            || (next && next->cell && next->cell->block == layout->cell->block))
            return std::nullopt;
        // If the edited cell shrinks to 18 in a row of 30 and the others need 22, the row becomes
        // 22. An unmade cell might still need the 30, so that case is refused below.
        found.height = std::max(found.height, TableLayouter::cellHeight(*layout));
    }
    // A shrinking row whose unmade cells may be the tallest is laid out whole.
    if (unmade && found.height < rowHeight)
        return std::nullopt;
    return found;
}

// Gives the row's other cells the new height; the edited cell was placed when it was laid out.
void TableCellEdits::placeRow(const Row& row, int edited)
{
    ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const qreal top = paragraphs.top(row.first);
    const qreal oldTotal = paragraphs.totalHeight();
    for (int k = row.first; k <= row.last; ++k) {
        ParagraphLayout* layout = k == edited ? nullptr : paragraphs.layout(k);
        if (layout)
            TableLayouter::placeInRow(*layout, row.height);
    }
    // When the edited cell is the row's last, its height went into the list together with its
    // layout.
    if (row.last != edited) {
        if (ParagraphLayout* layout = paragraphs.layout(row.last))
            layout->height = row.height;
        paragraphs.setHeight(row.last, row.height, true);
    }
    // The row and all below it moved.
    emit m_manager.displayInvalidated(QRectF(
        0, top, TextContainer::kUnlimited, std::max(oldTotal, paragraphs.totalHeight()) - top));
}

} // namespace wendroft
