#include "Navigation/CaretMapper.h"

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

// The nearest word character, trying p, p - 1, p + 1, p - 2, p + 2, ..., p + 24, p - 25; within
// the caret's own line first, so that a caret at a paragraph's end stays with its paragraph.
std::optional<int> nearestWordUnit(int p, const QString& text)
{
    const int n = int(text.size());
    const auto holdsWord = [&](int i) { return i >= 0 && i < n && isWordUnit(text[i]); };
    const auto search = [&](bool withinLine) -> std::optional<int> {
        bool beforeOpen = true;
        bool afterOpen = true;
        if (holdsWord(p))
            return p;
        for (int d = 1; d <= std::max(kSearchAfter, kSearchBefore); ++d) {
            beforeOpen = beforeOpen && !(withinLine && p - d >= 0 && text[p - d] == u'\n');
            afterOpen = afterOpen && !(withinLine && p + d - 1 < n && text[p + d - 1] == u'\n');
            if (beforeOpen && d <= kSearchBefore && holdsWord(p - d))
                return p - d;
            if (afterOpen && d <= kSearchAfter && holdsWord(p + d))
                return p + d;
        }
        return std::nullopt;
    };
    if (const std::optional<int> inLine = search(true))
        return inLine;
    return search(false);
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

// Where the caret lies from the start of the anchor's occurrence in to: inside the anchor at the
// same distance; outside it at the same distance too when the characters between the caret and
// the anchor stand there alike ("(" before a word, "." after it), else at the anchor's edge.
int offsetFromAnchor(int c, TextRange anchor, const QString& from, int match, const QString& to)
{
    if (c < anchor.location) {
        const QStringView gap = QStringView(from).sliced(c, anchor.location - c);
        const bool alike
            = match >= gap.size() && QStringView(to).sliced(match - gap.size()).startsWith(gap);
        return alike ? int(c - anchor.location) : 0;
    }
    const int end = anchor.location + anchor.length;
    if (c > end) {
        const QStringView gap = QStringView(from).sliced(end, c - end);
        const bool alike = QStringView(to).sliced(match + anchor.length).startsWith(gap);
        return anchor.length + (alike ? int(gap.size()) : 0);
    }
    return c - anchor.location;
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
    return int(match) + offsetFromAnchor(c, *word, from, int(match), to);
}

} // namespace wendroft::CaretMapper
