/*
 * Takes keys in a fixed order: key bindings first, then typed text, then the scroll area.
 * Selection moves are computed by m_mover, applied, and scrolled into view at the selection's
 * head.
 */
#include "Platform/Text/TextView.h"

#include "Platform/Text/TextKeyBindings.h"

#include <QKeyEvent>

namespace wendroft {

void TextView::moveSelection(TextMovement movement, bool extend)
{
    const TextSelection next = m_mover.moved(movement, extend);
    // Read before setSelection and put back after a vertical move, so that a run of up and down
    // moves keeps aiming for the same x.
    const std::optional<qreal> goal = m_mover.goalX();
    setSelection(next, SelectionReason::Navigation);
    if (SelectionMover::isVertical(movement))
        m_mover.setGoalX(goal);
    scrollRangeToVisible({ m_selection.head, 0 });
}

void TextView::keyPressEvent(QKeyEvent* event)
{
    m_composition.noteKeyPress();
    if (TextKeyBindings::perform(*this, *event)) {
        event->accept();
        return;
    }
    if (TextKeyBindings::isTypedText(*event)) {
        insertText(event->text());
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

bool TextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        if (TextKeyBindings::isClaimedByView(*static_cast<QKeyEvent*>(event))) {
            // Accepting the override makes Qt deliver the key to this view as a press instead of
            // running a shortcut.
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        // Tab belongs to the text, not to focus traversal.
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & Qt::ControlModifier)) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

} // namespace wendroft
