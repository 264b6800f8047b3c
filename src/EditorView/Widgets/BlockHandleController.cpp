/*
 * Finds the block beside the pointer, keeps the handle placed next to it and inserts a new
 * paragraph from the add button. The event filter turns mouse moves into hover, which resolves the
 * point to a line, a paragraph and a block unit, and then calls place. The result is kept in
 * m_unit, which addBlock, the grip and the menu read; hide clears it except during a drag, so code
 * that still needs the unit copies it first. Layout rects are in container coordinates, gain the
 * container origin to become document coordinates and lose scrollOffset to become viewport
 * coordinates.
 */
#include "EditorView/Widgets/BlockHandleController.h"

#include "Editor/Layout/EditorLayoutManager.h"
#include "EditorView/Clipboard.h"
#include "EditorView/MarkdownTextView.h"
#include "EditorView/Widgets/BlockHandleView.h"
#include "EditorView/Widgets/DragGhostView.h"
#include "EditorView/Widgets/DropIndicatorView.h"
#include "EditorView/Widgets/EditorWidgets.h"
#include "EditorView/Widgets/SlashMenuController.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Widgets/ViewAnimations.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWindow>

#include <cmath>

namespace wendroft {

namespace {

// Halves away from zero, as the device pixel grid wants it.
qreal snapped(qreal value, qreal scale)
{
    // With a scale of 2, 10.3 becomes 20.6, then 21, then 10.5.
    return std::round(value * scale) / scale;
}

} // namespace

BlockHandleController::BlockHandleController(MarkdownTextView& view)
    : QObject(&view)
    , m_view(&view)
    , m_handle(new BlockHandleView(*this, view.viewport()))
    , m_indicator(new DropIndicatorView(view.viewport()))
{
    m_handle->hide();
    m_indicator->hide();
    // Without tracking, Qt sends moves only while a button is down, and the filter hovers only
    // when none is.
    view.viewport()->setMouseTracking(true);
    view.viewport()->installEventFilter(this);
    view.installEventFilter(this);
    // An edit can shift the range held in m_unit, so the block is forgotten and the next move
    // looks it up again.
    connect(&view, &TextView::textChanged, this, &BlockHandleController::hide);
    // The handle sits at a viewport position, so scrolling has to place it again; doing this at
    // once keeps it level with the text instead of trailing behind.
    connect(view.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_unit && m_handle->isVisible())
            place(*m_unit, Motion::Immediate);
    });
}

BlockHandleController::~BlockHandleController()
{
    // The override cursor belongs to the whole application and would outlive this object, so the
    // one pushed by beginDrag is popped here.
    if (m_isDragging)
        QApplication::restoreOverrideCursor();
}

bool BlockHandleController::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_view)
        return false;
    // While the grip is held this object filters the whole application, so these two branches come
    // before any test of the watched object. gripReleased clears m_gripHeld, so meeting the same
    // release again has no second effect.
    if (m_gripHeld && event->type() == QEvent::MouseButtonRelease) {
        // The handle hides when a drag ends, so the release may land elsewhere.
        gripReleased();
        return false;
    }
    if (m_gripHeld && event->type() == QEvent::KeyPress) {
        // Escape cancels a drag under way; before the threshold it is ignored, as any other key.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_isDragging) {
            endDrag(DragEnd::Cancel);
            // The button is still down and the pointer still past the threshold. The flag keeps
            // gripStep from starting a new drag and gripReleased from opening the menu; the next
            // press clears it.
            m_cancelled = true;
        }
        // Key presses are consumed during the hold, so typing does not reach the text under a
        // drag.
        return true;
    }
    if (watched == m_view->viewport()
        && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. A read-only view
        // or missing data yields no location, which hides the line, and the event still goes on to
        // its receiver.
        const auto* drag = static_cast<QDragMoveEvent*>(event);
        showDropLine(drag->mimeData() && m_view->isEditable()
                ? m_view->clipboard().blockDropLocation(*drag->mimeData(),
                    m_view->textGeometry().insertionIndexForViewportPoint(drag->position()))
                : std::nullopt);
    } else if (watched == m_view->viewport()
        && (event->type() == QEvent::DragLeave || event->type() == QEvent::Drop)) {
        showDropLine(std::nullopt);
    } else if (watched == m_view->viewport() && event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() == Qt::NoButton)
            hover(mouse->position());
    } else if (watched == m_view->viewport() && event->type() == QEvent::Leave) {
        hide();
    } else if (watched == m_view && event->type() == QEvent::FocusOut) {
        // The block menu takes the focus as a popup; it hides the handle itself when it closes.
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            hide();
    }
    return false;
}

// The document y at the viewport's top. With an origin of 20 and no scrolling, that edge is at
// container y -20, giving 0; scrolled by 500 it is at 480, giving 500.
qreal BlockHandleController::scrollOffset() const
{
    return m_view->textGeometry().containerPointFromViewport({ 0, 0 }).y()
        + m_view->textContainerOrigin().y();
}

QPointF BlockHandleController::documentPoint(QPointF viewportPoint) const
{
    return viewportPoint + QPointF(0, scrollOffset());
}

QPointF BlockHandleController::documentPointFromGlobal(QPointF global) const
{
    return documentPoint(m_view->viewport()->mapFromGlobal(global));
}

void BlockHandleController::hover(QPointF point)
{
    // m_unit must stay the dragged block until the drag ends.
    if (m_isDragging || !m_view || m_view->textStorage().length() < 2)
        return;
    MarkdownTextView& view = *m_view;
    const int length = view.textStorage().length();
    const QPointF origin = view.textContainerOrigin();
    const qreal width = view.textContainer().width();
    // With the column starting at 100 and 600 wide, the zone runs from 30 to 724.
    if (point.x() < origin.x() - kZoneLeft || point.x() > origin.x() + width + kZoneRight) {
        hide();
        return;
    }
    const QPointF inContainer = view.textGeometry().containerPointFromViewport(point);
    // The pointer may be in the margin, so x is pulled into the column before the glyph lookup: in
    // a width of 600, -40 becomes 1 and 640 becomes 599.
    const QPointF probe(std::min(width - 1, std::max<qreal>(1, inContainer.x())), inContainer.y());
    const int index = view.layoutManager().glyphIndexForPoint(probe);
    if (index < 0 || index >= length) {
        hide();
        return;
    }
    const QRectF line = view.layoutManager().lineFragmentRect(index);
    // The glyph found may belong to a line far from the pointer, so the distance is checked as
    // well. A line from 100 to 120 accepts y strictly between 72 and 148.
    if (!(probe.y() > line.top() - kLineReach && probe.y() < line.bottom() + kLineReach)) {
        hide();
        return;
    }
    const EditorOps::Doc doc(view.textStorage().text());
    const int paragraph = doc.para(std::min(index, length - 1)).range.location;
    // Moves within one paragraph leave a visible handle alone, which spares the lookup and the
    // animation.
    if (paragraph == m_hoveredParagraph && m_unit && m_handle->isVisible())
        return;
    m_hoveredParagraph = paragraph;
    m_unit = EditorOps::blockUnit(doc, paragraph);
    if (!m_unit) {
        hide();
        return;
    }
    place(*m_unit, Motion::Animated);
}

// Beside the block's first line, its right edge kHandleGap left of the column; a collapsed
// diagram puts it near the top of the preview.
void BlockHandleController::place(const EditorOps::BlockUnit& unit, Motion motion)
{
    // A unit starting at or past the end has no line to sit beside. It is forgotten here even
    // during a drag, when hide would do nothing. The argument may refer to m_unit itself, so it
    // must not be read after the reset.
    if (!m_view || unit.range.location >= m_view->textStorage().length()) {
        m_hoveredParagraph = -1;
        m_unit.reset();
        m_handle->hide();
        return;
    }
    MarkdownTextView& view = *m_view;
    const int start = unit.range.location;
    const QPointF origin = view.textContainerOrigin();
    qreal centerY = view.layoutManager().lineFragmentUsedRect(start).center().y() + origin.y();
    if (auto* manager = qobject_cast<EditorLayoutManager*>(&view.layoutManager())) {
        const auto box = manager->diagramBox(start, origin);
        // The centre is 20 below the top of the preview, or at the middle of one lower than 40: a
        // height of 30 gives 15.
        if (box && box->mark && box->mark->collapsed())
            centerY = box->rect.top() + std::min<qreal>(20, box->rect.height() / 2);
    }
    const qreal scale = view.window()->windowHandle() ? view.devicePixelRatioF() : 2;
    // A column starting at 100 puts the handle at 100 - 46 - 6 = 48; a narrow margin stops it at
    // 2.
    const qreal x
        = snapped(std::max<qreal>(2, origin.x() - kHandleSize.width() - kHandleGap), scale);
    const qreal y = snapped(centerY - kHandleSize.height() / 2, scale);
    const QRect frame = QRectF(QPointF(x, y - scrollOffset()), kHandleSize).toRect();
    // A hidden handle is put straight in place, as gliding would show it travelling from its
    // previous block.
    if (!m_handle->isVisible()) {
        m_handle->setGeometry(frame);
        m_handle->show();
        if (motion == Motion::Animated)
            fadeIn(*m_handle);
    } else if (m_handle->geometry() != frame) {
        if (motion == Motion::Animated)
            glide(*m_handle, frame);
        else
            m_handle->setGeometry(frame);
    }
    m_handle->update();
}

void BlockHandleController::hide()
{
    // Leaving the viewport or losing focus must not clear the unit being dragged. endDrag resets
    // m_isDragging before it calls this.
    if (m_isDragging)
        return;
    m_hoveredParagraph = -1;
    m_unit.reset();
    m_handle->hide();
}

QRectF BlockHandleController::blockRect(TextRange range) const
{
    if (!m_view)
        return {};
    MarkdownTextView& view = *m_view;
    const TextRange clipped = range.intersection({ 0, view.textStorage().length() });
    if (clipped.isEmpty())
        return {};
    const QPointF origin = view.textContainerOrigin();
    // A collapsed diagram is measured by its preview box, not by its text lines.
    if (auto* manager = qobject_cast<EditorLayoutManager*>(&view.layoutManager())) {
        const auto box = manager->diagramBox(clipped.location, origin);
        if (box && box->mark && box->mark->collapsed())
            return box->rect;
    }
    QRectF rect;
    view.layoutManager().enumerateLineFragments(
        clipped, [&rect](const LayoutManager::LineFragment& line, bool&) {
            rect = rect.isNull() ? line.usedRect : rect.united(line.usedRect);
        });
    if (rect.isNull())
        return {};
    // An empty line can have no width, and makeGhost would take such a rect as empty.
    rect.setWidth(std::max<qreal>(1, rect.width()));
    return rect.translated(origin);
}

void BlockHandleController::setHighlight(std::optional<TextRange> range)
{
    if (!m_view)
        return;
    auto* manager = qobject_cast<EditorLayoutManager*>(&m_view->layoutManager());
    if (!manager || manager->blockHighlight() == range)
        return;
    manager->setBlockHighlight(range);
    m_view->viewport()->update();
}

// "+" beside an empty plain paragraph types the slash into it; elsewhere a new paragraph holding
// only "/" goes below the block (above with Alt), in the block's parent.
void BlockHandleController::addBlock(Side side)
{
    if (!m_view || !m_unit)
        return;
    MarkdownTextView& view = *m_view;
    // A copy, because hide below resets m_unit.
    const EditorOps::BlockUnit unit = *m_unit;
    const EditorOps::Doc doc(view.textStorage().text());
    const int length = doc.length();
    int at = side == Side::Above ? unit.range.location : unit.range.end();
    AttributedString insertion;
    int slash = at;
    if (length > 0) {
        const ParagraphEntry first = doc.para(std::clamp(unit.range.location, 0, length - 1));
        const bool emptyPlain = first.content.isEmpty() && first.info->leaf().is<Leaf::Paragraph>();
        // The paragraph must be the whole unit. For an empty one at 12 the slash goes in at 12 and
        // the caret ends at 13, with no paragraph added.
        if (first.range == unit.range && emptyPlain) {
            at = first.content.location;
            slash = at;
            insertion = AttributedString(QStringLiteral("/"));
        }
    }
    // Still empty means no paragraph was reused. For a block from 10 to 25 the new one starts at
    // 25, or at 10 for Above, and takes the unit's parent containers.
    if (insertion.isEmpty()) {
        const auto info = std::make_shared<const BlockInfo>(Leaf(), unit.parent);
        insertion = EditorOps::paragraph(AttributedString(QStringLiteral("/")), info, std::nullopt);
    }
    hide();
    view.setFocus(Qt::OtherFocusReason);
    // Breaking here and again after the edit keeps the insertion apart from typing before and
    // after it in the undo history.
    view.undoRecording().breakCoalescing();
    // The change may be refused, and then text and selection stay as they are. The storage is
    // edited only between this check and didChangeText.
    if (!view.shouldChangeText({ at, 0 }, insertion.string()))
        return;
    view.textStorage().replaceCharacters({ at, 0 }, insertion);
    view.didChangeText();
    view.setSelection(TextSelection::caret(slash + 1), SelectionReason::Edit);
    view.typingStyle().setOverride(std::nullopt);
    view.undoRecording().breakCoalescing();
    view.scrollRangeToVisible(view.selectedRange());
    // The slash menu starts last, when the slash is in the text and the caret stands behind it.
    if (auto* widgets = dynamic_cast<EditorWidgets*>(view.widgets()))
        widgets->slashMenu().begin(slash);
}

} // namespace wendroft
