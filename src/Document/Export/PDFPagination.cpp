/*
 * Turns a laid-out document into pages in three steps that run in order. laidOutParagraphs reads
 * line positions from the controller's layout, pageBreaks makes one candidate cut from each line
 * and sorts them, and paginate fills pages from the sorted list. A candidate holds two positions,
 * where one page ends and where the next begins; the helpers decide whether it is preferred and
 * how far the next page's top is raised for a box edge.
 */
#include "Document/Export/PDFPagination.h"

#include "Editor/EditorController.h"
#include "Editor/Theme/BlockGeometry.h"
#include "Editor/Theme/EditorTheme.h"

#include <QHash>

#include <algorithm>
#include <optional>
#include <utility>

namespace wendroft::PDFExport {

namespace {

bool isBoxLine(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

// Boxes kept on one page: the outermost callout, else a code or raw block.
std::optional<std::pair<int, int>> groupKey(const BlockInfo& info)
{
    // The first number keeps callouts apart from code and raw blocks: a callout with id 3 gives
    // (0, 3) and a code block with id 3 gives (1, 3), so the two never compare equal.
    for (const Container& container : info.chain()) {
        if (container.kind.isCallout())
            return std::pair(0, container.id);
    }
    if (const auto* code = info.leaf().as<Leaf::Code>())
        return std::pair(1, code->id);
    if (const auto* raw = info.leaf().as<Leaf::Raw>())
        return std::pair(1, raw->id);
    return std::nullopt;
}

// With a body size of 16, a code line gives 16 / 16 * 14 * 0.36 = 5.04 and a plain paragraph 7.2.
qreal spacingFactor(const Leaf& leaf, const EditorTheme& theme)
{
    if (const auto* heading = leaf.as<Leaf::Heading>())
        return 0.32 * theme.headingSize(heading->level);
    if (isBoxLine(leaf))
        return theme.bodySize / 16 * 14 * 0.36;
    return theme.bodySize * 0.45;
}

// How far above its first line a paragraph's page starts, so that the top edge of a box it opens
// is drawn on that page.
qreal boxAdjustment(const BlockInfo& info, const BlockInfo* prev, const EditorTheme& theme)
{
    qreal inset = 0;
    for (const qsizetype index : BlockGeometry::startingContainers(info, prev)) {
        if (info.chain()[index].kind.isCallout())
            inset += kBoxInset;
    }
    if (isBoxLine(info.leaf()) && (!prev || !BlockGeometry::sameLeafGroup(info, *prev)))
        inset += kBoxInset;
    // Half the spacing comes off the inset. At body size 16, a code line that opens its block
    // gives 12 - 2.52 = 9.48, and one that also opens a callout 24 - 2.52 = 21.48. A negative
    // result becomes 0, since it would start the page below the top of the line.
    const qreal y = inset - 0.5 * spacingFactor(info.leaf(), theme);
    return inset > 0 && y > 0 ? y : 0;
}

bool isPreferredLastLine(const BlockInfo& info, const BlockInfo* next)
{
    if (!next)
        return true;
    const Leaf& leaf = info.leaf();
    if (leaf.is<Leaf::Heading>())
        return false;
    if (const auto* cell = leaf.as<Leaf::Cell>()) {
        // Inside a table only the last cell of a row qualifies, as the next cell then has another
        // row. Row 0 never does, so it stays with row 1.
        const auto* nextCell = next->leaf().as<Leaf::Cell>();
        if (!nextCell || nextCell->table != cell->table)
            return true;
        return nextCell->row != cell->row && cell->row != 0;
    }
    if (isBoxLine(leaf) && BlockGeometry::sameLeafGroup(info, *next))
        return false;
    const auto innermostCallout = std::find_if(info.chain().rbegin(), info.chain().rend(),
        [](const Container& container) { return container.kind.isCallout(); });
    if (innermostCallout == info.chain().rend())
        return true;
    // The whole chain of the next paragraph is searched, because that paragraph may sit deeper
    // inside the same callout.
    return std::none_of(next->chain().begin(), next->chain().end(),
        [&](const Container& container) { return container.id == innermostCallout->id; });
}

// Lines inside code, raw blocks and cells are not preferred, but they stay candidates that
// paginate can fall back on.
bool isPreferredInnerLine(const Leaf& leaf)
{
    return leaf.is<Leaf::Heading>() || leaf.is<Leaf::Paragraph>() || leaf.is<Leaf::Divider>();
}

// A box open across paragraphs: its key, its first break and its top.
struct Group
{
    std::pair<int, int> key;
    // An index stays right while the group is open, because breaks are only appended until the
    // final sort.
    std::size_t firstBreak = 0;
    qreal top = 0;
};

} // namespace

std::vector<LaidOutParagraph> laidOutParagraphs(EditorController& controller, qreal originY)
{
    const AttributedString& text = controller.storage().text();
    LayoutManager& layout = controller.layoutManager();
    std::vector<LaidOutParagraph> paragraphs;
    QHash<std::pair<int, int>, qreal> rowBottoms; // table and row: the bottom of its tallest cell
    for (int location = 0; location < text.length();) {
        const TextRange range = text.paragraphRange(TextRange(location, 0));
        LaidOutParagraph paragraph { blockInfo(text, range.location), {}, range.length };
        layout.enumerateLineFragments(range, [&](const LayoutManager::LineFragment& line, bool&) {
            paragraph.lines.push_back(
                { line.usedRect.top() + originY, line.rect.bottom() + originY });
        });
        if (const auto* cell = paragraph.info->leaf().as<Leaf::Cell>();
            cell && !paragraph.lines.empty()) {
            qreal& bottom = rowBottoms[{ cell->table, cell->row }];
            bottom = std::max(bottom, paragraph.lines.back().bottom);
        }
        paragraphs.push_back(std::move(paragraph));
        location = range.end();
    }
    // Every cell of a row ends at the row's bottom, so the row shares one cut.
    for (LaidOutParagraph& paragraph : paragraphs) {
        // This needs a second pass because a later cell may be the tallest: cells ending at 100,
        // 130 and 115 all end at 130.
        if (const auto* cell = paragraph.info->leaf().as<Leaf::Cell>();
            cell && !paragraph.lines.empty())
            paragraph.lines.back().bottom = rowBottoms.value({ cell->table, cell->row });
    }
    return paragraphs;
}

Breaks pageBreaks(
    const std::vector<LaidOutParagraph>& paragraphs, qreal pageHeight, const EditorTheme& theme)
{
    Breaks result;
    std::vector<Break>& breaks = result.breaks;
    // The last break of the latest paragraph that had lines. Its next is settled only when the
    // following paragraph with lines is reached.
    std::optional<std::size_t> previousLast;
    std::optional<Group> open;
    const auto close = [&] {
        // Measures the box from its first line's top to the latest break, so it must run before
        // lines of another paragraph are added. On a page of 800 the limit is 640: a box from 100
        // to 800 gets all its breaks preferred, while one from 100 to 700 stays as it was.
        if (open && !breaks.empty()
            && breaks.back().bottom - open->top > kGroupLimit * pageHeight) {
            for (std::size_t i = open->firstBreak; i < breaks.size(); ++i)
                breaks[i].preferred = true;
        }
        open.reset();
    };
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        const LaidOutParagraph& paragraph = paragraphs[p];
        const BlockInfo& info = *paragraph.info;
        const BlockInfo* next = p + 1 < paragraphs.size() ? paragraphs[p + 1].info.get() : nullptr;
        const BlockInfo* prev = p > 0 ? paragraphs[p - 1].info.get() : nullptr;
        const auto& lines = paragraph.lines;

        const auto key = groupKey(info);
        if (!key || (open && open->key != *key))
            close();
        if (key && !open && !lines.empty())
            open = Group { *key, breaks.size(), lines.front().top };

        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The gap between paragraphs is dropped at a cut: with a line top at 520 and an
            // adjustment of 9.48, the next page starts at 510.52. Cells are left out because a
            // row's cells lie side by side, and the second one's top would pull the next page back
            // above the row's end.
            if (i == 0 && previousLast && !info.leaf().is<Leaf::Cell>())
                breaks[*previousLast].next = lines[0].top - boxAdjustment(info, prev, theme);
            const bool preferred = i + 1 < lines.size() ? isPreferredInnerLine(info.leaf())
                                                        : isPreferredLastLine(info, next);
            breaks.push_back({ lines[i].bottom, lines[i].bottom, preferred });
        }
        if (!lines.empty())
            previousLast = breaks.size() - 1;
        // The length counts the terminator, so empty paragraphs at the end of the text do not add
        // a page.
        if (paragraph.length > 1 && !lines.empty())
            result.end = std::max(result.end, lines.back().bottom);
    }
    close();
    // Sorting comes last because it invalidates the indices kept above. It is stable so that cells
    // sharing a row's bottom keep their order, with the preferred last cell after the others.
    std::stable_sort(breaks.begin(), breaks.end(),
        [](const Break& a, const Break& b) { return a.bottom < b.bottom; });
    return result;
}

std::vector<Page> paginate(const std::vector<Break>& breaks, qreal end, qreal pageHeight)
{
    std::vector<Page> pages;
    // Written as a negation so that a height that is not a number ends here too.
    if (!(pageHeight > 0))
        return { Page { 0, pageHeight } };
    qreal top = 0;
    while (top < end - kEndTolerance) {
        const qreal limit = top + pageHeight;
        if (limit >= end) {
            pages.push_back({ top, end });
            break;
        }
        const Break* last = nullptr;
        const Break* lastPreferred = nullptr;
        for (const Break& candidate : breaks) {
            // Because the list is sorted, the last match is the lowest cut that fits. The 0.01
            // absorbs rounding, and a cut within 1 unit of the top is passed over as it would
            // leave a sliver of a page.
            if (candidate.bottom > top + 1 && candidate.bottom <= limit + 0.01) {
                last = &candidate;
                if (candidate.preferred)
                    lastPreferred = &candidate;
            }
        }
        // On a page of 800 the minimum is 280: a preferred cut 250 below the top loses to a plain
        // one at 790, while one at 300 wins.
        const Break* cut = lastPreferred && lastPreferred->bottom - top >= kMinimumFill * pageHeight
            ? lastPreferred
            : last;
        // A cut must move the next page down; one that would not (a box adjustment as tall as
        // the page's content) is cut hard instead, so the loop always ends.
        if (cut && cut->next > top) {
            pages.push_back({ top, cut->bottom });
            top = cut->next;
        } else {
            pages.push_back({ top, limit });
            top = limit;
        }
    }
    if (pages.empty())
        pages.push_back({ 0, pageHeight });
    return pages;
}

} // namespace wendroft::PDFExport
