#include "Editor/Layout/DividerAttachmentCell.h"

#include "Appearance/Palette.h"
#include "Platform/Text/PaintContext.h"

#include <QPainter>

#include <cmath>

namespace wendroft {

QRectF DividerAttachmentCell::cellFrame(
    const TextContainer&, const QRectF& lineFragment, QPointF glyphPosition, int)
{
    // 4 pt below the baseline, so the line sits at the middle of the text's height.
    return QRectF(
        0, -4, std::max(kMinimumWidth, lineFragment.width() - glyphPosition.x()), kHeight);
}

void DividerAttachmentCell::draw(
    QPainter& painter, const QRectF& frame, int, LayoutManager&, const PaintContext& context)
{
    const qreal y = std::round(frame.center().y() - 0.5);
    painter.fillRect(QRectF(frame.left(), y, frame.width(), 1),
        Palette::divider()->resolved(context.darkAppearance));
}

} // namespace wendroft
