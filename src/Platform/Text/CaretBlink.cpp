/*
 * Keeps a shown flag that a timer flips, and schedules a repaint of the caret's rectangle after
 * each change.
 */
#include "Platform/Text/CaretBlink.h"

#include "Platform/Text/TextView.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimerEvent>

namespace wendroft {

CaretBlink::CaretBlink(TextView& view)
    : m_view(view)
{ }

void CaretBlink::restart()
{
    m_shown = true;
    // The flash time covers a full on and off cycle, so 1000 ms flips the flag every 500 ms. At 0
    // or below the timer stops and the caret stays shown.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (m_view.hasFocus() && flash > 0)
        m_timer.start(flash / 2, this);
    else
        m_timer.stop();
    damage();
}

void CaretBlink::stop()
{
    m_timer.stop();
    damage();
    m_shown = false;
}

void CaretBlink::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_shown = !m_shown;
    damage();
}

void CaretBlink::damage() const
{
    if (m_view.selection().isEmpty() || m_view.composition().isActive())
        m_view.viewport()->update(
            m_view.textGeometry().caretRect().toAlignedRect().adjusted(-2, -1, 2, 1));
}

} // namespace wendroft
