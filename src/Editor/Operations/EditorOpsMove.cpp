/*
 * Finds the unit of text that block commands act on and builds the edits that move, swap,
 * duplicate or delete it. A BlockUnit is a range with the chain of containers around it; blockUnit
 * derives it from a location or selection, and the sibling functions find its neighbours under the
 * same parent. For a drop, validated adjusts or refuses the slot and moveUnit builds the edit; the
 * rules for front matter and the trailing empty paragraph are applied in validated, so it has to
 * run first. Every change is one replacement of a continuous span, made of copied text.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"

#include <QHash>

#include <algorithm>

namespace wendroft::EditorOps {

namespace {

bool sameIds(const QList<Container>& a, const QList<Container>& b)
{
    return a.size() == b.size() && prefixEqual(a, b, a.size());
}

// Front matter only ever opens the document: its block group is never moved or copied.
bool touchesFrontMatter(const Doc& doc, TextRange range)
{
    // Range must not be empty, since end() - 1 stands for its last character.
    return isFrontMatter(*doc.para(range.location).info)
        || isFrontMatter(*doc.para(range.end() - 1).info);
}

// A top-level empty paragraph that closes the document. It is kept last: drops at the end go in
// front of it and moving a block down stops at it.
bool isTrailingEmptyParagraph(const Doc& doc, TextRange range)
{
    const ParagraphEntry p = doc.para(range.location);
    return range.end() >= doc.length() && p.content.isEmpty()
        && p.info->leaf().is<Leaf::Paragraph>() && p.info->chain().isEmpty();
}

AttributedString copyOf(const Doc& doc, TextRange range)
{
    return doc.text().attributedSubstring(range);
}

} // namespace

// Headings, plain paragraphs and dividers are one paragraph each. For the other leaves the range
// grows both ways while id and chain agree, so it covers the whole code block, raw block or table.
TextRange groupRange(const Doc& doc, const ParagraphEntry& para)
{
    TextRange range = para.range;
    const Leaf& leaf = para.info->leaf();
    if (leaf.is<Leaf::Heading>() || leaf.is<Leaf::Paragraph>() || leaf.is<Leaf::Divider>())
        return range;
    for (auto p = doc.prev(para); p && sameLeafGroup(*p->info, *para.info); p = doc.prev(*p))
        range = p->range.united(range);
    for (auto p = doc.next(para); p && sameLeafGroup(*p->info, *para.info); p = doc.next(*p))
        range = range.united(p->range);
    return range;
}

// level is the container's index in the chain and must be smaller than the chain's size. The ids
// of all containers from the outermost to that one have to agree, hence the count of level + 1.
TextRange containerRange(const Doc& doc, const ParagraphEntry& para, qsizetype level)
{
    const QList<Container> prefix = para.info->chain().first(level + 1);
    const auto inside = [&](const ParagraphEntry& p) {
        return p.info->chain().size() > level && prefixEqual(p.info->chain(), prefix, level + 1);
    };
    TextRange range = para.range;
    for (auto p = doc.prev(para); p && inside(*p); p = doc.prev(*p))
        range = p->range.united(range);
    for (auto p = doc.next(para); p && inside(*p); p = doc.next(*p))
        range = range.united(p->range);
    return range;
}

// On the first paragraph of a list item the unit is the whole item, and its parent chain ends
// before the item. Elsewhere it is just the paragraph or leaf group there. In an item with
// paragraphs X and Y, a caret in X takes both and a caret in Y takes Y alone.
std::optional<BlockUnit> blockUnit(const Doc& doc, int location)
{
    if (doc.length() == 0)
        return std::nullopt;
    const ParagraphEntry p = doc.para(location);
    const auto& chain = p.info->chain();
    if (!chain.isEmpty() && chain.last().kind.isItem()) {
        const auto prev = doc.prev(p);
        const int id = chain.last().id;
        // If the paragraph before also holds the item, at whatever depth, this one is not the
        // item's first.
        const bool continues = prev
            && std::ranges::any_of(
                prev->info->chain(), [id](const Container& c) { return c.id == id; });
        if (!continues)
            return BlockUnit { containerRange(doc, p, chain.size() - 1),
                chain.first(chain.size() - 1) };
    }
    return BlockUnit { groupRange(doc, p), chain };
}

std::optional<BlockUnit> blockUnit(const Doc& doc, TextRange selection)
{
    const auto first = blockUnit(doc, selection.location);
    if (!first || selection.length <= 0)
        return first;
    // Uses the last selected character: a selection at 10 with length 5 looks at 14, so a block
    // that starts at 15 is left out.
    const auto last = blockUnit(doc, std::max(selection.location, selection.end() - 1));
    // Units join only under the same parent; otherwise the range would cut through a container,
    // and the first unit stands alone.
    if (last && sameIds(last->parent, first->parent)
        && last->range.location >= first->range.location)
        return BlockUnit { first->range.united(last->range), first->parent };
    return first;
}

// Gives the unit that para belongs to directly under parent: its leaf group when the chains are
// equally long, or the whole container one level below when para lies deeper. Nothing when para is
// outside parent.
std::optional<BlockUnit> sibling(
    const Doc& doc, const ParagraphEntry& para, const QList<Container>& parent)
{
    const auto& chain = para.info->chain();
    if (chain.size() < parent.size() || !prefixEqual(chain, parent, parent.size()))
        return std::nullopt;
    if (chain.size() == parent.size())
        return BlockUnit { groupRange(doc, para), parent };
    return BlockUnit { containerRange(doc, para, parent.size()), parent };
}

std::optional<BlockUnit> previousSibling(const Doc& doc, const BlockUnit& unit)
{
    const auto prev = doc.prev(doc.para(unit.range.location));
    if (!prev || unit.range.location == 0)
        return std::nullopt;
    return sibling(doc, *prev, unit.parent);
}

std::optional<BlockUnit> nextSibling(const Doc& doc, const BlockUnit& unit)
{
    if (unit.range.end() >= doc.length())
        return std::nullopt;
    return sibling(doc, doc.para(unit.range.end()), unit.parent);
}

namespace {

bool isOrderedItem(const Container& c)
{
    // item() is tested first because a container need not be a list item.
    return c.kind.item() && c.kind.item()->type() == ItemKind::Type::Ordered;
}

// Every paragraph of moved with a new chain: parent, then its chain below the unit's old parent.
void reparent(AttributedString& moved, const BlockUnit& unit, const QList<Container>& parent)
{
    // Reads from a snapshot while the attributes of moved change. Attributes do not alter lengths,
    // so the snapshot's ranges fit both texts.
    const Doc copy(moved);
    for (const ParagraphEntry& p : copy.paragraphs(TextRange { 0, moved.length() })) {
        const auto& chain = p.info->chain();
        // A unit with old parent [Q] and a paragraph chain [Q, L] that goes to parent [X] ends up
        // with [X, L].
        const qsizetype dropped = std::min(chain.size(), unit.parent.size());
        moved.addAttribute(kBlockAttribute,
            AttributeValue(makeInfo(p.info->leaf(), parent + chain.mid(dropped))), p.range);
        moved.removeAttribute(kOriginAttribute, p.range);
    }
}

// A slot inside one of the unit's own containers would nest the unit in itself.
bool insideItself(const Doc& doc, const BlockUnit& unit, const QList<Container>& parent)
{
    const ParagraphEntry first = doc.para(unit.range.location);
    const auto& chain = first.info->chain();
    // Starts below the old parent, because dropping into a container that surrounds the unit is
    // allowed.
    for (qsizetype k = unit.parent.size(); k < chain.size(); ++k) {
        const int id = chain[k].id;
        if (std::ranges::any_of(parent, [id](const Container& c) { return c.id == id; }))
            return true;
    }
    return false;
}

} // namespace

// Returns the slot to use, possibly with a changed location, or nothing when the drop is
// impossible or would change nothing.
std::optional<DropSlot> validated(const Doc& doc, const DropSlot& slot, const BlockUnit& moving)
{
    const TextRange unit = moving.range;
    int location = slot.location;
    if (location > unit.location && location < unit.end())
        return std::nullopt;
    const bool sameParent = sameIds(slot.parent, moving.parent);
    // At the unit's own edge a drop makes sense only with another parent: the text stays in place
    // but its nesting changes.
    if (sameParent && (location == unit.location || location == unit.end()))
        return std::nullopt;
    if (insideItself(doc, moving, slot.parent))
        return std::nullopt;
    if (doc.length() > 0) {
        const ParagraphEntry first = doc.para(0);
        if (isFrontMatter(*first.info)) {
            const TextRange frontMatter = groupRange(doc, first);
            // Front matter cannot be moved, and nothing may go before or into it.
            if (unit == frontMatter || location < frontMatter.end())
                return std::nullopt;
        }
        const ParagraphEntry last = doc.para(doc.length() - 1);
        if (location == doc.length() && slot.parent.isEmpty()
            && isTrailingEmptyParagraph(doc, last.range)) {
            if (unit == last.range)
                return std::nullopt;
            // A top-level drop at the very end goes before the trailing empty paragraph. If that
            // paragraph starts at 19 in a text of length 20, slot 20 becomes 19, and a top-level
            // unit that already ends at 19 has nowhere to go.
            location = last.range.location;
            if (unit.end() == location && moving.parent.isEmpty())
                return std::nullopt;
        }
    }
    return DropSlot { location, slot.parent };
}

// Replaces the stretch between unit and slot in one edit, with the two pieces in swapped order.
// The caret lands at the start of the moved unit.
OpResult moveUnit(const Doc& doc, const BlockUnit& unit, const DropSlot& slot)
{
    const int s = unit.range.location;
    const int e = unit.range.end();
    const int l = slot.location;
    if (l > s && l < e)
        return OpResult::noop();
    const bool sameParent = sameIds(slot.parent, unit.parent);
    if ((sameParent && (l == s || l == e)) || insideItself(doc, unit, slot.parent))
        return OpResult::noop();
    AttributedString moved = copyOf(doc, unit.range);
    if (!sameParent)
        reparent(moved, unit, slot.parent);
    // Has to follow reparent, because it looks for the moved item at the depth of the new parent.
    adoptNeighborList(moved, doc, slot, unit.range);
    // Slots inside the unit are ruled out above, so this means l <= s. With s = 10, e = 14 and l =
    // 4, the span from 4 to 14 becomes the unit followed by the old text from 4 to 10.
    if (l < e) {
        moved.append(copyOf(doc, TextRange { l, s - l }));
        return OpResult::edit(
            Edit { TextRange { l, e - l }, std::move(moved), TextRange { l, 0 }, false });
    }
    AttributedString between = copyOf(doc, TextRange { e, l - e });
    // Measured before the unit is appended, while between holds just the skipped text. With s =
    // 10, e = 14 and l = 20 that is 6 characters, so the caret goes to 16.
    const int caret = s + between.length();
    between.append(moved);
    return OpResult::edit(
        Edit { TextRange { s, l - s }, std::move(between), TextRange { caret, 0 }, false });
}

// Looks at the paragraph before the slot, then at the one after it, and takes the first that has a
// different item of the same family at the slot's depth. Ordered items form one family, all other
// items the second.
void adoptNeighborList(
    AttributedString& moved, const Doc& doc, const DropSlot& slot, TextRange excluding)
{
    if (moved.isEmpty())
        return;
    const Doc copy(moved);
    const qsizetype depth = slot.parent.size();
    const BlockInfoPtr first = copy.para(0).info;
    const auto& movedChain = first->chain();
    if (movedChain.size() <= depth || !movedChain[depth].kind.isItem())
        return;
    const Container item = movedChain[depth];
    std::vector<ParagraphEntry> neighbours;
    if (slot.location > 0)
        neighbours.push_back(doc.para(slot.location - 1));
    if (slot.location < doc.length())
        neighbours.push_back(doc.para(slot.location));
    for (const ParagraphEntry& n : neighbours) {
        const auto& chain = n.info->chain();
        // A neighbour inside the excluded range is part of the moved unit's old place and says
        // nothing about the list around the slot.
        if (n.range.intersects(excluding) || chain.size() <= depth
            || !prefixEqual(chain, slot.parent, depth))
            continue;
        const Container& other = chain[depth];
        if (!other.kind.isItem() || other.id == item.id
            || isOrderedItem(other) != isOrderedItem(item))
            continue;
        // Id and kind stay the item's own, so a task keeps its checked state.
        const Container adopted { item.id, item.kind, other.marker, other.start, other.loose };
        for (const ParagraphEntry& p : copy.paragraphs(TextRange { 0, moved.length() }))
            moved.addAttribute(
                kBlockAttribute, AttributeValue(replacing(item.id, adopted, *p.info)), p.range);
        return;
    }
}

// Swaps the unit with its neighbour under the same parent; at the parent's first or last position
// there is none and the result is a noop.
OpResult moveBlock(const Doc& doc, TextRange selection, bool down)
{
    const auto unit = blockUnit(doc, selection);
    if (!unit)
        return OpResult::noop();
    const auto other = down ? nextSibling(doc, *unit) : previousSibling(doc, *unit);
    if (!other || touchesFrontMatter(doc, unit->range) || touchesFrontMatter(doc, other->range))
        return OpResult::noop();
    if (down && isTrailingEmptyParagraph(doc, other->range))
        return OpResult::noop();
    const TextRange first = down ? unit->range : other->range;
    const TextRange second = down ? other->range : unit->range;
    AttributedString swapped = copyOf(doc, second);
    swapped.append(copyOf(doc, first));
    // The unit travels by the length of the block it swaps with. Moving a unit at 10 of length 4
    // down past a block of length 6 takes a selection from 11 to 17.
    const int shift = down ? other->range.length : -other->range.length;
    // A selection reaching past the unit would otherwise be shifted past the swapped span.
    const TextRange span = first.united(second);
    const TextRange moved
        = TextRange { selection.location + shift, selection.length }.intersection(span);
    return OpResult::edit(Edit { span, std::move(swapped), moved, false });
}

OpResult duplicateBlock(const Doc& doc, const BlockUnit& unit)
{
    if (unit.range.isEmpty() || touchesFrontMatter(doc, unit.range))
        return OpResult::noop();
    // Maps each old id to one new id for the whole copy, so paragraphs that formed one container,
    // code block or table still do, yet stay distinct from the source.
    QHash<int, int> ids;
    const auto mapped = [&ids](int id) {
        if (!ids.contains(id))
            ids.insert(id, BlockID::next());
        return ids.value(id);
    };
    AttributedString copy;
    for (const ParagraphEntry& p : doc.paragraphs(unit.range)) {
        QList<Container> chain = p.info->chain();
        // Ids of the surrounding containers are kept, which leaves the copy inside the same parent
        // as the source.
        for (qsizetype k = unit.parent.size(); k < chain.size(); ++k)
            chain[k].id = mapped(chain[k].id);
        Leaf leaf = p.info->leaf();
        if (const auto* code = leaf.as<Leaf::Code>())
            leaf = Leaf::Code { mapped(code->id), code->info };
        else if (const auto* raw = leaf.as<Leaf::Raw>())
            leaf = Leaf::Raw { mapped(raw->id), raw->kind };
        else if (const auto* cell = leaf.as<Leaf::Cell>())
            leaf
                = Leaf::Cell { mapped(cell->table), cell->row, cell->col, cell->cols, cell->align };
        AttributedString text = copyOf(doc, p.range);
        const TextRange all { 0, text.length() };
        text.addAttribute(
            kBlockAttribute, AttributeValue(makeInfo(std::move(leaf), std::move(chain))), all);
        text.removeAttribute(kOriginAttribute, all);
        copy.append(text);
    }
    // The copy goes directly behind the unit, so this position is also its first character, where
    // the caret is placed.
    const int at = unit.range.end();
    return OpResult::edit(
        Edit { TextRange { at, 0 }, std::move(copy), TextRange { at, 0 }, false });
}

OpResult deleteBlock(const Doc& doc, const BlockUnit& unit)
{
    if (unit.range.isEmpty())
        return OpResult::noop();
    // Deleting less than the whole text leaves other paragraphs in place. The caret stays at the
    // gap, or goes to the last remaining character when the unit was at the end: removing 14 to 20
    // from a text of length 20 gives 13.
    if (unit.range.length < doc.length()) {
        const int caret = unit.range.end() >= doc.length() ? std::max(unit.range.location - 1, 0)
                                                           : unit.range.location;
        return OpResult::edit(
            Edit { unit.range, AttributedString(), TextRange { caret, 0 }, false });
    }
    // The unit is the entire text, so one plain empty paragraph takes its place and the document
    // keeps a stored paragraph.
    return OpResult::edit(
        Edit { unit.range, paragraph(AttributedString(), BlockInfo::plain(), std::nullopt),
            TextRange { 0, 0 }, false });
}

} // namespace wendroft::EditorOps
