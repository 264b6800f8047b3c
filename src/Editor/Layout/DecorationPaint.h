#pragma once

#include "Platform/Text/DynamicColor.h"
#include "Platform/Text/PaintContext.h"

#include <QColor>
#include <QRectF>

class QPainter;

// Small painting steps shared by the editor's block decorations, markers and previews.
namespace wendroft::DecorationPaint {

QColor color(const DynamicColorPtr& color, const PaintContext& context, qreal alpha = 1);
void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color);
void strokeRounded(
    QPainter& painter, const QRectF& rect, qreal radius, const QColor& color, qreal width);

} // namespace wendroft::DecorationPaint
