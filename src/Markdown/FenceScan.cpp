#include "Markdown/FenceScan.h"

#include "Markdown/LineText.h"

namespace wendroft {
namespace {

// A block quote's marker after at most three spaces from `at`, with the one space it may take
// after it. Answers the position after them, or -1.
qsizetype afterQuoteMarker(QStringView line, qsizetype at)
{
    const qsizetype marker = at + std::min(3, leadingSpaces(line.sliced(at)));
    if (marker >= line.size() || line[marker] != u'>')
        return -1;
    return marker + 1 + (marker + 1 < line.size() && line[marker + 1] == u' ' ? 1 : 0);
}

} // namespace

FenceScan::Prefix FenceScan::openingPrefix(QStringView line)
{
    Prefix prefix;
    qsizetype at = 0;
    for (;;) {
        if (const qsizetype quoted = afterQuoteMarker(line, at); quoted >= 0) {
            at = quoted;
            prefix = { int(at), prefix.quotes + 1, prefix.items };
            continue;
        }
        const std::optional<qsizetype> after
            = listMarkerEnd(line, at + std::min(3, leadingSpaces(line.sliced(at))));
        const int spaces = after ? leadingSpaces(line.sliced(*after)) : 0;
        // A marker needs one to four spaces after it; more belong to the content.
        if (spaces < 1 || spaces > 4)
            return prefix;
        at = *after + spaces;
        prefix.width = int(at);
        ++prefix.items;
    }
}

bool FenceScan::staysInside(QStringView line, QStringView& rest) const
{
    qsizetype at = 0;
    for (int quotes = 0; quotes < m_container.quotes; ++quotes) {
        at = afterQuoteMarker(line, at);
        if (at < 0)
            return false;
    }
    const int spaces = leadingSpaces(line.sliced(at));
    if (at + spaces >= line.size()) {
        rest = {};
        return true; // blank within the container
    }
    if (at + spaces < m_container.width)
        return false;
    rest = line.sliced(std::max<qsizetype>(at, m_container.width));
    return true;
}

bool FenceScan::endsOpen(const QStringList& lines)
{
    FenceScan fences;
    for (const QString& line : lines)
        fences.inCode(line);
    return fences.m_open.has_value();
}

bool FenceScan::inCode(QStringView line)
{
    if (m_open) {
        QStringView rest = line;
        if (m_container.width == 0 || staysInside(line, rest)) {
            if (isClosingFence(rest, *m_open))
                m_open.reset();
            return true;
        }
        // The line leaves the container, which ends the code; it is read afresh.
        m_open.reset();
    }
    const Prefix container = fenceContainer(line);
    m_open = openingFence(line.sliced(container.width));
    m_container = m_open ? container : Prefix {};
    return m_open.has_value();
}

bool FenceScan::reaches(QStringView line, Prefix item)
{
    qsizetype at = 0;
    for (int quotes = 0; quotes < item.quotes; ++quotes) {
        at = afterQuoteMarker(line, at);
        if (at < 0)
            return false;
    }
    return at + leadingSpaces(line.sliced(at)) >= item.width;
}

FenceScan::Prefix FenceScan::fenceContainer(QStringView line)
{
    const Prefix prefix = openingPrefix(line);
    const bool blank = isBlank(line);
    Prefix container = prefix;
    if (prefix.items > 0) {
        m_item = prefix;
    } else if (m_item.items > 0 && !blank) {
        if (prefix.quotes == m_item.quotes && reaches(line, m_item))
            container = m_item;
        else if (m_previousBlank || openingFence(line.sliced(prefix.width)))
            m_item = {}; // the item has ended; a lazy line would not follow a blank one
    }
    m_previousBlank = blank;
    return container;
}

} // namespace wendroft
