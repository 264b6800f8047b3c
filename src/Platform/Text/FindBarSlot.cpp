/*
 * Watches the bar's show, hide and layout events and answers each by measuring the bar again,
 * reserving its height and placing it.
 */
#include "Platform/Text/FindBarSlot.h"

#include <QEvent>
#include <QWidget>

namespace wendroft {

FindBarSlot::FindBarSlot(QWidget& view, TopMarginSetter setTopMargin)
    : m_view(view)
    , m_setTopMargin(std::move(setTopMargin))
{ }

void FindBarSlot::setBar(QWidget* bar)
{
    if (m_bar)
        m_bar->removeEventFilter(this);
    // The guarded pointer turns null if the bar is destroyed elsewhere, and layout() then reserves
    // nothing.
    m_bar = bar;
    if (bar) {
        bar->setParent(&m_view);
        bar->installEventFilter(this);
    }
    layout();
}

void FindBarSlot::layout()
{
    // Asks about the bar relative to the view, so room is reserved even while the view itself is
    // not yet on screen.
    const bool shown = m_bar && m_bar->isVisibleTo(&m_view);
    const int height = shown ? m_bar->sizeHint().height() : 0;
    m_setTopMargin(height);
    if (shown) {
        const QRect area = m_view.contentsRect();
        m_bar->setGeometry(area.left(), area.top(), area.width(), height);
    }
}

bool FindBarSlot::eventFilter(QObject* watched, QEvent* event)
{
    // Also when the bar's own height changes, as its replace row shows or hides.
    if (watched == m_bar
        && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent
            || event->type() == QEvent::LayoutRequest))
        layout();
    return QObject::eventFilter(watched, event);
}

} // namespace wendroft
