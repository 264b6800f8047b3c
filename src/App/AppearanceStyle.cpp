/*
 * Lets the desktop's style paint each primitive first and, in a dark palette, lays a thin outline
 * over check and radio boxes afterwards.
 */
#include "App/AppearanceStyle.h"

#include "Appearance/Palette.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace wendroft {

void AppearanceStyle::install()
{
    // A second call finds the style in place and does nothing; QApplication takes ownership of the
    // new one.
    if (!qobject_cast<AppearanceStyle*>(QApplication::style()))
        QApplication::setStyle(new AppearanceStyle);
}

void AppearanceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
    QPainter* painter, const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    const bool indicator = element == PE_IndicatorCheckBox || element == PE_IndicatorRadioButton;
    if (!indicator || !Palette::isDarkAppearance(option->palette))
        return;
    // An edge in the text's colour, faint enough to leave the box's state to its fill and mark.
    QColor edge = option->palette.color(QPalette::WindowText);
    edge.setAlphaF(option->state & State_Enabled ? 0.55f : 0.3f);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(edge, 1));
    painter->setBrush(Qt::NoBrush);
    // The half-pixel inset keeps the one-pixel pen, centred on its path, inside the rect: 0 to 16
    // becomes 0.5 to 15.5, painted from 0 to 16.
    const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
    if (element == PE_IndicatorRadioButton)
        painter->drawEllipse(box);
    else
        painter->drawRoundedRect(box, 2, 2);
    painter->restore();
}

} // namespace wendroft
