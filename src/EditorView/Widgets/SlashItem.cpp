/*
 * Decides whether a typed query finds a menu command and how strongly, trying the strong kinds of
 * match before the weak one and stopping at the first that holds.
 */
#include "EditorView/Widgets/SlashItem.h"

#include <algorithm>

namespace wendroft {

namespace {

// Spaces, tabs and the other space separators; not line breaks.
bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.sliced(start, end - start);
}

} // namespace

std::optional<int> SlashItem::score(const QString& query) const
{
    const QString q = trimmedHorizontally(query.toLower());
    if (q.isEmpty())
        return 0;
    QStringList candidates { title.toLower(), english.toLower() };
    candidates += keywords;
    const auto startsWithQuery = [&](const QString& word) { return word.startsWith(q); };
    if (std::ranges::any_of(candidates, startsWithQuery))
        return 0;
    // The candidates hold the English title as one string, so its later words need a pass of their
    // own: with the title "Code Block", "bl" scores 0 here instead of 1 below.
    if (std::ranges::any_of(english.toLower().split(u' ', Qt::SkipEmptyParts), startsWithQuery))
        return 0;
    if (std::ranges::any_of(candidates, [&](const QString& word) { return word.contains(q); }))
        return 1;
    return std::nullopt;
}

} // namespace wendroft
