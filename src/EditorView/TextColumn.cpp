/*
 * Computes the text column's width from the view's width and applies it to the text container,
 * telling the controller only when it really changed. Both width checks ignore differences up to
 * half a pixel.
 */
#include "EditorView/TextColumn.h"

#include "Editor/Theme/EditorTheme.h"
#include "EditorView/MarkdownTextView.h"
#include "Platform/Text/TextContainer.h"

#include <QScrollBar>

#include <cmath>

namespace wendroft {

TextColumn::TextColumn(MarkdownTextView& view)
    : m_view(view)
{ }

// A view never shown (an export's) has not laid out its viewport: its own width stands in.
qreal TextColumn::viewWidth() const
{
    return m_view.testAttribute(Qt::WA_PendingResizeEvent) ? m_view.width()
                                                           : m_view.viewport()->width();
}

QPointF TextColumn::origin() const
{
    const qreal free = viewWidth() - m_view.textContainer().width();
    // A column wider than the view starts at 0 instead of a negative offset; 221 free pixels give
    // 110, a whole pixel.
    return { std::floor(std::max<qreal>(0, free * 0.5)) - m_view.horizontalScrollBar()->value(),
        m_view.textGeometry().textContainerInset().height() };
}

qreal TextColumn::width(qreal viewportWidth, qreal contentWidth)
{
    // With a content width of 700, a 1000 wide viewport gives 780, 2000 stops at 860, 500 gives
    // 388 after the margins, and 300 falls back to the minimum of 280.
    const qreal preferred
        = std::min(contentWidth + kGrowth, std::max(contentWidth, kShare * viewportWidth));
    return std::max(kMinimum, std::min(viewportWidth - kSideMargins, preferred));
}

void TextColumn::fitContainer()
{
    const qreal column = width(viewWidth(), EditorTheme::current().contentWidth);
    TextContainer& container = m_view.textContainer();
    if (std::abs(container.width() - column) <= 0.5)
        return;
    container.setSize(QSizeF(column, TextContainer::kUnlimited));
    m_view.viewport()->update();
    if (EditorController* controller = m_view.controller())
        controller->containerWidthDidChange();
}

bool TextColumn::followResize()
{
    const qreal current = viewWidth();
    // The stored width stays unchanged here, so small steps add up until they count.
    if (std::abs(current - m_lastLayoutWidth) <= 0.5)
        return false;
    m_lastLayoutWidth = current;
    m_view.updateContainerWidth();
    return true;
}

} // namespace wendroft
