/*
 * Sizes and paints an image that stands in the text, and sees to it that its load has been
 * requested. Layout gets a rectangle computed from the loaded size or from a placeholder size;
 * drawing fills it with the picture or, while no picture is held, with an icon and a label. Both
 * read the loading state kept by the attachment and both request the load first, so neither
 * depends on the other having run. A selection mark goes on top of either.
 */
#include "Editor/Layout/ImageAttachmentCell.h"

#include "Appearance/Palette.h"
#include "BlockModel/ImageAttachment.h"
#include "Editor/Layout/AttachmentHost.h"
#include "Editor/Layout/ImageLoader.h"
#include "Editor/Layout/ImageLoading.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextContainer.h"
#include "Support/Localization.h"
#include "Support/SymbolCache.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wendroft {

namespace {

AttachmentOwner* ownerOf(const LayoutManager& layoutManager)
{
    const TextContainer* container = layoutManager.textContainer();
    return container ? AttachmentHost::ownerOf(container->textView()) : nullptr;
}

QPainterPath roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// Fits the width first and then the height, scaling both sides each time so the proportions stay.
// With 600 available, 2000 by 1500 becomes 600 by 450, and 1000 by 3000 becomes 600 by 1800 and
// then 300 by 900. An image that already fits is never enlarged.
QRectF ImageAttachmentCell::frame(const std::optional<QSizeF>& loadedSize, qreal availableWidth)
{
    // On a nearly full line the frame may be wider than the space left, but is not squeezed below
    // the minimum.
    const qreal available = std::max(kMinimumWidth, availableWidth);
    // Sizes without area count as not loaded, which also keeps zero out of the divisions below.
    if (!loadedSize || loadedSize->width() <= 0 || loadedSize->height() <= 0)
        return QRectF(
            0, 0, std::min(kPlaceholderSize.width(), available), kPlaceholderSize.height());
    QSizeF size = *loadedSize;
    if (available < size.width())
        size = QSizeF(available, size.height() * available / size.width());
    if (size.height() > kMaxHeight) {
        size = QSizeF(size.width() * kMaxHeight / size.height(), kMaxHeight);
    }
    // std::round takes halves away from zero.
    return QRectF(0, 0, std::round(size.width()), std::round(size.height()));
}

QRectF ImageAttachmentCell::cellFrame(
    const TextContainer& container, const QRectF& lineFragment, QPointF glyphPosition, int)
{
    ImageLoading::startIfNeeded(m_attachment, AttachmentHost::ownerOf(container.textView()));
    // Only the width to the right of the glyph's position is available, not the whole line.
    return frame(m_attachment.loading().loadedSize, lineFragment.width() - glyphPosition.x());
}

void ImageAttachmentCell::draw(QPainter& painter, const QRectF& frame, int characterIndex,
    LayoutManager& layoutManager, const PaintContext& context)
{
    ImageLoading::startIfNeeded(m_attachment, ownerOf(layoutManager));
    // The lock holds the image for the time of drawing. If it has been released meanwhile, the
    // placeholder is drawn in whatever frame layout gave.
    if (const SharedImage image = m_attachment.loading().loadedImage.lock()) {
        // Keeps a strong reference to recently drawn images, so eviction from the cache does not
        // release a picture just shown.
        ImageLoader::shared().keepDrawn(image);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        // Intersecting keeps the clip already set on the painter in force.
        painter.setClipPath(roundedRect(frame, 6), Qt::IntersectClip);
        painter.setOpacity(1);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(frame, *image);
        painter.restore();
    } else {
        drawPlaceholder(painter, frame, context);
    }
    if (context.selection && context.selection->contains(characterIndex)) {
        const QColor brand = Palette::brand()->resolved(context.darkAppearance);
        QColor fill = brand;
        fill.setAlphaF(0.1f);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(brand, 2));
        painter.setBrush(fill);
        // The inset of 1 is half the pen width, so the outline's outer edge falls on the frame.
        painter.drawPath(roundedRect(frame.adjusted(1, 1, -1, -1), 6));
        painter.restore();
    }
}

void ImageAttachmentCell::drawPlaceholder(
    QPainter& painter, const QRectF& frame, const PaintContext& context)
{
    const bool dark = context.darkAppearance;
    const bool failed = m_attachment.loading().state == ImageAttachment::LoadState::Failed;
    const QColor tertiary = Palette::textTertiary()->resolved(dark);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::divider()->resolved(dark), 1));
    painter.setBrush(Palette::codeBlockBackground()->resolved(dark));
    painter.drawPath(roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8));

    // Used when there is no icon. With one, the icon sits 10 above the centre and the label 6
    // below it: in a frame 96 high, an icon 26 high starts at 25 and the label at 57.
    qreal labelTop = frame.center().y() + 6;
    const std::optional<QImage> badge
        = symbol(failed ? QStringLiteral("photo.badge.exclamationmark") : QStringLiteral("photo"),
            26, QFont::Normal, tertiary);
    if (badge) {
        const QSizeF size = badge->deviceIndependentSize();
        const QPointF topLeft(
            frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2 - 10);
        painter.drawImage(topLeft, *badge);
        labelTop = topLeft.y() + size.height() + 6;
    }

    const QString name = m_attachment.alt().isEmpty() ? m_attachment.source() : m_attachment.alt();
    const QString label = failed ? L(QStringLiteral("image.failed"), true, name) : name;
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    const QRectF labelRect(frame.left() + 12, labelTop, frame.width() - 24, 16);
    painter.setFont(font);
    painter.setPen(tertiary);
    // Cutting in the middle keeps both ends of a long name or path readable.
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
        QFontMetricsF(font).elidedText(label, Qt::ElideMiddle, labelRect.width()));
    painter.restore();
}

} // namespace wendroft
