/*
 * Turns a press on the grip into a click, which opens the menu, or a drag, which moves the block.
 * gripPressed starts a timer and an application-wide event filter; pointer moves and timer ticks
 * both feed gripStep, which begins the drag past the threshold, then scrolls and updates the
 * ghost, the drop slot and the drop line. gripReleased stops the tracking and picks the outcome.
 * The drag works in document coordinates, so its starting points stay valid while the view
 * scrolls. endDrag undoes what beginDrag set up and, on a drop with a valid slot, applies the
 * move.
 */
#include "EditorView/Widgets/BlockHandleController.h"

#include "Editor/Layout/EditorLayoutManager.h"
#include "Editor/Theme/EditorTheme.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/DragGhostView.h"
#include "EditorView/Widgets/DropIndicatorView.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Support/Dispatch.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTimerEvent>

#include <cmath>

namespace wendroft {

// The press: past kDragThreshold the block is dragged; periodic steps keep scrolling and the
// drop place current while the pointer rests near an edge.
void BlockHandleController::gripPressed(QPointF global)
{
    if (!m_view || !m_unit)
        return;
    m_gripHeld = true;
    m_cancelled = false;
    m_pressGlobal = global;
    m_lastGlobal = global;
    m_firstTick = true;
    m_ticks.start(kFirstTickMs, this);
    // The filter sees the release and Escape whichever widget receives them.
    qApp->installEventFilter(this);
}

void BlockHandleController::gripMoved(QPointF global)
{
    if (!m_gripHeld)
        return;
    m_lastGlobal = global;
    gripStep(global);
}

void BlockHandleController::gripReleased()
{
    if (!m_gripHeld)
        return;
    // Tracking ends first, so m_gripHeld is already false for events that the drop or the menu
    // causes.
    stopGripTracking();
    // A drag that began is dropped, a cancelled one does nothing more, and a press that never
    // passed the threshold counts as a click.
    if (m_isDragging)
        endDrag(DragEnd::Drop);
    else if (!m_cancelled)
        showMenu();
}

void BlockHandleController::stopGripTracking()
{
    m_gripHeld = false;
    m_ticks.stop();
    qApp->removeEventFilter(this);
}

void BlockHandleController::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_ticks.timerId())
        return;
    // The first tick comes after kFirstTickMs; starting the same timer again replaces that
    // interval with the shorter kTickMs.
    if (m_firstTick) {
        m_firstTick = false;
        m_ticks.start(kTickMs, this);
    }
    // With the view gone no drag can go on, so the timer and the application filter are removed.
    if (!m_view) {
        stopGripTracking();
        return;
    }
    // A resting pointer sends no moves, so its last place is used again.
    gripStep(m_lastGlobal);
}

void BlockHandleController::gripStep(QPointF global)
{
    if (!m_view)
        return;
    if (!m_isDragging) {
        const QPointF moved = global - m_pressGlobal;
        // A move of 3 and 2 is about 3.6 long and still a click; 3 and 4 gives 5 and starts a
        // drag.
        if (m_cancelled || std::hypot(moved.x(), moved.y()) <= kDragThreshold)
            return;
        // The drag starts from the press, not from the current place, so the ghost keeps its
        // offset to the pointer.
        if (!beginDrag(documentPointFromGlobal(m_pressGlobal)))
            return;
    }
    // Scrolling changes which document point lies under the pointer, so the point is mapped again
    // for updateDrag.
    autoscroll(documentPointFromGlobal(global));
    updateDrag(documentPointFromGlobal(global));
}

bool BlockHandleController::beginDrag(QPointF grippedAt)
{
    if (!m_view || !m_unit || !qobject_cast<EditorLayoutManager*>(&m_view->layoutManager()))
        return false;
    m_dragSlot.reset();
    m_gripStart = grippedAt;
    // The picture is taken before the highlight is set, so the ghost shows the block without it.
    makeGhost(m_unit->range);
    m_isDragging = true;
    setHighlight(m_unit->range);
    // Each push needs one pop, made by endDrag or by the destructor.
    QApplication::setOverrideCursor(Qt::ClosedHandCursor);
    return true;
}

// A picture of the block as drawn, at most kMaxGhostHeight high, taken once.
void BlockHandleController::makeGhost(TextRange range)
{
    MarkdownTextView& view = *m_view;
    const QRectF block = blockRect(range);
    if (block.isEmpty())
        return;
    const QPointF origin = view.textContainerOrigin();
    const qreal width = view.textContainer().width();
    const QRectF visible(QPointF(0, scrollOffset()), QSizeF(view.viewport()->size()));
    // The column plus 4 at each side and the block plus 6 above and below, cut to the visible
    // part: a block 300 high gives 312, which the cap reduces to 240.
    QRectF rect = QRectF(origin.x() - 4, block.top() - 6, width + 8, block.height() + 12)
                      .intersected(visible);
    rect.setHeight(std::min(rect.height(), kMaxGhostHeight));
    // Without a usable picture the drag still runs, just with no ghost.
    if (rect.width() <= 8 || rect.height() <= 8)
        return;
    // Rounding outwards can add a pixel, so the height is capped again: 240 from y 10.5 covers 10
    // to 251, which is 241.
    QRect source = rect.translated(0, -scrollOffset()).toAlignedRect();
    source.setHeight(std::min(source.height(), int(kMaxGhostHeight)));
    const qreal ratio = view.devicePixelRatioF();
    // The image holds device pixels: at a ratio of 2, 600 by 100 becomes 1200 by 200 and is still
    // drawn at the logical size.
    QImage image(source.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    // The view's own drawing, without the handle and other children.
    view.viewport()->render(&image, QPoint(), QRegion(source), QWidget::DrawWindowBackground);
    m_ghost = new DragGhostView(std::move(image), view.viewport());
    m_ghost->setGeometry(source);
    // The drop line has to stay visible above the ghost.
    m_ghost->stackUnder(m_indicator);
    m_ghost->show();
    m_ghostOrigin = QPointF(source.topLeft()) + QPointF(0, scrollOffset());
}

void BlockHandleController::updateDrag(QPointF point)
{
    if (!m_isDragging || !m_view || !m_unit)
        return;
    MarkdownTextView& view = *m_view;
    if (m_ghost) {
        const qreal room = view.viewport()->width() - m_ghost->width();
        // The ghost stays inside the viewport sideways: 608 wide in 800 leaves x between 0 and
        // 192. One wider than the viewport stays at 0.
        const qreal x = std::min(std::max<qreal>(0, room),
            std::max<qreal>(0, m_ghostOrigin.x() + point.x() - m_gripStart.x()));
        const qreal y = m_ghostOrigin.y() + point.y() - m_gripStart.y() - scrollOffset();
        m_ghost->move(QPointF(x, y).toPoint());
    }
    const EditorOps::Doc doc(view.textStorage().text());
    // Kept for endDrag, so a release where no slot was found moves nothing.
    m_dragSlot = slot(point, doc, *m_unit);
    if (!m_dragSlot || !placeIndicator(m_dragSlot->location, m_dragSlot->parent))
        m_indicator->hide();
}

bool BlockHandleController::placeIndicator(int location, const QList<Container>& parent)
{
    const std::optional<qreal> y = boundaryY(location);
    if (!y)
        return false;
    MarkdownTextView& view = *m_view;
    int callouts = 0;
    for (const Container& container : parent)
        callouts += container.kind.isCallout() ? 1 : 0;
    const qreal indent = EditorTheme::containerIndent(parent);
    const qreal width = view.textContainer().width() > 0 ? view.textContainer().width() : 600;
    // The frame is 8 high and centred on the boundary. With a width of 600, an indent of 24 and
    // one callout the line is 600 - 24 - 14 = 562 wide, and never under 40.
    const QRectF frame(view.textContainerOrigin().x() + indent, *y - 4 - scrollOffset(),
        std::max<qreal>(40, width - indent - 14 * callouts), 8);
    m_indicator->setGeometry(frame.toRect());
    m_indicator->show();
    m_indicator->raise();
    m_indicator->update();
    return true;
}

void BlockHandleController::showDropLine(std::optional<int> location)
{
    // The block drag uses the same indicator, so a line for outside data must not disturb it.
    if (!m_view || m_isDragging)
        return;
    const int length = m_view->textStorage().length();
    if (!location || length == 0) {
        m_indicator->hide();
        return;
    }
    // The block goes into the containers of the paragraph it follows.
    const EditorOps::Doc doc(m_view->textStorage().text());
    // Location 0 has no paragraph before it, so the first paragraph's containers are used.
    const QList<Container> parent = doc.para(std::max(0, *location - 1)).info->chain();
    if (!placeIndicator(*location, parent))
        m_indicator->hide();
}

// Above the first block group or below the last one the block goes to the document's ends;
// elsewhere before or after the hovered unit, by the half of the group the pointer is in.
std::optional<EditorOps::DropSlot> BlockHandleController::slot(
    QPointF point, const EditorOps::Doc& doc, const EditorOps::BlockUnit& unit) const
{
    if (!m_view || doc.length() == 0)
        return std::nullopt;
    MarkdownTextView& view = *m_view;
    const QPointF origin = view.textContainerOrigin();
    const qreal width = view.textContainer().width();
    // The same clamp into the column as in hover, but the point is in document coordinates, so the
    // origin is subtracted by hand.
    const QPointF probe(
        std::min(width - 1, std::max<qreal>(1, point.x() - origin.x())), point.y() - origin.y());
    const int index = view.layoutManager().glyphIndexForPoint(probe);
    const ParagraphEntry para = doc.para(std::clamp(index, 0, doc.length() - 1));
    const TextRange group = EditorOps::groupRange(doc, para);
    const QRectF rect = blockRect(group);
    const bool inCallout = std::ranges::any_of(
        para.info->chain(), [](const Container& c) { return c.kind.isCallout(); });
    // Beside a callout the pointer must go 12 further to count as outside: with the last group
    // ending at 500, the document's end is chosen past 512.
    const qreal margin = inCallout ? 12 : 0;
    EditorOps::DropSlot candidate;
    // An empty parent list puts the block at the top level, outside all containers.
    if (group.location == 0 && point.y() < rect.top() - margin) {
        candidate = { 0, {} };
    } else if (group.end() >= doc.length() && point.y() > rect.bottom() + margin) {
        candidate = { doc.length(), {} };
    } else {
        const std::optional<EditorOps::BlockUnit> over
            = EditorOps::blockUnit(doc, para.range.location);
        if (!over)
            return std::nullopt;
        // The half is that of the group, though the slot lies at the edge of the whole unit: for a
        // group from 100 to 140, y 110 means before the unit and 130 after it.
        if (point.y() < rect.center().y()) {
            candidate = { over->range.location, over->parent };
        } else {
            candidate = { over->range.end(), over->parent };
            const auto item = para.info->innermostItem();
            const bool firstGroupOfItem = item && item->index == para.info->chain().size() - 1
                && para.info->chain().size() == over->parent.size() + 1
                && over->range.location == para.range.location;
            // The pointer is on the opening group of a list item that has more content below. The
            // lower half then means inside the item, right after that group, rather than after the
            // whole item.
            if (firstGroupOfItem && group.end() < over->range.end())
                candidate = { group.end(), para.info->chain() };
        }
    }
    // The dragged unit has had no say so far; this check can still reject the candidate, and then
    // there is no slot.
    return EditorOps::validated(doc, candidate, unit);
}

// Between the lines around the boundary; 3 pt outside the text at its ends. Document coordinates.
std::optional<qreal> BlockHandleController::boundaryY(int location) const
{
    if (!m_view)
        return std::nullopt;
    MarkdownTextView& view = *m_view;
    LayoutManager& layout = view.layoutManager();
    const int length = view.textStorage().length();
    const qreal top = view.textContainerOrigin().y();
    if (location < 1) {
        if (length == 0)
            return std::nullopt;
        return layout.lineFragmentUsedRect(location).top() - 3 + top;
    }
    if (location < length) {
        // The character before the boundary gives the line above. A bottom of 100 and a next top
        // of 108 give 104, plus the container origin.
        const qreal above = layout.lineFragmentUsedRect(location - 1).bottom();
        const qreal below = layout.lineFragmentUsedRect(location).top();
        return (above + below) / 2 + top;
    }
    return layout.lineFragmentUsedRect(location - 1).bottom() + 3 + top;
}

qreal BlockHandleController::scrollStep(qreal y, qreal top, qreal bottom)
{
    // The step grows with the depth into the band. For a visible part from 0 to 600, y 10 gives
    // -10 and y 590 gives 10; the limit of 24 is reached 32 beyond either edge.
    if (y < top + kScrollBand)
        return -std::min(kMaxScrollStep, (top + kScrollBand - y) / 3);
    if (y > bottom - kScrollBand)
        return std::min(kMaxScrollStep, (y - (bottom - kScrollBand)) / 3);
    return 0;
}

void BlockHandleController::autoscroll(QPointF point)
{
    QScrollBar* bar = m_view->verticalScrollBar();
    const qreal top = scrollOffset();
    const qreal delta = scrollStep(point.y(), top, top + m_view->viewport()->height());
    if (delta == 0)
        return;
    // The document y of the viewport's top serves directly as the scroll bar value, so it is kept
    // between 0 and the bar's maximum.
    const qreal target = std::min(std::max<qreal>(0, top + delta), qreal(bar->maximum()));
    // At either end of the document the target equals the current offset, and nothing is set.
    if (std::abs(target - top) > 0.5)
        bar->setValue(int(std::round(target)));
}

void BlockHandleController::endDrag(DragEnd end)
{
    if (!m_isDragging || !m_view)
        return;
    // Cleared before hide is called, which would otherwise return early and keep the unit.
    m_isDragging = false;
    QApplication::restoreOverrideCursor();
    m_indicator->hide();
    delete m_ghost;
    m_ghost = nullptr;
    setHighlight(std::nullopt);
    // Both are copied because the reset and hide below clear the members.
    const std::optional<EditorOps::BlockUnit> unit = m_unit;
    const std::optional<EditorOps::DropSlot> slot = m_dragSlot;
    m_dragSlot.reset();
    hide();
    if (end == DragEnd::Cancel || !slot || !unit)
        return;
    MarkdownTextView& view = *m_view;
    const OpResult result
        = EditorOps::moveUnit(EditorOps::Doc(view.textStorage().text()), *unit, *slot);
    if (!result.isEdit() || !view.edits().handle(result))
        return;
    // The edit leaves the selection at the moved block, so its start and the unit's unchanged
    // length mark the new place.
    const TextRange moved { view.selectedRange().location, unit->range.length };
    setHighlight(moved);
    afterDelay(kDropHighlightMs, this, [this, moved] {
        auto* manager
            = m_view ? qobject_cast<EditorLayoutManager*>(&m_view->layoutManager()) : nullptr;
        // A menu or another drag may have set its own highlight during the delay, so only this one
        // is removed.
        if (manager && manager->blockHighlight() == moved)
            setHighlight(std::nullopt);
    });
}

} // namespace wendroft
