#pragma once

#include <QColor>
#include <QFont>

class QImage;
class QPainter;
class QRectF;

namespace wendroft::WidgetLooks {

// Colours, fonts and drawing steps the floating widgets share.

enum class Hover { Hovered, Pressed };
// The fill under a hovered or pressed button and the selected row of a list.
QColor hoverFill(bool dark, Hover hover);
// The fill of an icon tile.
QColor tileFill(bool dark);
// The panels' own background and border.
QColor panelFill(bool dark);
QColor panelBorder(bool dark);

// The interface font at a size in device-independent pixels.
QFont font(qreal size, QFont::Weight weight = QFont::Normal);
QFont monospacedFont(qreal size);

// Draws an image at its own size (its device pixel ratio counted), centred in rect.
void drawCentred(QPainter& painter, const QImage& image, const QRectF& rect);

} // namespace wendroft::WidgetLooks
