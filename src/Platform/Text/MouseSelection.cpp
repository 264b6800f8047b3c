/*
 * Turns a view's mouse presses, moves and releases into selection changes. A press either waits as
 * a possible text drag or starts a selection, fixing the granularity and the origin that extendTo
 * grows from. Moves and auto-scroll ticks both extend through extendTo, the ticks with the last
 * point recorded. Counting clicks changes no selection: press takes the count as an argument.
 */
#include "Platform/Text/MouseSelection.h"

#include "Platform/Text/CaretLine.h"
#include "Platform/Text/CaretNavigator.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimerEvent>

namespace wendroft {

namespace {

constexpr int kAutoScrollInterval = 50; // ms between steps while a drag is past the edge

} // namespace

MouseSelection::MouseSelection(TextView& view)
    : m_view(view)
{ }

// Qt reports a second press as a double click but knows no triple click, so presses are counted
// here: close in time and place they make 1, 2, 3, then start again.
TextRange MouseSelection::selectionRange(
    const AttributedString& text, TextRange proposed, SelectionGranularity granularity)
{
    proposed = proposed.clamped(text.length());
    switch (granularity) {
    case SelectionGranularity::Character:
        return proposed;
    case SelectionGranularity::Word: {
        TextRange range = CaretNavigator::wordRange(text, proposed.location);
        // The last word is looked up at the last character inside the range: {0, 5} asks about 0
        // and 4, since 5 already lies past it.
        if (!proposed.isEmpty())
            range = range.united(CaretNavigator::wordRange(text, proposed.end() - 1));
        return range;
    }
    case SelectionGranularity::Paragraph:
        return text.paragraphRange(proposed);
    }
    return proposed;
}

int MouseSelection::countClick(const QMouseEvent& event)
{
    const QPointF point = event.position();
    // isValid() is false until the first press, which therefore counts as 1. The timer restarts on
    // each press, so the interval runs between neighbouring presses, not from the first of a
    // series.
    const bool close = m_lastClick.isValid()
        && m_lastClick.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval()
        && (point - m_lastClickPoint).manhattanLength() < QApplication::startDragDistance();
    // Close presses run 1, 2, 3, 1: after a third, 3 % 3 + 1 starts the count again.
    m_clicks = close ? m_clicks % 3 + 1 : 1;
    m_lastClick.start();
    m_lastClickPoint = point;
    return m_clicks;
}

void MouseSelection::press(const QMouseEvent& event, int clickCount)
{
    const QPointF point = event.position();
    const int index = m_view.textGeometry().insertionIndexForViewportPoint(point);
    const TextSelection selection = m_view.selection();
    const TextRange selected = selection.range();
    const bool shift = event.modifiers() & Qt::ShiftModifier;
    // Nothing is selected yet: m_selecting stays unset and the old selection remains, so that it
    // can still be dragged. move or release decides what the press was.
    if (clickCount == 1 && !shift && !selected.isEmpty() && index >= selected.location
        && index < selected.end()) {
        m_pressInSelection = point;
        return;
    }
    m_granularity = clickCount == 1 ? SelectionGranularity::Character
        : clickCount == 2           ? SelectionGranularity::Word
                                    : SelectionGranularity::Paragraph;
    m_selecting = true;
    m_lastPoint = point;
    if (shift && clickCount == 1) {
        // The existing anchor becomes an empty origin, so this press and any drag after it move
        // only the other end.
        m_origin = { selection.anchor, 0 };
        extendTo(point);
        return;
    }
    const TextRange unit = selectionRange(m_view.textStorage().text(), { index, 0 }, m_granularity);
    // The whole word or paragraph is kept as origin, so a drag in either direction leaves it
    // selected.
    m_origin = unit;
    if (m_granularity != SelectionGranularity::Character) {
        m_view.setSelection(TextSelection::of(unit), SelectionReason::Mouse);
        return;
    }
    // A click past the end of a wrapped line puts the caret at that line's end.
    const QPointF inContainer = m_view.textGeometry().containerPointFromViewport(point);
    const auto lineHolds = [&](SelectionAffinity affinity) {
        return CaretLine::at(m_view.textStorage(), m_view.layoutManager(), index, affinity)
            .rect.contains(inContainer);
    };
    // At a soft wrap one index is both the end of a line and the start of the next. Upstream is
    // chosen only when the point lies in the upper line and not in the lower; if neither line
    // holds it, the caret stays downstream.
    const bool upstream
        = !lineHolds(SelectionAffinity::Downstream) && lineHolds(SelectionAffinity::Upstream);
    m_view.setSelection(TextSelection::caret(index,
                            upstream ? SelectionAffinity::Upstream : SelectionAffinity::Downstream),
        SelectionReason::Mouse);
}

void MouseSelection::extendTo(QPointF viewportPoint)
{
    const int index = m_view.textGeometry().insertionIndexForViewportPoint(viewportPoint);
    if (m_granularity == SelectionGranularity::Character) {
        m_view.setSelection({ m_origin.location, index }, SelectionReason::Mouse);
        return;
    }
    const TextRange unit = selectionRange(m_view.textStorage().text(), { index, 0 }, m_granularity);
    // Going backwards, the anchor moves to the origin's far end. With origin {10, 5}, reaching
    // unit {3, 4} selects from 15 to 3, while reaching {20, 6} selects from 10 to 26. The max
    // keeps the origin whole when the unit ends before it does.
    if (unit.location < m_origin.location)
        m_view.setSelection({ m_origin.end(), unit.location }, SelectionReason::Mouse);
    else
        m_view.setSelection(
            { m_origin.location, std::max(unit.end(), m_origin.end()) }, SelectionReason::Mouse);
}

MouseSelection::Move MouseSelection::move(const QMouseEvent& event)
{
    const QPointF point = event.position();
    if (m_pressInSelection && (event.buttons() & Qt::LeftButton)) {
        // Cleared before reporting, so one press starts a text drag at most once. Below the
        // threshold the move still answers Selecting, though the selection is left alone.
        if ((point - *m_pressInSelection).manhattanLength() >= QApplication::startDragDistance()) {
            m_pressInSelection.reset();
            return Move::StartsTextDrag;
        }
        return Move::Selecting;
    }
    if (!m_selecting || !(event.buttons() & Qt::LeftButton))
        return Move::NotSelecting;
    m_lastPoint = point;
    extendTo(point);
    const bool outside = point.y() < 0 || point.y() > m_view.viewport()->height();
    // Started only when idle, because starting a running QBasicTimer restarts it, and steady
    // pointer movement would keep putting off the next step.
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start(kAutoScrollInterval, this);
    else if (!outside)
        m_autoScroll.stop();
    return Move::Selecting;
}

void MouseSelection::release(const QMouseEvent& event)
{
    // The press inside the selection never became a drag, so it was a plain click: the selection
    // collapses to a caret at the release point.
    if (event.button() == Qt::LeftButton && m_pressInSelection) {
        m_pressInSelection.reset();
        m_view.setSelection(
            TextSelection::caret(
                m_view.textGeometry().insertionIndexForViewportPoint(event.position())),
            SelectionReason::Mouse);
    }
    m_selecting = false;
    m_autoScroll.stop();
}

void MouseSelection::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_autoScroll.timerId())
        autoScroll();
    else
        QObject::timerEvent(event);
}

// While a drag selection is held past the top or bottom, scroll by how far past it is and keep
// extending to the pointer.
void MouseSelection::autoScroll()
{
    const qreal y = m_lastPoint.y();
    // Negative above the viewport and positive below it, so the sign gives the scroll direction.
    const qreal past = y < 0 ? y : y - m_view.viewport()->height();
    if (!m_selecting || past == 0) {
        m_autoScroll.stop();
        return;
    }
    QScrollBar* bar = m_view.verticalScrollBar();
    // The distance is also the speed: 30 pixels above scrolls by -30 a step, 200 below is held to
    // 120. The scroll bar itself keeps the value within its range.
    bar->setValue(bar->value() + int(std::clamp<qreal>(past, -120, 120)));
    // The pointer may be still, but other text now lies under it, so the selection is extended
    // again from the same viewport point.
    extendTo(m_lastPoint);
}

} // namespace wendroft
