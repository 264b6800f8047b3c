/*
 * Turns mouse input over two side-by-side zones into controller calls and paints their hover and
 * press states. A left press fixes the zone in m_pressZone, and until the release that zone
 * decides what moves mean, wherever the pointer goes. m_pressed is kept apart from it: for the add
 * zone it clears while the pointer is elsewhere and comes back when the pointer does, and the
 * release adds a block if it is still set. The setters ask for a repaint, and paintEvent takes its
 * states from m_hovered and m_pressed.
 */
#include "EditorView/Widgets/BlockHandleView.h"

#include "Appearance/Palette.h"
#include "EditorView/Widgets/BlockHandleController.h"
#include "EditorView/Widgets/WidgetLooks.h"
#include "Support/Localization.h"
#include "Support/SymbolCache.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace wendroft {

BlockHandleView::BlockHandleView(BlockHandleController& controller, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setFixedSize(BlockHandleController::kHandleSize.toSize());
    // Without tracking, Qt sends moves only while a button is held, and hovering would light
    // nothing.
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
}

BlockHandleView::Zone BlockHandleView::zone(QPointF point) const
{
    return point.x() < width() / 2.0 ? Zone::Add : Zone::Grip;
}

QRectF BlockHandleView::zoneRect(Zone zone) const
{
    const qreal half = width() / 2.0;
    // The outer edges are inset by 1 and the zones meet in the middle: at a width of 40, Add spans
    // 1 to 20 and Grip 20 to 39.
    return { zone == Zone::Add ? 1 : half, 0, half - 1, qreal(height()) };
}

void BlockHandleView::setHovered(std::optional<Zone> zone)
{
    if (m_hovered == zone)
        return;
    m_hovered = zone;
    update();
}

void BlockHandleView::setPressed(std::optional<Zone> zone)
{
    if (m_pressed == zone)
        return;
    m_pressed = zone;
    update();
}

void BlockHandleView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (m_tracking) {
        if (m_pressZone == Zone::Add)
            setPressed(rect().contains(point.toPoint()) && zone(point) == Zone::Add
                    ? std::optional(Zone::Add)
                    : std::nullopt);
        else
            m_controller.gripMoved(event->globalPosition());
        // A followed press never reaches the hover code below, so tooltip and cursor stay as they
        // were until the release.
        return;
    }
    // Qt keeps sending moves from outside the widget while another button is held, so the position
    // has to be checked.
    if (!rect().contains(point.toPoint())) {
        setHovered(std::nullopt);
        setToolTip(QString());
        return;
    }
    const Zone under = zone(point);
    setHovered(under);
    setToolTip(
        L(under == Zone::Add ? QStringLiteral("block.add.tip") : QStringLiteral("block.drag.tip")));
    setCursor(under == Zone::Add ? Qt::ArrowCursor : Qt::OpenHandCursor);
}

void BlockHandleView::leaveEvent(QEvent*)
{
    setHovered(std::nullopt);
}

void BlockHandleView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    m_tracking = true;
    m_pressZone = zone(event->position());
    setPressed(m_pressZone);
    if (m_pressZone == Zone::Grip)
        m_controller.gripPressed(event->globalPosition());
}

void BlockHandleView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    // Must be read before the two resets below, which clear both values it depends on.
    const bool add = m_pressZone == Zone::Add && m_pressed == Zone::Add;
    m_pressZone.reset();
    setPressed(std::nullopt);
    if (add)
        m_controller.addBlock((event->modifiers() & Qt::AltModifier)
                ? BlockHandleController::Side::Above
                : BlockHandleController::Side::Below);
    else
        m_controller.gripReleased();
}

void BlockHandleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDarkAppearance(palette());
    for (const Zone z : { Zone::Add, Zone::Grip }) {
        const QRectF area = zoneRect(z);
        const bool pressed = m_pressed == z;
        // A pressed zone stays lit even when the hover has gone.
        const bool lit = pressed || m_hovered == z;
        if (lit) {
            QPainterPath path;
            path.addRoundedRect(area.adjusted(1, 0, -1, 0), 5, 5);
            painter.fillPath(path,
                WidgetLooks::hoverFill(
                    dark, pressed ? WidgetLooks::Hover::Pressed : WidgetLooks::Hover::Hovered));
        }
        const QColor icon
            = (lit ? Palette::textSecondary() : Palette::textTertiary())->resolved(dark);
        if (z == Zone::Add) {
            if (const auto plus = symbol(QStringLiteral("plus"), 14, QFont::Medium, icon))
                WidgetLooks::drawCentred(painter, *plus, area);
            continue;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(icon);
        // Two columns 6 apart and three rows 5 apart around the centre; 1.2 is a radius, so each
        // dot is 2.4 wide.
        for (const QPointF offset : { QPointF(-3, -5), QPointF(-3, 0), QPointF(-3, 5),
                 QPointF(3, -5), QPointF(3, 0), QPointF(3, 5) })
            painter.drawEllipse(area.center() + offset, 1.2, 1.2);
    }
}

} // namespace wendroft
