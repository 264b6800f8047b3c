/*
 * Draws a row of document tabs with a plus button and turns mouse input into callbacks for the
 * owner. One layout function yields the rectangles that painting, hit testing, tooltips, scrolling
 * and dragging work from, so what is drawn and what reacts agree. A left press is remembered as a
 * pressed button or a possible drag, and later moves and the release act on it. The strip does not
 * reorder or close tabs itself; its list changes through setTabs().
 */
#include "Workspace/TabStripView.h"

#include "Appearance/Palette.h"
#include "Support/Localization.h"
#include "Workspace/TabStripAccessible.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace wendroft {
namespace {

constexpr qreal kCornerRadius = 8;
constexpr qreal kCloseSize = 18;
constexpr qreal kCloseInsetFromRight = 26;
constexpr qreal kPlusSize = 26;

// For a tab ending at 200 the button spans 174 to 192. The title box in drawTab() stops at 170,
// clear of it.
QRectF closeRect(const QRectF& tab)
{
    return { tab.right() - kCloseInsetFromRight, TabStripView::kBandTop + 4, kCloseSize,
        kCloseSize };
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

void drawCross(QPainter& painter, QPointF centre, const QColor& colour)
{
    QPen pen(colour, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    constexpr qreal d = 3.3;
    painter.drawLine(centre + QPointF(-d, -d), centre + QPointF(d, d));
    painter.drawLine(centre + QPointF(d, -d), centre + QPointF(-d, d));
}

} // namespace

TabStripView::TabStripView(QWidget* parent)
    : QWidget(parent)
{
    TabStripAccessible::install();
    // Without tracking, Qt sends moves only while a button is down, and hovering would not show.
    setMouseTracking(true);
    setAccessibleName(L(QStringLiteral("tab.accessibility")));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

// Shares the space evenly among the tabs, within the least and greatest tab width. When the least
// width applies, the content can outgrow the viewport and the offset comes into play. Tabs
// scrolled out of sight are listed too, so that positions match tab indices; callers clip to the
// viewport.
TabStripView::Frames TabStripView::frames(
    QSizeF size, qreal leadingInset, int count, qreal requestedOffset)
{
    Frames made;
    const qreal left = leadingInset + kMargin;
    const qreal available = std::max(0.0, size.width() - left - kMargin - kPlusSpace);
    const qreal gaps = count >= 1 ? kGap * (count - 1) : 0;
    const qreal width = count > 0
        ? std::min(std::max((available - gaps) / count, kMinTabWidth), kMaxTabWidth)
        : kMaxTabWidth;
    made.contentWidth = count > 0 ? gaps + count * width : 0;
    // Held between 0 and the overflow: with 900 of content in 600 of space, a request of 400
    // becomes 300. A stored offset that has become too large is corrected here as well, so callers
    // go on from the returned offset, not from m_scrollOffset.
    made.offset
        = std::min(std::max(0.0, made.contentWidth - available), std::max(0.0, requestedOffset));
    for (int i = 0; i < count; ++i) {
        made.tabs.emplace_back(left + i * (width + kGap) - made.offset, kBandTop, width,
            std::max(0.0, size.height() - kBandTop));
    }
    // The plus follows the last tab until the tabs fill the space, then stays just right of the
    // viewport.
    made.plus
        = QRectF(left + std::min(available, made.contentWidth) + 4, kBandTop, kPlusSize, kPlusSize);
    made.viewport = QRectF(left, 0, available, size.height());
    return made;
}

TabStripView::Frames TabStripView::frames() const
{
    return frames(size(), m_leadingInset, int(m_tabs.size()), m_scrollOffset);
}

TabStripView::Hit TabStripView::hit(QPointF point) const
{
    const Frames f = frames();
    // The plus lies outside the viewport, so it has to be tested before the check that drops such
    // points.
    if (f.plus.contains(point))
        return { HitKind::Plus, -1 };
    if (!f.viewport.contains(point))
        return {};
    for (int i = 0; i < int(f.tabs.size()); ++i) {
        const QRectF& tab = f.tabs[size_t(i)];
        if (!tab.contains(point))
            continue;
        // The close area, a little larger than the button, exists only where the button shows.
        const QRectF close = closeRect(tab).adjusted(-2, -4, 2, 4);
        if ((i == m_selected || m_hoverIndex == i) && close.contains(point))
            return { HitKind::Close, i };
        return { HitKind::Tab, i };
    }
    return {};
}

void TabStripView::setTabs(std::vector<Tab> tabs, int selected)
{
    // The former tabs are kept for the accessibility comparison, which reads the new ones from the
    // strip. Nothing is scrolled or repainted here; ensureVisible() and relayout() do that.
    const std::vector<Tab> before = std::exchange(m_tabs, std::move(tabs));
    const int selectedBefore = std::exchange(m_selected, selected);
    TabStripAccessible::tabsChanged(*this, before, selectedBefore);
}

void TabStripView::setLeadingInset(qreal inset)
{
    const bool changed = std::abs(inset - m_leadingInset) > 0.5;
    m_leadingInset = inset;
    if (changed)
        relayout();
}

void TabStripView::ensureVisible(int index)
{
    const Frames f = frames();
    // With no such tab, or when all tabs fit, the strip goes back to its start.
    if (index < 0 || index >= int(f.tabs.size()) || f.contentWidth <= f.viewport.width()) {
        m_scrollOffset = 0;
        return;
    }
    // Shifts just enough to bring the overhanging edge to the viewport's edge. With the viewport
    // ending at 700, a tab ending at 820 and an offset of 50, the new offset is 170. A tab in full
    // view leaves the offset alone.
    const QRectF& tab = f.tabs[size_t(index)];
    if (tab.left() < f.viewport.left())
        m_scrollOffset = f.offset - (f.viewport.left() - tab.left());
    else if (tab.right() > f.viewport.right())
        m_scrollOffset = f.offset + (tab.right() - f.viewport.right());
}

void TabStripView::relayout()
{
    // frames() works out the layout at each use, so a repaint is enough.
    update();
}

QString TabStripView::toolTipAt(QPointF point) const
{
    const Frames f = frames();
    if (f.plus.contains(point))
        return L(QStringLiteral("tab.new"));
    for (size_t i = 0; i < f.tabs.size(); ++i) {
        const QRectF visible = f.tabs[i].intersected(f.viewport);
        if (!visible.isEmpty() && visible.contains(point))
            return m_tabs[i].path.value_or(m_tabs[i].title);
    }
    return {};
}

bool TabStripView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TabStripView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width changes the room for tabs and can leave the selected one out of view.
    ensureVisible(m_selected);
    relayout();
}

void TabStripView::updateHover(std::optional<QPointF> point)
{
    std::optional<int> index;
    bool close = false;
    bool plus = false;
    if (point) {
        const Hit h = hit(*point);
        if (h.kind == HitKind::Tab || h.kind == HitKind::Close)
            index = h.index;
        close = h.kind == HitKind::Close;
        plus = h.kind == HitKind::Plus;
    }
    // Mouse moves come in quick succession; only a changed target is worth a repaint.
    if (index == m_hoverIndex && close == m_hoverClose && plus == m_hoverPlus)
        return;
    m_hoverIndex = index;
    m_hoverClose = close;
    m_hoverPlus = plus;
    update();
}

void TabStripView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_drag)
        drag(event->position().x());
    else
        updateHover(event->position());
}

void TabStripView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    updateHover(std::nullopt);
}

void TabStripView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF point = event->position();
    updateHover(point);
    m_pressed = {};
    const Hit h = hit(point);
    switch (h.kind) {
    case HitKind::Close:
    case HitKind::Plus:
        m_pressed = h;
        break;
    case HitKind::None:
        // A blank part of the strip moves the window, as a title bar does.
        if (QWindow* handle = window()->windowHandle())
            handle->startSystemMove();
        break;
    case HitKind::Tab:
        if (h.index != m_selected && onSelect)
            onSelect(h.index);
        // The callback may have replaced the tabs, so the layout is taken afresh and the index
        // checked. The drag keeps the distance from the tab's left edge: a press at 230 on a tab
        // starting at 200 stores 30, which holds the tab at the same spot under the pointer.
        const Frames f = frames();
        if (h.index < int(f.tabs.size()))
            m_drag = Drag { h.index, point.x() - f.tabs[size_t(h.index)].left(), point.x() };
        break;
    }
}

void TabStripView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && hit(event->position()).kind == HitKind::None) {
        TitleBar::performDoubleClick(window());
        return;
    }
    // Qt delivers the second press of a quick pair as a double click; without this, fast repeated
    // clicks on a button would lose every second one.
    mousePressEvent(event);
}

void TabStripView::drag(qreal x)
{
    Drag& d = *m_drag;
    // Up to the threshold a move still counts as part of a click. Once active, the drag goes on
    // even back at its starting point.
    if (!d.active && std::abs(x - d.startX) <= kDragThreshold)
        return;
    const qreal left = x - d.grab;
    const int count = int(m_tabs.size());
    if (count >= 2) {
        const Frames f = frames();
        const qreal width = f.tabs.front().width();
        // The slot follows from the tab's middle in content coordinates. Were tabs 150 wide with a
        // gap of 2, an unscrolled viewport at 0 and a left edge at 80 would give 155 / 152, slot
        // 1; at 70 it is still slot 0.
        const int slot = std::clamp(
            int(std::floor((left + width / 2 - f.viewport.left() + f.offset) / (width + kGap))), 0,
            count - 1);
        if (slot != d.index) {
            const int from = d.index;
            // Stored before the callback, so that the drag already refers to the tab's new place
            // while the owner reorders the list.
            d.index = slot;
            if (onMove)
                onMove(from, slot);
        }
    }
    // Checked again because the callback may have led to the end of the drag.
    if (m_drag) {
        m_drag->active = true;
        m_drag->x = left;
    }
    update();
}

void TabStripView::mouseReleaseEvent(QMouseEvent* event)
{
    const Hit h = hit(event->position());
    if (event->button() == Qt::MiddleButton) {
        if ((h.kind == HitKind::Tab || h.kind == HitKind::Close) && onClose)
            onClose(h.index);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Press and drag are cleared before the callbacks below, so that nothing they set off finds
    // them still pending.
    const Hit pressed = m_pressed;
    m_pressed = {};
    m_drag.reset();
    update();
    // Closing needs press and release on the same tab's button, so sliding off it cancels.
    if (pressed.kind == HitKind::Close && h == pressed && onClose)
        onClose(h.index);
    else if (pressed.kind == HitKind::Plus && h.kind == HitKind::Plus && onNew)
        onNew();
}

void TabStripView::contextMenuEvent(QContextMenuEvent* event)
{
    const Hit h = hit(event->pos());
    if ((h.kind != HitKind::Tab && h.kind != HitKind::Close) || !contextMenu)
        return;
    if (QMenu* menu = contextMenu(h.index)) {
        // popup() returns at once, so the menu has to outlive this call and delete itself on
        // closing. The callback must therefore supply a heap-allocated menu that it does not
        // reuse.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
}

void TabStripView::wheelEvent(QWheelEvent* event)
{
    const Frames f = frames();
    if (f.contentWidth <= f.viewport.width()) {
        event->ignore();
        return;
    }
    // Pixel deltas are used where the device gives them; otherwise a usual wheel notch of 120
    // scrolls 30 pixels. The larger axis counts, so a vertical wheel moves the strip too.
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 4
                                                       : QPointF(event->pixelDelta());
    const qreal dominant = std::abs(delta.x()) >= std::abs(delta.y()) ? delta.x() : delta.y();
    m_scrollOffset
        = std::min(f.contentWidth - f.viewport.width(), std::max(0.0, f.offset - dominant));
    event->accept();
    relayout();
    // The tabs have moved under a still pointer, so the hovered one may be another.
    updateHover(event->position());
}

bool TabStripView::isDark() const
{
    return Palette::isDarkAppearance(palette());
}

void TabStripView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark();
    painter.fillRect(rect(), Palette::chrome()->resolved(dark));
    const qreal hairline = 1 / devicePixelRatioF();
    painter.fillRect(
        QRectF(0, height() - hairline, width(), hairline), Palette::divider()->resolved(dark));

    const Frames f = frames();
    const int dragged = m_drag && m_drag->active ? m_drag->index : -1;
    painter.save();
    painter.setClipRect(f.viewport);
    for (int i = 0; i < int(f.tabs.size()); ++i) {
        if (i != m_selected && i != dragged)
            drawTab(painter, i, f.tabs[size_t(i)]);
    }
    // Painted after the other tabs, its fill reaches the bottom edge and covers the divider there.
    if (m_selected >= 0 && m_selected < int(f.tabs.size()) && m_selected != dragged)
        drawTab(painter, m_selected, f.tabs[size_t(m_selected)]);
    if (dragged >= 0 && dragged < int(f.tabs.size())) {
        QRectF slot = f.tabs[size_t(dragged)];
        // Keeps the dragged tab inside the viewport: a tab 150 wide in a viewport from 0 to 600
        // stays between 0 and 450. If the viewport is narrower than the tab, the left edge wins.
        const qreal x = std::min(std::max(f.viewport.left(), f.viewport.right() - slot.width()),
            std::max(f.viewport.left(), m_drag->x));
        slot.moveLeft(x);
        drawTab(painter, dragged, slot);
    }
    painter.restore();
    drawPlus(painter, f.plus);
}

void TabStripView::drawTab(QPainter& painter, int index, const QRectF& rect) const
{
    const bool dark = isDark();
    const bool selected = index == m_selected;
    const bool hovered = m_hoverIndex == index;
    const Tab& tab = m_tabs[size_t(index)];
    const QColor label = palette().color(QPalette::WindowText);

    if (selected || hovered) {
        // Extended below the strip so that only the top corners show rounded.
        const QRectF background = QRectF(QPointF(std::round(rect.left()), std::round(rect.top())),
            QPointF(std::round(rect.right()), std::round(rect.bottom()) + 8));
        QPainterPath path;
        path.addRoundedRect(background, kCornerRadius, kCornerRadius);
        if (selected) {
            painter.fillPath(path, Palette::canvas()->resolved(dark));
            const qreal hairline = 1 / devicePixelRatioF();
            QPainterPath edge;
            // Inset by half the pen's width, so that the line lies within the fill.
            edge.addRoundedRect(
                background.adjusted(hairline / 2, hairline / 2, -hairline / 2, -hairline / 2),
                kCornerRadius - hairline / 2, kCornerRadius - hairline / 2);
            painter.strokePath(edge, QPen(Palette::divider()->resolved(dark), hairline));
        } else {
            painter.fillPath(path, withAlpha(label, 0.06));
        }
    }

    const QRectF close = closeRect(rect);
    // The dot takes the cross's place only while the pointer is elsewhere, so a dirty tab can
    // still be closed with the mouse.
    if (tab.isDirty && !hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::textSecondary()->resolved(dark));
        painter.drawEllipse(close.center(), 3.5, 3.5);
    } else if (hovered) {
        if (m_hoverClose) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(label, 0.1));
            painter.drawEllipse(close);
            drawCross(painter, close.center(), Palette::textPrimary()->resolved(dark));
        } else {
            drawCross(painter, close.center(), Palette::textSecondary()->resolved(dark));
        }
    } else if (selected) {
        drawCross(painter, close.center(), Palette::textSecondary()->resolved(dark));
    }

    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(selected ? QFont::Medium : QFont::Normal);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const qreal lineHeight = std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
    const QRectF box(rect.left() + 12, rect.top() + (kBandHeight - lineHeight) / 2,
        std::max(0.0, rect.width() - 42), lineHeight);
    painter.setPen(selected ? Palette::textPrimary()->resolved(dark)
                            : Palette::textSecondary()->resolved(dark));
    // Cutting the middle out of a long title keeps both its start and its end readable.
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(tab.title, Qt::ElideMiddle, box.width()));
}

void TabStripView::drawPlus(QPainter& painter, const QRectF& rect) const
{
    const bool dark = isDark();
    QColor sign = Palette::textTertiary()->resolved(dark);
    if (m_hoverPlus) {
        QPainterPath path;
        path.addRoundedRect(rect, 7, 7);
        painter.fillPath(path, withAlpha(palette().color(QPalette::WindowText), 0.08));
        sign = Palette::textPrimary()->resolved(dark);
    }
    QPen pen(sign, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = rect.center();
    painter.drawLine(c + QPointF(-5, 0), c + QPointF(5, 0));
    painter.drawLine(c + QPointF(0, -5), c + QPointF(0, 5));
}

namespace TitleBar {

void performDoubleClick(QWidget* window)
{
    // A full-screen window stays as it is; others switch between maximized and normal.
    if (!window || window->isFullScreen())
        return;
    if (window->isMaximized())
        window->showNormal();
    else
        window->showMaximized();
}

} // namespace TitleBar

} // namespace wendroft
