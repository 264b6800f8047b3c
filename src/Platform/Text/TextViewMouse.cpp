/*
 * Turns mouse, context menu and drag events into calls on m_mouseSelection, which follows clicks
 * and selecting, and m_drag, which starts drags and carries out drops. A left press ends any
 * composition, takes focus and counts the click before takeMouseDown may claim it.
 */
#include "Platform/Text/TextView.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace wendroft {

void TextView::mousePressEvent(QMouseEvent* event)
{
    // A composition ends where it was shown, before the press moves the caret.
    finishComposition();
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int clicks = m_mouseSelection.countClick(*event);
    if (takeMouseDown(*event, clicks))
        return;
    m_mouseSelection.press(*event, clicks);
}

bool TextView::takeMouseDown(const QMouseEvent&, int)
{
    return false;
}

// Qt sends this event in place of a second press, so it is passed on for the click count to go on.
void TextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void TextView::mouseMoveEvent(QMouseEvent* event)
{
    switch (m_mouseSelection.move(*event)) {
    case MouseSelection::Move::StartsTextDrag:
        dragSelection();
        break;
    case MouseSelection::Move::Selecting:
        break;
    case MouseSelection::Move::NotSelecting:
        QAbstractScrollArea::mouseMoveEvent(event);
        break;
    }
}

void TextView::mouseReleaseEvent(QMouseEvent* event)
{
    m_mouseSelection.release(*event);
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TextView::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu belongs to this method, which deletes it once exec returns, so menuForEvent must
    // hand over a menu nobody else deletes, or null for none.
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
    return m_drag.start();
}

void TextView::dragEnterEvent(QDragEnterEvent* event)
{
    dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent* event)
{
    // Entering and moving share this test, so a drag is refused from the start when the view is
    // read-only or can't take the data.
    if (!m_editable || !event->mimeData() || !canInsertFromMimeData(*event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(m_drag.movesOwnText(*event) ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void TextView::dropEvent(QDropEvent* event)
{
    const int index = m_geometry.insertionIndexForViewportPoint(event->position());
    // Settled before the drop, which may change the text, and used both for the drop itself and
    // for the action reported back to the drag's source.
    const bool moving = m_drag.movesOwnText(*event);
    if (event->mimeData() && dropMimeData(*event->mimeData(), index, moving)) {
        event->setDropAction(moving ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

bool TextView::dropMimeData(const QMimeData& data, int index, bool moving)
{
    return m_drag.drop(data, index, moving);
}

} // namespace wendroft
