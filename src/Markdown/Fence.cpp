/*
 * Recognises fence lines one at a time and, for a list of lines, replays them from the top to
 * learn whether code is still open. The opening fence found is carried along, since its character
 * and length decide which later line closes it.
 */
#include "Markdown/Fence.h"

#include "Markdown/LineText.h"

#include <algorithm>

namespace wendroft {
namespace {

// A closing line is not also tested as an opening one.
bool isOpenAfter(const QStringList& lines, qsizetype count)
{
    std::optional<Fence> open;
    for (qsizetype index = 0; index < count; ++index) {
        // For "```", "~~~", "```" the tilde line is content and the last line closes, so nothing
        // is left open.
        if (!open)
            open = openingFence(lines[index]);
        else if (isClosingFence(lines[index], *open))
            open.reset();
    }
    return open.has_value();
}

} // namespace

std::optional<Fence> openingFence(QStringView line)
{
    const int indent = leadingSpaces(line);
    // The second test rejects empty and all-space lines before line[indent] is read.
    if (indent > 3 || indent >= line.size())
        return std::nullopt;
    const QChar character = line[indent];
    if (character != u'`' && character != u'~')
        return std::nullopt;
    const int length = runLength(line, indent, character);
    if (length < 3)
        return std::nullopt;
    // An info string with a backtick would be inline code, not a fence.
    if (character == u'`' && line.sliced(indent + length).contains(u'`'))
        return std::nullopt;
    return Fence { character, length };
}

bool isClosingFence(QStringView line, Fence open)
{
    const int indent = leadingSpaces(line);
    if (indent > 3)
        return false;
    const int length = runLength(line, indent, open.character);
    // A run of three does not close a fence opened with four.
    if (length == 0 || length < open.length)
        return false;
    const QStringView rest = line.sliced(indent + length);
    return std::all_of(rest.begin(), rest.end(), isSpaceOrTab);
}

bool hasUnclosedFence(const QStringList& lines)
{
    return isOpenAfter(lines, lines.size());
}

bool isInsideFence(qsizetype afterLine, const QStringList& lines)
{
    // Clamped, so a negative count reads no lines and one past the end reads them all.
    return isOpenAfter(lines, std::clamp<qsizetype>(afterLine, 0, lines.size()));
}

} // namespace wendroft
