/*
 * Finds the closing fence of front matter by checking the first two lines, then scanning down;
 * only trailing spaces and tabs are trimmed, so an indented fence does not count.
 */
#include "Markdown/FrontMatter.h"

#include "Markdown/LineText.h"

#include <algorithm>

namespace wendroft {

namespace {

constexpr qsizetype kFrontMatterSearchLines = 400;

} // namespace

bool opensFrontMatter(QStringView line)
{
    return trimmingTrailingSpaces(line) == u"---";
}

bool closesFrontMatter(QStringView line)
{
    const QStringView trimmed = trimmingTrailingSpaces(line);
    return trimmed == u"---" || trimmed == u"...";
}

std::optional<qsizetype> frontMatterEnd(const QStringList& lines)
{
    if (lines.size() < 3 || !opensFrontMatter(lines[0]) || isBlank(lines[1]))
        return std::nullopt;
    const qsizetype last = std::min(kFrontMatterSearchLines, lines.size());
    // Starting at 1 keeps the opening "---" from being taken as its own close.
    for (qsizetype index = 1; index < last; ++index) {
        if (closesFrontMatter(lines[index]))
            return index;
    }
    return std::nullopt;
}

} // namespace wendroft
