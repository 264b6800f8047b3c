/*
 * Resolves dynamic colours for the current appearance and fills or outlines rounded rectangles
 * with plain colours.
 */
#include "Editor/Layout/DecorationPaint.h"

#include <QPainter>
#include <QPainterPath>

namespace wendroft::DecorationPaint {

QColor color(const DynamicColorPtr& color, const PaintContext& context, qreal alpha)
{
    QColor resolved = color->resolved(context.darkAppearance);
    // The factor multiplies the colour's own alpha: 0.5 on a colour at 0.8 gives 0.4.
    if (alpha < 1)
        resolved.setAlphaF(float(resolved.alphaF() * alpha));
    return resolved;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

void strokeRounded(
    QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width)
{
    // The pen and brush stay set on the painter, so the caller's are put back.
    painter.save();
    painter.setPen(QPen(color, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

} // namespace wendroft::DecorationPaint
