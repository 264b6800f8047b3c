/*
 * Turns a table's paragraphs into placed layouts: cells are measured, the width is shared among
 * the columns, and each cell's text is laid out in its column's band and aligned in its row.
 * layOut is the full pass: measureCells fills m_measures by paragraph index, columnWidths turns
 * the column measures into m_grid, and layOutRow then makes the rows one by one. The other entry
 * points work on a table already laid out: gridAfterEdit and gridWithColumn answer with a changed
 * grid, or none when one column cannot change alone, while layOutCell, layOutEstimatedCell,
 * placeInRow and widen handle a single cell. Throughout, a row's height is carried by its last
 * paragraph and the others have height 0.
 */
#include "Platform/Text/TableLayouter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace wendroft {

namespace {

qreal horizontalExtra(const TextTableCellLook& look)
{
    return look.margin.left + look.border.left + look.padding.left + look.padding.right
        + look.border.right + look.margin.right;
}

qreal verticalExtra(const TextTableCellLook& look)
{
    return look.margin.top + look.border.top + look.padding.top + look.padding.bottom
        + look.border.bottom + look.margin.bottom;
}

// Where a cell stands across in the grid, the table's left edge at left: its column's left and
// width, and the band its text is laid out in.
struct CellColumn
{
    qreal left = 0;
    qreal width = 0;
    qreal contentLeft = 0;
    qreal contentWidth = 0;
};

// The grid's lefts count from the table's own left edge, so left is added here. The grid needs at
// least one column, or the clamp has no valid range. The band is kept at least 1 wide even where
// margins, borders and padding use up the column.
CellColumn cellColumn(const TextTableBlock& block, const TableLayouter::Grid& grid, qreal left)
{
    const TextTableCellLook& look = block.look();
    const auto column
        = std::size_t(std::clamp(block.startingColumn(), 0, int(grid.widths.size()) - 1));
    const qreal columnLeft = left + grid.lefts[column];
    return { columnLeft, grid.widths[column],
        columnLeft + look.margin.left + look.border.left + look.padding.left,
        std::max<qreal>(1, grid.widths[column] - horizontalExtra(look)) };
}

// The share of the width that one unbreakable piece may claim in a column.
constexpr qreal kWordCapShare = 0.3;
// A piece exactly as wide as its line may still wrap after rounding: a little room to spare.
constexpr qreal kWordSlack = 1;
// The share of the width a column of a table wider than it takes for its longest line.
constexpr qreal kOverflowLineShare = 0.5;
// The least room for text in a column, so that a caret and a letter fit in an empty one.
constexpr qreal kMinimumContent = 16;
// How far past the view's left edge, in view widths, a table's columns are measured exactly; a
// scroll that brings the view's right edge within half a width of the estimated ones measures on.
constexpr qreal kMeasuredReach = 2;
constexpr qreal kEstimateMargin = 1.5;

} // namespace

void TableLayouter::addCell(Column& column, const Cell& cell, qreal width)
{
    addCell(column, *cell.block, cell.widths, width);
}

// Widens the column's running maximums by one cell. Natural and minimum include the cell's own
// extra, so cells with different padding compare by the full room they need. With a width of 500
// the cap is 150: a word 200 wide in a cell with an extra of 10 asks for a minimum of 160, not
// 211.
void TableLayouter::addCell(
    Column& column, const TextTableBlock& block, ParagraphLayouter::Widths widths, qreal width)
{
    // A word wider than this breaks anywhere: a long address or a picture cannot take the table.
    const qreal cap = kWordCapShare * width;
    const qreal extra = horizontalExtra(block.look());
    column.extra = std::max(column.extra, extra);
    column.natural = std::max(column.natural, widths.natural + extra);
    column.minimum = std::max(column.minimum, std::min(widths.minimum + kWordSlack, cap) + extra);
}

// The minimum is raised before the natural width, so that natural >= minimum holds afterwards, as
// columnWidths relies on. An empty column with an extra of 10 comes out as 26 for both.
TableLayouter::Column TableLayouter::floored(Column column)
{
    column.minimum = std::max(column.minimum, column.extra + kMinimumContent);
    column.natural = std::max(column.natural, column.minimum);
    return column;
}

// Expects a column that went through floored, so the result is at least its minimum. With a width
// of 400, a column of natural 900 and minimum 130 gets 200, while one of natural 150 keeps 150 and
// wraps nothing.
qreal TableLayouter::overflowing(const Column& floored, qreal width)
{
    // The table scrolls sideways anyway: a column wraps only a line longer than its share.
    return std::min(floored.natural, std::max(floored.minimum, kOverflowLineShare * width));
}

std::vector<TableLayouter::Column> TableLayouter::measureColumns(
    const std::vector<Cell>& cells, int columns, qreal width)
{
    std::vector<Column> result(static_cast<std::size_t>(columns));
    for (const Cell& cell : cells)
        addCell(result[std::size_t(std::clamp(cell.block->startingColumn(), 0, columns - 1))], cell,
            width);
    return result;
}

// The offset is how far the view's left edge stands into the table. With a width of 400 and 1200
// measured, an offset of 600 is still far enough away, and anything above it is near.
bool TableLayouter::nearsEstimates(qreal offset, qreal width, qreal measuredWidth)
{
    return offset + kEstimateMargin * width > measuredWidth;
}

// Finds a paragraph's widths by the cheapest way that will do: from a kept layout that was
// measured exactly, then from an estimate if allowed, then by measuring. A kept layout must have a
// cell, which layOut ensures by dropping those without one. Exact measuring also fills the
// paragraph's slot in m_shapings, which cellParagraph uses later.
TableLayouter::Measure TableLayouter::measureParagraph(
    std::size_t paragraph, TextRange range, const ParagraphLayout* kept, bool estimating)
{
    if (kept && !kept->cell->estimated)
        return { { kept->cell->naturalWidth, kept->cell->minimumWidth }, false, std::nullopt };
    if (estimating) {
        // A range that has no estimate falls through to exact measuring, and its measure is then
        // not marked as estimated.
        if (auto estimate = m_layouter.estimate(range))
            return { estimate->widths, true, std::move(estimate) };
    }
    return { m_layouter.measure(range, &m_shapings[paragraph]), false, std::nullopt };
}

// Measures columns from the left, exactly as far as they matter to the view, and estimates the
// rest. This works column by column because the decision to stop needs a column's final width,
// which takes all of its cells.
void TableLayouter::measureCells(const std::vector<CellParagraph>& paragraphs,
    std::vector<Cell>& cells, int columns, qreal offset, qreal width, bool mayOverflow,
    const std::vector<std::unique_ptr<ParagraphLayout>>& kept)
{
    const auto columnOf = [&](const Cell& cell) {
        return std::size_t(std::clamp(cell.block->startingColumn(), 0, columns - 1));
    };
    // The cells column by column, each column's in the text's order: a column's cells are
    // byColumn[starts[k]] up to byColumn[starts[k + 1]].
    std::vector<std::size_t> starts(std::size_t(columns) + 1);
    // Each count goes one slot further on, so that the running sum turns counts into starts. Cells
    // in columns 0, 1, 2, 0 give 0, 2, 1, 1, then starts of 0, 2, 3, 4, and byColumn becomes 0, 3,
    // 1, 2.
    for (const Cell& cell : cells)
        ++starts[columnOf(cell) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<std::size_t> byColumn(cells.size());
    std::vector<std::size_t> next(starts.begin(), starts.end() - 1);
    for (std::size_t c = 0; c < cells.size(); ++c)
        byColumn[next[columnOf(cells[c])]++] = c;
    // The columns measured so far overflow for certain once their minimums do: then the width
    // of each one depends on its own cells only, and those past the view may be estimated.
    qreal minimumSum = 0;
    qreal right = 0;
    const auto measure = [&](Cell& cell, bool estimating) {
        for (const std::size_t i : cell.paragraphs.indexes()) {
            m_measures[i] = measureParagraph(i, paragraphs[i].range, kept[i].get(), estimating);
            cell.widths.natural = std::max(cell.widths.natural, m_measures[i].widths.natural);
            cell.widths.minimum = std::max(cell.widths.minimum, m_measures[i].widths.minimum);
        }
    };
    std::size_t column = 0;
    for (; column < std::size_t(columns); ++column) {
        Column measured;
        for (std::size_t k = starts[column]; k < starts[column + 1]; ++k) {
            measure(cells[byColumn[k]], false);
            addCell(measured, cells[byColumn[k]], width);
        }
        // A table that must fit shares its width by the sums over all columns, so an estimate in
        // one would shift the others: here every column is measured exactly.
        if (!mayOverflow)
            continue;
        const Column floor = floored(measured);
        minimumSum += floor.minimum;
        right += overflowing(floor, width);
        // Both conditions are needed: the first makes the widths independent of the columns still
        // to come, the second puts those columns out of the view's reach. With a width of 400 and
        // an offset of 100, measuring stops once the columns end past 900.
        if (minimumSum > width && right > offset + kMeasuredReach * width)
            break;
    }
    // The columns past those are estimated, each cell on its own: in the text's order, which
    // is the order their attributes lie in memory.
    for (Cell& cell : cells) {
        // After a break, column is the last one measured exactly. When the loop ran to its end it
        // equals columns, and no cell is estimated.
        if (columnOf(cell) > column)
            measure(cell, true);
    }
}

// Picks one rule for the whole table from the sums, tried from roomy to tight: spread the spare
// room, share it between minimum and natural, overflow, or squeeze. The sums must be complete
// before the first width is worked out, hence the two loops.
std::vector<qreal> TableLayouter::columnWidths(
    std::vector<Column> columns, qreal width, bool mayOverflow)
{
    qreal naturalSum = 0;
    qreal minimumSum = 0;
    qreal floorSum = 0;
    for (Column& column : columns) {
        column = floored(column);
        naturalSum += column.natural;
        minimumSum += column.minimum;
        floorSum += column.extra + kMinimumContent;
    }
    const auto count = qreal(columns.size());
    std::vector<qreal> widths;
    widths.reserve(columns.size());
    for (const Column& column : columns) {
        // Spare room goes out in proportion to the natural widths: naturals of 50 and 150 in a
        // width of 300 become 75 and 225. The floor under each column keeps naturalSum above zero.
        if (naturalSum <= width) {
            widths.push_back(column.natural + (width - naturalSum) * column.natural / naturalSum);
        } else if (minimumSum <= width) {
            // Each column gets its minimum plus a part of the remaining room, by how much it lacks
            // to its natural width. Minimums of 50 and 100 with naturals of 150 and 300 in a width
            // of 300 leave 150 to share, giving 100 and 200.
            const qreal lack = naturalSum - minimumSum;
            const qreal share = lack > 0 ? (column.natural - column.minimum) / lack : 1 / count;
            widths.push_back(column.minimum + (width - minimumSum) * share);
        } else if (mayOverflow) {
            // The only rule where a column's width depends on its own cells and not on the sums,
            // which is what resized builds on.
            widths.push_back(overflowing(column, width));
        } else if (floorSum >= width) {
            // Not even the floors fit, so each column stays at its floor and the table may end up
            // wider than width.
            widths.push_back(column.extra + kMinimumContent);
        } else {
            // Squeezed to fit: every column gives up the same part of what it has above its floor.
            const qreal floor = column.extra + kMinimumContent;
            // Here minimumSum > width > floorSum, so the divisor is positive. With a width of 200,
            // floors of 30 and 30 and minimums of 130 and 210, each column keeps half of what it
            // has above its floor: 80 and 120.
            widths.push_back(
                floor + (column.minimum - floor) * (width - floorSum) / (minimumSum - floorSum));
        }
    }
    return widths;
}

TableLayouter::TableLayouter(ParagraphLayouter& layouter, Room* room)
    : m_layouter(layouter)
    , m_measures(room ? room->measures : m_ownRoom.measures)
{ }

// Expects the paragraphs in text order, with those of a cell next to each other and the cells row
// by row: cells and rows are told apart only by comparing neighbours. The kept layouts go by the
// same index and may be fewer or null.
TableLayouter::Placement TableLayouter::layOut(const std::vector<CellParagraph>& paragraphs,
    qreal left, qreal width, bool mayOverflow, std::vector<std::unique_ptr<ParagraphLayout>> kept)
{
    kept.resize(paragraphs.size());
    // Measures and shapings are found by paragraph index, so both are emptied and sized anew: an
    // entry left from an earlier table would be taken for this one's.
    m_measures.assign(paragraphs.size(), {});
    m_shapings.clear();
    m_shapings.resize(paragraphs.size());
    std::vector<Cell> cells;
    cells.reserve(paragraphs.size());
    int columns = 1;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        std::unique_ptr<ParagraphLayout>& old = kept[i];
        // A kept layout is usable only if it is complete and belongs to this very block object.
        // Later steps read its cell without checking, so the others must go before anything is
        // measured.
        if (old && (!old->cell || old->cell->block != paragraphs[i].block || !old->isComplete()))
            old.reset();
        if (cells.empty() || cells.back().block != paragraphs[i].block)
            cells.push_back({ paragraphs[i].block, { i, i }, {} });
        Cell& cell = cells.back();
        cell.paragraphs.end = i + 1;
        // A cell may start beyond the number of columns its table states: one starting in column 4
        // of a table of 3 makes 5 columns.
        columns = std::max(
            { columns, cell.block->table()->numberOfColumns(), cell.block->startingColumn() + 1 });
    }
    // A table scrolled sideways has a negative left, so -left is how far the view stands into it.
    measureCells(paragraphs, cells, columns, -left, width, mayOverflow, kept);
    m_grid.columns = measureColumns(cells, columns, width);
    m_grid.widths = columnWidths(m_grid.columns, width, mayOverflow);
    m_grid.lefts.resize(m_grid.widths.size());
    // The grid's lefts start at 0 so that the grid stays valid when the table moves sideways. The
    // local lefts below start at the table's actual left and serve this pass only.
    std::exclusive_scan(m_grid.widths.begin(), m_grid.widths.end(), m_grid.lefts.begin(), qreal(0));
    m_grid.width = width;
    m_grid.mayOverflow = mayOverflow;
    const std::vector<qreal>& widths = m_grid.widths;
    std::vector<qreal> lefts(widths.size());
    std::exclusive_scan(widths.begin(), widths.end(), lefts.begin(), left);

    Placement result;
    result.layouts.resize(paragraphs.size());
    result.heights.assign(paragraphs.size(), 0);
    result.right = left;
    std::vector<Cell> row;
    for (const Cell& cell : cells) {
        if (!row.empty() && row.front().block->startingRow() != cell.block->startingRow()) {
            layOutRow(paragraphs, row, lefts, widths, kept, result);
            row.clear();
        }
        row.push_back(cell);
    }
    if (!row.empty())
        layOutRow(paragraphs, row, lefts, widths, kept, result);
    // Releases the shapings no layout took over, such as those of cells whose kept lines were used
    // again.
    m_shapings.clear();
    return result;
}

// Uses the kept layout again if its text band has the same width and it is as exact as the measure
// asks, since its line breaks then still hold. An estimated layout is therefore replaced once its
// paragraph has been measured exactly.
std::unique_ptr<ParagraphLayout> TableLayouter::cellParagraph(std::size_t paragraph,
    TextRange range, qreal left, qreal width, std::unique_ptr<ParagraphLayout> kept)
{
    Measure& measure = m_measures[paragraph];
    if (!kept || kept->cell->estimated != measure.estimated
        || std::abs(kept->cell->textWidth - width) > 1e-6) {
        if (measure.estimated && !measure.estimate)
            measure.estimate = m_layouter.estimate(range);
        if (measure.estimate) {
            if (auto layout
                = m_layouter.layOutUnshaped(range, left, width, std::move(*measure.estimate)))
                return layout;
        }
        return m_layouter.layOutMeasured(range, left, width, std::move(m_shapings[paragraph]));
    }
    // Its lines back where a new layout would put them: at the top of its band.
    kept->translate(-kept->cell->textShift);
    kept->shiftSideways(left - kept->cell->textLeft);
    // The height was overwritten with 0 or the row's height when the row was placed. layOutRow
    // stacks and measures by it, so the paragraph's own height has to be back first.
    kept->height = kept->cell->ownHeight;
    return kept;
}

// The height of a cell that needs no layout yet, or none if it has to be made. Only a cell of one
// estimated paragraph qualifies. Its entry among the layouts stays null, and just its height
// counts in the row.
std::optional<qreal> TableLayouter::unmadeHeight(const Cell& cell, qreal width) const
{
    if (cell.paragraphs.size() != 1)
        return std::nullopt;
    const Measure& measure = m_measures[cell.paragraphs.front()];
    if (!measure.estimated || !measure.estimate)
        return std::nullopt;
    return ParagraphLayouter::unshapedHeight(*measure.estimate, width);
}

// Works in two passes, because aligning a cell needs the height of the row and that is known only
// once its tallest cell is done. The first makes the text and stacks each cell's paragraphs from
// 0, the second moves them into place.
void TableLayouter::layOutRow(const std::vector<CellParagraph>& paragraphs,
    const std::vector<Cell>& row, const std::vector<qreal>& columnLefts,
    const std::vector<qreal>& widths, std::vector<std::unique_ptr<ParagraphLayout>>& kept,
    Placement& result)
{
    std::vector<qreal> cellHeights;
    qreal rowHeight = 0;
    for (const Cell& cell : row) {
        const TextTableBlock& block = *cell.block;
        const auto column
            = std::size_t(std::clamp(block.startingColumn(), 0, int(widths.size()) - 1));
        const TextTableCellLook& look = block.look();
        const qreal contentLeft
            = columnLefts[column] + look.margin.left + look.border.left + look.padding.left;
        const qreal contentWidth = std::max<qreal>(1, widths[column] - horizontalExtra(look));
        qreal contentHeight = 0;
        if (const auto unmade = unmadeHeight(cell, contentWidth)) {
            contentHeight = *unmade;
        } else {
            for (const std::size_t i : cell.paragraphs.indexes()) {
                const Measure& measure = m_measures[i];
                std::unique_ptr<ParagraphLayout>& layout = result.layouts[i];
                layout = cellParagraph(
                    i, paragraphs[i].range, contentLeft, contentWidth, std::move(kept[i]));
                const qreal own = layout->height;
                // Paragraphs of 20 and 30 in one cell start at 0 and 20 and make 50 in all. The
                // offset is also stored as the paragraph's textShift, to which the second pass
                // adds its own shift, so that the sum can be undone later.
                layout->translate(contentHeight);
                layout->cell = CellBox { {}, cell.block, false, contentLeft, contentWidth,
                    contentHeight, measure.widths.natural, measure.widths.minimum, own, false,
                    measure.estimated };
                contentHeight += own;
            }
        }
        cellHeights.push_back(contentHeight + verticalExtra(look));
        rowHeight = std::max(rowHeight, cellHeights.back());
    }
    for (std::size_t c = 0; c < row.size(); ++c) {
        const TextTableBlock& block = *row[c].block;
        const auto column
            = std::size_t(std::clamp(block.startingColumn(), 0, int(widths.size()) - 1));
        const TextTableCellLook& look = block.look();
        const QRectF frame = cellFrame(look, columnLefts[column], widths[column], rowHeight);
        result.right = std::max(result.right, frame.right());
        // The first paragraph answers for the cell: columns are estimated or measured as a whole,
        // and the least left is where estimated widths begin.
        if (m_measures[row[c].paragraphs.front()].estimated)
            result.estimatedLeft = std::min(result.estimatedLeft, frame.left());
        const qreal shift = placementShift(look, rowHeight, cellHeights[c]);
        for (const std::size_t i : row[c].paragraphs.indexes()) {
            ParagraphLayout* layout = result.layouts[i].get();
            if (!layout)
                continue;
            layout->translate(shift);
            CellBox& box = *layout->cell;
            box.frame = frame;
            box.drawsCell = i == row[c].paragraphs.front();
            box.textShift += shift;
            // Zero for each paragraph, until the row's last one gets the whole height below.
            // Paragraphs stacked by their heights thus share one top within a row and count it
            // once.
            layout->height = 0;
        }
    }
    const std::size_t last = row.back().paragraphs.back();
    // Recorded apart from the layouts, because the row's last cell may be left unmade and then has
    // no layout to hold it.
    result.heights[last] = rowHeight;
    if (result.layouts[last])
        result.layouts[last]->height = rowHeight;
}

// How far text laid out from 0 moves down in its row; cellHeight includes margins, borders and
// padding. With a row of 60, a cell of 40 and 5 above the text, the shift is 5 at the top, 15 in
// the middle and 25 at the bottom.
qreal TableLayouter::placementShift(
    const TextTableCellLook& look, qreal rowHeight, qreal cellHeight)
{
    const qreal room = rowHeight - cellHeight;
    const qreal alignment = look.verticalAlignment == VerticalAlignment::Middle ? room / 2
        : look.verticalAlignment == VerticalAlignment::Bottom                   ? room
                                                                                : 0;
    return look.margin.top + look.border.top + look.padding.top + alignment;
}

QRectF TableLayouter::cellFrame(
    const TextTableCellLook& look, qreal left, qreal width, qreal rowHeight)
{
    return QRectF(left + look.margin.left, look.margin.top,
        width - look.margin.left - look.margin.right,
        rowHeight - look.margin.top - look.margin.bottom);
}

// Taken from ownHeight, since the layout's height is 0 or the row's once placed. It counts this
// one paragraph only, so it is the cell's height only where the paragraph is all of the cell's
// text.
qreal TableLayouter::cellHeight(const ParagraphLayout& layout)
{
    return layout.cell->ownHeight + verticalExtra(layout.cell->block->look());
}

// Aligns a cell anew after its row's height changed, without laying its text out again. As it goes
// by cellHeight, the cell must have a single paragraph. The layout's height is left alone, so the
// row's last paragraph needs its new height set separately.
void TableLayouter::placeInRow(ParagraphLayout& layout, qreal rowHeight)
{
    CellBox& box = *layout.cell;
    const TextTableCellLook& look = box.block->look();
    const qreal shift = placementShift(look, rowHeight, cellHeight(layout));
    // Moves by the difference only: from a shift of 5 to one of 15 the text goes down by 10, and a
    // second call with the same height moves nothing.
    layout.translate(shift - box.textShift);
    box.textShift = shift;
    // Its column stays: as cellFrame places it down and tall.
    box.frame = QRectF(box.frame.left(), look.margin.top, box.frame.width(),
        rowHeight - look.margin.top - look.margin.bottom);
}

// Undoes cellFrame's subtraction of the margins, so any placed cell can tell the height of its
// row, not just the one that carries it.
qreal TableLayouter::rowHeight(const ParagraphLayout& layout)
{
    const TextTableCellLook& look = layout.cell->block->look();
    return layout.cell->frame.height() + look.margin.top + look.margin.bottom;
}

// Expects the grid to hold the column's new measures already, with the old ones in was. Overflow
// on one side only is not enough: minimums going from 410 to 395 in a width of 400 switch the rule
// in columnWidths, and with it other columns' widths.
bool TableLayouter::overflowsBeforeAndAfter(const Grid& grid, std::size_t index, const Column& was)
{
    if (!grid.mayOverflow)
        return false;
    // Summed as columnWidths sums them, so that both tell the same.
    const auto minimum = [](const Column& column) {
        return std::max(column.minimum, column.extra + kMinimumContent);
    };
    qreal before = 0;
    qreal after = 0;
    for (std::size_t c = 0; c < grid.columns.size(); ++c) {
        before += minimum(c == index ? was : grid.columns[c]);
        after += minimum(grid.columns[c]);
    }
    return before > grid.width && after > grid.width;
}

// Updates the grid from one cell's old and new widths without looking at the other cells of its
// column. The grid is a copy, so giving up halfway leaves the caller's as it was.
std::optional<TableLayouter::Grid> TableLayouter::gridAfterEdit(Grid grid,
    const TextTableBlock& block, ParagraphLayouter::Widths before, ParagraphLayouter::Widths after)
{
    if (grid.columns.empty())
        return std::nullopt;
    const auto index
        = std::size_t(std::clamp(block.startingColumn(), 0, int(grid.columns.size()) - 1));
    Column& column = grid.columns[index];
    const Column was = column;
    const qreal extra = horizontalExtra(block.look());
    const qreal cap = kWordCapShare * grid.width;
    // The column keeps the widest of its cells: a cell that grows past it sets it, one that was
    // narrower leaves it, and the widest one narrowing leaves it to the others.
    const auto follow = [](qreal& widest, qreal was, qreal is) {
        // With the widest at 100, a cell going from 80 to 120 sets 120, and one going from 80 to
        // 90 changes nothing. One going from 100 to 90 fails, as the next widest cell is not known
        // here.
        if (is >= widest) {
            widest = is;
            return true;
        }
        return was < widest;
    };
    // The old and new minimums are capped as in addCell, or they would not compare with the
    // column's. With a cap of 150, a word shrinking from 200 to 180 counts as 150 both times and
    // changes nothing.
    if (!follow(column.natural, before.natural + extra, after.natural + extra)
        || !follow(column.minimum, std::min(before.minimum + kWordSlack, cap) + extra,
            std::min(after.minimum + kWordSlack, cap) + extra))
        return std::nullopt;
    return resized(std::move(grid), index, was);
}

// Builds the column anew from its cells, which also settles the case gridAfterEdit gives up on,
// the widest cell narrowing. The list must hold all of the column's cells: one left out could
// leave the column too narrow for it.
std::optional<TableLayouter::Grid> TableLayouter::gridWithColumn(
    Grid grid, std::size_t index, const std::vector<CellWidths>& cells)
{
    if (index >= grid.columns.size())
        return std::nullopt;
    Column& column = grid.columns[index];
    const Column was = column;
    column = {};
    for (const CellWidths& cell : cells)
        addCell(column, *cell.block, cell.widths, grid.width);
    return resized(std::move(grid), index, was);
}

// Works out the widths after column index got new measures, and answers none if any other column
// would change width, since its cells would then need new lines.
std::optional<TableLayouter::Grid> TableLayouter::resized(
    Grid grid, std::size_t index, const Column& was)
{
    const Column& column = grid.columns[index];
    if (overflowsBeforeAndAfter(grid, index, was)) {
        // Each column of an overflowing table is as wide as its own cells make it: the others
        // keep their widths, and those right of the column move.
        const qreal width = overflowing(floored(column), grid.width);
        if (width != grid.widths[index]) {
            grid.widths[index] = width;
            // Only the lefts from this column on are summed again, starting from its own, which
            // stays. Widths of 100, 120 and 80 with the second growing to 150 turn lefts of 0,
            // 100, 220 into 0, 100, 250.
            std::exclusive_scan(grid.widths.begin() + std::ptrdiff_t(index), grid.widths.end(),
                grid.lefts.begin() + std::ptrdiff_t(index), grid.lefts[index]);
        }
        return grid;
    }
    std::vector<qreal> widths = columnWidths(grid.columns, grid.width, grid.mayOverflow);
    for (std::size_t c = 0; c < widths.size(); ++c) {
        // Unchanged sums give exactly equal widths, so no tolerance is needed. A table of a single
        // column passes at any edit: in a width of 300, naturals of 100 and 120 both come out as
        // 300.
        if (c != index && widths[c] != grid.widths[c])
            return std::nullopt;
    }
    if (widths[index] != grid.widths[index]) {
        grid.widths = std::move(widths);
        std::exclusive_scan(grid.widths.begin(), grid.widths.end(), grid.lefts.begin(), qreal(0));
    }
    return grid;
}

// Whether the text would look the same in the column's new band, so that widen can do instead of a
// new layout. It takes a single finished line, as a second one could flow back into the first when
// there is more room. The band must start where it did and be no narrower.
bool TableLayouter::holdsWhenWider(const ParagraphLayout& layout, const Grid& grid, qreal left)
{
    if (!layout.cell || layout.cell->estimated || layout.cell->needsPlacement || layout.damage
        || layout.preedit.isActive() || !layout.attachments.empty() || layout.lines.size() != 1
        || layout.pieces.size() != 1 || !layout.isComplete())
        return false;
    const QTextLayout* shaping = layout.pieces.front().textLayout.get();
    if (!shaping || shaping->lineCount() != 1 || shaping->text().isEmpty())
        return false;
    // Left-aligned text left to right starts at the band's left, however wide the band.
    const QTextOption option = shaping->textOption();
    // Where the option leaves the direction open, the text itself decides.
    const bool leftToRight = option.textDirection() == Qt::LeftToRight
        || (option.textDirection() != Qt::RightToLeft && !shaping->text().isRightToLeft());
    const CellColumn column = cellColumn(*layout.cell->block, grid, left);
    return leftToRight && option.alignment() == Qt::AlignLeft
        && column.contentLeft == layout.cell->textLeft
        && column.contentWidth >= layout.cell->textWidth;
}

// Only for a layout that holdsWhenWider accepts: lines, text band and frame take the new width,
// while the text keeps its place and its breaks.
void TableLayouter::widen(ParagraphLayout& layout, const Grid& grid, qreal left)
{
    CellBox& cell = *layout.cell;
    const TextTableCellLook& look = cell.block->look();
    const CellColumn column = cellColumn(*cell.block, grid, left);
    for (std::size_t n = 0; n < layout.lines.size(); ++n) {
        LineBox line = layout.lines[n];
        line.rect.setWidth(column.contentWidth);
        layout.lines.set(n, line);
    }
    cell.textWidth = column.contentWidth;
    cell.frame.setWidth(column.width - look.margin.left - look.margin.right);
}

// Makes a single cell from an estimate, in a row whose height is already known. It turns to exact
// measuring if the range has no estimate or cannot be laid out unshaped, so the result may not be
// marked as estimated.
std::unique_ptr<ParagraphLayout> TableLayouter::layOutEstimatedCell(
    TextRange range, const TextTableBlockPtr& block, const Grid& grid, qreal left, qreal rowHeight)
{
    auto estimate = m_layouter.estimate(range);
    if (!estimate)
        return layOutCell(range, block, grid, left, rowHeight, m_layouter.measure(range));
    const TextTableCellLook& look = block->look();
    const CellColumn column = cellColumn(*block, grid, left);
    // Copied before the estimate is moved into the layout, as the cell records them below.
    const ParagraphLayouter::Widths widths = estimate->widths;
    std::unique_ptr<ParagraphLayout> layout = m_layouter.layOutUnshaped(
        range, column.contentLeft, column.contentWidth, std::move(*estimate));
    if (!layout)
        return layOutCell(range, block, grid, left, rowHeight, m_layouter.measure(range));
    const qreal own = layout->height;
    const qreal shift = placementShift(look, rowHeight, own + verticalExtra(look));
    layout->translate(shift);
    layout->cell = CellBox { cellFrame(look, column.left, column.width, rowHeight), block, true,
        column.contentLeft, column.contentWidth, shift, widths.natural, widths.minimum, own, false,
        true };
    layout->height = 0;
    return layout;
}

// Lays out a cell of one paragraph in its grid column, with the row's height taken as given. If
// the text turns out taller than the row, the alignment shift is off until placeInRow gets the new
// height. The widths passed in are recorded in the cell, where a later full pass reads them
// instead of measuring.
std::unique_ptr<ParagraphLayout> TableLayouter::layOutCell(TextRange range,
    const TextTableBlockPtr& block, const Grid& grid, qreal left, qreal rowHeight,
    ParagraphLayouter::Widths widths, std::unique_ptr<QTextLayout> shaping)
{
    const TextTableCellLook& look = block->look();
    const CellColumn column = cellColumn(*block, grid, left);
    std::unique_ptr<ParagraphLayout> layout = m_layouter.layOutMeasured(
        range, column.contentLeft, column.contentWidth, std::move(shaping));
    const qreal own = layout->height;
    const qreal shift = placementShift(look, rowHeight, own + verticalExtra(look));
    layout->translate(shift);
    layout->cell = CellBox { cellFrame(look, column.left, column.width, rowHeight), block, true,
        column.contentLeft, column.contentWidth, shift, widths.natural, widths.minimum, own,
        false };
    // Also 0 when this is the row's last paragraph, so whoever puts it there has to give it the
    // row's height.
    layout->height = 0;
    return layout;
}

} // namespace wendroft
