/*
 * Draws a rounded box whose colours are stored as dynamic colours and resolved to light or dark at
 * each paint. The setters store a value and schedule a repaint; a null fill or border is left
 * undrawn.
 */
#include "AI/UI/PanelView.h"

#include "Appearance/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace wendroft {

PanelView::PanelView(QWidget* parent)
    : QWidget(parent)
{ }

void PanelView::setFill(DynamicColorPtr fill)
{
    m_fill = std::move(fill);
    update();
}

void PanelView::setBorder(DynamicColorPtr border)
{
    m_border = std::move(border);
    update();
}

void PanelView::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void PanelView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAppearance(palette());
    // The half-pixel inset centres the 1-wide border on pixels, so it stays crisp and inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    if (m_fill)
        painter.fillPath(path, m_fill->resolved(dark));
    if (m_border)
        painter.strokePath(path, QPen(m_border->resolved(dark), 1));
}

} // namespace wendroft
