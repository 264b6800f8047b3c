// Diagram blocks: their frame and canvas well under the text, their image or notice over it.
#include "Editor/Layout/EditorLayoutManager.h"

#include "Appearance/Palette.h"
#include "Editor/Layout/DecorationPaint.h"
#include "Support/Localization.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QSet>

namespace wendroft {

namespace {

constexpr qreal kNoticeInset = 8; // each side of an open diagram's notice
constexpr qreal kWellMargin = 8;

// Callers draw this before the picture or notice, so it lies beneath them.
void drawSelectionRing(QPainter& painter, const QRectF& rect, const PaintContext& context)
{
    DecorationPaint::fillRounded(
        painter, rect, 8, DecorationPaint::color(Palette::brand(), context, 0.1));
    DecorationPaint::strokeRounded(
        painter, rect, 8, DecorationPaint::color(Palette::brand(), context), 2);
}

// Repeats the trim of 2 at top and bottom that drawNotice applies, then grows by 4, so the ring
// hugs the painted box: a notice of 100 by 40 gets a ring of 108 by 44. The two trims must stay
// equal.
QRectF noticeRing(const QRectF& notice)
{
    return notice.adjusted(0, 2, 0, -2).adjusted(-4, -4, 4, 4);
}

} // namespace

// A collapsed block gets neither frame nor well. An open one always gets its frame, but the well
// is added only when there is room for a preview, no error and a picture to show; a notice paints
// its own background.
void EditorLayoutManager::drawDiagram(
    QPainter& painter, const Region& region, const DiagramMark& mark, const PaintContext& context)
{
    if (mark.collapsed())
        return;
    const Extent extent { region.first, region.last };
    const QRectF frame = leafBoxFrame(extent, context.origin);
    drawLeafBox(painter, frame, context);
    if (mark.previewHeight() <= 0 || mark.error() || !mark.shown())
        return;
    const QRectF preview = previewBox(extent, mark, context.origin);
    // The well reaches 8 above and below the preview but stays 8 inside the frame at the sides. A
    // frame 600 wide with a preview 200 high gives a well of 584 by 216; a frame narrower than 16
    // gives width 0, not a negative one.
    DecorationPaint::fillRounded(painter,
        QRectF(frame.left() + kWellMargin, preview.top() - kWellMargin,
            std::max<qreal>(0, frame.width() - 2 * kWellMargin),
            mark.previewHeight() + 2 * kWellMargin),
        6, DecorationPaint::color(Palette::canvas(), context));
}

void EditorLayoutManager::drawDiagramPreviews(
    QPainter& painter, const std::vector<TextRange>& glyphRanges, const PaintContext& context)
{
    // The glyph ranges can touch several paragraphs of one diagram. Remembering its group draws
    // the preview once per pass.
    QSet<int> drawn;
    const auto visit = [&](TextRange paragraph) {
        const auto value = text().attribute(kDiagramAttribute, paragraph.location);
        const DiagramMarkPtr mark = value ? value->as<DiagramMark>() : nullptr;
        if (!mark || mark->previewHeight() <= 0 || drawn.contains(mark->group()))
            return true;
        drawn.insert(mark->group());
        const Extent extent = leafExtent(paragraph, mark->group());
        const QRectF box = previewBox(extent, *mark, context.origin);
        // Runs from the start of the first paragraph to the end of the last: a start of 10 and an
        // end of 42 give location 10 and length 32. The selection must equal this exactly, so a
        // partial or larger one shows no ring.
        const TextRange block { extent.first.location, extent.last.end() - extent.first.location };
        const bool selected = mark->desired()
            && mark->desired()->kind == DiagramRenderKind::drawio() && context.selection == block;
        const QRectF notice
            = mark->collapsed() ? box : box.adjusted(kNoticeInset, 0, -kNoticeInset, 0);
        drawPreview(painter, *mark, box, notice, selected, context);
        return true;
    };
    for (const TextRange glyphRange : glyphRanges)
        forEachParagraph(glyphRange, visit);
}

// Tries three outcomes in order: an error notice, the cached picture, then the rendering notice.
// An error wins even if a picture is still cached, and that path asks for no render.
void EditorLayoutManager::drawPreview(QPainter& painter, const DiagramMark& mark, const QRectF& box,
    const QRectF& notice, bool selected, const PaintContext& context)
{
    const auto& desired = mark.desired();
    if (const auto& error = mark.error()) {
        const bool drawio = desired && desired->kind == DiagramRenderKind::drawio();
        // An empty drawio diagram is reported as an error but shown in the neutral style with its
        // own text.
        const bool empty = drawio && *error == QStringLiteral("empty");
        const QString key = desired && desired->kind.isMath() ? QStringLiteral("math.error")
                                                              : QStringLiteral("diagram.error");
        if (selected)
            drawSelectionRing(painter, noticeRing(notice), context);
        drawNotice(painter, empty ? L(QStringLiteral("drawio.empty")) : L(key, false, *error),
            notice, !empty, context);
        return;
    }
    if (mark.shown() && m_diagramCache) {
        // The mark holds only the request that was shown; the picture itself is looked up each
        // time. If the cache returns nothing or a null image, control falls through to the
        // rendering notice below.
        const auto output = m_diagramCache(*mark.shown());
        if (output && !output->image.isNull()) {
            // An earlier picture stands in while the edited source renders: ask for that render,
            // or the old picture would stay for good.
            if (desired && *desired != *mark.shown() && m_renderRequest)
                m_renderRequest(*desired);
            const QSizeF size = mark.size();
            // Uses the size stored in the mark, not the image's pixel dimensions, and centres it:
            // 200 by 100 in a box of 600 by 120 starts 200 in and 10 down. The image is scaled to
            // fit, hence the smooth transform.
            const QRectF image(box.center().x() - size.width() / 2,
                box.center().y() - size.height() / 2, size.width(), size.height());
            if (selected)
                drawSelectionRing(painter, image.adjusted(-4, -4, 4, 4), context);
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(image, output->image);
            painter.restore();
            return;
        }
    }
    // Nothing here records that a render was requested, so each repaint before the picture arrives
    // passes the same request again.
    if (desired && m_renderRequest)
        m_renderRequest(*desired);
    if (selected)
        drawSelectionRing(painter, noticeRing(notice), context);
    drawNotice(painter, L(QStringLiteral("diagram.rendering")), notice, false, context);
}

void EditorLayoutManager::drawNotice(QPainter& painter, const QString& text, const QRectF& rect,
    bool failed, const PaintContext& context)
{
    const QRectF room = rect.adjusted(0, 2, 0, -2);
    // Moving in by half a unit centres the 1 wide border between whole coordinates, which keeps it
    // crisp when the rect is on whole ones.
    const QRectF box = room.adjusted(0.5, 0.5, -0.5, -0.5);
    const Palette::CalloutColors caution = Palette::callout(CalloutKind::Caution);
    if (failed) {
        DecorationPaint::fillRounded(
            painter, box, 8, DecorationPaint::color(caution.background, context));
    } else {
        DecorationPaint::fillRounded(
            painter, box, 8, DecorationPaint::color(Palette::codeBlockBackground(), context));
        DecorationPaint::strokeRounded(
            painter, box, 8, DecorationPaint::color(Palette::codeBlockBorder(), context), 1);
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    const qreal height = metrics.height();
    // Leaves 12 on each side: a room 300 wide gives the text 276, and one under 24 gives 0. Longer
    // text is cut with an ellipsis at that width, so a long error message stays on one line.
    const QRectF line(room.left() + 12, room.center().y() - height / 2,
        std::max<qreal>(0, room.width() - 24), height);
    painter.save();
    painter.setFont(font);
    painter.setPen(failed ? DecorationPaint::color(caution.accent, context)
                          : DecorationPaint::color(Palette::textTertiary(), context));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop,
        metrics.elidedText(text, Qt::ElideRight, line.width()));
    painter.restore();
}

} // namespace wendroft
