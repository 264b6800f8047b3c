/*
 * Converts the selected paragraphs to another block type, and back when all that are eligible
 * already have it. convert copies the infos of a window around the selection, a helper for the
 * target changes them by index, and finish compares the copy with the window to build one edit.
 * Most conversions only change infos and leave the text alone. Turning text into code also
 * rewrites it, and those stretches travel as runs beside the infos.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"
#include "Platform/Text/TextAttachment.h"

#include <algorithm>
#include <set>

namespace wendroft::EditorOps {

namespace {

using Indices = std::vector<int>;
using Target = BlockTarget::Kind;

bool isLine(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

bool inTask(const BlockInfo& info)
{
    const auto& chain = info.chain();
    return !chain.isEmpty() && chain.last().kind.item() && chain.last().kind.item()->isTask();
}

// Code or raw lines with the same id around index; containers are not compared.
std::pair<int, int> lineGroup(const Infos& infos, int index)
{
    const auto id = blockGroupId(infos[index]->leaf());
    const auto same
        = [&](int i) { return isLine(infos[i]->leaf()) && blockGroupId(infos[i]->leaf()) == id; };
    // The result is half-open, from lower up to but not including upper. The line at index is
    // counted without a test, so callers check first that it is a code or raw line.
    int lower = index;
    while (lower > 0 && same(lower - 1))
        --lower;
    int upper = index + 1;
    while (upper < int(infos.size()) && same(upper))
        ++upper;
    return { lower, upper };
}

// Maps the selection onto window positions by range. The window may reach beyond the selected
// paragraphs, and those outside them are left out.
Indices selectedIndices(
    const std::vector<ParagraphEntry>& window, const std::vector<ParagraphEntry>& paras)
{
    const int start = paras.front().range.location;
    const int end = paras.back().range.end();
    Indices indices;
    for (int i = 0; i < int(window.size()); ++i) {
        if (window[i].range.location >= start && window[i].range.end() <= end)
            indices.push_back(i);
    }
    return indices;
}

// A selection that touches one code or raw line takes in the whole block. The set removes
// duplicates and keeps the indices ascending, which runsOf relies on to see neighbours.
Indices widened(const Indices& selected, const Infos& infos)
{
    std::set<int> all(selected.begin(), selected.end());
    for (const int i : selected) {
        if (isLine(infos[i]->leaf())) {
            const auto [lower, upper] = lineGroup(infos, i);
            for (int j = lower; j < upper; ++j)
                all.insert(j);
        }
    }
    return Indices(all.begin(), all.end());
}

Indices filtered(
    const Indices& indices, const Infos& infos, const std::function<bool(const BlockInfo&)>& keep)
{
    Indices result;
    std::ranges::copy_if(
        indices, std::back_inserter(result), [&](int i) { return keep(*infos[i]); });
    return result;
}

BlockInfoPtr withLeaf(const BlockInfo& info, Leaf leaf)
{
    return makeInfo(std::move(leaf), info.chain());
}

// Consecutive indices whose chains hold the same container ids as the run's first paragraph.
std::vector<Indices> runsOf(const Indices& indices, const Infos& infos)
{
    std::vector<Indices> runs;
    for (const int i : indices) {
        if (!runs.empty()) {
            const int first = runs.back().front();
            const auto& a = infos[first]->chain();
            const auto& b = infos[i]->chain();
            // A gap or another chain starts a new run. Indices 2, 3, 5 under equal chains give the
            // runs 2, 3 and 5, because 5 does not follow 3.
            if (runs.back().back() == i - 1 && a.size() == b.size()
                && prefixEqual(a, b, a.size())) {
                runs.back().push_back(i);
                continue;
            }
        }
        runs.push_back({ i });
    }
    return runs;
}

void convertHeading(Infos& infos, const Indices& selected, int level)
{
    // One touched line dissolves its whole block into paragraphs, since the rest would otherwise
    // be left as a block with a piece missing. Only the selected lines become headings.
    for (const int i : selected) {
        if (isLine(infos[i]->leaf())) {
            const auto [lower, upper] = lineGroup(infos, i);
            for (int j = lower; j < upper; ++j)
                infos[j] = withLeaf(*infos[j], Leaf::Paragraph {});
        }
    }
    // Evaluated after the step above, so former code lines count as paragraphs here. Task items
    // are left out.
    const Indices eligible = filtered(selected, infos, [](const BlockInfo& info) {
        return (info.leaf().is<Leaf::Heading>() || info.leaf().is<Leaf::Paragraph>())
            && !inTask(info);
    });
    // Turns headings off only when all the eligible ones have this very level. Levels 2 and 3 with
    // a target of 2 both become 2, and a second call makes both paragraphs.
    const bool off = !eligible.empty() && std::ranges::all_of(eligible, [&](int i) {
        const auto* h = infos[i]->leaf().as<Leaf::Heading>();
        return h && h->level == level;
    });
    for (const int i : eligible)
        infos[i]
            = withLeaf(*infos[i], off ? Leaf(Leaf::Paragraph {}) : Leaf(Leaf::Heading { level }));
}

void convertParagraph(Infos& infos, const Indices& selected)
{
    // Each paragraph goes one step towards plain text: a heading or a code or raw line loses its
    // type but keeps its containers, and only a paragraph that is already plain leaves its
    // innermost one.
    for (const int i : selected) {
        const Leaf& leaf = infos[i]->leaf();
        if (leaf.is<Leaf::Heading>() || isLine(leaf))
            infos[i] = withLeaf(*infos[i], Leaf::Paragraph {});
        else if (leaf.is<Leaf::Paragraph>() && !infos[i]->chain().isEmpty())
            removeInnermostContainer(infos, i, 1);
    }
}

bool isItemOf(const Container& c, Target target)
{
    const auto item = c.kind.item();
    if (!item)
        return false;
    switch (target) {
    case Target::Bullet:
        return item->type() == ItemKind::Type::Bullet;
    case Target::Ordered:
        return item->type() == ItemKind::Type::Ordered;
    // convertList passes only the three list targets, so this case stands for tasks.
    default:
        return item->isTask();
    }
}

bool isNumbered(ItemKind kind)
{
    return kind.type() == ItemKind::Type::Ordered;
}

// Returns false when nothing is eligible.
bool convertList(Infos& infos, const Indices& selected, Target target, const BlockInfoPtr& before,
    const BlockInfoPtr& after)
{
    const Indices eligible = filtered(selected, infos, [](const BlockInfo& info) {
        return info.leaf().is<Leaf::Heading>() || info.leaf().is<Leaf::Paragraph>();
    });
    if (eligible.empty())
        return false;
    // All the eligible paragraphs are already such items, so the command takes them out of the
    // list. One that is not makes it a conversion for all.
    if (std::ranges::all_of(eligible, [&](int i) {
            return !infos[i]->chain().isEmpty() && isItemOf(infos[i]->chain().last(), target);
        })) {
        for (const int i : eligible)
            removeInnermostContainer(infos, i, 1);
        return true;
    }
    const ItemKind kind = target == Target::Bullet ? ItemKind::bullet()
        : target == Target::Ordered                ? ItemKind::ordered()
                                                   : ItemKind::task(false);
    const QChar defaultMarker = target == Target::Ordered ? u'.' : u'-';
    const int last = int(infos.size()) - 1;
    for (const int i : eligible) {
        const auto& chain = infos[i]->chain();
        if (!chain.isEmpty() && chain.last().kind.isItem()) {
            const Container old = chain.last();
            Container changed = old;
            changed.kind = Container::Kind::item(kind);
            // Bullets and tasks share their markers, so a change between them keeps the marker and
            // start. Crossing to or from a numbered list resets both, as "-" does not fit numbers
            // and "." does not fit bullets.
            if (isNumbered(*old.kind.item()) != isNumbered(kind)) {
                changed.marker = defaultMarker;
                changed.start = 1;
            }
            // The item keeps its id, so its new form is written over the range found for that id
            // and not just at i; its paragraphs would otherwise disagree about the same container.
            const auto [lower, upper] = region(old.id, i, infos);
            for (int j = lower; j < upper; ++j)
                infos[j] = replacing(old.id, changed, *infos[j]);
            continue;
        }
        const qsizetype depth = chain.size();
        Container item { BlockID::next(), Container::Kind::item(kind), defaultMarker, 1, false };
        // A new item takes marker, start and looseness from a neighbouring list, the one above
        // first. That entry may have been converted one step earlier, so a selection passes its
        // style down. At the window's edges before and after stand in, and either may be null.
        for (const BlockInfoPtr& neighbour :
            { i > 0 ? infos[i - 1] : before, i < last ? infos[i + 1] : after }) {
            // The neighbour must have a container at this depth under the same parents. With an
            // empty chain, depth is 0 and its outermost container is looked at.
            if (!neighbour || neighbour->chain().size() <= depth
                || !prefixEqual(neighbour->chain(), chain, depth))
                continue;
            const Container& other = neighbour->chain()[depth];
            // A numbered list copies only from numbered ones and the others only from unnumbered
            // ones. Beside an item with marker ")" and start 3, a new numbered item gets ")" and
            // 3.
            if (other.kind.isItem()
                && isNumbered(*other.kind.item()) == (target == Target::Ordered)) {
                item.marker = other.marker;
                item.start = other.start;
                item.loose = other.loose;
                break;
            }
        }
        QList<Container> extended = chain;
        extended.append(item);
        infos[i] = makeInfo(infos[i]->leaf(), std::move(extended));
    }
    return true;
}

bool isTarget(const Container& c, BlockTarget target)
{
    if (target.kind == Target::Quote)
        return c.kind.isQuote();
    // The callout kind has to match too, so a callout of another kind is changed rather than
    // removed.
    return c.kind.callout() == target.calloutKind;
}

bool convertWrap(Infos& infos, const Indices& selected, BlockTarget target)
{
    // Front matter only ever opens the document, so it is never wrapped.
    const Indices eligible = filtered(selected, infos, [](const BlockInfo& info) {
        // Cells and task items cannot be wrapped either; when nothing else is selected, the false
        // return ends the command without an edit.
        return !info.leaf().is<Leaf::Cell>() && !inTask(info) && !isFrontMatter(info);
    });
    if (eligible.empty())
        return false;
    const auto allInner = [&](const std::function<bool(const Container&)>& test) {
        return std::ranges::all_of(eligible,
            [&](int i) { return !infos[i]->chain().isEmpty() && test(infos[i]->chain().last()); });
    };
    if (allInner([target](const Container& c) { return isTarget(c, target); })) {
        for (const int i : eligible)
            removeInnermostContainer(infos, i, 1);
        return true;
    }
    // If all are in callouts of some kind, those callouts change kind in place and keep their ids,
    // instead of getting a second one inside.
    if (target.kind == Target::Callout
        && allInner([](const Container& c) { return c.kind.isCallout(); })) {
        QList<int> seen;
        for (const int i : eligible) {
            Container callout = infos[i]->chain().last();
            // Paragraphs of one callout share its id, and the first of them has already changed
            // the range.
            if (seen.contains(callout.id))
                continue;
            seen.append(callout.id);
            callout.kind = Container::Kind::callout(target.calloutKind);
            const auto [lower, upper] = region(callout.id, i, infos);
            for (int j = lower; j < upper; ++j)
                infos[j] = replacing(callout.id, callout, *infos[j]);
        }
        return true;
    }
    const Container::Kind kind = target.kind == Target::Quote
        ? Container::Kind::quote()
        : Container::Kind::callout(target.calloutKind);
    // Each run gets one wrapper, so neighbours under the same containers end up in one quote. Two
    // plain paragraphs followed by a list item give two wrappers, the second inside the item. The
    // runs are worked out before the loop changes any chain.
    for (const Indices& run : runsOf(eligible, infos)) {
        const Container wrapper { BlockID::next(), kind };
        for (const int i : run) {
            QList<Container> chain = infos[i]->chain();
            chain.append(wrapper);
            infos[i] = makeInfo(infos[i]->leaf(), std::move(chain));
        }
    }
    return true;
}

// Rebuilds a paragraph as code from its bare string, which drops inline styles. Attachment
// characters are removed and each hard break starts a new line, so one paragraph with one break
// gives two code lines; an empty paragraph gives one empty line.
AttributedString codeLines(const Doc& doc, const ParagraphEntry& p, const BlockInfoPtr& info)
{
    Attributes templ = doc.templateOf(p);
    // These lines no longer stand for the imported source, so the origin must not carry over to
    // them.
    templ.remove(kOriginAttribute);
    QString text = doc.text().string().mid(p.content.location, p.content.length);
    text.remove(kAttachmentCharacter);
    AttributedString result;
    for (const QString& line : text.split(kHardBreakString))
        result.append(paragraph(AttributedString(line), info, templ));
    return result;
}

} // namespace

// Compares ids only, so containers still match after their kind or marker was changed. A chain
// shorter than count does not match.
bool prefixEqual(const QList<Container>& a, const QList<Container>& b, qsizetype count)
{
    if (a.size() < count || b.size() < count)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        if (a[i].id != b[i].id)
            return false;
    }
    return true;
}

// Does what retag does, and also puts in rewritten text. Runs must be in ascending order and apart
// from each other. selection is called with the end of the last run in the new text, or with the
// edit's start when there are none.
OpResult finish(const Doc& doc, const std::vector<ParagraphEntry>& window, Infos infos,
    const std::vector<Run>& runs, const SelectionFor& selection)
{
    fixGroups(infos);
    std::optional<int> lo;
    int hi = 0;
    for (int i = 0; i < int(window.size()); ++i) {
        if (!(*window[i].info == *infos[i])) {
            lo = std::min(lo.value_or(i), i);
            hi = std::max(hi, i);
        }
    }
    // A run's infos are still the old ones, so the comparison above misses it and its bounds have
    // to widen the span here.
    for (const Run& run : runs) {
        lo = std::min(lo.value_or(run.lower), run.lower);
        hi = std::max(hi, run.upper - 1);
    }
    if (!lo)
        return OpResult::noop();
    AttributedString replacement;
    int runEnd = 0;
    for (int i = *lo; i <= hi;) {
        // At a run's first index its new text replaces all of its paragraphs, and i jumps past
        // them.
        const auto run = std::ranges::find_if(runs, [i](const Run& r) { return r.lower == i; });
        if (run != runs.end()) {
            replacement.append(run->replacement);
            runEnd = replacement.length();
            i = run->upper;
            continue;
        }
        AttributedString copy = doc.text().attributedSubstring(window[i].range);
        if (!(*window[i].info == *infos[i]))
            copy.addAttribute(
                kBlockAttribute, AttributeValue(infos[i]), TextRange { 0, copy.length() });
        replacement.append(copy);
        ++i;
    }
    const int start = window[*lo].range.location;
    return OpResult::edit(Edit { TextRange { start, window[hi].range.end() - start },
        std::move(replacement), selection(start + runEnd), false });
}

OpResult convert(const Doc& doc, TextRange selection, BlockTarget target)
{
    const std::vector<ParagraphEntry> paras = doc.paragraphs(selection);
    if (paras.empty())
        return OpResult::noop();
    // The helpers look at whole containers and code blocks, which may begin before or end after
    // the selection, so they work on the wider window.
    const std::vector<ParagraphEntry> window = coveringWindow(paras, doc);
    Infos infos;
    for (const ParagraphEntry& p : window)
        infos.push_back(p.info);
    Indices selected = selectedIndices(window, paras);
    const auto prev = doc.prev(window.front());
    const auto next = doc.next(window.back());
    // Changing infos leaves the text's length alone, so the old selection still fits.
    const SelectionFor keep = [selection](int) { return selection; };
    std::vector<Run> runs;
    // Headings are handled before the widening, because they apply to the selected code lines
    // alone.
    if (target.kind == Target::Heading) {
        convertHeading(infos, selected, target.level);
        return finish(doc, window, std::move(infos), runs, keep);
    }
    selected = widened(selected, infos);
    switch (target.kind) {
    case Target::Paragraph:
        convertParagraph(infos, selected);
        break;
    case Target::Bullet:
    case Target::Ordered:
    case Target::Task:
        if (!convertList(infos, selected, target.kind, prev ? prev->info : nullptr,
                next ? next->info : nullptr))
            return OpResult::noop();
        break;
    case Target::Quote:
    case Target::Callout:
        if (!convertWrap(infos, selected, target))
            return OpResult::noop();
        break;
    // Only the code target gets here, as headings have returned above. Raw lines, cells, dividers
    // and task items are left as they are.
    default: {
        const Indices eligible = filtered(selected, infos, [](const BlockInfo& info) {
            const Leaf& leaf = info.leaf();
            return (leaf.is<Leaf::Heading>() || leaf.is<Leaf::Code>() || leaf.is<Leaf::Paragraph>())
                && !inTask(info);
        });
        if (eligible.empty())
            return OpResult::noop();
        // Only code is selected, so the command turns it back into paragraphs and the text stays
        // as it is.
        if (std::ranges::all_of(
                eligible, [&](int i) { return infos[i]->leaf().is<Leaf::Code>(); })) {
            for (const int i : eligible)
                infos[i] = withLeaf(*infos[i], Leaf::Paragraph {});
            break;
        }
        // Code blocks within a mixed selection are kept, and they separate the runs of text around
        // them.
        const Indices text = filtered(
            eligible, infos, [](const BlockInfo& info) { return !info.leaf().is<Leaf::Code>(); });
        for (const Indices& run : runsOf(text, infos)) {
            // One info, and so one id, for the whole run is what makes its lines a single block.
            const BlockInfoPtr info
                = makeInfo(Leaf::Code { BlockID::next(), QString() }, infos[run.front()]->chain());
            AttributedString lines;
            for (const int i : run)
                lines.append(codeLines(doc, window[i], info));
            runs.push_back(Run { run.front(), run.back() + 1, std::move(lines) });
        }
        // Hard breaks and attachments change the length, so the old selection no longer fits. The
        // caret goes before the last run's final line feed: "a" and "b" placed at 10 end at 14,
        // and the caret stands at 13, after "b".
        return finish(doc, window, std::move(infos), runs, [](int x) {
            return TextRange { std::max(x - 1, 0), 0 };
        });
    }
    }
    return finish(doc, window, std::move(infos), runs, keep);
}

} // namespace wendroft::EditorOps
