/*
 * Draws one symbol centred in a fixed-size button, in a colour worked out from the hover and
 * active state at each paint. The setters and the enter and leave events change that state and ask
 * for a repaint. The painting then calls tint again, so no resolved colour is stored that could go
 * stale.
 */
#include "Workspace/StatusIconButton.h"

#include "Appearance/Palette.h"
#include "Support/SymbolCache.h"

#include <QPainter>

namespace wendroft {
namespace {

constexpr qreal kSymbolSize = 12.5;

} // namespace

StatusIconButton::StatusIconButton(const QString& symbol, const QString& tip, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setToolTip(tip);
    setAccessibleName(tip);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(22, 20);
}

void StatusIconButton::setActive(bool active)
{
    m_isActive = active;
    update();
}

void StatusIconButton::setActiveColor(DynamicColorPtr color)
{
    m_activeColor = std::move(color);
    update();
}

DynamicColorPtr StatusIconButton::tint() const
{
    if (m_hovered)
        return Palette::textPrimary();
    if (m_isActive)
        return m_activeColor ? m_activeColor : Palette::textSecondary();
    return Palette::textTertiary();
}

void StatusIconButton::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

// Hover counts only in the active window, as the pointer's feedback elsewhere would mislead.
void StatusIconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    if (window()->isActiveWindow())
        setHovered(true);
}

void StatusIconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    // Cleared whichever window is active, so a button hovered before its window lost activation
    // does not stay lit.
    setHovered(false);
}

void StatusIconButton::paintEvent(QPaintEvent*)
{
    const QColor colour = tint()->resolved(Palette::isDarkAppearance(palette()));
    const std::optional<QImage> image = symbol(m_symbol, kSymbolSize, QFont::Normal, colour);
    if (!image)
        return;
    QPainter painter(this);
    const QSizeF size = image->deviceIndependentSize();
    // An image 12 wide and 14 high starts at x (22 - 12) / 2 = 5 and y (20 - 14) / 2 = 3.
    const QPointF origin((width() - size.width()) / 2, (height() - size.height()) / 2);
    painter.drawImage(QRectF(origin, size), *image);
}

} // namespace wendroft
