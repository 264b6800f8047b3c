#include "Platform/Text/TextScrolling.h"

#include "Platform/Text/IdleLayout.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace wendroft {

namespace {

// Room kept beside the caret when a table scrolls sideways to it.
constexpr qreal kSidewaysMargin = 24;
// How many times a table scrolls to show a range before it gives up.
constexpr int kSidewaysSteps = 4;

} // namespace

TextScrolling::TextScrolling(TextView& view, const IdleLayout& idleLayout)
    : m_view(view)
    , m_idleLayout(idleLayout)
{ }

qreal TextScrolling::offset() const
{
    return m_view.verticalScrollBar()->value() + m_idleLayout.scrollFraction();
}

void TextScrolling::updateScrollBars()
{
    LayoutManager& layout = m_view.layoutManager();
    QWidget& viewport = *m_view.viewport();
    const qreal height = m_view.textContainerOrigin().y() + layout.documentHeight()
        + m_view.textGeometry().textContainerInset().height();
    QScrollBar* bar = m_view.verticalScrollBar();
    bar->setPageStep(viewport.height());
    bar->setRange(0, std::max(0, int(std::ceil(height)) - viewport.height()));
}

void TextScrolling::scrollRangeToVisible(TextRange range)
{
    QWidget& viewport = *m_view.viewport();
    range = range.clamped(m_view.textStorage().length());
    const auto targetOf = [&] {
        QRectF target = m_view.textGeometry().caretContainerRect(
            range.location, SelectionAffinity::Downstream);
        if (!range.isEmpty()) {
            const QRectF end = m_view.textGeometry().caretContainerRect(
                range.end(), SelectionAffinity::Upstream);
            if (end.bottom() - target.top() <= viewport.height())
                target = target.united(end);
        }
        return target;
    };
    const QRectF target = targetOf();
    const qreal top = target.top() + m_view.textContainerOrigin().y();
    const qreal bottom = target.bottom() + m_view.textContainerOrigin().y();
    QScrollBar* bar = m_view.verticalScrollBar();
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + viewport.height())
        bar->setValue(int(std::ceil(bottom)) - viewport.height());
    // A table wider than the column scrolls on its own to show the range.
    TableScroller& tables = m_view.layoutManager().tableScroller();
    const auto table = tables.tableScroll(range.location);
    if (!table || table->range <= 0)
        return;
    const qreal columnWidth = m_view.textContainer().width();
    // Columns sized by an estimate are measured as the table scrolls near them, which moves the
    // range again: the table scrolls on until the range shows.
    for (int step = 0; step < kSidewaysSteps; ++step) {
        const QRectF shown = step == 0 ? target : targetOf();
        qreal dx = 0;
        if (shown.left() < 0)
            dx = shown.left() - kSidewaysMargin;
        else if (shown.right() > columnWidth)
            dx = std::min(shown.right() - columnWidth + kSidewaysMargin, shown.left());
        if (dx == 0 || tables.scrollTable(range.location, dx) == 0)
            break;
    }
}

bool TextScrolling::scrollTableByWheel(const QWheelEvent& event)
{
    const bool pixels = !event.pixelDelta().isNull();
    const QPoint delta = pixels ? event.pixelDelta() : event.angleDelta();
    int across = delta.x();
    if (across == 0 && event.modifiers().testFlag(Qt::ShiftModifier))
        across = delta.y();
    if (across == 0)
        return false;
    TableScroller& tables = m_view.layoutManager().tableScroller();
    const int glyph
        = tables.tableGlyphAt(m_view.textGeometry().containerPointFromViewport(event.position()));
    const auto table = glyph >= 0 ? tables.tableScroll(glyph) : std::nullopt;
    if (!table || table->range <= 0)
        return false;
    // A notch moves as far as the page moves for one down.
    const qreal step = pixels ? across
                              : across / 120.0 * QApplication::wheelScrollLines()
            * m_view.verticalScrollBar()->singleStep();
    tables.scrollTable(glyph, -step);
    return true;
}

} // namespace wendroft
