// What the editor's layout manager draws over the glyphs for list items, and the placeholder.
#include "Editor/Layout/EditorLayoutManager.h"

#include "Appearance/Palette.h"
#include "Editor/Layout/DecorationPaint.h"
#include "Editor/Theme/BlockGeometry.h"
#include "Editor/Theme/EditorTheme.h"
#include "Platform/Text/TextAttributes.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace wendroft {

namespace {

// At a font size of 16 the centre of a bullet or checkbox lies 5.44 above the baseline. makeMarker
// and taskCheckbox both use this, which keeps the clickable box over the drawn one.
constexpr qreal kMarkerCenterRise = 0.34; // x the font size, above the baseline
// The side at a font size of 16; it is multiplied by size / 16, so text of size 24 gets a box of
// 22.5.
constexpr qreal kCheckboxSide = 15;
// Not scaled with the font: a box of 15 answers over 25, one of 30 over 40.
constexpr qreal kCheckboxReach = 5; // beyond the drawn box, for clicks

// The size is rounded to whole pixels and held at 1 or more, because Qt rejects a pixel size of
// zero: 0.3 would round to 0 and becomes 1.
QFont numberFont(qreal size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, qRound(size)));
    font.setWeight(QFont::Normal);
    return font;
}

QRectF centred(QPointF centre, qreal side)
{
    return { centre.x() - side / 2, centre.y() - side / 2, side, side };
}

} // namespace

// Goes paragraph by paragraph and asks which containers begin there by comparing with the
// paragraph before. A paragraph that opens several nested items yields one marker for each, while
// later paragraphs of an item yield none. Without a text container there is no layout to measure,
// so the list is empty.
std::vector<ListMarker> EditorLayoutManager::listMarkers(TextRange glyphRange, QPointF origin)
{
    std::vector<ListMarker> markers;
    if (!textContainer())
        return markers;
    forEachParagraph(glyphRange, [&](TextRange paragraph) {
        const BlockInfoPtr info = infoAt(paragraph.location);
        if (info->chain().isEmpty())
            return true;
        // The character just before a paragraph's start belongs to the previous paragraph. At
        // location 0 there is none, and null stands for the start of the text.
        const BlockInfoPtr prev = paragraph.location > 0 ? infoAt(paragraph.location - 1) : nullptr;
        for (const qsizetype i : BlockGeometry::startingContainers(*info, prev.get())) {
            const Container& container = info->chain()[i];
            if (!container.kind.isItem())
                continue;
            if (auto made = makeMarker(container, i, paragraph, *info, origin))
                markers.push_back(std::move(*made));
        }
        return true;
    });
    return markers;
}

// Horizontal offsets are written for a font size of 16 and scaled by k, measured from the item's
// own left edge. With a font of 32, k is 2, so a checkbox starts 8 from that edge and is 30 wide.
// The baseline comes from the paragraph's first glyph, so the marker lines up with the first line
// only. The caller must pass a container that is an item, since its item kind is dereferenced
// unchecked.
std::optional<ListMarker> EditorLayoutManager::makeMarker(const Container& item, qsizetype level,
    TextRange paragraph, const BlockInfo& info, QPointF origin)
{
    const qreal baseline = origin.y() + fragmentRectAt(paragraph.location).top()
        + locationForGlyph(paragraph.location).y();
    const qreal x0 = origin.x() + EditorTheme::containerLeftEdge(info.chain(), level);
    const qreal f = fontSizeAt(paragraph.location);
    const qreal k = f / 16;
    const qreal centreY = baseline - kMarkerCenterRise * f;
    ListMarker made;
    made.paragraph = paragraph.location;
    switch (item.kind.item()->type()) {
    case ItemKind::Type::Bullet: {
        // Counts the items of any kind outside this one; containers that are not items do not
        // count. A bullet directly inside an ordered item therefore has depth 1 and gets a ring,
        // and depth 3 starts again with a disc.
        const auto depth = std::count_if(info.chain().begin(), info.chain().begin() + level,
            [](const Container& container) { return container.kind.isItem(); });
        const QPointF centre(x0 + 12 * k, centreY);
        switch (depth % 3) {
        case 0:
            made.shape = ListMarker::Shape::Disc;
            made.rect = centred(centre, 6);
            break;
        case 1:
            made.shape = ListMarker::Shape::Ring;
            made.rect = centred(centre, 5.4);
            break;
        default:
            made.shape = ListMarker::Shape::Square;
            made.rect = centred(centre, 5);
            break;
        }
        return made;
    }
    case ItemKind::Type::Ordered: {
        const int number = ordinal(item, level, paragraph, info);
        made.shape = ListMarker::Shape::Number;
        made.text = QString::number(number) + QChar(item.marker == u')' ? u')' : u'.');
        made.font = numberFont(f);
        const QFontMetricsF metrics(made.font);
        const qreal width = metrics.horizontalAdvance(made.text);
        // Numbers are right-aligned: the text ends 21 * k from the item's edge whatever its width,
        // so "9." and "10." end at the same x. A very wide number grows leftwards past the edge.
        made.rect = QRectF(x0 + 21 * k - width, baseline - metrics.ascent(), width,
            metrics.ascent() + metrics.descent());
        made.baseline = baseline;
        return made;
    }
    case ItemKind::Type::Task: {
        const qreal side = kCheckboxSide * k;
        made.shape = ListMarker::Shape::Checkbox;
        made.rect = QRectF(x0 + 4 * k, centreY - side / 2, side, side);
        made.checked = item.kind.item()->isChecked();
        return made;
    }
    }
    return std::nullopt;
}

// An item's number is its predecessor's plus one: walking back over the items of its list, and
// over the paragraphs nested inside them, stops at the first item whose number is known.
int EditorLayoutManager::ordinal(
    const Container& item, qsizetype level, TextRange paragraph, const BlockInfo& info)
{
    if (const auto cached = m_ordinalCache.constFind(item.id); cached != m_ordinalCache.cend())
        return *cached;
    int count = 0;
    std::optional<int> last;
    std::optional<int> number;
    TextRange current = paragraph;
    while (!number && current.location > 0) {
        // Steps to the previous paragraph through the character before the current start, so the
        // location shrinks on each turn and the loop ends at 0 at the latest.
        current = paragraphAt(current.location - 1);
        const BlockInfoPtr before = infoAt(current.location);
        const QList<Container>& chain = before->chain();
        // A paragraph nested less deeply than this item lies outside the list. Leaving here also
        // makes the indexing by level below valid.
        if (chain.size() <= level)
            break;
        // The same depth is not enough: the enclosing containers must be the same ones by id, or
        // the numbering would run on from a list in another parent.
        const bool sameParents
            = std::equal(chain.begin(), chain.begin() + level, info.chain().begin(),
                [](const Container& a, const Container& b) { return a.id == b.id; });
        const Container& candidate = chain[level];
        const auto kind = candidate.kind.item();
        if (!sameParents || !kind || kind->type() != ItemKind::Type::Ordered
            || candidate.marker != item.marker)
            break;
        // An item with several paragraphs, or with nested ones, is met once for each of them but
        // must count once.
        if (last == candidate.id)
            continue;
        if (const auto known = m_ordinalCache.constFind(candidate.id);
            known != m_ordinalCache.cend()) {
            // For example, after passing two items without a known number, reaching one known to
            // be 4 gives 2 + 4 + 1 = 7.
            number = count + *known + 1;
            break;
        }
        ++count;
        last = candidate.id;
    }
    // With no known number the walk has counted every earlier item of the list, and the count is
    // added to this item's own start: three earlier items and a start of 1 give 4.
    const int result = number.value_or(count + item.start);
    // Stored so that a following item's walk can stop here instead of going back to the head of
    // the list.
    m_ordinalCache.insert(item.id, result);
    return result;
}

void EditorLayoutManager::drawMarker(
    QPainter& painter, const ListMarker& marker, const PaintContext& context)
{
    painter.save();
    const QColor primary = DecorationPaint::color(Palette::textPrimary(), context);
    switch (marker.shape) {
    case ListMarker::Shape::Disc:
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawEllipse(marker.rect);
        break;
    case ListMarker::Shape::Ring:
        painter.setPen(QPen(primary, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(marker.rect);
        break;
    case ListMarker::Shape::Square:
        DecorationPaint::fillRounded(painter, marker.rect, 1, primary);
        break;
    case ListMarker::Shape::Number:
        painter.setFont(marker.font);
        painter.setPen(DecorationPaint::color(Palette::textSecondary(), context));
        // The point given to drawText is the baseline, hence the stored baseline and not the top
        // of the rect.
        painter.drawText(QPointF(marker.rect.left(), marker.baseline), marker.text);
        break;
    case ListMarker::Shape::Checkbox: {
        const QRectF& box = marker.rect;
        if (!marker.checked) {
            // Half the stroke width is taken off each side, so the outer edge of the 1.5 border
            // falls on the box itself.
            DecorationPaint::strokeRounded(painter, box.adjusted(0.75, 0.75, -0.75, -0.75), 3.5,
                DecorationPaint::color(Palette::checkboxBorder(), context), 1.5);
            break;
        }
        DecorationPaint::fillRounded(
            painter, box, 4, DecorationPaint::color(Palette::brand(), context));
        // The tick's corners are fractions of the side, so it grows with the box; at 15 they are
        // (3.75, 7.8), (6.45, 10.5) and (11.4, 4.8).
        const qreal b = box.width();
        QPainterPath check(box.topLeft() + QPointF(0.25 * b, 0.52 * b));
        check.lineTo(box.topLeft() + QPointF(0.43 * b, 0.70 * b));
        check.lineTo(box.topLeft() + QPointF(0.76 * b, 0.32 * b));
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
        break;
    }
    }
    painter.restore();
}

// Finds the paragraph under the point, then rebuilds the checkbox geometry of makeMarker without
// the view origin, as the point is in container coordinates. A change to the offsets there must be
// repeated here, or clicks will miss the drawn box.
std::optional<int> EditorLayoutManager::taskCheckbox(QPointF point)
{
    if (!canDraw())
        return std::nullopt;
    const int character = glyphIndexForPoint(point);
    if (character < 0 || character >= text().length())
        return std::nullopt;
    const TextRange paragraph = paragraphAt(character);
    const BlockInfoPtr info = infoAt(paragraph.location);
    if (paragraph.isEmpty() || info->chain().isEmpty())
        return std::nullopt;
    const QRectF fragment = fragmentRectAt(paragraph.location);
    // The checkbox stands beside the first line only. This also cuts the enlarged click area at
    // that line's top and bottom.
    if (point.y() < fragment.top() || point.y() > fragment.bottom())
        return std::nullopt;
    const qreal f = fontSizeAt(paragraph.location);
    const qreal k = f / 16;
    const qreal centreY
        = fragment.top() + locationForGlyph(paragraph.location).y() - kMarkerCenterRise * f;
    const BlockInfoPtr prev = paragraph.location > 0 ? infoAt(paragraph.location - 1) : nullptr;
    for (const qsizetype i : BlockGeometry::startingContainers(*info, prev.get())) {
        const auto kind = info->chain()[i].kind.item();
        if (!kind || !kind->isTask())
            continue;
        // At a font size of 16 the box spans 4 to 19 from the item's edge, and with the reach it
        // answers from -1 to 24.
        const QRectF box(EditorTheme::containerLeftEdge(info->chain(), i) + 4 * k,
            centreY - kCheckboxSide / 2 * k, kCheckboxSide * k, kCheckboxSide * k);
        if (box.adjusted(-kCheckboxReach, -kCheckboxReach, kCheckboxReach, kCheckboxReach)
                .contains(point))
            return paragraph.location;
    }
    return std::nullopt;
}

void EditorLayoutManager::drawPlaceholder(QPainter& painter, const PaintContext& context)
{
    // The hint takes its position and font from an existing character, so a location at or past
    // the end of the text draws nothing.
    if (!m_placeholder || !textStorage() || m_placeholder->location >= text().length())
        return;
    const int location = m_placeholder->location;
    const qreal x = context.origin.x() + usedRectAt(location).left();
    const qreal baseline
        = context.origin.y() + fragmentRectAt(location).top() + locationForGlyph(location).y();
    const auto font = text().attribute(kFontAttribute, location);
    // The system font at 16 is the fallback for a character that carries no font; otherwise the
    // hint matches the text it stands in for.
    QFont drawn = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    drawn.setPixelSize(16);
    if (font && font->isFont())
        drawn = font->toFont();
    painter.save();
    painter.setFont(drawn);
    painter.setPen(DecorationPaint::color(Palette::textPlaceholder(), context));
    painter.drawText(QPointF(x, baseline), m_placeholder->text);
    painter.restore();
}

} // namespace wendroft
