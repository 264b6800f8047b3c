/*
 * Converts between viewport and container coordinates and answers where characters, ranges and the
 * caret are drawn. The two conversions are each other's inverse and read the scroll offset and the
 * container origin afresh on each call, so results hold only until either changes. The other
 * methods ask the layout manager in container coordinates and convert on the way in or out.
 */
#include "Platform/Text/TextGeometry.h"

#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextScrolling.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextView.h"

#include <algorithm>

namespace wendroft {

namespace {

LayoutManager::Affinity layoutAffinity(SelectionAffinity affinity)
{
    return affinity == SelectionAffinity::Upstream ? LayoutManager::Affinity::Upstream
                                                   : LayoutManager::Affinity::Downstream;
}

} // namespace

TextGeometry::TextGeometry(const TextView& view, const TextScrolling& scrolling)
    : m_view(view)
    , m_scrolling(scrolling)
{ }

QPointF TextGeometry::containerPointFromViewport(QPointF point) const
{
    // With an offset of 100 and an origin of (10, 5), the viewport point (30, 20) becomes (20,
    // 115).
    return point + QPointF(0, m_scrolling.offset()) - m_view.textContainerOrigin();
}

QRectF TextGeometry::viewportRectFromContainer(const QRectF& rect) const
{
    return rect.translated(m_view.textContainerOrigin() - QPointF(0, m_scrolling.offset()));
}

QRectF TextGeometry::visibleContainerRect() const
{
    // The corner can be negative: unscrolled, with the origin at (10, 5), it is (-10, -5).
    return QRectF(containerPointFromViewport({ 0, 0 }), QSizeF(m_view.viewport()->size()));
}

int TextGeometry::insertionIndexForViewportPoint(QPointF point) const
{
    return m_view.layoutManager().insertionIndexForPoint(containerPointFromViewport(point));
}

std::optional<int> TextGeometry::characterIndex(QPointF viewportPoint, qreal slop) const
{
    const int length = m_view.textStorage().length();
    if (length == 0)
        return std::nullopt;
    const QPointF point = containerPointFromViewport(viewportPoint);
    const int index = m_view.layoutManager().glyphIndexForPoint(point);
    if (index < 0 || index >= length)
        return std::nullopt;
    // The glyph found for a point need not lie under it, so its box, grown by slop, is tested too.
    const QRectF glyph = m_view.layoutManager().boundingRect({ index, 1 });
    if (!glyph.adjusted(-slop, -slop, slop, slop).contains(point))
        return std::nullopt;
    return index;
}

QRectF TextGeometry::viewRect(TextRange range) const
{
    const int length = m_view.textStorage().length();
    if (length == 0)
        return {};
    // The start is held to an existing character and the count to what follows: in a text of 5,
    // {3, 10} measures 2 characters from 3, while {5, 0} gives the insertion rect at 4.
    const int location = std::clamp(range.location, 0, length - 1);
    const int count = std::min(std::max(length - range.location, 0), range.length);
    QRectF rect = count > 0 ? m_view.layoutManager().boundingRect({ location, count })
                            : m_view.layoutManager().insertionRect(location);
    if (rect.width() < 1)
        rect.setWidth(2);
    return viewportRectFromContainer(rect);
}

QRectF TextGeometry::caretContainerRect(int index, SelectionAffinity affinity) const
{
    return m_view.layoutManager().insertionRect(index, layoutAffinity(affinity));
}

QRectF TextGeometry::caretRect() const
{
    // The preedit cursor is raised to at least 0 before the layout is asked.
    QRectF rect = m_view.composition().isActive() ? m_view.layoutManager().preeditInsertionRect(
                      std::max(0, m_view.composition().preedit().cursor))
                                                  : QRectF();
    const TextSelection selection = m_view.selection();
    // Reached without a composition, or when the layout gives a null rect for one: the selection's
    // head then decides.
    if (rect.isNull())
        rect = caretContainerRect(selection.head, selection.affinity);
    rect = viewportRectFromContainer(rect);
    // Widened after the conversion, which only shifts the rect.
    rect.setWidth(std::max<qreal>(1, rect.width()));
    return rect;
}

} // namespace wendroft
