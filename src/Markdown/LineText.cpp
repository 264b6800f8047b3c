/*
 * Holds the tests that read a single line of Markdown: blankness, trimming, list markers and
 * headings. Two notions of white space run through it: isHorizontalWhitespace accepts any space
 * separator, while isSpaceOrTab takes just two characters and decides what may follow a marker.
 * The trimming functions return views into the caller's text, which must outlive them.
 */
#include "Markdown/LineText.h"

#include <algorithm>

namespace wendroft {

bool isHorizontalWhitespace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isBlank(QStringView line)
{
    for (const QChar c : line) {
        if (!isHorizontalWhitespace(c))
            return false;
    }
    return true;
}

bool isBlankToParser(QStringView line)
{
    // Just one "\r" is dropped; a no-break space still makes the line non-blank here, though
    // isBlank accepts it.
    if (line.endsWith(u'\r'))
        line.chop(1);
    return std::ranges::all_of(line, isSpaceOrTab);
}

QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalWhitespace(line[start]))
        ++start;
    while (end > start && isHorizontalWhitespace(line[end - 1]))
        --end;
    return line.sliced(start, end - start);
}

QStringView trimmingLeadingSpaces(QStringView text)
{
    qsizetype start = 0;
    while (start < text.size() && isSpaceOrTab(text[start]))
        ++start;
    return text.sliced(start);
}

QStringView trimmingTrailingSpaces(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isSpaceOrTab(text[end - 1]))
        --end;
    return text.first(end);
}

int leadingSpaces(QStringView line)
{
    return runLength(line, 0, u' ');
}

int runLength(QStringView line, qsizetype from, QChar c)
{
    int length = 0;
    while (from + length < line.size() && line[from + length] == c)
        ++length;
    return length;
}

std::optional<qsizetype> listMarkerEnd(QStringView line, qsizetype at)
{
    if (at < line.size() && (line[at] == u'-' || line[at] == u'+' || line[at] == u'*'))
        return at + 1;
    const qsizetype digits = at;
    // Stopping after nine digits leaves a tenth where "." or ")" must stand, so "1234567890." is
    // no marker, while "12) x" answers 3.
    while (at < line.size() && at - digits < 9 && line[at] >= u'0' && line[at] <= u'9')
        ++at;
    if (at == digits || at >= line.size() || (line[at] != u'.' && line[at] != u')'))
        return std::nullopt;
    return at + 1;
}

bool isListItem(QStringView trimmedLine)
{
    const std::optional<qsizetype> end = listMarkerEnd(trimmedLine, 0);
    // "---" is refused here: the marker ends at 1 and another "-" follows.
    return end && (*end == trimmedLine.size() || isSpaceOrTab(trimmedLine[*end]));
}

std::optional<int> atxHeadingLevel(QStringView line)
{
    const int indent = leadingSpaces(line);
    if (indent > 3 || indent >= line.size() || line[indent] != u'#')
        return std::nullopt;
    const int level = runLength(line, indent, u'#');
    const qsizetype after = indent + level;
    // A seventh "#", or text directly after the run as in "#tag", means no heading.
    if (level > 6 || (after < line.size() && !isSpaceOrTab(line[after])))
        return std::nullopt;
    return level;
}

std::optional<int> setextUnderlineLevel(QStringView line)
{
    const QStringView mark = trimmedLine(line);
    // An empty mark has to be turned away first: its run of "=" would be 0 long, equal to its
    // size, and answer 1.
    if (mark.isEmpty() || leadingSpaces(line) > 3)
        return std::nullopt;
    if (runLength(mark, 0, u'=') == mark.size())
        return 1;
    if (runLength(mark, 0, u'-') == mark.size())
        return 2;
    return std::nullopt;
}

} // namespace wendroft
