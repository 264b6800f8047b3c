/*
 * Turns changes in what a view draws into repaints of its viewport. Selections and text ranges are
 * broken down into container rects, which all end in containerRect; there they are mapped to the
 * viewport and updated, or queued while a hold is on.
 */
#include "Platform/Text/TextDamage.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextView.h"

namespace wendroft {

TextDamage::TextDamage(TextView& view)
    : m_view(view)
{ }

void TextDamage::containerRect(const QRectF& rect)
{
    if (m_held) {
        m_held->push_back(rect);
        return;
    }
    // Null means neither width nor height. A caret rect of width 0 that has a height goes on, and
    // the margin below makes it 4 wide.
    if (rect.isNull())
        return;
    QWidget& viewport = *m_view.viewport();
    // Clipped to the viewport first: a rect "to the end of the text" may not fit an int rect.
    const QRectF damage = m_view.textGeometry()
                              .viewportRectFromContainer(rect)
                              .adjusted(-2, -1, 2, 1)
                              .intersected(QRectF(viewport.rect()));
    if (!damage.isEmpty())
        viewport.update(damage.toAlignedRect());
}

void TextDamage::range(TextRange range)
{
    LayoutManager& layout = m_view.layoutManager();
    const TextRange visible
        = layout.glyphRangeForBoundingRect(m_view.textGeometry().visibleContainerRect());
    // Text off screen is dropped here, so enclosingRects measures no more than what shows.
    const TextRange part = range.intersection(visible);
    if (part.isEmpty())
        return;
    for (const QRectF& rect : layout.enclosingRects(part))
        containerRect(rect);
}

void TextDamage::selection(const TextSelection& selection)
{
    if (selection.isEmpty())
        containerRect(m_view.textGeometry().caretContainerRect(selection.head, selection.affinity));
    else
        range(selection.range());
}

} // namespace wendroft
