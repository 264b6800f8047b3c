/*
 * Paints an image inside a rounded, slightly translucent card with a coloured outline, over a soft
 * drop shadow.
 */
#include "EditorView/Widgets/DragGhostView.h"

#include "Appearance/Palette.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace wendroft {

DragGhostView::DragGhostView(QImage image, QWidget* parent)
    : QWidget(parent)
    , m_image(std::move(image))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 51));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 3);
    setGraphicsEffect(shadow);
}

void DragGhostView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAppearance(palette());
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, Palette::canvas()->withAlpha(0.92)->resolved(dark));
    // The clip and opacity apply to the image alone; restoring before the outline keeps its outer
    // half from being clipped and its colour from fading further.
    painter.save();
    painter.setClipPath(path);
    painter.setOpacity(0.9);
    // Scales the image to the widget, so the widget's size should keep the image's proportions.
    painter.drawImage(QRectF(rect()), m_image);
    painter.restore();
    painter.setPen(QPen(Palette::brand()->withAlpha(0.55)->resolved(dark), 1));
    painter.drawPath(path);
}

} // namespace wendroft
