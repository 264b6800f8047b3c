/*
 * Finds headings and blocks line by line, then carries the result through edits without reading
 * the whole text again. A scan is installed by adopt, and each edit after it re-reads a few lines,
 * replaces the headings found there and records one merged change for takeChange. Positions after
 * the edited place may lag behind the text: the two pending shifts hold the difference, and items,
 * blocks and takeChange settle what they hand out. An edit that could alter where a block begins
 * or ends clears m_known before touching either list, and later edits are ignored until adopt
 * supplies a new scan.
 */
#include "Navigation/SourceOutline.h"

#include "Navigation/SourceStyler.h"
#include "Platform/Text/AttributedString.h"

#include <algorithm>
#include <optional>

namespace wendroft {

namespace {

QStringView withoutLineBreaks(QStringView line)
{
    while (!line.isEmpty() && (line.front() == u'\r' || line.front() == u'\n'))
        line = line.sliced(1);
    while (!line.isEmpty() && (line.back() == u'\r' || line.back() == u'\n'))
        line.chop(1);
    return line;
}

// The line starting at location, its terminator included (CRLF counts once, as the editor's
// paragraphs do), read in place instead of through a copy of the whole text.
QStringView lineAt(QStringView text, qsizetype location)
{
    qsizetype end = location;
    while (end < text.size() && !isParagraphTerminator(text[end]))
        ++end;
    if (end < text.size())
        end += text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1;
    return text.sliced(location, end - location);
}

// The start of the line before location's when location starts a line, else of location's own:
// a terminator just before an edit may have joined with one it brought (CR then LF).
qsizetype lineStartBefore(QStringView text, qsizetype location)
{
    // In "abc\ndef", location 4 starts a line, so the result is 0; location 5 lies within that
    // line and gives 4. The result is never past location, so it is the same offset before and
    // after the edit.
    qsizetype at = location;
    if (at > 0 && text[at - 1] == u'\n') {
        --at;
        if (at > 0 && text[at - 1] == u'\r')
            --at;
    } else if (at > 0 && isParagraphTerminator(text[at - 1])) {
        --at;
    }
    while (at > 0 && !isParagraphTerminator(text[at - 1]))
        --at;
    return at;
}

// Either form closes front matter, while scan accepts only "---" on the first line as its opening.
bool closesFrontMatter(QStringView trimmed)
{
    return trimmed == u"---" || trimmed == u"...";
}

// The first of count indices for which the test holds, it holding for every one after.
template <typename Test> qsizetype firstWhere(qsizetype count, Test test)
{
    // Halves the range [low, low + count) until it is empty. With 5 indices and a test true from 3
    // on, it tries 2, 4 and 3 and returns 3; when the test never holds, the result is count.
    qsizetype low = 0;
    while (count > 0) {
        const qsizetype half = count / 2;
        if (test(low + half)) {
            count = half;
        } else {
            low += half + 1;
            count -= half + 1;
        }
    }
    return low;
}

} // namespace

SourceOutline::Scan SourceOutline::scan(QStringView markdown)
{
    Scan scan;
    bool inFrontMatter = false;
    std::optional<QString> fence;
    // Stays 0 for front matter, which can open only at the start of the text; a fence sets it to
    // its own line.
    qsizetype blockStart = 0;
    qsizetype bodyStart = 0;
    const auto addBlock = [&](qsizetype bodyEnd, qsizetype end, QString run) {
        scan.blocks.push_back({ { int(blockStart), int(end - blockStart) },
            { int(bodyStart), int(bodyEnd - bodyStart) }, std::move(run) });
    };
    for (qsizetype location = 0; location < markdown.size();) {
        const QStringView line = lineAt(markdown, location);
        const QStringView content = withoutLineBreaks(line);
        const QStringView trimmed = SourceStyler::trimmed(content);
        const qsizetype next = location + line.size();
        if (location == 0 && trimmed == u"---") {
            inFrontMatter = true;
            bodyStart = next;
        } else if (inFrontMatter) {
            // For "---\na\n---\n" the body starts at 4 and the closing line at 6, which gives the
            // range 0 to 10 and the body 4 to 6.
            inFrontMatter = !closesFrontMatter(trimmed);
            if (!inFrontMatter)
                addBlock(location, next, QString());
        } else if (fence) {
            if (SourceStyler::closesFence(content, *fence)) {
                addBlock(location, next, *fence);
                fence.reset();
            }
        } else {
            fence = SourceStyler::fenceMarker(content);
            // Set on every line outside a block, but read only if this line opened a fence.
            blockStart = location;
            bodyStart = next;
            const auto heading = fence ? std::nullopt : SourceStyler::heading(content);
            if (heading)
                scan.items.append({ heading->level, heading->title, int(location) });
        }
        location = next;
    }
    // With no closing line, the block and its body both end where the text does.
    if (inFrontMatter)
        addBlock(markdown.size(), markdown.size(), QString());
    else if (fence)
        addBlock(markdown.size(), markdown.size(), *fence);
    return scan;
}

// The new scan's positions are exact, so both shifts start empty. A change gathered against the
// old list cannot describe the new one and is dropped, and the new generation tells a reader to
// take the headings afresh.
void SourceOutline::adopt(Scan scan)
{
    m_scan = std::move(scan);
    m_itemShift = {};
    m_blockShift = {};
    m_known = true;
    m_changed = false;
    ++m_generation;
}

void SourceOutline::edit(QStringView text, int location, int oldLength, int newLength)
{
    const qsizetype start = lineStartBefore(text, location);
    edit(text.sliced(start), int(start), location, oldLength, newLength);
}

void SourceOutline::edit(QStringView lines, int from, int location, int oldLength, int newLength)
{
    if (!m_known)
        return;
    if (newLength > kLongestEdit) {
        m_known = false;
        return;
    }
    const int delta = newLength - oldLength;
    const qsizetype start = from;
    const qsizetype read = from + lines.size(); // where what the caller read ends
    // The edited lines, through the line holding the edit's end (or starting there).
    QList<OutlineItem> headings;
    std::vector<QStringView> edited;
    bool marksBlock = false;
    qsizetype end = start;
    // A line that reaches the budget while more text follows may have been cut there, so the check
    // below gives up rather than judge part of a line.
    const qsizetype budget = std::min(read, start + kLongestEdit + newLength);
    while (end < read) {
        const QStringView line = lineAt(lines.first(budget - from), end - from);
        if (budget < read && end + line.size() >= budget) {
            m_known = false; // a very long line is read whole on a worker instead
            return;
        }
        const QStringView content = withoutLineBreaks(line);
        edited.push_back(content);
        marksBlock = marksBlock || SourceStyler::fenceMarker(content)
            || (end == 0 && SourceStyler::trimmed(content) == u"---");
        if (const auto heading = SourceStyler::heading(content))
            headings.append({ heading->level, heading->title, int(end) });
        // The comparison below is strict so that a line starting exactly at the edit's end is read
        // too. Breaking "x# Title" after the x inserts one character at 1: the first line then
        // ends at 2, the edit's end, and "# Title" after it has just become a heading.
        end += line.size();
        if (end > location + newLength)
            break;
    }
    // The lists still hold positions from before the edit, so the end of the lines read is taken
    // back to them: an end of 20 after a net gain of 3 was 17.
    const int oldEnd = int(end) - delta;
    std::vector<Block>& blocks = m_scan.blocks;
    // Blocks are in text order and do not overlap, so their ends ascend and the search may halve.
    const qsizetype touched = firstWhere(
        qsizetype(blocks.size()), [&](qsizetype block) { return blockRange(block).end() > start; });
    const bool inside = touched < qsizetype(blocks.size()) && blockRange(touched).location < oldEnd;
    if (inside ? !editsOnlyBody(
            blockBody(touched), blocks[std::size_t(touched)].fence, edited, int(start), oldEnd)
               : marksBlock) {
        m_known = false;
        return;
    }
    // The edit lies wholly in the body, so the block keeps its start and its closing line, and
    // only the lengths change.
    if (inside) {
        blocks[std::size_t(touched)].range.length += delta;
        blocks[std::size_t(touched)].body.length += delta;
    }
    const qsizetype movedBlocks = inside ? touched + 1 : touched;
    // A shift serves a single starting index. Typing on at one place keeps that index and just
    // adds up; a different one needs the old shift written into the entries first.
    if (m_blockShift.from != movedBlocks)
        settleBlocks();
    m_blockShift = { movedBlocks, m_blockShift.shift + delta };

    QList<OutlineItem>& items = m_scan.items;
    const qsizetype first
        = firstWhere(items.size(), [&](qsizetype item) { return locationOf(item) >= start; });
    qsizetype after = first;
    while (after < items.size() && locationOf(after) < oldEnd)
        ++after;
    // Must come before the list is changed, since the pending index counts items as they stand
    // now. Afterwards everything before `after` holds its true location, as the new headings do.
    if (m_itemShift.from != after)
        settleItems();
    if (inside)
        headings.clear(); // code, not headings
    // Headings replaced one for one keep their place in the list; only the difference moves
    // the items after them.
    const qsizetype removed = after - first;
    const qsizetype kept = std::min(removed, headings.size());
    std::copy(headings.begin(), headings.begin() + kept, items.begin() + first);
    items.remove(first + kept, removed - kept);
    for (qsizetype i = kept; i < headings.size(); ++i)
        items.insert(first + i, headings[i]);
    m_itemShift = { first + headings.size(), m_itemShift.shift + delta };
    noteChange(int(first), int(removed), int(headings.size()), delta);
}

int SourceOutline::locationOf(qsizetype item) const
{
    return m_scan.items[item].location + (item >= m_itemShift.from ? m_itemShift.shift : 0);
}

TextRange SourceOutline::blockRange(qsizetype block) const
{
    TextRange range = m_scan.blocks[std::size_t(block)].range;
    range.location += block >= m_blockShift.from ? m_blockShift.shift : 0;
    return range;
}

TextRange SourceOutline::blockBody(qsizetype block) const
{
    TextRange body = m_scan.blocks[std::size_t(block)].body;
    body.location += block >= m_blockShift.from ? m_blockShift.shift : 0;
    return body;
}

// Costs a pass over the items after the shift's start, which is why edit calls it only when that
// start moves.
void SourceOutline::settleItems()
{
    if (m_itemShift.shift == 0)
        return;
    for (qsizetype i = m_itemShift.from; i < m_scan.items.size(); ++i)
        m_scan.items[i].location += m_itemShift.shift;
    m_itemShift = {};
}

void SourceOutline::settleBlocks()
{
    if (m_blockShift.shift == 0)
        return;
    for (std::size_t i = std::size_t(m_blockShift.from); i < m_scan.blocks.size(); ++i) {
        m_scan.blocks[i].range.location += m_blockShift.shift;
        m_scan.blocks[i].body.location += m_blockShift.shift;
    }
    m_blockShift = {};
}

// The reference is to the live list: after a further edit its locations may lag until this is
// called again.
const QList<OutlineItem>& SourceOutline::items()
{
    settleItems();
    return m_scan.items;
}

const std::vector<SourceOutline::Block>& SourceOutline::blocks()
{
    settleBlocks();
    return m_scan.blocks;
}

// Whether the edited lines lie within the block's body and none of them now closes it.
bool SourceOutline::editsOnlyBody(TextRange body, const QString& fence,
    const std::vector<QStringView>& lines, int start, int oldEnd)
{
    // Both bounds are positions before the edit, as the body's are. Touching the opening or
    // closing line falls outside them and counts as more than a body edit.
    if (start < body.location || oldEnd > body.end())
        return false;
    return std::ranges::none_of(lines, [&](QStringView line) {
        return fence.isEmpty() ? closesFrontMatter(SourceStyler::trimmed(line))
                               : SourceStyler::closesFence(line, fence);
    });
}

// Folds an edit that replaced removed items from first with inserted ones into the range changed
// since the last hand-over. Items before the range and after it stand as they were then, those
// after it moved by the edits' lengths.
void SourceOutline::noteChange(int first, int removed, int inserted, int delta)
{
    // Recorded even when no heading was replaced, because the items after the edit still moved by
    // delta.
    if (!m_changed) {
        m_changed = true;
        m_changedFirst = first;
        m_changedEnd = first + inserted;
        m_changedRemoved = removed;
        m_shift = delta;
        return;
    }
    // Unchanged items between the two edits join the range and count as replaced. After one item
    // was replaced at 2, inserting one at 5 gives low 2 and high 5: removed grows from 1 to 3 and
    // the end becomes 6, so three old items give way to four.
    const int low = std::min(m_changedFirst, first);
    const int high = std::max(m_changedEnd, first + removed);
    m_changedRemoved += (m_changedFirst - low) + (high - m_changedEnd);
    m_changedFirst = low;
    m_changedEnd = high - removed + inserted;
    m_shift += delta;
}

OutlineChange SourceOutline::takeChange()
{
    settleItems();
    OutlineChange change;
    // Without a change the range starts past the last item, so no item lies after it.
    change.first = int(m_scan.items.size());
    if (m_changed) {
        change.first = m_changedFirst;
        change.removed = m_changedRemoved;
        change.items = m_scan.items.mid(m_changedFirst, m_changedEnd - m_changedFirst);
        change.shift = m_shift;
    }
    m_changed = false;
    ++m_generation;
    return change;
}

} // namespace wendroft
