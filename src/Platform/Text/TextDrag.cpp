/*
 * Runs both ends of a text drag. start keeps the selection in m_source and blocks in the drag
 * loop, while the event filter on the viewport answers drag-over events and hands drops to the
 * view's dropMimeData. m_source is what tells a move from a copy: it is set just while the view's
 * own drag runs, and drop needs it to know which text to remove. pixmap draws the picture that
 * follows the cursor.
 */
#include "Platform/Text/TextDrag.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/PaintContext.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

namespace wendroft {

TextDrag::TextDrag(TextView& view)
    : m_view(view)
{
    view.viewport()->installEventFilter(this);
}

bool TextDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view.viewport())
        return false;
    // Returning true keeps these events from the viewport's own handling; other events pass
    // through untouched.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        dragMoved(*static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop:
        dropped(*static_cast<QDropEvent*>(event));
        return true;
    default:
        return false;
    }
}

bool TextDrag::start()
{
    const TextRange range = m_view.selection().range();
    if (range.isEmpty())
        return false;
    // The view is given as the drag's source, which is what movesOwnText compares event.source()
    // with. Qt disposes of the drag object itself, so it is not deleted here.
    auto* drag = new QDrag(&m_view);
    drag->setMimeData(m_view.createMimeDataFromSelection());
    QPoint hotSpot;
    drag->setPixmap(pixmap(range, &hotSpot));
    drag->setHotSpot(hotSpot);
    // Must be set before exec, which returns only when the drag is over: a drop on this view
    // arrives during that call and reads m_source.
    m_source = range;
    // The text moves only when it lands in this view, which does the moving itself.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    m_source.reset();
    return true;
}

bool TextDrag::movesOwnText(const QDropEvent& event) const
{
    // Text from elsewhere, and the view's own text with Control held, is copied.
    return event.source() == &m_view && m_source && !(event.modifiers() & Qt::ControlModifier);
}

void TextDrag::dragMoved(QDragMoveEvent& event) const
{
    if (!m_view.isEditable() || !event.mimeData()
        || !m_view.canInsertFromMimeData(*event.mimeData())) {
        event.ignore();
        return;
    }
    event.setDropAction(movesOwnText(event) ? Qt::MoveAction : Qt::CopyAction);
    event.accept();
}

void TextDrag::dropped(QDropEvent& event)
{
    // The index refers to the text before the drop; drop adjusts for a removed source itself.
    const int index = m_view.textGeometry().insertionIndexForViewportPoint(event.position());
    const bool moving = movesOwnText(event);
    if (event.mimeData() && m_view.dropMimeData(*event.mimeData(), index, moving)) {
        event.setDropAction(moving ? Qt::MoveAction : Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
}

// A move inside the view is one undo step: the copy is inserted and the source removed, in the
// order that keeps the drop position valid.
bool TextDrag::drop(const QMimeData& data, int index, bool moving)
{
    const QString text = data.text();
    if (text.isEmpty())
        return false;
    m_view.setFocus(Qt::OtherFocusReason);
    TextStorage& storage = m_view.textStorage();
    // Keeps an index outside the text at its nearest end.
    index = std::clamp(index, 0, storage.length());
    const AttributedString inserted(text, m_view.typing().attributes());
    // A copy takes the typing attributes, not those of its origin, and ends up selected.
    if (!moving || !m_source) {
        return m_view.replaceCharacters(
            { index, 0 }, inserted, TextSelection::of({ index, inserted.length() }));
    }
    const TextRange source = *m_source;
    // Both ends count as inside: dropping the text at its own start or end would change nothing,
    // so no edit and no undo step is made.
    if (index >= source.location && index <= source.end())
        return false;
    // Copied from the storage rather than from the mime text, so the attributes travel along; it
    // has to happen before the source is removed.
    const AttributedString moved = storage.text().attributedSubstring(source);
    UndoManager* undo = m_view.undoRecording().manager();
    if (undo)
        undo->beginGroup();
    bool done;
    int start = index;
    const auto removeSource = [&] {
        return m_view.replaceCharacters(
            source, AttributedString(), TextSelection::caret(source.location));
    };
    const auto insertMoved = [&] {
        return m_view.replaceCharacters({ index, 0 }, moved, TextSelection::caret(index));
    };
    // The later of the two places is edited first, so the earlier one keeps its index. With source
    // {2, 3} and index 8, inserting at 8 leaves the source at 2, and removing it then shifts the
    // moved text to 8 - 3 = 5. With index 1, the source goes first and 1 still holds.
    if (index > source.end()) {
        done = insertMoved() && removeSource();
        start = index - source.length;
    } else {
        done = removeSource() && insertMoved();
    }
    if (undo)
        undo->endGroup();
    // Replaces the carets set by the two steps with a selection of the moved text at its final
    // place.
    if (done)
        m_view.setSelection(TextSelection::of({ start, moved.length() }), SelectionReason::Edit);
    return done;
}

// Clipped to the lines of the range that show, or to all of them when none does.
QPixmap TextDrag::pixmap(TextRange range, QPoint* hotSpot) const
{
    LayoutManager& layout = m_view.layoutManager();
    const TextRange visible
        = layout.glyphRangeForBoundingRect(m_view.textGeometry().visibleContainerRect());
    const TextRange part = range.intersection(visible);
    const QList<QRectF> rects = layout.enclosingRects(part.isEmpty() ? range : part);
    QRectF bounds;
    for (const QRectF& rect : rects)
        bounds = bounds.united(rect);
    // With nothing to draw, a transparent pixel stands in and hotSpot keeps the caller's value.
    if (bounds.isEmpty()) {
        QPixmap empty(1, 1);
        empty.fill(Qt::transparent);
        return empty;
    }
    const qreal ratio = m_view.devicePixelRatioF();
    // Sized in device pixels but painted in logical ones: bounds of 100 by 20 at ratio 2 give a
    // pixmap of 200 by 40.
    QPixmap pixmap((bounds.size() * ratio).toSize());
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is returned. The clip leaves out
        // neighbouring text that lies within bounds but outside the range's rects.
        QPainter painter(&pixmap);
        QPainterPath clip;
        for (const QRectF& rect : rects)
            clip.addRect(rect.translated(-bounds.topLeft()));
        painter.setClipPath(clip);
        PaintContext context;
        context.origin = -bounds.topLeft();
        context.darkAppearance = m_view.isDarkAppearance();
        context.devicePixelRatio = ratio;
        painter.setOpacity(0.75);
        layout.draw(painter, QRectF(QPointF(0, 0), bounds.size()), context);
    }
    if (hotSpot) {
        // The cursor's place relative to the drawn text, so the picture stays under the cursor
        // where the text was grabbed.
        const QPointF cursor = m_view.textGeometry().containerPointFromViewport(
            m_view.viewport()->mapFromGlobal(QCursor::pos()));
        *hotSpot = (cursor - bounds.topLeft()).toPoint();
    }
    return pixmap;
}

} // namespace wendroft
