/*
 * Works out the vertical space around a paragraph by comparing its block with the one before or
 * after it. Most answers rest on startingContainers, which compares two container chains position
 * by position; given the following block instead of the previous one, it tells which containers
 * end. The box tests and the callout padding build on that. marginBefore combines them into a
 * margin scaled to the theme's body size, while the padding and inset functions return unscaled
 * multiples of kBoxPadding.
 */
#include "Editor/Theme/BlockGeometry.h"

#include "Editor/Theme/EditorTheme.h"

#include <algorithm>
#include <array>
#include <optional>

namespace wendroft::BlockGeometry {

namespace {

constexpr qreal kBoxPadding = 12;
constexpr qreal kTightListMargin = 4;
constexpr qreal kLooseListMargin = 8;
constexpr qreal kDefaultMargin = 8;
// Indexed by level - 1: level 1 gets 28, levels 4 to 6 share 16.
constexpr std::array<qreal, 6> kHeadingMargins { 28, 24, 20, 16, 16, 16 };
constexpr qreal kBoxStartMargin = 14;
constexpr qreal kBoxEndMargin = 16;
// An upper bound on the margin, where the two box margins above are lower bounds.
constexpr qreal kAfterHeadingMargin = 8;

bool isCodeOrRaw(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

// Leaves other than code and raw have no id here, and callers take that as belonging to no group.
std::optional<int> leafBlockId(const Leaf& leaf)
{
    if (const auto* code = leaf.as<Leaf::Code>())
        return code->id;
    if (const auto* raw = leaf.as<Leaf::Raw>())
        return raw->id;
    return std::nullopt;
}

// Both lines are code, or both raw, of one block id, in equal chains.
bool continuesBlock(const BlockInfo& info, const BlockInfo* prev)
{
    // Comparing the types first keeps a code line and a raw line with equal ids apart.
    if (!prev || info.leaf().type() != prev->leaf().type())
        return false;
    const auto id = leafBlockId(info.leaf());
    return id && id == leafBlockId(prev->leaf()) && info.chain() == prev->chain();
}

bool isListItem(const Container& container)
{
    return container.kind.isItem();
}

// Dereferences item(), so the container must be a list item; sharedList checks that first.
bool isOrdered(const Container& container)
{
    return container.kind.item()->type() == ItemKind::Type::Ordered;
}

// The list item through which a follows b inside one list.
std::optional<Container> sharedList(const BlockInfo& a, const BlockInfo& b)
{
    // Walks down to the first position where the ids differ. For chains 1, 2 and 1, 3 that is
    // position 1: two bullet items with the same marker return a's item 2, a bullet against an
    // ordered item returns nothing.
    const qsizetype depth = std::min(a.chain().size(), b.chain().size());
    for (qsizetype i = 0; i < depth; ++i) {
        const Container& x = a.chain()[i];
        const Container& y = b.chain()[i];
        if (x.id == y.id)
            continue;
        // Bullet and task items count alike; ordered only with ordered.
        if (isListItem(x) && isListItem(y) && isOrdered(x) == isOrdered(y) && x.marker == y.marker)
            return x;
        return std::nullopt;
    }
    // One chain is the start of the other, as when a paragraph follows a nested list within the
    // same item. The deepest common container then decides.
    if (depth == 0 || !isListItem(a.chain()[depth - 1]))
        return std::nullopt;
    return a.chain()[depth - 1];
}

// The positions must come from info's own chain, since they index it.
bool anyCallout(const BlockInfo& info, const ContainerPositions& positions)
{
    return std::any_of(positions.begin(), positions.end(),
        [&](qsizetype i) { return info.chain()[i].kind.isCallout(); });
}

bool startsBox(const BlockInfo& info, const BlockInfo* prev)
{
    if (isCodeOrRaw(info.leaf()) && !continuesBlock(info, prev))
        return true;
    return anyCallout(info, startingContainers(info, prev));
}

bool endsBox(const BlockInfo& info, const BlockInfo* next)
{
    // A cell counts as an end whatever follows. Cells get no margin themselves, so this matters
    // for the block after a table.
    if (info.leaf().is<Leaf::Cell>())
        return true;
    if (isCodeOrRaw(info.leaf()) && !(next && continuesBlock(*next, &info)))
        return true;
    return anyCallout(info, startingContainers(info, next));
}

// 12 for each callout that ends at info at a chain position below limit.
qreal closingCalloutPadding(const BlockInfo& info, const BlockInfo* next, qsizetype limit)
{
    qreal padding = 0;
    for (const qsizetype i : startingContainers(info, next)) {
        if (i < limit && info.chain()[i].kind.isCallout())
            padding += kBoxPadding;
    }
    return padding;
}

} // namespace

ContainerPositions startingContainers(const BlockInfo& info, const BlockInfo* prev)
{
    ContainerPositions positions;
    for (qsizetype i = 0; i < info.chain().size(); ++i) {
        // For ids 5, 7 after 5, 6 the result is position 1; without a previous block it is the
        // full chain.
        if (!prev || i >= prev->chain().size() || prev->chain()[i].id != info.chain()[i].id)
            positions.append(i);
    }
    return positions;
}

qreal marginBefore(const BlockInfo& info, const BlockInfo* prev, const EditorTheme& theme)
{
    // 1 at a body size of 16, 1.5 at 24.
    const qreal s = theme.bodySize / 16;
    if (!prev || info.leaf().is<Leaf::Cell>() || continuesBlock(info, prev))
        return 0;
    // Returns before the heading and box rules, so a heading or code block in a list keeps the
    // list's tight or loose spacing.
    if (const auto item = sharedList(info, *prev))
        return s * (item->loose ? kLooseListMargin : kTightListMargin);
    qreal margin = s * kDefaultMargin;
    if (const auto* heading = info.leaf().as<Leaf::Heading>())
        margin = s * kHeadingMargins[std::size_t(std::clamp(heading->level, 1, 6) - 1)];
    if (startsBox(info, prev))
        margin = std::max(margin, s * kBoxStartMargin);
    if (endsBox(*prev, &info))
        margin = std::max(margin, s * kBoxEndMargin);
    // Has to come last, as it overrides the minimums above: at body size 16 a code block after a
    // heading goes from 8 up to 14 and back to 8.
    if (prev->leaf().is<Leaf::Heading>() && !info.leaf().is<Leaf::Heading>())
        margin = std::min(margin, s * kAfterHeadingMargin);
    return margin;
}

// The last line of a code block that also ends one callout gets 12 for the callout and 12 for its
// own box, 24 in all.
qreal bottomPadding(const BlockInfo& info, const BlockInfo* next)
{
    qreal padding = closingCalloutPadding(info, next, info.chain().size());
    if (isCodeOrRaw(info.leaf()) && !(next && continuesBlock(*next, &info)))
        padding += kBoxPadding;
    return padding;
}

qreal bottomInsetLeaf(const BlockInfo& info, const BlockInfo* next)
{
    return closingCalloutPadding(info, next, info.chain().size());
}

// Counts just the callouts outside the given container. When callouts at positions 0 and 1 both
// end here, the inner box stops 12 above the edge and the outer one at 0.
qreal bottomInset(qsizetype containerIndex, const BlockInfo& info, const BlockInfo* next)
{
    return closingCalloutPadding(info, next, containerIndex);
}

bool sameLeafGroup(const BlockInfo& a, const BlockInfo& b)
{
    if (a.leaf().type() != b.leaf().type() || a.chain() != b.chain())
        return false;
    // The types are equal at this point, so b's leaf is a cell as well and can be dereferenced.
    if (const auto* cell = a.leaf().as<Leaf::Cell>())
        return cell->table == b.leaf().as<Leaf::Cell>()->table;
    const auto id = leafBlockId(a.leaf());
    return id && id == leafBlockId(b.leaf());
}

} // namespace wendroft::BlockGeometry
