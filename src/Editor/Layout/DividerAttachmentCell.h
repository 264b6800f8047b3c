#pragma once

#include "Platform/Text/TextAttachmentCell.h"

namespace wendroft {

// The cell of a thematic break: a hairline across the rest of its line.
class DividerAttachmentCell final : public TextAttachmentCell
{
public:
    static constexpr qreal kHeight = 26;
    static constexpr qreal kMinimumWidth = 10;

    QSizeF cellSize() const override { return { 100, kHeight }; }
    QPointF cellBaselineOffset() const override { return { 0, -4 }; }
    QRectF cellFrame(const TextContainer& container, const QRectF& lineFragment,
        QPointF glyphPosition, int characterIndex) override;
    void draw(QPainter& painter, const QRectF& frame, int characterIndex,
        LayoutManager& layoutManager, const PaintContext& context) override;
};

} // namespace wendroft
