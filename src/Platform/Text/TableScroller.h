#pragma once

#include "Platform/Text/PaintContext.h"
#include "Platform/Text/TableScrolls.h"
#include "Platform/Text/TextRange.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QPainter;

namespace wendroft {

class LayoutManager;

// The sideways scrolling of one layout manager's tables. Where tables may overflow, a table
// wider than the container scrolls sideways on its own and the rest of the text stays put: its
// cells are laid out moved left by its offset and drawn clipped to the container's width.
class TableScroller
{
public:
    struct Scroll
    {
        qreal offset = 0;
        qreal range = 0; // how far it may scroll: 0 for a table that fits
    };

    explicit TableScroller(LayoutManager& manager);

    // Each table's offset and laid-out width.
    TableScrolls& offsets() { return m_offsets; }
    // The table holding the glyph, laid out if need be; none outside a table.
    std::optional<Scroll> tableScroll(int glyphIndex);
    // Scrolls the table holding the glyph by dx, kept within its range; how far it moved.
    qreal scrollTable(int glyphIndex, qreal dx);
    // A glyph of the table whose rows the point (container coordinates) lies in, or -1.
    int tableGlyphAt(QPointF point);
    // The box the glyph's table cell is drawn within (container coordinates): the cell's frame,
    // cut to the container's width where tables scroll; none outside a table. Marks and the
    // caret in a cell are clipped to it as the cell's text is.
    std::optional<QRectF> cellClipRect(int glyphIndex);

    // The part of the rect a cell may draw in: the container's width, where tables scroll.
    QRectF clippedToColumn(const QRectF& rect, const PaintContext& context) const;
    // Fills the runs of range through the manager's fillBackgroundRects, each cell's part
    // clipped to its box.
    void fillClippedToCells(QPainter& painter, TextRange range, const QColor& color,
        const PaintContext& context, const std::function<QList<QRectF>(TextRange)>& rectsOf);

private:
    // Moves the laid-out cells of the table paragraphs first to last sideways by dx.
    void shiftTable(int first, int last, qreal dx);

    LayoutManager& m_manager;
    TableScrolls m_offsets;
};

} // namespace wendroft
