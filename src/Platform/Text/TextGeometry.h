#pragma once

#include "Platform/Text/TextRange.h"
#include "Platform/Text/TextSelection.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace wendroft {

class TextScrolling;
class TextView;

// Where one view's text is drawn: the container's inset, points and rects between the viewport
// and the container, and the caret's place. The container's origin is the view's, which
// subclasses move.
class TextGeometry
{
    Q_DISABLE_COPY_MOVE(TextGeometry)

public:
    TextGeometry(const TextView& view, const TextScrolling& scrolling);

    QSizeF textContainerInset() const { return m_inset; }
    void setTextContainerInset(QSizeF inset) { m_inset = inset; }
    QPointF containerPointFromViewport(QPointF point) const;
    QRectF viewportRectFromContainer(const QRectF& rect) const;
    // The document area visible in the viewport, in container coordinates.
    QRectF visibleContainerRect() const;
    int insertionIndexForViewportPoint(QPointF point) const;
    // The character drawn under the point, its glyphs grown by slop on every side: a point beside
    // a line's end, whose nearest character is the last one, hits nothing.
    std::optional<int> characterIndex(QPointF viewportPoint, qreal slop) const;
    // Where a character range is drawn, in viewport coordinates: at least 2 wide, so that a caret
    // gives an anchor too; a range at or past the end measures at the last character. Empty for
    // an empty text.
    QRectF viewRect(TextRange range) const;
    // The caret's rect in viewport coordinates, at least one pixel wide; while an input method
    // composes, the composition's own caret.
    QRectF caretRect() const;
    // The caret's rect at index in container coordinates, as the layout gives it.
    QRectF caretContainerRect(int index, SelectionAffinity affinity) const;

private:
    const TextView& m_view;
    const TextScrolling& m_scrolling;
    QSizeF m_inset { 0, 0 };
};

} // namespace wendroft
