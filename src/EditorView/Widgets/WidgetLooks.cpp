/*
 * Derives the floating widgets' colours and fonts from a dark flag or a pixel size, keeping no
 * state between calls. Hover and tile fills are translucent, white on dark and ink on light, so
 * they tint whatever lies beneath.
 */
#include "EditorView/Widgets/WidgetLooks.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QRectF>

namespace wendroft::WidgetLooks {

namespace {

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

const QColor kInk(31, 35, 41);

// Sizes come in device-independent pixels; Qt takes fractional sizes only as points.
QFont sized(QFont font, qreal size)
{
    // A point is 1/72 inch and a device-independent pixel 1/96, so 12.5 pixels become 9.375
    // points.
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

} // namespace

QColor hoverFill(bool dark, Hover hover)
{
    const bool pressed = hover == Hover::Pressed;
    return dark ? withAlpha(Qt::white, pressed ? 0.16 : 0.10)
                : withAlpha(kInk, pressed ? 0.12 : 0.07);
}

QColor tileFill(bool dark)
{
    return dark ? withAlpha(Qt::white, 0.09) : withAlpha(kInk, 0.06);
}

// Opaque: nothing we cannot blur may show through the panel.
QColor panelFill(bool dark)
{
    return dark ? QColor(44, 44, 46) : QColor(250, 250, 251);
}

QColor panelBorder(bool dark)
{
    return dark ? withAlpha(Qt::white, 0.14) : withAlpha(Qt::black, 0.14);
}

QFont font(qreal size, QFont::Weight weight)
{
    QFont result = sized(QApplication::font(), size);
    result.setWeight(weight);
    return result;
}

QFont monospacedFont(qreal size)
{
    return sized(QFontDatabase::systemFont(QFontDatabase::FixedFont), size);
}

void drawCentred(QPainter& painter, const QImage& image, const QRectF& rect)
{
    // The size in logical units: a 32 by 32 image with a pixel ratio of 2 is drawn 16 by 16 around
    // the centre.
    const QSizeF size = image.deviceIndependentSize();
    painter.drawImage(
        QRectF(rect.center() - QPointF(size.width(), size.height()) / 2, size), image);
}

} // namespace wendroft::WidgetLooks
