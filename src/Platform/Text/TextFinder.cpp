/*
 * Finds literal matches by stepping through the text with indexOf, and filters them by word
 * boundaries when asked. next is built on matches: it collects the whole list on each call and
 * picks from it by position, so both agree on what counts as a match.
 */
#include "Platform/Text/TextFinder.h"

#include <QTextBoundaryFinder>

namespace wendroft {

namespace {

// Only the two ends are tested, so a query of several words can match; "cat" in "concat" fails at
// its start.
bool isWholeWord(const QString& text, TextRange range)
{
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(range.location);
    if (!words.isAtBoundary())
        return false;
    words.setPosition(range.end());
    return words.isAtBoundary();
}

} // namespace

std::vector<TextRange> TextFinder::matches(
    const QString& text, const QString& query, FindOptions options)
{
    std::vector<TextRange> found;
    // An empty query would be found at every position, so it matches nothing.
    if (query.isEmpty())
        return found;
    const Qt::CaseSensitivity sensitivity
        = options.testFlag(FindOption::CaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int length = int(query.size());
    for (qsizetype at = text.indexOf(query, 0, sensitivity); at >= 0;) {
        const TextRange range { int(at), length };
        if (!options.testFlag(FindOption::WholeWords) || isWholeWord(text, range)) {
            found.push_back(range);
            at = text.indexOf(query, at + length, sensitivity);
        } else {
            // A rejected match moves on by one character, because a good one may overlap it: for
            // "a a" in "ba a a", the candidate at 1 fails and the one at 3 passes.
            at = text.indexOf(query, at + 1, sensitivity);
        }
    }
    return found;
}

std::optional<TextRange> TextFinder::next(const QString& text, const QString& query,
    FindOptions options, int from, FindDirection direction)
{
    const std::vector<TextRange> all = matches(text, query, options);
    if (all.empty())
        return std::nullopt;
    if (direction == FindDirection::Forward) {
        for (const TextRange range : all) {
            // A match starting right at from counts; when none is left, the search wraps to the
            // first.
            if (range.location >= from)
                return range;
        }
        return all.front();
    }
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        // The match must end by from, so one that spans it is passed over.
        if (it->end() <= from)
            return *it;
    }
    return all.back();
}

} // namespace wendroft
