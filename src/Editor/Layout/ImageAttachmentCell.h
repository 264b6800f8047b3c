#pragma once

#include "Platform/Text/TextAttachmentCell.h"

#include <QSizeF>

#include <optional>

namespace wendroft {

class ImageAttachment;

// The cell of a Markdown image: the picture fitted to the column and standing on the baseline,
// or a placeholder while it loads and after it failed. Laying it out or drawing it starts the
// load. Owned by its attachment.
class ImageAttachmentCell final : public TextAttachmentCell
{
public:
    static constexpr qreal kMaxHeight = 900;
    static constexpr qreal kMinimumWidth = 40;
    static constexpr QSizeF kPlaceholderSize { 280, 96 };

    explicit ImageAttachmentCell(const ImageAttachment& attachment)
        : m_attachment(attachment)
    { }

    // The frame of an image of the loaded size (none: not loaded) with availableWidth left on
    // its line.
    static QRectF frame(const std::optional<QSizeF>& loadedSize, qreal availableWidth);

    QSizeF cellSize() const override { return { 200, 96 }; }
    QRectF cellFrame(const TextContainer& container, const QRectF& lineFragment,
        QPointF glyphPosition, int characterIndex) override;
    void draw(QPainter& painter, const QRectF& frame, int characterIndex,
        LayoutManager& layoutManager, const PaintContext& context) override;

private:
    void drawPlaceholder(QPainter& painter, const QRectF& frame, const PaintContext& context);

    const ImageAttachment& m_attachment;
};

} // namespace wendroft
