#include "Markdown/FenceScan.h"

#include "Markdown/InlineMath.h"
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

// Three or more "-", "*" or "_", the same one, with only spaces and tabs between them.
bool isThematicBreak(QStringView line)
{
    if (leadingSpaces(line) > 3)
        return false;
    const QStringView start = trimmingLeadingSpaces(line);
    if (start.isEmpty() || (start[0] != u'-' && start[0] != u'*' && start[0] != u'_'))
        return false;
    const QStringView mark = trimmingTrailingSpaces(start);
    int count = 0;
    for (const QChar c : mark) {
        if (c == mark[0])
            ++count;
        else if (!isSpaceOrTab(c))
            return false;
    }
    return count >= 3;
}

} // namespace

FenceScan::Prefix FenceScan::openingPrefix(QStringView line)
{
    Prefix prefix;
    // Most lines start with a character that neither indents nor begins a marker.
    if (line.isEmpty()
        || !(line[0] == u' ' || line[0] == u'>' || line[0] == u'-' || line[0] == u'+'
            || line[0] == u'*' || (line[0] >= u'0' && line[0] <= u'9')))
        return prefix;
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

bool FenceScan::staysInside(QStringView line, Prefix container, QStringView& rest)
{
    qsizetype at = 0;
    for (int quotes = 0; quotes < container.quotes; ++quotes) {
        at = afterQuoteMarker(line, at);
        if (at < 0)
            return false;
    }
    const int spaces = leadingSpaces(line.sliced(at));
    if (at + spaces >= line.size()) {
        rest = {};
        return true; // blank within the container
    }
    if (at + spaces < container.width)
        return false;
    rest = line.sliced(std::max<qsizetype>(at, container.width));
    return true;
}

bool FenceScan::endsOpen(const QStringList& lines)
{
    FenceScan fences;
    for (const QString& line : lines)
        fences.inCode(line);
    return fences.isOpen();
}

bool FenceScan::inCode(QStringView line)
{
    if (m_open) {
        QStringView rest = line;
        if (m_container.width == 0 || staysInside(line, m_container, rest)) {
            if (isClosingFence(rest, *m_open))
                m_open.reset();
            return true;
        }
        // The line leaves the container, which ends the code; it is read afresh.
        m_open.reset();
    }
    if (m_html && inHtmlBlock(line))
        return false;
    const Prefix prefix = openingPrefix(line);
    const Prefix container = blockContainer(line, prefix);
    const QStringView rest = line.sliced(container.width);
    m_open = openingFence(rest);
    if (m_open) {
        m_container = container;
        m_paragraph.reset();
        m_table = false;
        return true;
    }
    if (const std::optional<HtmlBlock> html = HtmlBlock::opening(rest,
            continuesParagraph(container, prefix) ? HtmlBlock::Place::ContinuesParagraph
                                                  : HtmlBlock::Place::StartsBlock)) {
        m_paragraph.reset();
        m_table = false;
        if (html->endsAtBlankLine() || !html->endsOn(rest)) {
            m_html = html;
            m_htmlContainer = container;
        }
        return false;
    }
    followText(rest, container, prefix);
    return false;
}

bool FenceScan::inHtmlBlock(QStringView line)
{
    QStringView rest = line;
    if (m_htmlContainer.width > 0 && !staysInside(line, m_htmlContainer, rest)) {
        m_html.reset();
        return false;
    }
    const bool last = m_html->endsOn(rest);
    const bool blankEnd = m_html->endsAtBlankLine();
    if (last)
        m_html.reset();
    // A blank line that ends the block is read afresh.
    return !(last && blankEnd);
}

bool FenceScan::continuesParagraph(Prefix container, Prefix prefix) const
{
    return m_paragraph && prefix.items == 0 && container.quotes == m_paragraph->quotes
        && container.width >= m_paragraph->width;
}

void FenceScan::followText(QStringView rest, Prefix container, Prefix prefix)
{
    if (isBlankToParser(rest)) {
        m_paragraph.reset();
        m_table = false;
        return;
    }
    const bool continues = continuesParagraph(container, prefix);
    if (m_table || atxHeadingLevel(rest) || isThematicBreak(rest)
        || (continues && setextUnderlineLevel(rest))) {
        m_paragraph.reset();
        return;
    }
    if (continues && InlineMath::isDelimiterRow(rest)) {
        m_paragraph.reset();
        m_table = true;
        return;
    }
    if (!m_paragraph && leadingSpaces(rest) >= 4)
        return; // indented code
    // A lazy line continues the paragraph in its own container.
    const bool lazy = m_paragraph && prefix.items == 0 && container.quotes <= m_paragraph->quotes;
    if (!lazy)
        m_paragraph = container;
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

FenceScan::Prefix FenceScan::blockContainer(QStringView line, Prefix prefix)
{
    const bool blank = isBlank(line);
    Prefix container = prefix;
    if (prefix.items > 0) {
        m_item = prefix;
    } else if (m_item.items > 0 && !blank) {
        const QStringView rest = line.sliced(prefix.width);
        if (prefix.quotes == m_item.quotes && reaches(line, m_item))
            container = m_item;
        else if (m_previousBlank || openingFence(rest)
            || HtmlBlock::opening(rest, HtmlBlock::Place::StartsBlock))
            m_item = {}; // the item has ended; a lazy line would not follow a blank one
    }
    m_previousBlank = blank;
    return container;
}

} // namespace wendroft
