#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace wendroft {

class LayoutManager;
class TextContainer;
struct PaintContext;

// How an attachment looks in a line: its size, where it sits against the baseline, and its
// drawing. Used on the main thread only.
//
// cellFrame is in line coordinates, y upwards: x is 0 at the glyph position and y is the height of
// the cell's bottom edge above the baseline (negative: it hangs below). draw gets the same frame
// placed in view coordinates, y downwards, top-left at the frame's top-left corner.
class TextAttachmentCell
{
public:
    virtual ~TextAttachmentCell() = default;

    virtual QSizeF cellSize() const = 0;
    virtual QPointF cellBaselineOffset() const { return {}; }
    // lineFragment is the line fragment the cell is laid out in (container coordinates) and
    // glyphPosition the cell's place relative to the fragment's top-left corner, baseline as y.
    virtual QRectF cellFrame(const TextContainer& container, const QRectF& lineFragment,
        QPointF glyphPosition, int characterIndex);
    virtual void draw(QPainter& painter, const QRectF& frame, int characterIndex,
        LayoutManager& layoutManager, const PaintContext& context)
        = 0;
};

} // namespace wendroft
