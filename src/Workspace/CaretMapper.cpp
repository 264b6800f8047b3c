#include "Workspace/CaretMapper.h"

#include "Platform/Text/TextRange.h"

#include <algorithm>
#include <optional>

namespace wendroft::CaretMapper {

namespace {

constexpr int kSearchAfter = 24; // units after the caret searched for a word character
constexpr int kSearchBefore = 25;
constexpr int kReach = 6; // units an anchor reaches on each side of its first character

// Letters, marks and digits of every script; a surrogate unit never counts.
bool isWordUnit(QChar c)
{
    return !c.isSurrogate() && (c.isLetterOrNumber() || c.isMark());
}

// The nearest word character, trying p, p - 1, p + 1, p - 2, p + 2, ..., p + 24, p - 25.
std::optional<int> nearestWordUnit(int p, const QString& text)
{
    const int n = int(text.size());
    const auto holdsWord = [&](int i) { return i >= 0 && i < n && isWordUnit(text[i]); };
    if (holdsWord(p))
        return p;
    for (int d = 1; d <= std::max(kSearchAfter, kSearchBefore); ++d) {
        if (d <= kSearchBefore && holdsWord(p - d))
            return p - d;
        if (d <= kSearchAfter && holdsWord(p + d))
            return p + d;
    }
    return std::nullopt;
}

// A run of at most 13 word characters around the caret: a short word whole, a window of a long.
std::optional<TextRange> anchor(int p, const QString& text)
{
    const std::optional<int> found = nearestWordUnit(p, text);
    if (!found)
        return std::nullopt;
    const int n = int(text.size());
    int start = *found;
    while (start > *found - kReach && start > 0 && isWordUnit(text[start - 1]))
        --start;
    int end = *found + 1;
    while (end < *found + 1 + kReach && end < n && isWordUnit(text[end]))
        ++end;
    return TextRange { start, end - start };
}

int proportional(int c, const QString& from, const QString& to)
{
    return int(double(c) / double(from.size()) * double(to.size()));
}

} // namespace

int map(int offset, const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty())
        return 0;
    const int c = std::clamp(offset, 0, int(from.size()));
    const std::optional<TextRange> word = anchor(c, from);
    if (!word)
        return proportional(c, from, to);
    const QStringView needle = QStringView(from).mid(word->location, word->length);
    const qsizetype step = std::max<qsizetype>(1, needle.size());
    int earlier = 0; // occurrences that start before the anchor, searched without overlap
    for (qsizetype at = from.indexOf(needle); at >= 0 && at < word->location;
         at = from.indexOf(needle, at + step))
        ++earlier;
    qsizetype match = to.indexOf(needle);
    if (match < 0)
        return proportional(c, from, to);
    for (int k = 0; k < earlier; ++k) {
        const qsizetype next = to.indexOf(needle, match + step);
        if (next < 0)
            break;
        match = next;
    }
    return int(match) + std::min(std::max(0, c - word->location), word->length);
}

} // namespace wendroft::CaretMapper
