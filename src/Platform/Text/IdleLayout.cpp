#include "Platform/Text/IdleLayout.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextView.h"

#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimerEvent>

#include <chrono>
#include <cmath>

namespace wendroft {

IdleLayout::IdleLayout(TextView& view)
    : m_view(view)
{ }

void IdleLayout::schedule()
{
    if (!m_timer.isActive())
        m_timer.start(0, this);
}

void IdleLayout::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        refineEstimatedHeights();
    else
        QObject::timerEvent(event);
}

// One slice of idle layout. Heights that change above the first visible paragraph move the
// scroll offset by as much, with the scroll bar's signals blocked: the text on screen stays.
void IdleLayout::refineEstimatedHeights()
{
    constexpr std::chrono::milliseconds kSlice(4);
    // Typing goes first: the slices wait until edits pause.
    constexpr qint64 kQuietAfterEdit = 250; // ms
    if (m_lastEdit.isValid() && m_lastEdit.elapsed() < kQuietAfterEdit) {
        m_timer.start(int(kQuietAfterEdit - m_lastEdit.elapsed()), this);
        return;
    }
    m_timer.start(0, this);
    QScrollBar* bar = m_view.verticalScrollBar();
    const int value = bar->value();
    const qreal offset = value + m_scrollFraction;
    const QSignalBlocker blocker(bar);
    const LayoutManager::Refinement refinement = m_view.layoutManager().refineEstimatedHeights(
        m_view.textGeometry().visibleContainerRect(), kSlice);
    if (!refinement.remaining)
        m_timer.stop();
    if (refinement.shift == 0 && bar->value() == value)
        return;
    const qreal target = offset + refinement.shift;
    bar->setValue(int(std::round(target)));
    m_scrollFraction = target - bar->value();
    if (std::abs(m_scrollFraction) >= 1) {
        m_scrollFraction = 0; // the scroll could not follow: the text moved
        m_view.viewport()->update();
    }
}

} // namespace wendroft
