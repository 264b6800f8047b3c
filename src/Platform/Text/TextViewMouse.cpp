#include "Platform/Text/TextView.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextStorage.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

namespace wendroft {

namespace {

constexpr int kAutoScrollInterval = 50; // ms between steps while a drag is past the edge

} // namespace

// Qt reports a second press as a double click but knows no triple click, so presses are counted
// here: close in time and place they make 1, 2, 3, then start again.
int TextView::clickCount(const QMouseEvent& event)
{
    const QPointF point = event.position();
    const bool close = m_lastClick.isValid()
        && m_lastClick.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (point - m_lastClickPoint).manhattanLength() < QApplication::startDragDistance();
    m_clicks = close ? m_clicks % 3 + 1 : 1;
    m_lastClick.start();
    m_lastClickPoint = point;
    return m_clicks;
}

void TextView::mousePressEvent(QMouseEvent* event)
{
    // A composition ends where it was shown, before the press moves the caret.
    finishComposition();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int clicks = clickCount(*event);
    if (takeMouseDown(*event, clicks))
        return;
    const QPointF point = event->position();
    const int index = insertionIndexForViewportPoint(point);
    const TextRange selected = m_selection.range();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (clicks == 1 && !shift && !selected.isEmpty() && index >= selected.location
        && index < selected.end()) {
        m_pressInSelection = point;
        return;
    }
    m_dragGranularity = clicks == 1 ? SelectionGranularity::Character
        : clicks == 2               ? SelectionGranularity::Word
                                    : SelectionGranularity::Paragraph;
    m_selectingWithMouse = true;
    m_lastMousePoint = point;
    if (shift && clicks == 1) {
        m_dragOrigin = { m_selection.anchor, 0 };
        extendMouseSelection(point);
        return;
    }
    const TextRange unit = selectionRange({ index, 0 }, m_dragGranularity);
    m_dragOrigin = unit;
    if (m_dragGranularity != SelectionGranularity::Character) {
        setSelection(TextSelection::of(unit), SelectionReason::Mouse);
        return;
    }
    // A click past the end of a wrapped line puts the caret at that line's end.
    const QPointF inContainer = containerPointFromViewport(point);
    const bool upstream = !lineAt(index, SelectionAffinity::Downstream).rect.contains(inContainer)
        && lineAt(index, SelectionAffinity::Upstream).rect.contains(inContainer);
    setSelection(TextSelection::caret(
                     index, upstream ? SelectionAffinity::Upstream : SelectionAffinity::Downstream),
        SelectionReason::Mouse);
}

bool TextView::takeMouseDown(const QMouseEvent&, int)
{
    return false;
}

void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void TextView::extendMouseSelection(QPointF viewportPoint)
{
    const int index = insertionIndexForViewportPoint(viewportPoint);
    if (m_dragGranularity == SelectionGranularity::Character) {
        setSelection({ m_dragOrigin.location, index }, SelectionReason::Mouse);
        return;
    }
    const TextRange unit = selectionRange({ index, 0 }, m_dragGranularity);
    if (unit.location < m_dragOrigin.location)
        setSelection({ m_dragOrigin.end(), unit.location }, SelectionReason::Mouse);
    else
        setSelection({ m_dragOrigin.location, std::max(unit.end(), m_dragOrigin.end()) },
            SelectionReason::Mouse);
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (m_pressInSelection && (event->buttons() & Qt::LeftButton)) {
        if ((point - *m_pressInSelection).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressInSelection.reset();
            dragSelection();
        }
        return;
    }
    if (!m_selectingWithMouse || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_lastMousePoint = point;
    extendMouseSelection(point);
    const bool outside = point.y() < 0 || point.y() > viewport()->height();
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start(kAutoScrollInterval, this);
    else if (!outside)
        m_autoScroll.stop();
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressInSelection) {
        m_pressInSelection.reset();
        setSelection(TextSelection::caret(insertionIndexForViewportPoint(event->position())),
            SelectionReason::Mouse);
    }
    m_selectingWithMouse = false;
    m_autoScroll.stop();
    QAbstractScrollArea::mouseReleaseEvent(event);
}

// While a drag selection is held past the top or bottom, scroll by how far past it is and keep
// extending to the pointer.
void TextView::autoScroll()
{
    const qreal y = m_lastMousePoint.y();
    const qreal past = y < 0 ? y : y - viewport()->height();
    if (!m_selectingWithMouse || past == 0) {
        m_autoScroll.stop();
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + int(std::clamp<qreal>(past, -120, 120)));
    extendMouseSelection(m_lastMousePoint);
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event);
    if (!menu)
        return;
    menu->exec(event->globalPos());
    delete menu;
}

QMenu* TextView::menuForEvent(QContextMenuEvent*)
{
    return nullptr;
}

// Drags ------------------------------------------------------------------------------------

bool TextView::dragSelection()
{
    const TextRange range = m_selection.range();
    if (range.isEmpty())
        return false;
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeDataFromSelection());
    QPoint hotSpot;
    drag->setPixmap(dragPixmap(range, &hotSpot));
    drag->setHotSpot(hotSpot);
    m_dragSource = range;
    // The text moves only when it lands in this view, which does the moving itself.
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    m_dragSource.reset();
    return true;
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_editable || !event->mimeData() || !canInsertFromMimeData(*event->mimeData())) {
        event->ignore();
        return;
    }
    const bool copy = event->modifiers() & Qt::ControlModifier;
    event->setDropAction(
        event->source() == this && m_dragSource && !copy ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void TextView::dropEvent(QDropEvent* event)
{
    const int index = insertionIndexForViewportPoint(event->position());
    const bool moving
        = event->source() == this && m_dragSource && !(event->modifiers() & Qt::ControlModifier);
    if (event->mimeData() && dropMimeData(*event->mimeData(), index, moving)) {
        event->setDropAction(moving ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// A move inside the view is one undo step: the copy is inserted and the source removed, in the
// order that keeps the drop position valid.
bool TextView::dropMimeData(const QMimeData& data, int index, bool moving)
{
    const QString text = data.text();
    if (text.isEmpty())
        return false;
    setFocus(Qt::OtherFocusReason);
    index = std::clamp(index, 0, m_storage.length());
    const AttributedString inserted(text, m_typingAttributes);
    if (!moving || !m_dragSource) {
        return replaceCharacters(
            { index, 0 }, inserted, TextSelection::of({ index, inserted.length() }));
    }
    const TextRange source = *m_dragSource;
    if (index >= source.location && index <= source.end())
        return false;
    const AttributedString moved = m_storage.text().attributedSubstring(source);
    if (m_undo)
        m_undo->beginGroup();
    bool done;
    int start = index;
    if (index > source.end()) {
        done = replaceCharacters({ index, 0 }, moved, TextSelection::caret(index))
            && replaceCharacters(source, AttributedString(), TextSelection::caret(source.location));
        start = index - source.length;
    } else {
        done = replaceCharacters(source, AttributedString(), TextSelection::caret(source.location))
            && replaceCharacters({ index, 0 }, moved, TextSelection::caret(index));
    }
    if (m_undo)
        m_undo->endGroup();
    if (done)
        setSelection(TextSelection::of({ start, moved.length() }), SelectionReason::Edit);
    return done;
}

} // namespace wendroft
