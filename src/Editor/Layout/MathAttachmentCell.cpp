/*
 * Lays out and draws an inline formula from the renderer's cached output, and asks the attachment
 * owner for an urgent render when there is none. Layout and drawing build the same kind of request
 * from the text's font and colour and the view's appearance, so both look for the same output.
 * Layout also records measured boxes in a table shared by the cells, which keeps a box steady
 * while another render of that formula is pending.
 */
#include "Editor/Layout/MathAttachmentCell.h"

#include "Appearance/Palette.h"
#include "BlockModel/MathAttachment.h"
#include "Editor/Layout/AttachmentHost.h"
#include "Editor/Layout/AttachmentOwner.h"
#include "Editor/Layout/DiagramRenderer.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/LayoutManager.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cmath>

namespace wendroft {

QHash<QString, MathAttachmentCell::Metrics> MathAttachmentCell::s_known;
DiagramRenderer* MathAttachmentCell::s_renderer = nullptr;

namespace {

// The frame is relative to the baseline: top at -4 and height 20 leave 4 below the baseline and 16
// above it.
constexpr QRectF kUnknownFrame(0, -4, 24, 20);

QFont sourceFont(qreal fontSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Pixel sizes are whole numbers and must be above zero: a size of 16 gives 14.08, rounded to
    // 14, and a tiny size still gives 1.
    font.setPixelSize(std::max(1, int(std::lround(fontSize * 0.88))));
    return font;
}

QString sourceText(const QString& latex)
{
    return u'$' + latex + u'$';
}

bool isInside(const AttributedString& text, int index)
{
    return index >= 0 && index < text.length();
}

} // namespace

void MathAttachmentCell::setRenderer(DiagramRenderer* renderer)
{
    s_renderer = renderer;
}

DiagramRenderer& MathAttachmentCell::renderer()
{
    return s_renderer ? *s_renderer : DiagramRenderer::shared();
}

qreal MathAttachmentCell::fontSize(const AttributedString& text, int index)
{
    qreal size = EditorTheme::current().bodySize;
    if (isInside(text, index)) {
        if (const auto font = text.attribute(kFontAttribute, index); font && font->isFont()) {
            const QFont f = font->toFont();
            // A font set in points reports a pixel size of -1, so its point size is used instead.
            size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF();
        }
    }
    // Doubling, rounding and halving lands on half steps: 13.3 becomes 26.6, then 27, then 13.5.
    // Nearby sizes thereby share a render and a measured box.
    return std::round(std::max<qreal>(6, size) * 2) / 2;
}

bool MathAttachmentCell::isDark(const QObject* view)
{
    if (const AttachmentHost* host = AttachmentHost::of(view)) {
        const AttachmentOwner* owner = host->attachmentOwner();
        if (owner && owner->darkOverride())
            return *owner->darkOverride();
        return host->isDarkAppearance();
    }
    return Palette::isDarkAppearance(QGuiApplication::palette());
}

DiagramRenderRequest MathAttachmentCell::request(
    const QString& latex, const AttributedString& text, int index, const QObject* view)
{
    const bool dark = isDark(view);
    DynamicColorPtr colour = Palette::textPrimary();
    if (isInside(text, index)) {
        if (const auto value = text.attribute(kForegroundColorAttribute, index)) {
            if (const auto dynamic = value->as<DynamicColor>())
                colour = dynamic;
            else if (value->isColor())
                colour = DynamicColor::make(value->toColor(), value->toColor(), 0);
        }
    }
    return DiagramRenderRequest(DiagramRenderKind::math(false), latex, dark, fontSize(text, index),
        DiagramRenderer::cssColor(*colour, dark));
}

MathAttachmentCell::Metrics MathAttachmentCell::estimate(const QString& latex, qreal fontSize)
{
    // Half the font size per character, no narrower than one font size and no wider than 320.
    // Three characters at size 16 give a width of 24, a height of 24 (23.2 rounded up) and a
    // baseline at 17.6.
    const qreal width = std::min<qreal>(320, std::max(fontSize, latex.size() * fontSize * 0.5));
    return { QSizeF(width, std::ceil(1.45 * fontSize)), 1.1 * fontSize };
}

MathAttachmentCell::Metrics MathAttachmentCell::metrics(
    const DiagramRenderOutput& output, const QString& latex, qreal fontSize)
{
    if (output.isSuccess() && !output.image.isNull())
        return { output.size, output.baseline };
    // A failed render is measured as the source text that draw will show, dollar signs included.
    // The 4 extra units of width leave room for draw's left inset of 2.
    const QFontMetricsF font(sourceFont(fontSize));
    return { QSizeF(std::ceil(font.horizontalAdvance(sourceText(latex)) + 4),
                 std::ceil(font.ascent() + font.descent() + 2)),
        std::ceil(font.ascent() + 1) };
}

QString MathAttachmentCell::metricsKey(qreal fontSize, const QString& latex)
{
    // Colour and appearance are left out, since they don't change the box: after a theme switch
    // the measured size still applies while the recoloured image renders. One decimal is enough
    // for sizes in half steps.
    return QString::number(fontSize, 'f', 1) + u'|' + latex;
}

QRectF MathAttachmentCell::cellFrame(
    const TextContainer& container, const QRectF&, QPointF, int characterIndex)
{
    const LayoutManager* layoutManager = container.layoutManager();
    const TextStorage* storage = layoutManager ? layoutManager->textStorage() : nullptr;
    if (!storage || !isInside(storage->text(), characterIndex))
        return kUnknownFrame;
    const AttributedString& text = storage->text();
    const QString& latex = m_attachment.latex();
    const DiagramRenderRequest formula = request(latex, text, characterIndex, container.textView());
    const QString key = metricsKey(formula.fontSize, latex);
    if (const std::optional<DiagramRenderOutput> output = renderer().cached(formula)) {
        // Emptied before the insert, so the box just measured survives. Formulas dropped here are
        // measured again from cached output at their next layout, or estimated when there is none.
        if (s_known.size() > kKnownLimit)
            s_known.clear();
        s_known.insert(key, metrics(*output, latex, formula.fontSize));
    } else if (AttachmentOwner* owner = AttachmentHost::ownerOf(container.textView())) {
        owner->renderDiagram(formula, DiagramRenderPriority::Urgent);
    }
    const auto known = s_known.constFind(key);
    const Metrics box = known != s_known.cend() ? *known : estimate(latex, formula.fontSize);
    m_lastSize = box.size;
    // The top edge is negative by the part that hangs below the baseline: a height of 24 with the
    // baseline at 17.6 gives -6.4.
    return QRectF(0, -(box.size.height() - box.baseline), box.size.width(), box.size.height());
}

void MathAttachmentCell::draw(QPainter& painter, const QRectF& frame, int characterIndex,
    LayoutManager& layoutManager, const PaintContext& context)
{
    const TextStorage* storage = layoutManager.textStorage();
    if (!storage || !isInside(storage->text(), characterIndex))
        return;
    const QObject* view
        = layoutManager.textContainer() ? layoutManager.textContainer()->textView() : nullptr;
    const QString& latex = m_attachment.latex();
    const DiagramRenderRequest formula = request(latex, storage->text(), characterIndex, view);
    const std::optional<DiagramRenderOutput> output = renderer().cached(formula);
    // Layout can succeed from a remembered box or an estimate alone, so the image may be absent
    // here. Nothing is painted then, and the render is requested again.
    if (!output) {
        if (AttachmentOwner* owner = AttachmentHost::ownerOf(view))
            owner->renderDiagram(formula, DiagramRenderPriority::Urgent);
        return;
    }
    painter.save();
    painter.setOpacity(1);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (output->isSuccess() && !output->image.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, output->image);
    } else {
        const QFont font = sourceFont(formula.fontSize);
        painter.setFont(font);
        painter.setPen(Palette::codeInlineText()->resolved(context.darkAppearance));
        // The text baseline lies at the rounded-up ascent plus 1, the same baseline metrics
        // reported for the failed formula, so the source lines up with the surrounding text.
        painter.drawText(
            QPointF(frame.left() + 2, frame.top() + std::ceil(QFontMetricsF(font).ascent()) + 1),
            sourceText(latex));
    }
    painter.restore();
}

} // namespace wendroft
