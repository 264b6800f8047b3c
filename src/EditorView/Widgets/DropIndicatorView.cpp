/*
 * Paints a thin rounded line across the widget, centred vertically, with a round dot over its left
 * end.
 */
#include "EditorView/Widgets/DropIndicatorView.h"

#include "Appearance/Palette.h"

#include <QPainter>

namespace wendroft {

DropIndicatorView::DropIndicatorView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DropIndicatorView::paintEvent(QPaintEvent*)
{
    const QColor brand = Palette::brand()->resolved(Palette::isDarkAppearance(palette()));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brand);
    // Both shapes are centred on the height: at 11, the line starts at 4.25 and the dot at 2.
    painter.drawRoundedRect(QRectF(0, (height() - 2.5) / 2, width(), 2.5), 1.25, 1.25);
    painter.drawEllipse(QRectF(0, (height() - 7) / 2.0, 7, 7));
}

} // namespace wendroft
