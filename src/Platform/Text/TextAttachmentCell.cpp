/*
 * Gives the default frame: the cell's size at its baseline offset.
 */
#include "Platform/Text/TextAttachmentCell.h"

namespace wendroft {

QRectF TextAttachmentCell::cellFrame(const TextContainer&, const QRectF&, QPointF, int)
{
    return QRectF(cellBaselineOffset(), cellSize());
}

} // namespace wendroft
