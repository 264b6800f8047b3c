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

bool closesFrontMatter(QStringView trimmed)
{
    return trimmed == u"---" || trimmed == u"...";
}

} // namespace

SourceOutline::Scan SourceOutline::scan(QStringView markdown)
{
    Scan scan;
    bool inFrontMatter = false;
    std::optional<QString> fence;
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
            blockStart = location;
            bodyStart = next;
            const auto heading = fence ? std::nullopt : SourceStyler::heading(content);
            if (heading)
                scan.items.append({ heading->level, heading->title, int(location) });
        }
        location = next;
    }
    if (inFrontMatter)
        addBlock(markdown.size(), markdown.size(), QString());
    else if (fence)
        addBlock(markdown.size(), markdown.size(), *fence);
    return scan;
}

void SourceOutline::adopt(Scan scan)
{
    m_scan = std::move(scan);
    m_known = true;
    m_changed = false;
    ++m_generation;
}

void SourceOutline::edit(QStringView text, int location, int oldLength, int newLength)
{
    if (!m_known)
        return;
    if (newLength > kLongestEdit) {
        m_known = false;
        return;
    }
    const int delta = newLength - oldLength;
    const qsizetype start = lineStartBefore(text, location);
    // The edited lines, through the line holding the edit's end (or starting there).
    QList<OutlineItem> headings;
    std::vector<QStringView> lines;
    bool marksBlock = false;
    qsizetype end = start;
    const qsizetype budget = std::min(text.size(), start + kLongestEdit + newLength);
    while (end < text.size()) {
        const QStringView line = lineAt(text.first(budget), end);
        if (budget < text.size() && end + line.size() >= budget) {
            m_known = false; // a very long line is read whole on a worker instead
            return;
        }
        const QStringView content = withoutLineBreaks(line);
        lines.push_back(content);
        marksBlock = marksBlock || SourceStyler::fenceMarker(content)
            || (end == 0 && SourceStyler::trimmed(content) == u"---");
        if (const auto heading = SourceStyler::heading(content))
            headings.append({ heading->level, heading->title, int(end) });
        end += line.size();
        if (end > location + newLength)
            break;
    }
    const int oldEnd = int(end) - delta;
    std::vector<Block>& blocks = m_scan.blocks;
    const auto touched = std::ranges::partition_point(
        blocks, [&](const Block& block) { return block.range.end() <= start; });
    const bool inside = touched != blocks.end() && touched->range.location < oldEnd;
    if (inside ? !editsOnlyBody(*touched, lines, int(start), oldEnd) : marksBlock) {
        m_known = false;
        return;
    }
    if (inside) {
        touched->range.length += delta;
        touched->body.length += delta;
    }
    for (auto block = inside ? touched + 1 : touched; block != blocks.end(); ++block) {
        block->range.location += delta;
        block->body.location += delta;
    }
    QList<OutlineItem>& items = m_scan.items;
    const auto first = std::ranges::partition_point(
        items, [&](const OutlineItem& item) { return item.location < start; });
    auto after = std::find_if(
        first, items.end(), [&](const OutlineItem& item) { return item.location >= oldEnd; });
    for (auto moved = after; moved != items.end(); ++moved)
        moved->location += delta;
    const qsizetype at = first - items.begin();
    const qsizetype removed = after - first;
    if (inside)
        headings.clear(); // code, not headings
    items.erase(first, after);
    for (qsizetype i = 0; i < headings.size(); ++i)
        items.insert(at + i, headings[i]);
    noteChange(int(at), int(removed), int(headings.size()), delta);
}

// Whether the edited lines lie within the block's body and none of them now closes it.
bool SourceOutline::editsOnlyBody(
    const Block& block, const std::vector<QStringView>& lines, int start, int oldEnd)
{
    if (start < block.body.location || oldEnd > block.body.end())
        return false;
    return std::ranges::none_of(lines, [&](QStringView line) {
        return block.fence.isEmpty() ? closesFrontMatter(SourceStyler::trimmed(line))
                                     : SourceStyler::closesFence(line, block.fence);
    });
}

// Folds an edit that replaced removed items from first with inserted ones into the range changed
// since the last hand-over. Items before the range and after it stand as they were then, those
// after it moved by the edits' lengths.
void SourceOutline::noteChange(int first, int removed, int inserted, int delta)
{
    if (!m_changed) {
        m_changed = true;
        m_changedFirst = first;
        m_changedEnd = first + inserted;
        m_changedRemoved = removed;
        m_shift = delta;
        return;
    }
    const int low = std::min(m_changedFirst, first);
    const int high = std::max(m_changedEnd, first + removed);
    m_changedRemoved += (m_changedFirst - low) + (high - m_changedEnd);
    m_changedFirst = low;
    m_changedEnd = high - removed + inserted;
    m_shift += delta;
}

OutlineChange SourceOutline::takeChange()
{
    OutlineChange change;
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
