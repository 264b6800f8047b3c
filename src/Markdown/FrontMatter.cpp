#include "Markdown/FrontMatter.h"

#include "Markdown/LineText.h"

#include <algorithm>

namespace wendroft {

namespace {

constexpr qsizetype kFrontMatterSearchLines = 400;

bool isFrontMatterFence(QStringView line, bool closing)
{
    const QStringView trimmed = trimmingTrailingSpaces(line);
    return trimmed == u"---" || (closing && trimmed == u"...");
}

} // namespace

std::optional<qsizetype> frontMatterEnd(const QStringList& lines)
{
    if (lines.size() < 3 || !isFrontMatterFence(lines[0], false) || isBlank(lines[1]))
        return std::nullopt;
    const qsizetype last = std::min(kFrontMatterSearchLines, lines.size());
    for (qsizetype index = 1; index < last; ++index) {
        if (isFrontMatterFence(lines[index], true))
            return index;
    }
    return std::nullopt;
}

} // namespace wendroft
