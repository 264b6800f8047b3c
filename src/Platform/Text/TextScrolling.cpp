#include "Platform/Text/TextScrolling.h"

#include "Platform/Text/IdleLayout.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <QScrollBar>

#include <cmath>

namespace wendroft {

namespace {

// Room kept beside a wide table's right edge, and beside the caret when scrolling sideways to it.
constexpr qreal kSidewaysMargin = 24;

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
    // Sideways as far as the right edge of the widest table that reaches past the column.
    QScrollBar* sideways = m_view.horizontalScrollBar();
    const qreal columnWidth = m_view.textContainer().width();
    const qreal overflow = layout.usedWidth() - columnWidth;
    const qreal right = m_view.textContainerOrigin().x() + sideways->value() + columnWidth
        + overflow + kSidewaysMargin;
    sideways->setPageStep(viewport.width());
    sideways->setRange(0, overflow > 0 ? std::max(0, int(std::ceil(right)) - viewport.width()) : 0);
}

void TextScrolling::scrollRangeToVisible(TextRange range)
{
    QWidget& viewport = *m_view.viewport();
    range = range.clamped(m_view.textStorage().length());
    QRectF target
        = m_view.textGeometry().caretContainerRect(range.location, SelectionAffinity::Downstream);
    if (!range.isEmpty()) {
        const QRectF end
            = m_view.textGeometry().caretContainerRect(range.end(), SelectionAffinity::Upstream);
        if (end.bottom() - target.top() <= viewport.height())
            target = target.united(end);
    }
    const qreal top = target.top() + m_view.textContainerOrigin().y();
    const qreal bottom = target.bottom() + m_view.textContainerOrigin().y();
    QScrollBar* bar = m_view.verticalScrollBar();
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (bottom > bar->value() + viewport.height())
        bar->setValue(int(std::ceil(bottom)) - viewport.height());
    const qreal left = target.left() + m_view.textContainerOrigin().x();
    const qreal right = target.right() + m_view.textContainerOrigin().x();
    QScrollBar* sideways = m_view.horizontalScrollBar();
    if (left < 0)
        sideways->setValue(sideways->value() + int(std::floor(left - kSidewaysMargin)));
    else if (right > viewport.width())
        sideways->setValue(
            sideways->value() + int(std::ceil(right - viewport.width() + kSidewaysMargin)));
}

} // namespace wendroft
