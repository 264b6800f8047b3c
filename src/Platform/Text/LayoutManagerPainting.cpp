// The drawing of LayoutManager: backgrounds, selection, glyphs and attachment cells.
#include "Platform/Text/LayoutManager.h"

#include "Platform/Text/DynamicColor.h"
#include "Platform/Text/ParagraphLayouter.h"
#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/Text/TextTableBlock.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

#include <algorithm>

namespace wendroft {

namespace {

// A missing attribute and a value that does not resolve both give an invalid QColor, so callers
// need one isValid check before choosing their fallback.
QColor colorOf(const Attributes& attributes, const QString& key, const PaintContext& context)
{
    const AttributeValue* value = attributes.held(key);
    if (!value)
        return {};
    return resolveColor(*value, context.darkAppearance).value_or(QColor());
}

// The background goes first and the border over it, as four strips lying inside the frame. A
// bottom edge of 2 on a frame ending at y 40 fills 38 to 40. An edge of 0 fills nothing.
void drawCell(
    QPainter& painter, const CellBox& cell, const QRectF& frame, const PaintContext& context)
{
    const TextTableCellLook& look = cell.block->look();
    if (const auto background = resolveColor(look.backgroundColor, context.darkAppearance))
        painter.fillRect(frame, *background);
    const auto border = resolveColor(look.borderColor, context.darkAppearance);
    if (!border)
        return;
    const BoxEdges& edges = look.border;
    painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), edges.top), *border);
    painter.fillRect(
        QRectF(frame.left(), frame.bottom() - edges.bottom, frame.width(), edges.bottom), *border);
    painter.fillRect(QRectF(frame.left(), frame.top(), edges.left, frame.height()), *border);
    painter.fillRect(
        QRectF(frame.right() - edges.right, frame.top(), edges.right, frame.height()), *border);
}

// Whether what a cell draws within frame stays inside clip without clipping it there: the
// frame lies inside clip, the painter rounds to whole pixels as a clip would, and with its text,
// its lines fit the frame and hold nothing drawn past them. A wide table's cells are drawn by
// the hundred, each clip costing more than its glyphs.
bool staysInside(const QPainter& painter, const ParagraphLayout& layout, const QRectF& frame,
    const QRectF& clip, bool withText)
{
    // A clip different from the frame means that the column cuts the cell. Scaling, rotation or
    // antialiasing may put paint on partly covered pixels at the edge, so these cases keep the
    // real clip.
    if (clip != frame || painter.transform().type() > QTransform::TxTranslate
        || painter.testRenderHint(QPainter::Antialiasing))
        return false;
    // Without text, the caller draws just the fills of drawCell, which are built from the frame
    // itself.
    if (!withText)
        return true;
    if (layout.preedit.isActive() || !layout.attachments.empty())
        return false;
    // The layout's own frame is used here rather than the frame argument, because usedRect is in
    // paragraph coordinates while the argument has been moved to the painter's.
    const QRectF cell = layout.cell->frame;
    return std::all_of(layout.lines.begin(), layout.lines.end(), [&](const LineBox& line) {
        const QRectF& used = line.usedRect;
        return used.left() >= cell.left() && used.right() <= cell.right()
            && used.top() >= cell.top() && used.bottom() <= cell.bottom();
    });
}

// The glyphs of the layout indices span of a line: a whole line's are those drawn there last
// while its shaping lasts, and moved says how far the line moved since. Its positions are kept
// in whole 64ths of a point, as the glyphs' are, so the moved glyphs stand where new ones would.
QList<QGlyphRun> glyphsOf(ParagraphLayout& layout, const LineBox& line, const LineText& text,
    TextRange span, QPointF& moved)
{
    // Cleared first, so that glyphs made afresh below are drawn without any displacement.
    moved = QPointF();
    // A part of a line, such as one colour run or the text beside a composition, is made anew each
    // time and never stored: the store has one entry per line and must hold the whole line.
    if (span.location != text.textStart() || span.length != text.textLength())
        return text.glyphRuns(span.location, span.length);
    LayoutPiece& piece = layout.pieces[std::size_t(line.piece)];
    const auto index = std::size_t(line.textLine);
    if (piece.drawnLines.size() <= index)
        piece.drawnLines.resize(index + 1);
    std::optional<LayoutPiece::DrawnLine>& drawn = piece.drawnLines[index];
    // The first whole-line draw stores the glyphs with the line's position at that moment. If the
    // line stood at y 100 then and stands at 130 now, moved is (0, 30), and the caller must add it
    // to the drawing position.
    if (!drawn)
        drawn = LayoutPiece::DrawnLine { text.position(),
            text.glyphRuns(span.location, span.length) };
    moved = text.position() - drawn->position;
    return drawn->glyphs;
}

} // namespace

// Works in layers: block backgrounds, then the backgrounds of all ranges, then their glyphs, then
// overlays. Finishing the backgrounds before any glyphs keeps one range's fill from covering
// glyphs that reach over from another. A composition on the extra line comes last.
void LayoutManager::draw(QPainter& painter, const QRectF& dirtyRect, const PaintContext& context)
{
    m_shaping.limit(*m_paragraphs);
    drawBlockBackgrounds(painter, dirtyRect, context);
    // dirtyRect is in the painter's coordinates, while the geometry queries count from the text's
    // origin. With an origin of (10, 20), a dirty top of 120 becomes 100.
    const QRectF rect = dirtyRect.translated(-context.origin);
    // A wide table's row holds many cells that lie out of sight beside the rect: they are left
    // out of the ranges.
    const std::vector<TextRange> ranges = glyphRangesForBoundingRect(rect);
    if (!ranges.empty()) {
        // Holds the visible x span while the ranges are drawn, for isOutsideDrawnSpan to read. It
        // is reset after the overlays, since a leftover span would make later calls to
        // drawBackground or drawGlyphs skip cells.
        m_drawnSpan = std::pair(rect.left(), rect.right());
        for (const TextRange glyphs : ranges)
            drawBackground(painter, glyphs, context);
        for (const TextRange glyphs : ranges)
            drawGlyphs(painter, glyphs, context);
        drawOverlays(painter, ranges, context);
        m_drawnSpan.reset();
    }
    // The extra line has no glyphs and so appears in none of the ranges. Its composition is tested
    // against the dirty rect separately, and drawn with numberOfGlyphs() as its start.
    const QRectF extra = extraLineFragmentRect();
    if (ParagraphLayout* extraLine = m_composition.extraLine();
        extraLine && extra.translated(context.origin).intersects(dirtyRect))
        drawPreedit(painter, *extraLine, numberOfGlyphs(), context.origin + QPointF(0, extra.top()),
            context);
}

// Draws nothing here. It is called before the ranges are looked for, so it runs even when no
// glyphs meet the dirty rect.
void LayoutManager::drawBlockBackgrounds(QPainter&, const QRectF&, const PaintContext&)
{ }

// Draws nothing here. It is called after all glyphs, when at least one range was found, and with
// the drawn span still set.
void LayoutManager::drawOverlays(QPainter&, const std::vector<TextRange>&, const PaintContext&)
{ }

// Answers false when no draw is under way and for paragraphs outside tables, so neither is ever
// skipped. With a span of 200 to 600, a cell from 0 to 150 is outside, while one ending exactly at
// 200 still counts as inside.
bool LayoutManager::isOutsideDrawnSpan(const ParagraphLayout& layout) const
{
    if (!m_drawnSpan || !layout.cell)
        return false;
    const QRectF& frame = layout.cell->frame;
    return frame.right() < m_drawnSpan->first || frame.left() > m_drawnSpan->second;
}

// Returns false and leaves the two rects and the number passed by reference as they were.
bool LayoutManager::shouldSetLineFragmentRect(QRectF&, QRectF&, qreal&, TextRange)
{
    return false;
}

// Paints three layers in a fixed order: table cells, then the background colours of text runs,
// then the selection. Each may cover the one before, so a selection stays visible over a coloured
// run inside a coloured cell.
void LayoutManager::drawBackground(
    QPainter& painter, TextRange glyphRange, const PaintContext& context)
{
    const TextRange range = glyphRange.clamped(numberOfGlyphs());
    if (range.isEmpty() || !m_container)
        return;
    const int last = paragraphAt(range.end() - 1);
    for (int i = m_paragraphs->indexAt(range.location); i <= last; ++i) {
        const ParagraphLayout* layout
            = boxesOf(i, LayoutReach::toOffset(range.end() - 1 - m_paragraphs->start(i)));
        // A paragraph can lie in a cell without painting it: the frame is filled where drawsCell
        // is set, which leaves the backgrounds of the cell's other paragraphs alone.
        if (layout->cell && layout->cell->drawsCell && !isOutsideDrawnSpan(*layout)) {
            const QRectF frame
                = layout->cell->frame.translated(context.origin + QPointF(0, m_paragraphs->top(i)));
            const QRectF clip = m_tableScroller.clippedToColumn(frame, context);
            if (staysInside(painter, *layout, frame, clip, false)) {
                drawCell(painter, *layout->cell, frame, context);
                continue;
            }
            // The clip has to be undone before the next cell, whose frame lies elsewhere.
            // IntersectClip narrows whatever clip the painter already had instead of replacing it.
            painter.save();
            painter.setClipRect(clip, Qt::IntersectClip);
            drawCell(painter, *layout->cell, frame, context);
            painter.restore();
        }
    }
    // Runs without a colour, or with one that does not resolve, are passed over. The rects end at
    // the last glyph, so a run's colour does not spread over the empty rest of its line.
    m_storage->text().enumerateAttribute(kBackgroundColorAttribute, range,
        [&](const std::optional<AttributeValue>& value, TextRange run, bool&) {
            const auto color = value ? resolveColor(*value, context.darkAppearance) : std::nullopt;
            if (color) {
                m_tableScroller.fillClippedToCells(painter, run, *color, context,
                    [this](TextRange piece) { return lineRects(piece, LineEnds::AtLastGlyph); });
            }
        });
    if (context.selection) {
        // Cut to this range because draw calls in once per range: each call then paints its own
        // share of the selection. Unlike run colours, the selection uses enclosingRects and can
        // reach the line's edge.
        const TextRange selected = context.selection->intersection(range);
        if (!selected.isEmpty()) {
            m_tableScroller.fillClippedToCells(painter, selected, context.selectionColor, context,
                [this](TextRange piece) { return enclosingRects(piece); });
        }
    }
}

// Adds no origin, so the rects must already be in the painter's coordinates.
void LayoutManager::fillBackgroundRects(QPainter& painter, const QList<QRectF>& rects, TextRange,
    const QColor& color, const PaintContext&)
{
    for (const QRectF& rect : rects)
        painter.fillRect(rect, color);
}

void LayoutManager::drawGlyphs(QPainter& painter, TextRange glyphRange, const PaintContext& context)
{
    const TextRange range = glyphRange.clamped(numberOfGlyphs());
    if (range.isEmpty() || !m_container)
        return;
    const int last = paragraphAt(range.end() - 1);
    for (int i = m_paragraphs->indexAt(range.location); i <= last; ++i) {
        const int start = m_paragraphs->start(i);
        ParagraphLayout* layout = boxesOf(i, LayoutReach::toOffset(range.end() - 1 - start));
        // Skipped before lastUse is set, so a cell out of sight is not recorded as used by this
        // draw.
        if (isOutsideDrawnSpan(*layout))
            continue;
        // Its lines are laid out: the pieces drawn are shaped as they are reached.
        layout->lastUse = m_shaping.use();
        const QPointF origin = context.origin + QPointF(0, m_paragraphs->top(i));
        // Remembers whether save was called, so that the restore at the end of the paragraph
        // always has its partner.
        bool clipped = false;
        if (layout->cell) {
            const QRectF frame = layout->cell->frame.translated(origin);
            const QRectF clip = m_tableScroller.clippedToColumn(frame, context);
            clipped = !staysInside(painter, *layout, frame, clip, true);
            if (clipped) {
                painter.save();
                painter.setClipRect(clip, Qt::IntersectClip);
            }
        }
        // Leaves the terminator out, so an empty paragraph has nothing for drawText. Its
        // composition, if any, is still drawn by the separate step below.
        const TextRange content = TextRange { start, layout->contentLength }.intersection(range);
        if (!content.isEmpty())
            drawText(painter, *layout, start, content, origin, context);
        if (layout->preedit.isActive())
            drawPreedit(painter, *layout, start, origin, context);
        for (const AttachmentBox& box : layout->attachments) {
            // Attachment boxes count from the paragraph's start, while the range and the text
            // storage use document indices. An attachment outside the range is left for the draw
            // that covers it.
            const int index = start + box.index;
            if (!range.contains(index))
                continue;
            const auto attachment = m_storage->text().attribute(kAttachmentAttribute, index);
            const auto object = attachment ? attachment->as<TextAttachment>() : nullptr;
            if (object && object->cell())
                object->cell()->draw(painter, box.frame.translated(origin), index, *this, context);
        }
        if (clipped)
            painter.restore();
    }
}

// Draws the glyphs of one paragraph's runs in their colours, shifted and slanted as the runs
// say, with underline and strikethrough. Colours are read now, so a colour change needs no layout.
void LayoutManager::drawText(QPainter& painter, ParagraphLayout& layout, int start, TextRange range,
    QPointF origin, const PaintContext& context)
{
    m_storage->text().enumerateAttributes(
        range, [&](const Attributes& attributes, TextRange run, bool&) {
            QColor color = colorOf(attributes, kForegroundColorAttribute, context);
            if (!color.isValid())
                color = Qt::black;
            // A positive offset raises the text: y grows downwards, so shift is subtracted both
            // from the baseline and from the position of the glyphs. An offset of 4 draws them 4
            // points higher.
            const qreal shift = attributes.value(kBaselineOffsetAttribute).toDouble();
            const qreal obliqueness = attributes.value(kObliquenessAttribute).toDouble();
            const bool underline = attributes.value(kUnderlineStyleAttribute).toInteger() != 0;
            const bool strikethrough
                = attributes.value(kStrikethroughStyleAttribute).toInteger() != 0;
            QColor underlineColor = colorOf(attributes, kUnderlineColorAttribute, context);
            if (!underlineColor.isValid())
                underlineColor = color;
            // The run's font is looked up just when a line has to be drawn under or through the
            // text; the default font otherwise fills in and its metrics are not read.
            const QFontMetricsF metrics(
                underline || strikethrough ? ParagraphLayouter::fontOf(attributes) : QFont());
            painter.setPen(color);
            const int firstLine = layout.lineIndexAt(run.location - start);
            for (std::size_t n = std::size_t(firstLine); n < layout.lines.size(); ++n) {
                const LineBox& line = layout.lines[n];
                if (start + line.start >= run.end())
                    break;
                const TextRange piece
                    = TextRange { start + line.start, line.length }.intersection(run);
                if (piece.isEmpty())
                    continue;
                const LineText text = lineText(start, layout, line);
                const qreal baseline = origin.y() + line.rect.top() + line.baseline - shift;
                const QTransform unslanted = painter.transform();
                // Shears around the baseline, so points on it stay put and points above it move
                // right. With an obliqueness of 0.25, a point 12 above the baseline moves 3 to the
                // right. The transform is built for each line, since each has its own baseline.
                if (obliqueness != 0) {
                    QTransform slant;
                    slant.translate(0, baseline);
                    slant.shear(-obliqueness, 0);
                    slant.translate(0, -baseline);
                    painter.setTransform(slant, true);
                }
                // The composition inside the piece draws itself.
                const PreeditSpan& preedit = layout.preedit;
                const int from = piece.location - start;
                const int to = piece.end() - start;
                // Splits the piece at the composition. With the composition at 5 and a piece from
                // 2 to 9, the pairs are (2, 5) and (5, 9), and the composed characters between
                // them are in neither. Without a composition the split falls at the end, so the
                // second pair is empty.
                const int split = preedit.isActive() ? std::clamp(preedit.at, from, to) : to;
                for (const auto& [a, b] : { std::pair(from, split), std::pair(split, to) }) {
                    const int first = preedit.layoutIndex(a);
                    const int end = preedit.layoutEnd(b);
                    // The end can even lie before first: when the composition stands at the
                    // piece's end, the empty second pair starts after the composed text and ends
                    // before it.
                    if (end <= first)
                        continue;
                    QPointF moved;
                    const QList<QGlyphRun> runs
                        = glyphsOf(layout, line, text, { first, end - first }, moved);
                    for (const QGlyphRun& glyphs : runs)
                        painter.drawGlyphRun(origin + QPointF(0, -shift) + moved, glyphs);
                }
                if (underline || strikethrough) {
                    // Measured over the whole piece and not per half, so underline and
                    // strikethrough run on across a composition inside it.
                    const qreal x0 = origin.x() + text.cursorToX(preedit.layoutIndex(from));
                    const qreal x1 = origin.x() + text.cursorToX(preedit.layoutEnd(to));
                    // A strip with its top on the baseline, as thick as the font's line width. It
                    // is moved down by underlinePos or up by strikeOutPos, and both happen before
                    // the slant is undone, so the strips lean with the glyphs.
                    const QRectF span(
                        std::min(x0, x1), baseline, std::abs(x1 - x0), metrics.lineWidth());
                    if (underline)
                        painter.fillRect(
                            span.translated(0, metrics.underlinePos()), underlineColor);
                    if (strikethrough)
                        painter.fillRect(span.translated(0, -metrics.strikeOutPos()), color);
                }
                // Undone before the next line, because setTransform combines with the current
                // transform and the slants would otherwise add up.
                if (obliqueness != 0)
                    painter.setTransform(unslanted);
            }
        });
}

// The composition in the colour of the text it continues, underlined: the segment the input
// method is working on thicker than the rest.
void LayoutManager::drawPreedit(QPainter& painter, ParagraphLayout& layout, int start,
    QPointF origin, const PaintContext& context)
{
    const PreeditSpan& preedit = layout.preedit;
    // Takes the attributes of the character before the composition: in a paragraph starting at 20
    // with the composition at 5, that is 24. At the start of a paragraph its first character
    // serves. On the extra line the last glyph of the text does, and with no text at all the index
    // is -1 and empty attributes are used.
    const int source = std::min(
        start + std::max(0, std::min(preedit.at - 1, layout.contentLength)), numberOfGlyphs() - 1);
    const Attributes attributes = source >= 0 ? m_storage->text().attributes(source) : Attributes();
    QColor color = colorOf(attributes, kForegroundColorAttribute, context);
    if (!color.isValid())
        color = Qt::black;
    const QFontMetricsF metrics(ParagraphLayouter::fontOf(attributes));
    const qreal thickness = std::max<qreal>(1, metrics.lineWidth());
    std::vector<std::pair<TextRange, bool>> segments = m_composition.preedit().segments;
    // Without segments the whole composition counts as one that is not selected, so it still gets
    // its thin underline.
    if (segments.empty())
        segments.push_back({ { 0, preedit.length }, false });
    painter.setPen(color);
    for (const LineBox& line : layout.lines) {
        // A line's start and length do not count composed characters, so a line ending at the
        // composition's offset and one starting there may both show part of it. Both are kept, and
        // the intersection below, made in indices that do count them, decides.
        if (line.start + line.length < preedit.at || line.start > preedit.at)
            continue;
        const LineText text = lineText(start, layout, line);
        const TextRange onLine = TextRange { text.textStart(), text.textLength() }.intersection(
            { preedit.at, preedit.length });
        if (onLine.isEmpty())
            continue;
        for (const QGlyphRun& glyphs : text.glyphRuns(onLine.location, onLine.length))
            painter.drawGlyphRun(origin, glyphs);
        // At least one point below the baseline, even for a font whose underline position is
        // smaller.
        const qreal underline = origin.y() + line.rect.top() + line.baseline
            + std::max<qreal>(1, metrics.underlinePos());
        for (const auto& [segment, selected] : segments) {
            // Segments count from the start of the composition: with the composition at 5, a
            // segment {2, 3} covers 7 to 10. Cutting it to the line lets a segment that wraps be
            // underlined in parts, one on each line.
            const TextRange part
                = TextRange { preedit.at + segment.location, segment.length }.intersection(onLine);
            if (part.isEmpty())
                continue;
            const qreal x0 = origin.x() + text.cursorToX(part.location);
            const qreal x1 = origin.x() + text.cursorToX(part.end());
            painter.fillRect(QRectF(std::min(x0, x1), underline, std::abs(x1 - x0),
                                 selected ? 2 * thickness : thickness),
                color);
        }
    }
}

} // namespace wendroft
