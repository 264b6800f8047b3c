// Background runs painted as inline chips, and the selection painted per line fragment.
#include "Editor/Layout/EditorLayoutManager.h"

#include "Appearance/Palette.h"
#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/InlineStyle.h"
#include "Editor/Layout/DecorationPaint.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"

#include <QPainter>

#include <cmath>

namespace wendroft {

namespace {

// The tail also covers the side padding of a chip that ends the line, since selectionRects takes
// the larger of the two.
constexpr qreal kLineEndTail = 4; // a selected line end shows this much past the text
constexpr qreal kMinimumChipHeight = 4;

// A position outside the text gives no style, so callers can probe the neighbours of a range
// without checking bounds first.
std::optional<InlineStyle> inlineStyle(const AttributedString& text, int at)
{
    if (at < 0 || at >= text.length())
        return std::nullopt;
    const auto value = text.attribute(kInlineAttribute, at);
    if (!value || !value->isInteger())
        return std::nullopt;
    return InlineStyle::fromInt(int(value->toInteger()));
}

// Moves a coordinate to the nearest device pixel edge: at scale 2, 10.3 becomes round(20.6) / 2 =
// 10.5.
qreal snapped(qreal y, qreal scale)
{
    return std::round(y * scale) / scale;
}

} // namespace

// How far a chip is painted past its text on each side. Kbd is tested first, so a run that is both
// Kbd and Code gets 3; a highlight gets 0. The numbers must stay equal to the growth in
// chipFrames, and fillBackgroundRects recognises a key by the value 3.
qreal EditorLayoutManager::chipPadding(int at) const
{
    if (!textStorage())
        return 0;
    const auto style = inlineStyle(text(), at);
    if (!style)
        return 0;
    if (style->testFlag(InlineStyleFlag::Kbd))
        return 3;
    return style->testFlag(InlineStyleFlag::Code) ? 2 : 0;
}

// True when the range holds at least one image and, besides images, nothing but line feeds. A
// range of line feeds alone gives false, so an empty selected line is still painted. Image cells
// draw their own selection mark, which is why selectionRects skips such parts.
bool EditorLayoutManager::coversOnlyImages(TextRange range) const
{
    bool image = false;
    bool other = false;
    text().enumerateAttribute(kAttachmentAttribute, range,
        [&](const std::optional<AttributeValue>& value, TextRange run, bool& stop) {
            if (value && value->as<ImageAttachment>()) {
                image = true;
                return;
            }
            const QStringView characters
                = QStringView(text().string()).mid(run.location, run.length);
            other = std::any_of(
                characters.begin(), characters.end(), [](QChar c) { return c != u'\n'; });
            // One other character settles the answer, so the remaining runs need no look.
            stop = other;
        });
    return image && !other;
}

// The style is read at the first character only and applied to the whole range. An empty result
// tells fillBackgroundRects to fall back to the plain fill.
QList<QRectF> EditorLayoutManager::chipFrames(const QList<QRectF>& rects, TextRange characterRange,
    const QColor& color, const PaintContext& context)
{
    if (!textStorage())
        return {};
    const int at = characterRange.location;
    const auto style = inlineStyle(text(), at);
    const auto background = style ? text().attribute(kBackgroundColorAttribute, at) : std::nullopt;
    // The run's own background must resolve to the very colour being painted; a fill of another
    // colour over the same characters is no chip.
    if (!background || resolveColor(*background, context.darkAppearance) != color)
        return {};
    const bool kbd = style->testFlag(InlineStyleFlag::Kbd);
    const bool code = style->testFlag(InlineStyleFlag::Code);
    if (!kbd && !code && !style->testFlag(InlineStyleFlag::Highlight))
        return {};
    const auto value = text().attribute(kParagraphStyleAttribute, at);
    const ParagraphStylePtr paragraphStyle = value ? value->as<ParagraphStyle>() : nullptr;
    const qreal spacing = paragraphStyle ? paragraphStyle->lineSpacing : 0;
    QList<QRectF> frames;
    for (const QRectF& rect : rects) {
        // Line spacing is taken off at top and bottom so the chip hugs the text: height 24 with
        // spacing 4 leaves 16, and a key then shrinks to 15. The minimum applies before that last
        // shrink, so height 10 with spacing 4 is raised from 2 to 4.
        const QRectF trimmed(rect.x(), rect.y() + spacing, rect.width(),
            std::max(kMinimumChipHeight, rect.height() - 2 * spacing));
        const qreal grow = kbd ? 3 : code ? 2 : 0;
        const qreal shrink = kbd ? 0.5 : 1;
        frames.append(trimmed.adjusted(-grow, shrink, grow, -shrink));
    }
    return frames;
}

void EditorLayoutManager::fillBackgroundRects(QPainter& painter, const QList<QRectF>& rects,
    TextRange characterRange, const QColor& color, const PaintContext& context)
{
    // The selection is recognised by its colour alone, either the one in the context or the
    // palette's.
    if (color == context.selectionColor
        || color == DecorationPaint::color(Palette::selection(), context)) {
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        for (const QRectF& rect : selectionRects(rects, characterRange, context))
            painter.fillRect(rect, color);
        painter.restore();
        return;
    }
    const QList<QRectF> chips = chipFrames(rects, characterRange, color, context);
    if (chips.isEmpty()) {
        LayoutManager::fillBackgroundRects(painter, rects, characterRange, color, context);
        return;
    }
    // The chips are not empty, so the first character is known to carry a chip style, and only Kbd
    // has a padding of 3.
    const bool kbd = chipPadding(characterRange.location) == 3;
    for (const QRectF& chip : chips) {
        if (!kbd) {
            DecorationPaint::fillRounded(painter, chip, 4, color);
            continue;
        }
        // A key: a bordered cap with a thicker lower edge.
        const QRectF cap = chip.adjusted(0.5, 0.5, -0.5, -0.5);
        // The cap is inset by half the border width, so a border of width 1 centred on its path
        // ends at the chip's edge.
        DecorationPaint::fillRounded(painter, cap, 4, color);
        DecorationPaint::strokeRounded(
            painter, cap, 4, DecorationPaint::color(Palette::kbdBorder(), context), 1);
        painter.save();
        painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        // The line stops 4 short of each side, where the rounded corners begin; its round caps
        // reach 1 further.
        painter.drawLine(QPointF(chip.left() + 4, chip.bottom() - 0.5),
            QPointF(chip.right() - 4, chip.bottom() - 0.5));
        painter.restore();
    }
}

// Builds the selection anew from the line fragments. The given rects serve only to find the lines
// concerned, and the result includes the context's origin, ready for the painter.
QList<QRectF> EditorLayoutManager::selectionRects(
    const QList<QRectF>& rects, TextRange characterRange, const PaintContext& context)
{
    if (!canDraw())
        return {};
    const TextRange selected = characterRange.intersection({ 0, text().length() });
    if (selected.isEmpty())
        return {};
    const QPointF o = context.origin;
    // Without a usable ratio 2 is assumed, which snaps edges to half units.
    const qreal scale = context.devicePixelRatio > 0 ? context.devicePixelRatio : 2;
    QRectF united;
    // Line fragments are measured without the origin, so it is taken off here and added back when
    // a rect is painted.
    for (const QRectF& rect : rects)
        united = united.united(rect.translated(-o));
    if (united.isNull())
        return {};
    // Glyph and character positions are used as one numbering here and below; the arithmetic
    // depends on that.
    const TextRange glyphs = glyphRangeForBoundingRect(united).intersection(selected);
    if (glyphs.isEmpty())
        return {};
    const QString& string = text().string();
    QList<QRectF> painted;
    enumerateLineFragments(glyphs, [&](const LineFragment& fragment, bool&) {
        const TextRange line = fragment.glyphRange;
        const TextRange part = line.intersection(selected);
        if (part.isEmpty() || coversOnlyImages(part))
            return;
        const QRectF& full = fragment.rect;
        const QRectF& used = fragment.usedRect;
        const qreal x0 = part.location == line.location
            ? used.left()
            : full.left() + locationForGlyph(part.location).x();
        qreal x1 = std::max(used.left(), used.right());
        qreal tail = 0;
        // The selection stops inside the line, so it ends where the first unselected glyph starts
        // and gets no tail.
        if (part.end() < line.end()) {
            x1 = full.left() + locationForGlyph(part.end()).x();
        } else {
            const int lastCharacter = line.end() - 1;
            const bool lineFeed = string.at(lastCharacter) == u'\n';
            const bool continues
                = lineFeed ? selected.contains(lastCharacter) : selected.end() > line.end();
            tail = continues ? kLineEndTail : 0;
        }
        const int first = part.location;
        const int last = part.end() - 1;
        // The selection covers a chip's padding only at the chip's outer edge. With a code chip on
        // characters 5 to 8, starting at 5 moves the left edge out by 2, while starting at 6
        // leaves it at the glyph, as character 5 is padded too.
        const bool startsInsideChip = first != line.location && chipPadding(first - 1) != 0;
        const qreal left = startsInsideChip ? x0 : x0 - chipPadding(first);
        const bool endsInsideChip = line.contains(last + 1) && chipPadding(last + 1) != 0;
        // The larger of the two is used, not the sum, because both cover the same space after the
        // text.
        const qreal extra = endsInsideChip ? tail : std::max(tail, chipPadding(last));
        if (x1 + extra <= left)
            return;
        // Top and bottom are snapped separately, after adding the origin, so two touching lines
        // round their common edge to the same pixel and show neither gap nor overlap.
        const qreal y0 = snapped(used.top() + o.y(), scale);
        const qreal y1 = snapped(used.bottom() + o.y(), scale);
        painted.append(QRectF(o.x() + left, y0, x1 + extra - left, y1 - y0));
    });
    return painted;
}

} // namespace wendroft
