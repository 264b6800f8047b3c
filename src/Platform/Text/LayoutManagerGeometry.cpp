// The geometry queries of LayoutManager: glyphs to rects and points to glyphs.
#include "Platform/Text/LayoutManager.h"

#include "Platform/Text/ParagraphList.h"
#include "Platform/Text/TextStorage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace wendroft {

namespace {

// The last line laid out counts as the paragraph's last line only once the layout is complete.
// With three lines laid out so far and more to come, index 2 gives false, so callers go on
// treating that line as one that wraps.
bool isLastLine(const ParagraphLayout& layout, int line)
{
    return std::size_t(line) + 1 == layout.lines.size() && layout.isComplete();
}

// The end of the line's characters that a caret may stand before (its terminator excluded).
int contentEnd(const ParagraphLayout& layout, const LineBox& line)
{
    // The two limits differ on a line that holds the terminator: a line from 10 with length 5, in
    // a paragraph whose contentLength is 14, ends at 14 and not at 15.
    return std::min(line.start + line.length, layout.contentLength);
}

} // namespace

// Turns a paragraph offset into an x in the paragraph's own coordinates. The two edges differ
// where a composition stands at offset: layoutIndex gives the place after the composed text,
// layoutEnd the place before it. A glyph's start therefore skips the composition, while a caret or
// the end of a range stops in front of it.
qreal LayoutManager::xAt(
    int start, ParagraphLayout& layout, const LineBox& line, int offset, Edge edge)
{
    const LineText text = lineText(start, layout, line);
    const int index = edge == Edge::GlyphStart ? layout.preedit.layoutIndex(offset)
                                               : layout.preedit.layoutEnd(offset);
    // An offset may lie outside this line, as when insertionRect asks for a caret on the line
    // before its own. The clamp then gives the nearest end of this line's text.
    return text.cursorToX(
        std::clamp(index, text.textStart(), text.textStart() + text.textLength()));
}

// The common first step of the queries that begin with a glyph: it finds the paragraph, lays it
// out far enough to hold the glyph, and then finds the line. The index must name an existing
// glyph, so numberOfGlyphs() itself gives nullopt, and callers that mean the end of the text must
// handle it themselves.
std::optional<LayoutManager::GlyphPlace> LayoutManager::place(
    int glyphIndex, AdditionalLayout additionalLayout)
{
    if (glyphIndex < 0 || glyphIndex >= numberOfGlyphs() || !m_container)
        return std::nullopt;
    const int paragraph = paragraphAt(glyphIndex);
    const int start = m_paragraphs->start(paragraph);
    ParagraphLayout* layout
        = layoutOf(paragraph, additionalLayout, LayoutReach::toOffset(glyphIndex - start));
    // No layout came back under the given additionalLayout, so the callers answer with an empty
    // rect or point.
    if (!layout)
        return std::nullopt;
    const int line = layout->lineIndexAt(glyphIndex - start);
    return GlyphPlace { paragraph, layout, layout->lines[std::size_t(line)], line,
        m_paragraphs->top(paragraph), start };
}

// Line rects are kept relative to their paragraph, so the paragraph's top is added here. The
// effective range is likewise moved from paragraph offsets to document indices, and it keeps its
// old value when no place is found.
QRectF LayoutManager::lineFragmentRect(
    int glyphIndex, TextRange* effectiveGlyphRange, AdditionalLayout additionalLayout)
{
    const auto at = place(glyphIndex, additionalLayout);
    if (!at)
        return {};
    if (effectiveGlyphRange)
        *effectiveGlyphRange = { at->start + at->line.start, at->line.length };
    return at->line.rect.translated(0, at->top);
}

QRectF LayoutManager::lineFragmentUsedRect(
    int glyphIndex, TextRange* effectiveGlyphRange, AdditionalLayout additionalLayout)
{
    const auto at = place(glyphIndex, additionalLayout);
    if (!at)
        return {};
    if (effectiveGlyphRange)
        *effectiveGlyphRange = { at->start + at->line.start, at->line.length };
    return at->line.usedRect.translated(0, at->top);
}

QPointF LayoutManager::locationForGlyph(int glyphIndex)
{
    const auto at = place(glyphIndex, AdditionalLayout::Allowed);
    if (!at)
        return {};
    const qreal x = xAt(at->start, *at->layout, at->line, glyphIndex - at->start, Edge::GlyphStart);
    // The point is relative to the line fragment: x loses the fragment's left edge, and baseline
    // is already counted from the fragment's top. A glyph at x 50 on a line starting at 20 with
    // baseline 12 gives (30, 12).
    return QPointF(x - at->line.rect.x(), at->line.baseline);
}

// The first paragraph whose band reaches y: a table row's leading cells have no height of
// their own, so step back to the row's first cell.
int LayoutManager::firstParagraphAtY(qreal y)
{
    int paragraph = paragraphAtY(y);
    // Laying out a paragraph changes heights: look again until the answer holds.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The reach is measured from the paragraph's own top, so a long paragraph is asked for its
        // lines down to y and no further.
        boxesOf(paragraph, LayoutReach::toY(y - m_paragraphs->top(paragraph)));
        const int again = paragraphAtY(y);
        if (again == paragraph)
            break;
        // After the fourth attempt the newest answer is taken without another look, which bounds
        // the work when heights keep shifting.
        paragraph = again;
    }
    return m_tables.rowStart(paragraph);
}

// A row's last cell is the one holding its height.
int LayoutManager::rowEnd(int paragraph)
{
    // A paragraph without a layout, outside a table, or with a height of its own ends its own row.
    // A zero height marks a leading cell, whose row goes on.
    const ParagraphLayout* first = m_paragraphs->layout(paragraph);
    if (!first || !first->cell || first->height > 0)
        return paragraph;
    // Leading cells add no height, so the cells of a row share one top, and a lookup at that top
    // leads to the cell with the height. For heights 0, 0, 40 at paragraphs 5, 6, 7, rowEnd(5) is
    // 7. The table and starting row are compared afterwards, so that a paragraph from elsewhere is
    // not taken for the row's end.
    const int last = paragraphAtY(m_paragraphs->top(paragraph));
    const ParagraphLayout* layout = last > paragraph ? boxesOf(last) : nullptr;
    const bool sameRow = layout && layout->cell
        && layout->cell->block->table() == first->cell->block->table()
        && layout->cell->block->startingRow() == first->cell->block->startingRow();
    return sameRow ? last : paragraph;
}

// Spans from the first range to the end of the last, including glyphs between them that miss the
// rect: {0, 10} and {20, 5} give {0, 25}. This relies on glyphRanges returning its ranges in
// ascending order.
TextRange LayoutManager::glyphRangeForBoundingRect(const QRectF& rect)
{
    const std::vector<TextRange> ranges = glyphRanges(rect, Cells::WholeRows);
    if (ranges.empty())
        return {};
    return { ranges.front().location, ranges.back().end() - ranges.front().location };
}

std::vector<TextRange> LayoutManager::glyphRangesForBoundingRect(const QRectF& rect)
{
    return glyphRanges(rect, Cells::MeetingTheRect);
}

std::vector<TextRange> LayoutManager::glyphRanges(const QRectF& rect, Cells cells)
{
    std::vector<TextRange> ranges;
    if (m_paragraphs->count() == 0 || !m_container)
        return ranges;
    // Joins a piece to the previous range when they touch or overlap, so neighbouring lines and
    // paragraphs become one range. After {0, 10}, adding 10 to 25 gives {0, 25}, while adding 30
    // to 35 then starts a new range. Pieces must arrive in ascending order, since just the last
    // range is looked at.
    const auto add = [&ranges](int from, int to) {
        if (!ranges.empty() && ranges.back().end() >= from)
            ranges.back().length = std::max(ranges.back().end(), to) - ranges.back().location;
        else
            ranges.push_back({ from, to - from });
    };
    // Reads cell without a check, so it may be given only paragraphs that belong to a table row.
    const auto frameOf
        = [this](int paragraph) -> const QRectF& { return boxesOf(paragraph)->cell->frame; };
    // A rect without height still has to meet the line at its top. At y 20 the bottom becomes
    // 20.001, so a line starting exactly at 20 passes the tests below instead of ending the
    // search.
    const qreal bottom = rect.height() > 0 ? rect.bottom() : rect.top() + 0.001;
    for (int i = firstParagraphAtY(rect.top()); i < m_paragraphs->count(); ++i) {
        const qreal top = m_paragraphs->top(i);
        if (top >= bottom)
            break;
        const ParagraphLayout* layout = boxesOf(i, LayoutReach::toY(bottom - top));
        const int start = m_paragraphs->start(i);
        // A cell whose frame ends at or above the rect's top falls through to the line test below,
        // like an ordinary paragraph.
        if (layout->cell && layout->cell->frame.translated(0, top).bottom() > rect.top()) {
            // A row meeting the rect gives all lines of its cells, or of those it meets sideways.
            const int last = rowEnd(i);
            const auto [from, to] = cells == Cells::WholeRows
                ? std::pair(i, last)
                : TableParagraphs::cellsMeeting(i, last, rect.left(), rect.right(), frameOf);
            // A range with from past to means that no cell of the row meets the rect sideways.
            // Otherwise the cells are consecutive paragraphs, so one range covers them.
            if (from <= to)
                add(m_paragraphs->start(from), m_paragraphs->range(to).end());
            // The row has been handled as a whole; the loop's own step then moves to the paragraph
            // after it.
            i = last;
            continue;
        }
        const int firstLine = layout->lineIndexAtY(rect.top() - top);
        for (std::size_t n = std::size_t(firstLine); n < layout->lines.size(); ++n) {
            const LineBox& line = layout->lines[n];
            const QRectF r = line.rect.translated(0, top);
            if (r.top() >= bottom)
                break;
            // A line that merely touches the rect's top edge with its bottom is left out, matching
            // the test above for lines that start at the bottom edge.
            if (r.bottom() > rect.top())
                add(start + line.start, start + line.start + line.length);
        }
    }
    return ranges;
}

// The paragraph and line under a point: in a table, the cell whose column holds x.
std::optional<LayoutManager::GlyphPlace> LayoutManager::placeAt(QPointF point)
{
    if (m_paragraphs->count() == 0 || !m_container)
        return std::nullopt;
    int paragraph = firstParagraphAtY(point.y());
    const LayoutReach reach = LayoutReach::toY(point.y() - m_paragraphs->top(paragraph));
    if (boxesOf(paragraph, reach)->cell) {
        // The row's paragraphs: the leading ones have height 0, the last one carries the row.
        int last = paragraph;
        while (m_paragraphs->height(last) == 0 && last + 1 < m_paragraphs->count())
            ++last;
        // The cells whose columns hold x, and those beside them: a wide row's others lie
        // further away.
        const auto frameOf = [this](int i) -> const QRectF& { return boxesOf(i)->cell->frame; };
        const auto [low, high]
            = TableParagraphs::cellsMeeting(paragraph, last, point.x(), point.x(), frameOf);
        qreal best = std::numeric_limits<qreal>::max();
        // One more cell is tried on each side, within the row. If paragraphs 4 to 9 form the row
        // and cell 6 holds x, cells 5 to 7 are measured. Taking the larger of low and high keeps
        // the upper bound sensible when no cell meets x.
        const int first = std::max(paragraph, low - 1);
        last = std::min(last, std::max(low, high) + 1);
        for (int i = first; i <= last; ++i) {
            const ParagraphLayout* candidate = boxesOf(i);
            if (!candidate->cell)
                break;
            const QRectF frame = candidate->cell->frame;
            const qreal dx = point.x() < frame.left() ? frame.left() - point.x()
                : point.x() > frame.right()           ? point.x() - frame.right()
                                                      : 0;
            const qreal top = m_paragraphs->top(i);
            const QRectF lines = candidate->lines.front()
                                     .rect.united(candidate->lines.back().rect)
                                     .translated(0, top);
            const qreal dy = point.y() < lines.top() ? lines.top() - point.y()
                : point.y() > lines.bottom()         ? point.y() - lines.bottom()
                                                     : 0;
            // One point sideways outweighs 10,000 points up or down. A cell holding x but 300
            // points away vertically scores 300, while one 2 points to the side at the right
            // height scores 20,000, so the first wins. On a tie the earlier cell stays.
            const qreal distance = dx * 1e4 + dy; // the column first, then the paragraph in it
            if (distance < best) {
                best = distance;
                paragraph = i;
            }
        }
    }
    // The paragraph may have changed in the search above, so its top is read again before y is
    // made relative to it.
    const qreal top = m_paragraphs->top(paragraph);
    ParagraphLayout* layout
        = layoutOf(paragraph, AdditionalLayout::Allowed, LayoutReach::toY(point.y() - top));
    const int line = layout->lineIndexAtY(point.y() - top);
    return GlyphPlace { paragraph, layout, layout->lines[std::size_t(line)], line, top,
        m_paragraphs->start(paragraph) };
}

int LayoutManager::glyphIndexForPoint(QPointF point, qreal* fractionOfDistanceThroughGlyph)
{
    // Set before any return, so the caller gets 0 for an empty text, a terminator or a glyph
    // without width.
    if (fractionOfDistanceThroughGlyph)
        *fractionOfDistanceThroughGlyph = 0;
    const auto at = placeAt(point);
    if (!at)
        return 0;
    ParagraphLayout& layout = *at->layout;
    const LineBox& line = at->line;
    const LineText text = lineText(at->start, layout, line);
    const PreeditSpan& preedit = layout.preedit;
    const int lastGlyph = line.start + line.length - 1;
    // CursorOnCharacter picks the character under x rather than the nearest gap. The inner max
    // matters for a line of length 0, where lastGlyph is one less than line.start and the clamp's
    // bounds would be reversed.
    int offset = std::clamp(preedit.offset(text.xToCursor(point.x(), QTextLine::CursorOnCharacter)),
        line.start, std::max(line.start, lastGlyph));
    if (offset >= layout.contentLength)
        return at->start + offset; // a terminator: no width to go through
    const qreal x0 = text.cursorToX(preedit.layoutIndex(offset));
    const qreal x1 = text.cursorToX(preedit.layoutEnd(offset + 1));
    // In right-to-left text x1 lies left of x0 and both differences are negative, so the fraction
    // still follows the reading direction: x0 50, x1 40 and a point at 47 give 0.3. Points beyond
    // the glyph are held to 0 or 1.
    if (fractionOfDistanceThroughGlyph && x1 != x0)
        *fractionOfDistanceThroughGlyph
            = std::clamp((point.x() - x0) / (x1 - x0), qreal(0), qreal(1));
    return at->start + offset;
}

int LayoutManager::insertionIndexForPoint(QPointF point)
{
    const auto at = placeAt(point);
    if (!at)
        return 0;
    ParagraphLayout& layout = *at->layout;
    const LineBox& line = at->line;
    const LineText text = lineText(at->start, layout, line);
    const int end = contentEnd(layout, line);
    // CursorBetweenCharacters picks the gap nearest to x, and the upper bound keeps the caret
    // before the terminator. On a wrapped line holding "hello " from offset 0, a point far to the
    // right gives 6, which the step below turns into 5, because 6 is also the start of the next
    // line.
    int offset = std::clamp(
        layout.preedit.offset(text.xToCursor(point.x(), QTextLine::CursorBetweenCharacters)),
        line.start, end);
    // Past a soft-wrapped line's trailing space the caret stays on this line, before the space.
    if (offset == end && !isLastLine(layout, at->lineIndex) && end > line.start
        && m_storage->text().characterAt(at->start + end - 1).isSpace())
        --offset;
    return at->start + offset;
}

void LayoutManager::enumerateLineFragments(
    TextRange glyphRange, const std::function<void(const LineFragment&, bool& stop)>& visit)
{
    const TextRange range = glyphRange.clamped(numberOfGlyphs());
    if (range.isEmpty() || !m_container)
        return;
    const int last = paragraphAt(range.end() - 1);
    bool stop = false;
    for (int i = m_paragraphs->indexAt(range.location); i <= last && !stop; ++i) {
        const int start = m_paragraphs->start(i);
        const ParagraphLayout* layout = layoutOf(
            i, AdditionalLayout::Allowed, LayoutReach::toOffset(range.end() - 1 - start));
        const qreal top = m_paragraphs->top(i);
        // Outside tables the walk starts at the line holding the range's first glyph and ends at
        // the first line past the range. In a cell neither shortcut is taken: each line is tested
        // against the range.
        const int firstLine
            = layout->cell ? 0 : layout->lineIndexAt(std::max(0, range.location - start));
        for (std::size_t n = std::size_t(firstLine); n < layout->lines.size(); ++n) {
            const LineBox& line = layout->lines[n];
            const TextRange lineRange { start + line.start, line.length };
            if (lineRange.location >= range.end() && !layout->cell)
                break;
            if (!lineRange.intersects(range))
                continue;
            visit({ line.rect.translated(0, top), line.usedRect.translated(0, top), lineRange,
                      line.baseline },
                stop);
            if (stop)
                break;
        }
    }
}

QList<QRectF> LayoutManager::lineRects(TextRange glyphRange, LineEnds lineEnds)
{
    QList<QRectF> rects;
    enumerateLineFragments(glyphRange, [&](const LineFragment& fragment, bool&) {
        // A fragment covers its whole line, so it is cut to the asked range before its ends are
        // measured. The place is looked up again because a fragment carries neither the layout nor
        // the line that xAt needs.
        const TextRange piece = fragment.glyphRange.intersection(glyphRange);
        const auto at = place(fragment.glyphRange.location, AdditionalLayout::Allowed);
        const int from = piece.location - at->start;
        const int to = piece.end() - at->start;
        const qreal x0 = xAt(at->start, *at->layout, at->line, from, Edge::GlyphStart);
        qreal x1 = xAt(at->start, *at->layout, at->line, to, Edge::Caret);
        // The rect may run to the fragment's edge when the range takes in the line's end and
        // either covers the terminator or the line wraps. With contentLength 5, a range ending at
        // 6 covers the terminator and qualifies; one ending at 5 on the last line stops at its
        // last glyph.
        const bool reachesEnd = piece.end() >= fragment.glyphRange.end()
            && (to > at->layout->contentLength || !isLastLine(*at->layout, at->lineIndex));
        if (lineEnds == LineEnds::ReachFragmentEdge && reachesEnd)
            x1 = fragment.rect.right();
        // In right-to-left text the range's end lies to the left of its start, hence the smaller x
        // and the absolute width.
        const QRectF rect(std::min(x0, x1), fragment.usedRect.top(), std::abs(x1 - x0),
            fragment.usedRect.height());
        if (rect.width() > 0 || lineEnds == LineEnds::ReachFragmentEdge)
            rects.push_back(rect);
    });
    return rects;
}

QRectF LayoutManager::boundingRect(TextRange glyphRange)
{
    QRectF united;
    for (const QRectF& rect : lineRects(glyphRange, LineEnds::AtLastGlyph))
        united = united.isNull() ? rect : united.united(rect);
    return united;
}

QList<QRectF> LayoutManager::enclosingRects(TextRange glyphRange)
{
    return lineRects(glyphRange, LineEnds::ReachFragmentEdge);
}

QRectF LayoutManager::insertionRect(int index, Affinity affinity)
{
    const QRectF extra = extraLineFragmentRect();
    ParagraphLayout* extraLine = m_composition.extraLine();
    // The extra line after the last glyph belongs to no paragraph, so place cannot find it. A
    // composition there has its own layout, whose caret at offset 0 is asked for first; without
    // one, the caret stands at the left edge of the extra line.
    if (index >= numberOfGlyphs() && extraLine) {
        const LineBox& line = extraLine->lines.front();
        const QRectF used = line.usedRect.translated(0, extra.top());
        return QRectF(
            xAt(numberOfGlyphs(), *extraLine, line, 0, Edge::Caret), used.top(), 0, used.height());
    }
    if (index >= numberOfGlyphs() && !extra.isNull())
        return QRectF(extra.x(), extra.y(), 0, extra.height());
    auto at = place(std::clamp(index, 0, numberOfGlyphs() - 1), AdditionalLayout::Allowed);
    if (!at)
        return {};
    // The line is looked up through an existing glyph, but the offset comes from the index asked
    // for. With 10 glyphs, index 10 finds the line of glyph 9 and puts the caret after it.
    const int offset = std::min(index, numberOfGlyphs()) - at->start;
    // An index at a wrap is both the end of one line and the start of the next. Upstream chooses
    // the earlier line, where xAt clamps the offset to that line's end.
    const LineBox line
        = affinity == Affinity::Upstream && offset == at->line.start && at->lineIndex > 0
        ? at->layout->lines[std::size_t(at->lineIndex - 1)]
        : at->line;
    const qreal x = xAt(at->start, *at->layout, line, offset, Edge::Caret);
    const QRectF used = line.usedRect.translated(0, at->top);
    return QRectF(x, used.top(), 0, used.height());
}

QRectF LayoutManager::preeditInsertionRect(int position)
{
    if (!m_composition.isActive())
        return {};
    ParagraphLayout* layout = m_composition.extraLine();
    // These values suit a composition on the extra line, below all paragraphs and after all
    // glyphs. They are replaced when the composition stands inside a paragraph.
    qreal top = m_paragraphs->totalHeight();
    int start = numberOfGlyphs();
    if (!layout && numberOfGlyphs() > 0) {
        const auto at = place(
            std::min(m_composition.location(), numberOfGlyphs() - 1), AdditionalLayout::Allowed);
        layout = at ? at->layout : nullptr;
        top = at ? at->top : 0;
        start = at ? at->start : 0;
    }
    if (!layout || !layout->preedit.isActive())
        return {};
    const PreeditSpan& preedit = layout->preedit;
    // This index counts the composed characters, unlike a paragraph offset. A position outside the
    // composition is held to one of its ends.
    const int index = preedit.at + std::clamp(position, 0, preedit.length);
    // The composition's characters belong to the line holding its offset, or the next one when
    // it wraps.
    std::size_t n = std::size_t(std::max(0, layout->lineIndexAt(preedit.at) - 1));
    // An index equal to a line's end moves on to the next line, so a caret at a wrap inside the
    // composition stands at the start of the following line. The last line is accepted without a
    // test, which covers a caret after the final character.
    for (; n + 1 < layout->lines.size(); ++n) {
        const LineText text = lineText(start, *layout, layout->lines[n]);
        if (index < text.textStart() + text.textLength())
            break;
    }
    const LineBox& line = layout->lines[n];
    const LineText text = lineText(start, *layout, line);
    const QRectF used = line.usedRect.translated(0, top);
    return QRectF(text.cursorToX(index), used.top(), 0, used.height());
}

} // namespace wendroft
