#include "Platform/Text/TableLayouter.h"

#include <algorithm>
#include <numeric>

namespace wendroft {

namespace {

qreal horizontalExtra(const TextTableBlock& block)
{
    return block.margin.left + block.border.left + block.padding.left + block.padding.right
        + block.border.right + block.margin.right;
}

qreal verticalExtra(const TextTableBlock& block)
{
    return block.margin.top + block.border.top + block.padding.top + block.padding.bottom
        + block.border.bottom + block.margin.bottom;
}

} // namespace

std::vector<qreal> TableLayouter::columnWidths(
    const std::vector<Cell>& cells, int columns, qreal width)
{
    std::vector<qreal> natural(std::size_t(columns), 0);
    std::vector<qreal> minimum(std::size_t(columns), 0);
    for (const Cell& cell : cells) {
        const auto column = std::size_t(std::clamp(cell.block->startingColumn(), 0, columns - 1));
        const qreal extra = horizontalExtra(*cell.block);
        natural[column] = std::max(natural[column], cell.widths.natural + extra);
        minimum[column] = std::max(minimum[column], cell.widths.minimum + extra);
    }
    const qreal naturalSum = std::accumulate(natural.begin(), natural.end(), qreal(0));
    const qreal minimumSum = std::accumulate(minimum.begin(), minimum.end(), qreal(0));
    std::vector<qreal> widths(static_cast<std::size_t>(columns));
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (naturalSum <= width) {
            const qreal share = naturalSum > 0 ? natural[c] / naturalSum : 1.0 / columns;
            widths[c] = natural[c] + (width - naturalSum) * share;
        } else if (minimumSum <= width) {
            const qreal lack = naturalSum - minimumSum;
            const qreal share = lack > 0 ? (natural[c] - minimum[c]) / lack : 1.0 / columns;
            widths[c] = minimum[c] + (width - minimumSum) * share;
        } else {
            widths[c] = minimum[c] * width / minimumSum;
        }
    }
    return widths;
}

std::vector<std::unique_ptr<ParagraphLayout>> TableLayouter::layOut(
    const std::vector<CellParagraph>& paragraphs, qreal left, qreal width)
{
    std::vector<Cell> cells;
    int columns = 1;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const ParagraphLayouter::Widths widths = m_layouter.measure(paragraphs[i].range);
        if (cells.empty() || cells.back().block != paragraphs[i].block)
            cells.push_back({ paragraphs[i].block, {}, {} });
        Cell& cell = cells.back();
        cell.paragraphs.push_back(i);
        cell.widths.natural = std::max(cell.widths.natural, widths.natural);
        cell.widths.minimum = std::max(cell.widths.minimum, widths.minimum);
        columns = std::max(
            { columns, cell.block->table()->numberOfColumns(), cell.block->startingColumn() + 1 });
    }
    const std::vector<qreal> widths = columnWidths(cells, columns, width);
    std::vector<qreal> lefts(widths.size());
    std::exclusive_scan(widths.begin(), widths.end(), lefts.begin(), left);

    std::vector<std::unique_ptr<ParagraphLayout>> result(paragraphs.size());
    std::vector<Cell> row;
    for (const Cell& cell : cells) {
        if (!row.empty() && row.front().block->startingRow() != cell.block->startingRow()) {
            layOutRow(paragraphs, row, lefts, widths, result);
            row.clear();
        }
        row.push_back(cell);
    }
    if (!row.empty())
        layOutRow(paragraphs, row, lefts, widths, result);
    return result;
}

void TableLayouter::layOutRow(const std::vector<CellParagraph>& paragraphs,
    const std::vector<Cell>& row, const std::vector<qreal>& columnLefts,
    const std::vector<qreal>& widths, std::vector<std::unique_ptr<ParagraphLayout>>& result)
{
    std::vector<qreal> cellHeights;
    qreal rowHeight = 0;
    for (const Cell& cell : row) {
        const TextTableBlock& block = *cell.block;
        const auto column
            = std::size_t(std::clamp(block.startingColumn(), 0, int(widths.size()) - 1));
        const qreal contentLeft
            = columnLefts[column] + block.margin.left + block.border.left + block.padding.left;
        const qreal contentWidth = std::max<qreal>(1, widths[column] - horizontalExtra(block));
        qreal contentHeight = 0;
        for (const std::size_t i : cell.paragraphs) {
            result[i] = m_layouter.layOut(paragraphs[i].range, contentLeft, contentWidth);
            result[i]->translate(contentHeight);
            contentHeight += result[i]->height;
        }
        cellHeights.push_back(contentHeight + verticalExtra(block));
        rowHeight = std::max(rowHeight, cellHeights.back());
    }
    for (std::size_t c = 0; c < row.size(); ++c) {
        const TextTableBlock& block = *row[c].block;
        const auto column
            = std::size_t(std::clamp(block.startingColumn(), 0, int(widths.size()) - 1));
        const qreal room = rowHeight - cellHeights[c];
        const qreal alignment = block.verticalAlignment == VerticalAlignment::Middle ? room / 2
            : block.verticalAlignment == VerticalAlignment::Bottom                   ? room
                                                                                     : 0;
        const QRectF frame(columnLefts[column] + block.margin.left, block.margin.top,
            widths[column] - block.margin.left - block.margin.right,
            rowHeight - block.margin.top - block.margin.bottom);
        for (const std::size_t i : row[c].paragraphs) {
            result[i]->translate(
                block.margin.top + block.border.top + block.padding.top + alignment);
            result[i]->cell = CellBox { frame, row[c].block, i == row[c].paragraphs.front() };
            result[i]->height = 0;
        }
    }
    result[row.back().paragraphs.back()]->height = rowHeight;
}

} // namespace wendroft
