/*
 * Draws a filled disc with a symbol centred on it. The setters only store their value and ask for
 * a repaint, and paintEvent() works out the look from that state and from whether the button is
 * held down.
 */
#include "AI/UI/CircleButton.h"

#include "AI/UI/ChatLooks.h"
#include "Appearance/Palette.h"

#include <QPainter>

namespace wendroft {

CircleButton::CircleButton(int diameter, QWidget* parent)
    : QAbstractButton(parent)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

void CircleButton::setSymbol(const QString& name, const QString& label)
{
    m_symbol = name;
    setToolTip(label);
    setAccessibleName(label);
    update();
}

void CircleButton::setAlpha(qreal alpha)
{
    m_alpha = alpha;
    update();
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A press replaces the alpha instead of scaling it: at 0.4 a held button is drawn at 0.7. The
    // opacity covers disc and symbol alike.
    painter.setOpacity(isEnabled() && isDown() ? 0.7 : m_alpha);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::brand()->resolved(isDark(*this)));
    painter.drawEllipse(QRectF(rect()));
    const QPixmap icon = symbolPixmap(m_symbol, 11, Qt::white, QFont::Bold);
    if (icon.isNull())
        return;
    // On high-density screens the pixmap has more pixels than it covers, so centring uses its
    // logical size.
    const QSizeF size = icon.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), icon);
}

} // namespace wendroft
