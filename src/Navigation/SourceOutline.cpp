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

} // namespace

SourceOutline::Scan SourceOutline::scan(QStringView markdown)
{
    Scan scan;
    bool inFrontMatter = false;
    std::optional<QString> fence;
    qsizetype blockStart = 0;
    for (qsizetype location = 0; location < markdown.size();) {
        const QStringView line = lineAt(markdown, location);
        const QStringView content = withoutLineBreaks(line);
        const QStringView trimmed = SourceStyler::trimmed(content);
        const qsizetype next = location + line.size();
        if (location == 0 && trimmed == u"---") {
            inFrontMatter = true;
        } else if (inFrontMatter) {
            inFrontMatter = trimmed != u"---" && trimmed != u"...";
            if (!inFrontMatter)
                scan.blocks.push_back({ 0, int(next) });
        } else if (fence) {
            if (SourceStyler::closesFence(content, *fence)) {
                fence.reset();
                scan.blocks.push_back({ int(blockStart), int(next - blockStart) });
            }
        } else {
            fence = SourceStyler::fenceMarker(content);
            blockStart = location;
            const auto heading = fence ? std::nullopt : SourceStyler::heading(content);
            if (heading)
                scan.items.append({ heading->level, heading->title, int(location) });
        }
        location = next;
    }
    if (inFrontMatter)
        scan.blocks.push_back({ 0, int(markdown.size()) });
    else if (fence)
        scan.blocks.push_back({ int(blockStart), int(markdown.size() - blockStart) });
    return scan;
}

void SourceOutline::adopt(Scan scan)
{
    m_scan = std::move(scan);
    m_known = true;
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
    Scan lines;
    qsizetype end = start;
    const qsizetype budget = std::min(text.size(), start + kLongestEdit + newLength);
    while (end < text.size()) {
        const QStringView line = lineAt(text.first(budget), end);
        if (budget < text.size() && end + line.size() >= budget) {
            m_known = false; // a very long line is read whole on a worker instead
            return;
        }
        const QStringView content = withoutLineBreaks(line);
        if (SourceStyler::fenceMarker(content)
            || (end == 0 && SourceStyler::trimmed(content) == u"---")) {
            m_known = false;
            return;
        }
        if (const auto heading = SourceStyler::heading(content))
            lines.items.append({ heading->level, heading->title, int(end) });
        end += line.size();
        if (end > location + newLength)
            break;
    }
    const int oldEnd = int(end) - delta;
    for (const TextRange& block : m_scan.blocks) {
        if (block.location < oldEnd && block.end() > start) {
            m_known = false;
            return;
        }
    }
    for (TextRange& block : m_scan.blocks) {
        if (block.location >= oldEnd)
            block.location += delta;
    }
    QList<OutlineItem>& items = m_scan.items;
    const auto first = std::find_if(items.begin(), items.end(),
        [&](const OutlineItem& item) { return item.location >= start; });
    auto after = std::find_if(
        first, items.end(), [&](const OutlineItem& item) { return item.location >= oldEnd; });
    for (auto moved = after; moved != items.end(); ++moved)
        moved->location += delta;
    const qsizetype at = first - items.begin();
    items.erase(first, after);
    for (qsizetype i = 0; i < lines.items.size(); ++i)
        items.insert(at + i, lines.items[i]);
}

} // namespace wendroft
