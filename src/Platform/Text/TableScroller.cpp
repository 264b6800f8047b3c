/*
 * Moves a table sideways and keeps what is drawn of it inside its cells and the container. A
 * scroll is clamped to the table's range and stored, then the table is either laid out again or
 * its existing layouts are shifted, and last the manager's signals go out. Questions about a cell
 * first ask the manager for its boxes, so that their answers rest on a finished layout. Painting
 * splits a range into plain text and cells, and clips the cells alone.
 */
#include "Platform/Text/TableScroller.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextTableBlock.h"

#include <QPainter>

#include <algorithm>

namespace wendroft {

TableScroller::TableScroller(LayoutManager& manager)
    : m_manager(manager)
{ }

std::optional<TableScroller::Scroll> TableScroller::tableScroll(int glyphIndex)
{
    if (!m_manager.m_container || m_manager.m_paragraphs->count() == 0)
        return std::nullopt;
    const int paragraph
        = m_manager.paragraphAt(std::clamp(glyphIndex, 0, m_manager.numberOfGlyphs()));
    const TextTable* table = m_manager.m_tables.tableOf(paragraph);
    if (!table)
        return std::nullopt;
    // Called for its effect: the table is laid out if need be, so the width in the entry read next
    // is current.
    m_manager.boxesOf(paragraph);
    const TableScrolls::Entry entry = m_offsets.entry(table);
    // A table 900 wide in a container of 600 may scroll 300; one 400 wide gives 0, not -200.
    return Scroll { entry.offset, std::max<qreal>(0, entry.width - m_manager.containerWidth()) };
}

qreal TableScroller::scrollTable(int glyphIndex, qreal dx)
{
    const auto scroll = tableScroll(glyphIndex);
    if (!scroll || !m_manager.m_container->tablesMayOverflow())
        return 0;
    // At offset 280 with range 300, a dx of 50 stops at 300 and 20 is returned. An offset left
    // beyond a range that has shrunk is pulled back here too.
    const qreal offset = std::clamp(scroll->offset + dx, qreal(0), scroll->range);
    if (offset == scroll->offset)
        return 0;
    const ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const int paragraph
        = m_manager.paragraphAt(std::clamp(glyphIndex, 0, m_manager.numberOfGlyphs()));
    const auto [first, last] = m_manager.m_tables.unitOf(paragraph);
    // The style and its block exist here, since tableScroll gave a value only after finding the
    // paragraph's table through them.
    const TextTableBlockPtr block
        = ParagraphLayouter::styleAt(m_manager.m_storage->text(), paragraphs.start(paragraph))
              ->textBlock;
    // The whole entry is copied and only its offset changed, so the width, measured width and grid
    // are kept.
    TableScrolls::Entry entry = m_offsets.entry(block->table().get());
    entry.offset = offset;
    m_offsets.set(block->table(), entry);
    const qreal width = m_manager.containerWidth();
    // Columns sized by an estimate are measured before they come in sight.
    if (TableLayouter::nearsEstimates(offset, width, entry.measuredWidth)) {
        m_manager.layOutUnit(first, {});
    } else {
        // Cells move against the offset: from 100 to 130 they shift by -30.
        shiftTable(first, last, scroll->offset - offset);
        m_manager.m_cellEdits.tableScrolled(block->table(), scroll->offset - offset);
    }
    // Tops are read after the layout above, so the rect covers the table's present height.
    emit m_manager.displayInvalidated(
        QRectF(0, paragraphs.top(first), width, paragraphs.top(last + 1) - paragraphs.top(first)));
    emit m_manager.tableScrolled();
    return offset - scroll->offset;
}

void TableScroller::shiftTable(int first, int last, qreal dx)
{
    for (int i = first; i <= last; ++i) {
        // Cells sized by an estimate may have no layout yet, and there is nothing to move for
        // them.
        if (ParagraphLayout* layout = m_manager.m_paragraphs->layout(i))
            layout->shiftSideways(dx);
    }
    m_manager.m_usedWidth.reset();
}

int TableScroller::tableGlyphAt(QPointF point)
{
    const ParagraphList& paragraphs = *m_manager.m_paragraphs;
    if (!m_manager.m_container || paragraphs.count() == 0 || point.y() < 0
        || point.y() >= paragraphs.totalHeight())
        return -1;
    // Only y decides: a point beside the cells still finds the table, and the glyph returned
    // starts a paragraph there, not necessarily the one under the point.
    const int paragraph = m_manager.paragraphAtY(point.y());
    return m_manager.m_tables.tableOf(paragraph) ? paragraphs.start(paragraph) : -1;
}

std::optional<QRectF> TableScroller::cellClipRect(int glyphIndex)
{
    if (!m_manager.m_container || m_manager.m_paragraphs->count() == 0)
        return std::nullopt;
    const int paragraph
        = m_manager.paragraphAt(std::clamp(glyphIndex, 0, m_manager.numberOfGlyphs()));
    if (!m_manager.m_tables.tableOf(paragraph))
        return std::nullopt;
    const ParagraphLayout* layout = m_manager.boxesOf(paragraph);
    if (!layout->cell)
        return std::nullopt;
    // The frame is relative to its paragraph's top, hence the translation; the default context
    // adds no origin, which keeps the result in container coordinates.
    return clippedToColumn(
        layout->cell->frame.translated(0, m_manager.m_paragraphs->top(paragraph)), PaintContext());
}

QRectF TableScroller::clippedToColumn(const QRectF& rect, const PaintContext& context) const
{
    if (!m_manager.m_container || !m_manager.m_container->tablesMayOverflow())
        return rect;
    const qreal left = std::max(rect.left(), context.origin.x());
    const qreal right = std::min(rect.right(), context.origin.x() + m_manager.containerWidth());
    // With the origin at 10 and a container 600 wide, a cell from -50 to 70 is cut to 10 to 70.
    // One from 700 to 800 lies wholly outside and gets width 0 rather than a negative one.
    return QRectF(left, rect.top(), std::max<qreal>(0, right - left), rect.height());
}

// A cell's runs and selection end at its box's edges, as its text does.
void TableScroller::fillClippedToCells(QPainter& painter, TextRange range, const QColor& color,
    const PaintContext& context, const std::function<QList<QRectF>(TextRange)>& rectsOf)
{
    const ParagraphList& paragraphs = *m_manager.m_paragraphs;
    const auto fill = [&](TextRange piece) {
        QList<QRectF> rects = rectsOf(piece);
        if (rects.isEmpty())
            return;
        for (QRectF& rect : rects)
            rect.translate(context.origin);
        m_manager.fillBackgroundRects(painter, rects, piece, color, context);
    };
    int plain = range.location; // where the text outside tables not yet filled starts
    const int last = m_manager.paragraphAt(range.end() - 1);
    for (int i = paragraphs.indexAt(range.location); i <= last; ++i) {
        if (!m_manager.m_tables.tableOf(i))
            continue;
        const TextRange cell = paragraphs.range(i).intersection(range);
        // For a range of 0 to 49 with cells at 10 to 19 and 20 to 29, this fills 0 to 9, nothing
        // between the cells, and the last step fills 30 to 49.
        if (plain < cell.location)
            fill({ plain, cell.location - plain });
        // Moved on before the checks below, so that a cell skipped there is not filled later as
        // plain text, unclipped.
        plain = cell.end();
        const ParagraphLayout* layout = m_manager.boxesOf(i);
        if (!layout->cell || m_manager.isOutsideDrawnSpan(*layout))
            continue;
        painter.save();
        // Intersecting keeps the clip the painter came with. Without the restore, each cell's clip
        // would also cut the next cell and the plain text after it.
        painter.setClipRect(clippedToColumn(layout->cell->frame.translated(
                                                context.origin + QPointF(0, paragraphs.top(i))),
                                context),
            Qt::IntersectClip);
        fill(cell);
        painter.restore();
    }
    if (plain < range.end())
        fill({ plain, range.end() - plain });
}

} // namespace wendroft
