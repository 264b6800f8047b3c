/*
 * Changes list and container nesting by rewriting block infos while the text stays untouched. Each
 * operation takes a window of paragraphs wide enough to hold the containers concerned, copies its
 * infos into a vector, edits the chains there and hands both to retag, which builds the result.
 * Containers exist only as entries in the chains of their paragraphs, so a change to one has to
 * reach each paragraph of its run, which region finds. Paragraphs belong to the same container
 * when they are adjacent and share its id.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/BlockID.h"

#include <algorithm>

namespace wendroft::EditorOps {

namespace {

bool holds(const BlockInfo& info, int containerId)
{
    return std::ranges::any_of(
        info.chain(), [containerId](const Container& c) { return c.id == containerId; });
}

// Paragraphs are matched by range, which is unique within a document.
std::optional<int> indexOf(const std::vector<ParagraphEntry>& window, const ParagraphEntry& para)
{
    for (int i = 0; i < int(window.size()); ++i) {
        if (window[i].range == para.range)
            return i;
    }
    return std::nullopt;
}

// Index i of the result belongs to window[i]. The edits replace entries of this vector and leave
// the infos held by the document alone.
Infos infosOf(const std::vector<ParagraphEntry>& window)
{
    Infos infos;
    infos.reserve(window.size());
    for (const ParagraphEntry& p : window)
        infos.push_back(p.info);
    return infos;
}

// The first index whose chain holds the container, and the container's position in that chain.
std::optional<std::pair<int, qsizetype>> firstHolder(const Infos& infos, int containerId)
{
    for (int i = 0; i < int(infos.size()); ++i) {
        const auto& chain = infos[i]->chain();
        for (qsizetype k = 0; k < chain.size(); ++k) {
            if (chain[k].id == containerId)
                return std::pair { i, k };
        }
    }
    return std::nullopt;
}

void removeFrom(Infos& infos, int containerId, int from, int to)
{
    for (int i = from; i < to; ++i)
        infos[i] = removing(containerId, *infos[i]);
}

using ListEdit = bool (*)(Infos&, int, const BlockInfoPtr&);

// Edits run one after another on the same infos, so a later item sees the earlier changes. With A
// and B selected after P, A goes into P first; B then finds P at its own level in A's chain and
// goes into P as well, so the two stay siblings. An item that cannot change is left as it is.
OpResult editItems(const Doc& doc, TextRange selection, ListEdit edit)
{
    const std::vector<ParagraphEntry> window = coveringWindow(doc.paragraphs(selection), doc);
    if (window.empty())
        return OpResult::noop();
    // The item to nest under may lie just outside the window, so its paragraph is passed along.
    const auto before = doc.prev(window.front());
    Infos infos = infosOf(window);
    for (const int id : selectedItemIDs(window, selection))
        edit(infos, id, before ? before->info : nullptr);
    return retag(doc, window, std::move(infos), selection);
}

} // namespace

// Widens the paragraphs to the outermost containers at both ends, then over code, raw or table
// paragraphs that continue past them, so no such group is cut at the window's edge.
std::vector<ParagraphEntry> coveringWindow(const std::vector<ParagraphEntry>& paras, const Doc& doc)
{
    if (paras.empty())
        return {};
    ParagraphEntry first = doc.outermostWindow(paras.front()).front();
    ParagraphEntry last = doc.outermostWindow(paras.back()).back();
    while (first.range.location > 0) {
        // The character before a paragraph's start belongs to the previous paragraph, and the one
        // at its end to the next.
        const ParagraphEntry prev = doc.para(first.range.location - 1);
        if (!sameLeafGroup(*prev.info, *first.info))
            break;
        first = prev;
    }
    while (last.range.end() < doc.length()) {
        const ParagraphEntry next = doc.para(last.range.end());
        if (!sameLeafGroup(*next.info, *last.info))
            break;
        last = next;
    }
    return doc.paragraphs(
        TextRange { first.range.location, last.range.end() - first.range.location });
}

// The paragraph at index is taken to hold the container and is included untested. If entries 2, 3
// and 4 hold it and index is 3, the result is {2, 5}.
std::pair<int, int> region(int containerId, int index, const Infos& infos)
{
    int lower = index;
    while (lower > 0 && holds(*infos[lower - 1], containerId))
        --lower;
    int upper = index + 1;
    while (upper < int(infos.size()) && holds(*infos[upper], containerId))
        ++upper;
    return { lower, upper };
}

// The new container may carry a different id than the one it replaces: reassign uses this to give
// a run a new id, outdentItem to put an item in its parent's place.
BlockInfoPtr replacing(int containerId, const Container& container, const BlockInfo& info)
{
    QList<Container> chain = info.chain();
    for (Container& c : chain) {
        if (c.id == containerId)
            c = container;
    }
    return makeInfo(info.leaf(), std::move(chain));
}

// Containers further in move up one level, since the rest of the chain closes the gap.
BlockInfoPtr removing(int containerId, const BlockInfo& info)
{
    QList<Container> chain = info.chain();
    chain.removeIf([containerId](const Container& c) { return c.id == containerId; });
    return makeInfo(info.leaf(), std::move(chain));
}

// Range must lie within infos; an empty one returns before an id is drawn.
void reassign(const Container& container, Infos& infos, std::pair<int, int> range)
{
    if (range.first >= range.second)
        return;
    Container copy = container;
    copy.id = BlockID::next();
    for (int i = range.first; i < range.second; ++i)
        infos[i] = replacing(container.id, copy, *infos[i]);
}

// Takes count paragraphs from index on out of the innermost container of the first. With a quote
// over entries 0 to 4, index 2 and count 1, entry 2 leaves, 0 and 1 keep the id, and 3 and 4 get a
// new one.
void removeInnermostContainer(Infos& infos, int index, int count)
{
    if (infos[index]->chain().isEmpty())
        return;
    const Container inner = infos[index]->chain().last();
    const auto [lower, upper] = region(inner.id, index, infos);
    const int end = std::min(upper, index + count);
    // When the first paragraph of an item leaves, the item has lost its head, so it is dissolved
    // for all its paragraphs.
    if (inner.kind.isItem() && index == lower) {
        removeFrom(infos, inner.id, index, upper);
        return;
    }
    removeFrom(infos, inner.id, index, end);
    // Paragraphs remain on both sides of the gap here; with the old id on both, two separate
    // pieces would claim to be one container.
    if (index != lower)
        reassign(inner, infos, { end, upper });
}

OpResult exitInnermostContainer(const Doc& doc, const ParagraphEntry& para)
{
    const std::vector<ParagraphEntry> window = coveringWindow({ para }, doc);
    const auto index = indexOf(window, para);
    if (!index)
        return OpResult::noop();
    int first = *index;
    int last = *index;
    // A table leaves whole, like a code block: one cell leaving would split it.
    if (blockGroupId(para.info->leaf()) || para.info->leaf().is<Leaf::Cell>()) {
        while (first > 0 && sameLeafGroup(*window[first - 1].info, *para.info))
            --first;
        while (last + 1 < int(window.size()) && sameLeafGroup(*window[last + 1].info, *para.info))
            ++last;
    }
    Infos infos = infosOf(window);
    removeInnermostContainer(infos, first, last - first + 1);
    // The text does not change, so the old caret position is still valid.
    return retag(doc, window, std::move(infos), TextRange { para.content.location, 0 });
}

// Ids come in document order. Of an item and another nested in it only the outer is returned,
// because editing the outer one carries the inner along; editing both would move the inner twice.
QList<int> selectedItemIDs(const std::vector<ParagraphEntry>& window, TextRange selection)
{
    QList<int> ids;
    for (const ParagraphEntry& p : window) {
        // A range selection must overlap the paragraph by at least one character, so one that ends
        // right at its start does not count.
        const bool touched = selection.length > 0 ? p.range.intersection(selection).length > 0
                                                  : p.range.contains(selection.location);
        if (!touched)
            continue;
        if (const auto item = p.info->innermostItem(); item && !ids.contains(item->container.id))
            ids.append(item->container.id);
    }
    QList<int> topmost;
    for (const int id : ids) {
        const auto holder = std::ranges::find_if(
            window, [id](const ParagraphEntry& p) { return holds(*p.info, id); });
        const auto& chain = holder->info->chain();
        bool nested = false;
        for (const Container& c : chain) {
            if (c.id == id)
                break;
            nested = nested || (c.kind.isItem() && ids.contains(c.id));
        }
        if (!nested)
            topmost.append(id);
    }
    return topmost;
}

// Nests the item in the item before it at the same level, by inserting that item into the chains
// at position k. After a paragraph with chain [P], an item with chain [B] becomes [P, B]. Returns
// false and changes nothing when there is no such item.
bool indentItem(Infos& infos, int itemId, const BlockInfoPtr& before)
{
    const auto holder = firstHolder(infos, itemId);
    if (!holder)
        return false;
    const auto [index, k] = *holder;
    const auto [lower, upper] = region(itemId, index, infos);
    const BlockInfoPtr previous = lower > 0 ? infos[lower - 1] : before;
    if (!previous)
        return false;
    const auto& prevChain = previous->chain();
    const auto& chain = infos[index]->chain();
    // Has to come before the loop and the read of prevChain[k], both of which rely on this length.
    if (prevChain.size() <= k)
        return false;
    for (qsizetype i = 0; i < k; ++i) {
        if (prevChain[i].id != chain[i].id)
            return false;
    }
    const Container sibling = prevChain[k];
    if (!sibling.kind.isItem() || sibling.id == itemId)
        return false;
    for (int i = lower; i < upper; ++i) {
        QList<Container> nested = infos[i]->chain();
        nested.insert(k, sibling);
        infos[i] = makeInfo(infos[i]->leaf(), std::move(nested));
    }
    return true;
}

// Lifts the item out of the item directly around it. With chains [P], [P, A], [P, B], lifting A
// gives [P], [A], [A, B]. False when the container around it is not an item.
bool outdentItem(Infos& infos, int itemId)
{
    const auto holder = firstHolder(infos, itemId);
    if (!holder)
        return false;
    const auto [index, k] = *holder;
    if (k == 0 || !infos[index]->chain()[k - 1].kind.isItem())
        return false;
    const Container parent = infos[index]->chain()[k - 1];
    const Container item = infos[index]->chain()[k];
    const auto [lower, upper] = region(itemId, index, infos);
    int followingEnd = upper;
    // What follows in the parent would be cut off from it by the lifted item, so it becomes
    // content of that item. The size test guards the read at k - 1.
    while (followingEnd < int(infos.size()) && infos[followingEnd]->chain().size() >= k
        && infos[followingEnd]->chain()[k - 1].id == parent.id) {
        ++followingEnd;
    }
    removeFrom(infos, parent.id, lower, upper);
    for (int i = upper; i < followingEnd; ++i)
        infos[i] = replacing(parent.id, item, *infos[i]);
    return true;
}

OpResult indent(const Doc& doc, TextRange selection)
{
    return editItems(doc, selection, indentItem);
}

OpResult outdent(const Doc& doc, TextRange selection)
{
    // The parent lies inside the window, so the paragraph before it is not needed.
    return editItems(doc, selection,
        [](Infos& infos, int id, const BlockInfoPtr&) { return outdentItem(infos, id); });
}

OpResult toggleTask(const Doc& doc, int location)
{
    if (doc.length() == 0)
        return OpResult::noop();
    const ParagraphEntry p = doc.para(location);
    const auto item = p.info->innermostItem();
    if (!item || !item->container.kind.item()->isTask())
        return OpResult::noop();
    const std::vector<ParagraphEntry> window = coveringWindow({ p }, doc);
    const auto index = indexOf(window, p);
    if (!index)
        return OpResult::noop();
    Container flipped = item->container;
    // The flipped copy keeps the id, marker, start and looseness; only the checked state differs.
    // It then goes into each paragraph of the item, nested ones included, so that their chains
    // agree.
    flipped.kind = Container::Kind::item(ItemKind::task(!flipped.kind.item()->isChecked()));
    Infos infos = infosOf(window);
    const auto [lower, upper] = region(flipped.id, *index, infos);
    for (int i = lower; i < upper; ++i)
        infos[i] = replacing(flipped.id, flipped, *infos[i]);
    return retag(doc, window, std::move(infos), TextRange { location, 0 });
}

} // namespace wendroft::EditorOps
