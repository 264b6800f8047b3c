// The manager itself, its caches, the block regions under the text and the block highlight.
#include "Editor/Layout/EditorLayoutManager.h"

#include "Appearance/Palette.h"
#include "BlockModel/AttributeKeys.h"
#include "Editor/Layout/DecorationPaint.h"
#include "Editor/Theme/BlockGeometry.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/ParagraphStyle.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextContainer.h"
#include "Support/SymbolCache.h"

#include <QPainter>
#include <QSet>

#include <algorithm>
#include <numeric>
#include <type_traits>
#include <variant>

namespace wendroft {

namespace {

// Padding between a box's edge and its text. The top insets below take half the leading off it.
constexpr qreal kBoxPadding = 12;
// Taken off the right edge once for each enclosing callout, so a box inside two callouts ends 28
// earlier.
constexpr qreal kCalloutTailInset = 14;
constexpr qreal kDecorationReach = 40; // beyond the dirty rect, so box edges and insets stay whole
constexpr qreal kMinimumBoxHeight = 8;

bool isCodeOrRaw(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

// The index is clamped to the chain's size. For callout, quote, callout, index 2 gives 1 and index
// 3 gives 2; the container at the index itself is not counted.
qsizetype calloutsBefore(const QList<Container>& chain, qsizetype index)
{
    return std::count_if(chain.begin(), chain.begin() + std::min(index, chain.size()),
        [](const Container& container) { return container.kind.isCallout(); });
}

} // namespace

EditorLayoutManager::EditorLayoutManager(DiagramCache cache, QObject* parent)
    : LayoutManager(parent)
    , m_diagramCache(std::move(cache))
{ }

// Invalidates the old character and then the new one, so that the old placeholder is erased and
// the new one painted. A location at or past the end of the text, as in an empty text, invalidates
// nothing here.
void EditorLayoutManager::setPlaceholder(std::optional<Placeholder> placeholder)
{
    const int length = textStorage() ? textStorage()->length() : 0;
    if (m_placeholder && m_placeholder->location < length)
        invalidateDisplay({ m_placeholder->location, 1 });
    m_placeholder = std::move(placeholder);
    if (m_placeholder && m_placeholder->location < length)
        invalidateDisplay({ m_placeholder->location, 1 });
}

// The extent cache holds character locations, which an edit can shift. Both caches are emptied
// before the base class handles the edit, so code it calls cannot read old entries.
void EditorLayoutManager::processEditing(TextStorage& storage, const TextStorageEdit& edit)
{
    if (!m_extentCache.isEmpty())
        m_extentCache.clear();
    if (!m_ordinalCache.isEmpty())
        m_ordinalCache.clear();
    LayoutManager::processEditing(storage, edit);
}

bool EditorLayoutManager::canDraw() const
{
    return textStorage() && textContainer() && textStorage()->length() > 0;
}

// Needs a text storage; callers check canDraw() or textStorage() first.
const AttributedString& EditorLayoutManager::text() const
{
    return textStorage()->text();
}

// Asks the paragraph index first and searches the text only when the index has no answer.
TextRange EditorLayoutManager::paragraphAt(int location) const
{
    if (const auto indexed = indexedParagraphRange(location))
        return *indexed;
    return text().paragraphRange({ location, 0 });
}

BlockInfoPtr EditorLayoutManager::infoAt(int location) const
{
    return blockInfo(text(), location);
}

// Collects the group's first and last paragraph and their outer neighbours. The neighbour before
// is null at the start of the text and the one after is null at its end, so callers must test
// both.
EditorLayoutManager::GroupInfos EditorLayoutManager::groupInfos(const Extent& extent) const
{
    const int end = extent.last.end();
    return { infoAt(extent.first.location),
        extent.first.location >= 1 ? infoAt(extent.first.location - 1) : nullptr,
        infoAt(extent.last.location), end < text().length() ? infoAt(end) : nullptr };
}

QRectF EditorLayoutManager::fragmentRectAt(int location)
{
    return lineFragmentRect(location);
}

QRectF EditorLayoutManager::usedRectAt(int location)
{
    return lineFragmentUsedRect(location);
}

// For a paragraph at 10 of length 5 this is 14, its last character. An empty paragraph gives its
// own location instead of the character before it.
int EditorLayoutManager::lastLineLocation(const Extent& extent) const
{
    return std::max(extent.last.end() - 1, extent.last.location);
}

// Qt reports a pixel size of -1 for a font set in points, so the point size is used then. Without
// a font the theme's body size stands in.
qreal EditorLayoutManager::fontSizeAt(int location) const
{
    const auto font = text().attribute(kFontAttribute, location);
    if (!font || !font->isFont())
        return EditorTheme::current().bodySize;
    const QFont value = font->toFont();
    return value.pixelSize() > 0 ? qreal(value.pixelSize()) : value.pointSizeF();
}

// Visits whole paragraphs, so the first may begin before the range and the last may end after it.
// The glyph range is used directly as a character range. With paragraphs starting at 0, 10 and 20,
// the range from 12 to 21 visits those at 10 and 20.
void EditorLayoutManager::forEachParagraph(
    TextRange glyphRange, const std::function<bool(TextRange)>& visit)
{
    if (!textStorage() || textStorage()->length() == 0)
        return;
    const TextRange characters = glyphRange.clamped(text().length());
    if (characters.isEmpty())
        return;
    const int stop = std::min(text().length(), characters.end());
    TextRange paragraph = paragraphAt(characters.location);
    // A visitor stops the walk by returning false. An empty paragraph stops it too, since its end
    // would lead back to the same place for ever.
    while (paragraph.length > 0 && visit(paragraph) && paragraph.end() < stop)
        paragraph = paragraphAt(paragraph.end());
}

// Grows from the given paragraph in both directions while the neighbours belong to the same leaf
// group. The key must be that group's id. Leaf and container ids share m_extentCache, so one
// number must not stand for both a leaf and a container.
EditorLayoutManager::Extent EditorLayoutManager::leafExtent(TextRange paragraph, int key)
{
    if (const auto cached = m_extentCache.constFind(key); cached != m_extentCache.cend())
        return { paragraphAt(cached->first), paragraphAt(cached->second) };
    const BlockInfoPtr info = infoAt(paragraph.location);
    const auto sameGroup
        = [&](int location) { return BlockGeometry::sameLeafGroup(*info, *infoAt(location)); };
    Extent extent { paragraph, paragraph };
    while (extent.first.location > 0) {
        const TextRange before = paragraphAt(extent.first.location - 1);
        if (!sameGroup(before.location))
            break;
        extent.first = before;
    }
    while (extent.last.end() < text().length()) {
        const TextRange after = paragraphAt(extent.last.end());
        if (!sameGroup(after.location))
            break;
        extent.last = after;
    }
    // Only the starts of the first and last paragraphs are stored; a later hit looks their ranges
    // up again. The walk is thus paid for once per group until the next edit.
    m_extentCache.insert(key, { extent.first.location, extent.last.location });
    return extent;
}

EditorLayoutManager::Extent EditorLayoutManager::containerExtent(
    TextRange paragraph, qsizetype index, int id)
{
    if (const auto cached = m_extentCache.constFind(id); cached != m_extentCache.cend())
        return { paragraphAt(cached->first), paragraphAt(cached->second) };
    // The id must stand at the same depth of the chain. A paragraph with a shorter chain is
    // outside the container and ends the walk.
    const auto holds = [&](int location) {
        const QList<Container>& chain = infoAt(location)->chain();
        return index < chain.size() && chain[index].id == id;
    };
    Extent extent { paragraph, paragraph };
    while (extent.first.location > 0) {
        const TextRange before = paragraphAt(extent.first.location - 1);
        if (!holds(before.location))
            break;
        extent.first = before;
    }
    while (extent.last.end() < text().length()) {
        const TextRange after = paragraphAt(extent.last.end());
        if (!holds(after.location))
            break;
        extent.last = after;
    }
    m_extentCache.insert(id, { extent.first.location, extent.last.location });
    return extent;
}

std::vector<Region> EditorLayoutManager::regions(TextRange glyphRange)
{
    return regions(std::vector { glyphRange });
}

// Finds each block that the ranges touch, once, and returns it at its full extent even when only a
// part lies in the ranges. Callers can therefore draw a whole box from one visible line.
std::vector<Region> EditorLayoutManager::regions(const std::vector<TextRange>& glyphRanges)
{
    std::vector<Region> found;
    if (!canDraw())
        return found;
    // Shared by all ranges and by containers and leaves, so a block met again in a later paragraph
    // or range is skipped.
    QSet<int> handled;
    const auto visit = [&](TextRange paragraph) {
        const BlockInfoPtr info = infoAt(paragraph.location);
        const QList<Container>& chain = info->chain();
        for (qsizetype i = 0; i < chain.size(); ++i) {
            const Container& container = chain[i];
            // List items have no region of their own; their markers are drawn by drawOverlays().
            if (container.kind.isItem() || handled.contains(container.id))
                continue;
            handled.insert(container.id);
            const Extent extent = containerExtent(paragraph, i, container.id);
            const RegionKind kind = container.kind.isCallout()
                ? RegionKind(CalloutRegion { *container.kind.callout() })
                : RegionKind(QuoteRegion {});
            found.push_back({ kind, i, extent.first, extent.last });
        }
        const Leaf& leaf = info->leaf();
        // Returning true goes on to the next paragraph; this visitor does not end the walk early.
        if (!isCodeOrRaw(leaf))
            return true;
        const int id = leaf.is<Leaf::Code>() ? leaf.as<Leaf::Code>()->id : leaf.as<Leaf::Raw>()->id;
        if (handled.contains(id))
            return true;
        handled.insert(id);
        const Extent extent = leafExtent(paragraph, id);
        // Read at the start of the group and not at the visited paragraph, so the kind is the same
        // whichever part of the block is visible.
        const auto mark = text().attribute(kDiagramAttribute, extent.first.location);
        const DiagramMarkPtr diagram = mark ? mark->as<DiagramMark>() : nullptr;
        const RegionKind kind = diagram ? RegionKind(DiagramRegion { diagram })
                                        : RegionKind(LeafBoxRegion { leaf.is<Leaf::Code>() });
        found.push_back({ kind, Region::kLeafLevel, extent.first, extent.last });
        return true;
    };
    for (const TextRange glyphRange : glyphRanges)
        forEachParagraph(glyphRange, visit);
    // Outer containers first; regions of one level keep the order they were found in.
    std::vector<std::size_t> order(found.size());
    // Sorts indices rather than regions; each index occurs once, so every region can then be moved
    // out of the found list exactly once.
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return found[a].level < found[b].level; });
    std::vector<Region> sorted;
    sorted.reserve(found.size());
    for (const std::size_t i : order)
        sorted.push_back(std::move(found[i]));
    return sorted;
}

// The left edge follows the containers' indent and the right edge gives way to the enclosing
// callouts. In a container 600 wide at origin 0, a box inside two callouts ends at 572.
QRectF EditorLayoutManager::leafBoxFrame(const Extent& extent, QPointF origin)
{
    const GroupInfos infos = groupInfos(extent);
    const QList<Container>& chain = infos.first->chain();
    const qreal left = origin.x() + EditorTheme::containerIndent(chain);
    const qreal right = origin.x() + textContainer()->width()
        - kCalloutTailInset * qreal(calloutsBefore(chain, chain.size()));
    const bool continues = infos.prev && BlockGeometry::sameLeafGroup(*infos.first, *infos.prev);
    const qreal s = EditorTheme::current().leading(infos.first->leaf());
    // Half the leading counts towards the padding: a leading of 6 gives 12 - 3 = 9, and one of 24
    // or more gives 0. A group that continues from the paragraph before gets no inset.
    const qreal inset = continues || !isCodeOrRaw(infos.first->leaf())
        ? 0
        : std::max<qreal>(0, kBoxPadding - s / 2);
    // The top starts from the used rect and the bottom from the whole fragment, from which the
    // bottom inset is then taken.
    const qreal top = origin.y() + usedRectAt(extent.first.location).top() - inset;
    const qreal bottom = origin.y() + fragmentRectAt(lastLineLocation(extent)).bottom()
        - BlockGeometry::bottomInsetLeaf(*infos.last, infos.next.get());
    return { left, top, right - left, std::max(kMinimumBoxHeight, bottom - top) };
}

// Measures upwards from the end of the last line, so the preview stays at the foot of the block.
// With that line ending at 500, a bottom inset of 10 and a height of 200, an expanded preview
// starts at 500 - 10 - 12 - 4 - 200 = 274 and a collapsed one at 278.
QRectF EditorLayoutManager::previewBox(
    const Extent& extent, const DiagramMark& mark, QPointF origin)
{
    const GroupInfos infos = groupInfos(extent);
    const QList<Container>& chain = infos.first->chain();
    const qreal left = origin.x() + EditorTheme::containerIndent(chain);
    const qreal right = origin.x() + textContainer()->width()
        - kCalloutTailInset * qreal(calloutsBefore(chain, chain.size()));
    const qreal y = origin.y() + fragmentRectAt(lastLineLocation(extent)).bottom()
        - BlockGeometry::bottomInsetLeaf(*infos.last, infos.next.get()) - kBoxPadding
        - (mark.collapsed() ? 0 : 4) - mark.previewHeight();
    return { left, y, std::max<qreal>(0, right - left), mark.previewHeight() };
}

// region.level is the callout's index in the container chain. Callouts outside it narrow the frame
// on the right, but the callout itself does not.
QRectF EditorLayoutManager::calloutFrame(const Region& region, QPointF origin)
{
    const Extent extent { region.first, region.last };
    const GroupInfos infos = groupInfos(extent);
    const BlockInfo& first = *infos.first;
    const qreal left = origin.x() + EditorTheme::containerLeftEdge(first.chain(), region.level);
    const qreal right = origin.x() + textContainer()->width()
        - kCalloutTailInset * qreal(calloutsBefore(first.chain(), region.level));
    qreal extra = 0;
    // Callouts that begin on this same paragraph, this one and those nested in it, each need
    // padding above the text, so the outer frame must leave room for the inner ones.
    for (const qsizetype i : BlockGeometry::startingContainers(first, infos.prev.get())) {
        if (i >= region.level && first.chain()[i].kind.isCallout())
            extra += kBoxPadding;
    }
    // A code or raw block that opens the callout adds its own padding. With one callout the sum is
    // 24, and a leading of 6 makes the inset 24 - 3 = 21.
    if (isCodeOrRaw(first.leaf())
        && !(infos.prev && BlockGeometry::sameLeafGroup(first, *infos.prev)))
        extra += kBoxPadding;
    const qreal s = EditorTheme::current().leading(first.leaf());
    const qreal inset = extra > 0 ? std::max<qreal>(0, extra - s / 2) : 0;
    const qreal top = origin.y() + usedRectAt(region.first.location).top() - inset;
    const qreal bottom = origin.y() + fragmentRectAt(lastLineLocation(extent)).bottom()
        - BlockGeometry::bottomInset(region.level, *infos.last, infos.next.get());
    return { left, top, right - left, std::max(kMinimumBoxHeight, bottom - top) };
}

// A bar 3 wide, drawn in by 1 at the top and bottom: used rects from 100 to 120 give a start of
// 101 and a height of 18. Very short text still gets a bar 4 high.
QRectF EditorLayoutManager::quoteBar(const Region& region, QPointF origin)
{
    const BlockInfoPtr first = infoAt(region.first.location);
    const qreal x = origin.x() + EditorTheme::containerLeftEdge(first->chain(), region.level) + 1;
    const qreal y = origin.y() + usedRectAt(region.first.location).top() + 1;
    const qreal bottom
        = origin.y() + usedRectAt(lastLineLocation({ region.first, region.last })).bottom() - 1;
    return { x, y, 3, std::max<qreal>(4, bottom - y) };
}

// The last branch serves leaf boxes and diagrams alike, as both are framed by leafBoxFrame().
QRectF EditorLayoutManager::regionFrame(const Region& region, QPointF origin)
{
    return std::visit(
        [&](const auto& kind) -> QRectF {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, CalloutRegion>)
                return calloutFrame(region, origin);
            else if constexpr (std::is_same_v<Kind, QuoteRegion>)
                return quoteBar(region, origin);
            else
                return leafBoxFrame({ region.first, region.last }, origin);
        },
        region.kind);
}

// Goes up by 0.34 of the font size from the glyph's location in its line: 100 with a font size of
// 16 gives 94.56. The callout icon is centred on this height.
qreal EditorLayoutManager::markerCenterY(int location, QPointF origin)
{
    return origin.y() + fragmentRectAt(location).top() + locationForGlyph(location).y()
        - 0.34 * fontSizeAt(location);
}

// What is left of the line height under the baseline, kept per font: a height of 20 with a
// baseline offset of 15 gives 5. The value depends on the font alone, so edits do not clear it.
qreal EditorLayoutManager::descent(const QFont& font)
{
    if (const auto cached = m_descentCache.constFind(font); cached != m_descentCache.cend())
        return *cached;
    const qreal value = defaultLineHeight(font) - defaultBaselineOffset(font);
    m_descentCache.insert(font, value);
    return value;
}

void EditorLayoutManager::drawBlockBackgrounds(
    QPainter& painter, const QRectF& dirtyRect, const PaintContext& context)
{
    if (!canDraw())
        return;
    // Subtracting the origin turns the painter's coordinates into the container's, which the glyph
    // lookup expects.
    const std::vector<TextRange> ranges = glyphRangesForBoundingRect(
        dirtyRect.translated(-context.origin).adjusted(0, -kDecorationReach, 0, kDecorationReach));
    if (ranges.empty())
        return;
    drawBlockDecorations(painter, ranges, context);
    // The highlight is painted over the decorations. Its range runs from the first range to the
    // end of the last and includes the gaps between them, which relies on the ranges being in
    // ascending order.
    drawBlockHighlight(painter,
        { ranges.front().location, ranges.back().end() - ranges.front().location }, context);
}

void EditorLayoutManager::drawBlockDecorations(
    QPainter& painter, const std::vector<TextRange>& glyphRanges, const PaintContext& context)
{
    // Painted in the order regions() returns, so an inner box ends up on top of the callout around
    // it.
    for (const Region& region : regions(glyphRanges))
        drawRegion(painter, region, context);
}

void EditorLayoutManager::drawRegion(
    QPainter& painter, const Region& region, const PaintContext& context)
{
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, CalloutRegion>) {
                drawCallout(painter, region, kind.kind, context);
            } else if constexpr (std::is_same_v<Kind, QuoteRegion>) {
                DecorationPaint::fillRounded(painter, quoteBar(region, context.origin), 1.5,
                    DecorationPaint::color(Palette::quoteBar(), context));
            } else if constexpr (std::is_same_v<Kind, LeafBoxRegion>) {
                drawLeafBox(
                    painter, leafBoxFrame({ region.first, region.last }, context.origin), context);
            } else {
                drawDiagram(painter, region, *kind.mark, context);
            }
        },
        region.kind);
}

void EditorLayoutManager::drawCallout(
    QPainter& painter, const Region& region, CalloutKind kind, const PaintContext& context)
{
    const Palette::CalloutColors colors = Palette::callout(kind);
    const QRectF frame = calloutFrame(region, context.origin);
    DecorationPaint::fillRounded(
        painter, frame, 8, DecorationPaint::color(colors.background, context));
    const auto icon = symbol(Palette::calloutSymbol(kind), 16, QFont::DemiBold,
        DecorationPaint::color(colors.accent, context));
    // Without a symbol the callout keeps its background and only the icon is left out.
    if (!icon)
        return;
    // The device-independent size keeps the icon equally large on screens of different pixel
    // density.
    const QSizeF size = icon->deviceIndependentSize();
    const qreal y = markerCenterY(region.first.location, context.origin) - size.height() / 2;
    painter.drawImage(QRectF(QPointF(frame.left() + 14, y), size), *icon);
}

void EditorLayoutManager::drawLeafBox(
    QPainter& painter, const QRectF& frame, const PaintContext& context)
{
    // Half a unit in on each side, so the stroke of width 1 lies inside the frame instead of
    // straddling its edge.
    const QRectF box = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    DecorationPaint::fillRounded(
        painter, box, 8, DecorationPaint::color(Palette::codeBlockBackground(), context));
    DecorationPaint::strokeRounded(
        painter, box, 8, DecorationPaint::color(Palette::codeBlockBorder(), context), 1);
}

void EditorLayoutManager::drawBlockHighlight(
    QPainter& painter, TextRange glyphRange, const PaintContext& context)
{
    if (!m_blockHighlight || !canDraw())
        return;
    // Clipped to the text, because a highlight set earlier may reach past the end once the text is
    // shorter.
    const TextRange range = m_blockHighlight->intersection({ 0, text().length() });
    if (range.isEmpty() || !range.intersects(glyphRange))
        return;
    QRectF united;
    enumerateLineFragments(range,
        [&](const LineFragment& fragment, bool&) { united = united.united(fragment.usedRect); });
    // A collapsed preview is added to the lines' rects. It comes in painter coordinates and is
    // moved back by the origin, since the union is kept in container coordinates.
    if (const auto box = diagramBox(range.location, context.origin); box && box->mark->collapsed())
        united = united.united(box->rect.translated(-context.origin));
    if (united.isNull())
        return;
    // The width ignores the text and spans the container plus 8 on each side, so 600 becomes 616.
    // The height grows by 3 above and below.
    DecorationPaint::fillRounded(painter,
        QRectF(context.origin.x() - 8, context.origin.y() + united.top() - 3,
            textContainer()->width() + 16, united.height() + 6),
        6, DecorationPaint::color(Palette::brand(), context, 0.1));
}

// Any location inside a code block gives the frame and character range of the whole block. A
// location outside the text or in another kind of leaf gives nothing.
std::optional<EditorLayoutManager::CodeBox> EditorLayoutManager::codeBox(
    int location, QPointF origin)
{
    if (!textStorage() || !textContainer() || location < 0 || location >= text().length())
        return std::nullopt;
    const TextRange paragraph = paragraphAt(location);
    const auto* code = infoAt(paragraph.location)->leaf().as<Leaf::Code>();
    if (!code)
        return std::nullopt;
    const Extent extent = leafExtent(paragraph, code->id);
    return CodeBox { leafBoxFrame(extent, origin),
        { extent.first.location, extent.last.end() - extent.first.location } };
}

// Needs both a diagram mark at the location and a leaf that carries a group id. The range returned
// covers the whole group, not just the paragraph asked about.
std::optional<EditorLayoutManager::DiagramBox> EditorLayoutManager::diagramBox(
    int location, QPointF origin)
{
    if (!textStorage() || !textContainer() || location < 0 || location >= text().length())
        return std::nullopt;
    const auto value = text().attribute(kDiagramAttribute, location);
    const DiagramMarkPtr mark = value ? value->as<DiagramMark>() : nullptr;
    if (!mark)
        return std::nullopt;
    const TextRange paragraph = paragraphAt(location);
    const Leaf& leaf = infoAt(paragraph.location)->leaf();
    std::optional<int> id;
    if (const auto* code = leaf.as<Leaf::Code>())
        id = code->id;
    else if (const auto* cell = leaf.as<Leaf::Cell>())
        id = cell->table;
    else if (const auto* raw = leaf.as<Leaf::Raw>())
        id = raw->id;
    if (!id)
        return std::nullopt;
    const Extent extent = leafExtent(paragraph, *id);
    return DiagramBox { previewBox(extent, *mark, origin),
        { extent.first.location, extent.last.end() - extent.first.location }, mark };
}

// Adjusts only the baseline and returns true only when it did; the two rects are read but left as
// they are. The baseline is placed so that the font's descent ends at the bottom of the minimum
// line height.
bool EditorLayoutManager::shouldSetLineFragmentRect(
    QRectF& fragment, QRectF& used, qreal& baseline, TextRange glyphRange)
{
    if (!textStorage() || glyphRange.isEmpty() || glyphRange.location >= text().length())
        return false;
    const TextRange paragraph = paragraphAt(glyphRange.location);
    // The paragraph's last character decides the font, so its lines share one descent even where
    // the text within them mixes fonts.
    const auto font = text().attribute(kFontAttribute, paragraph.end() - 1);
    if (!font || !font->isFont())
        return false;
    const auto value = text().attribute(kParagraphStyleAttribute, glyphRange.location);
    const ParagraphStylePtr style = value ? value->as<ParagraphStyle>() : nullptr;
    if (!style || style->minimumLineHeight <= 0)
        return false;
    // Line spacing is part of the used height and is taken off before comparing. A line that
    // differs from the minimum by 0.5 or more, such as one made taller by its content, keeps its
    // baseline.
    const qreal height = used.height() - style->lineSpacing;
    if (std::abs(height - style->minimumLineHeight) >= 0.5)
        return false;
    // With the used rect at the fragment's top, a minimum height of 24 and a descent of 5, the
    // baseline goes to 19.
    const qreal target
        = (used.top() - fragment.top()) + style->minimumLineHeight - descent(font->toFont());
    // Differences up to 0.01 are treated as rounding, so a baseline already in place is not
    // reported as changed.
    if (target <= 0 || std::abs(target - baseline) <= 0.01)
        return false;
    baseline = target;
    return true;
}

void EditorLayoutManager::drawOverlays(
    QPainter& painter, const std::vector<TextRange>& glyphRanges, const PaintContext& context)
{
    if (!canDraw())
        return;
    // Markers come first, then the diagram previews and last the placeholder, so a later one
    // covers an earlier one where they overlap.
    for (const TextRange glyphRange : glyphRanges) {
        for (const ListMarker& marker : listMarkers(glyphRange, context.origin))
            drawMarker(painter, marker, context);
    }
    drawDiagramPreviews(painter, glyphRanges, context);
    drawPlaceholder(painter, context);
}

} // namespace wendroft
