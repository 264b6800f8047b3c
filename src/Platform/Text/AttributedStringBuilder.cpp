/*
 * Assembles an attributed text from pieces: the characters gather in one string and the runs
 * covering them in a list beside it. The append overloads add characters and pass each stretch to
 * extend, which merges it into the last run when the attributes match. replace and takeFrom find
 * their run by walking back from the end, and takeFrom and finished hand their result to
 * AttributedString::fromRuns. The run lengths must add up to the text's length, since positions
 * are worked out from them.
 */
#include "Platform/Text/AttributedStringBuilder.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace wendroft {

void AttributedStringBuilder::reserve(qsizetype length, qsizetype runs)
{
    m_text.reserve(length);
    m_runs.reserve(runs);
}

void AttributedStringBuilder::reserveMoreRuns(qsizetype more)
{
    const qsizetype needed = m_runs.size() + more;
    // With 100 runs in a capacity of 100, asking for 1 more reserves 150, not 101.
    if (needed > m_runs.capacity())
        m_runs.reserve(std::max(needed, m_runs.capacity() + m_runs.capacity() / 2));
}

void AttributedStringBuilder::append(QStringView text, const Attributes& attributes)
{
    // An empty piece must not reach extend, which would add a run of length zero.
    if (text.isEmpty())
        return;
    m_text.append(text);
    extend(int(text.size()), attributes);
}

void AttributedStringBuilder::append(const QString& text, const Attributes& attributes)
{
    if (text.isEmpty())
        return;
    m_text.append(text);
    extend(int(text.size()), attributes);
}

void AttributedStringBuilder::append(const AttributedString& text)
{
    m_text.append(text.string());
    for (const AttributeRun& run : text.runs())
        extend(run.length, run.attributes);
}

void AttributedStringBuilder::append(const AttributedString& text, TextRange range)
{
    Q_ASSERT(range == range.clamped(text.length()));
    range = range.clamped(text.length());
    if (range.isEmpty())
        return;
    m_text.append(QStringView(text.string()).sliced(range.location, range.length));
    // Each part is clipped to range: over runs of 5 and 5, a range of 4 characters from 3 gives
    // parts of 2 and 2.
    text.enumerateAttributes(range, [this](const Attributes& attributes, TextRange part, bool&) {
        extend(part.length, attributes);
    });
}

void AttributedStringBuilder::append(
    const AttributedString& text, TextRange range, const Attributes& added)
{
    // A paragraph's runs mostly repeat a few maps (plain text between styled words): the last
    // few merges are remembered, so each of those is made once. A run without attributes takes
    // added itself, shared.
    Q_ASSERT(range == range.clamped(text.length()));
    range = range.clamped(text.length());
    if (range.isEmpty())
        return;
    constexpr qsizetype kRemembered = 4;
    QVarLengthArray<std::pair<Attributes, Attributes>, kRemembered> merged;
    qsizetype oldest = 0;
    m_text.append(text.string(range));
    text.enumerateAttributes(range, [&](const Attributes& attributes, TextRange part, bool&) {
        if (attributes.isEmpty()) {
            extend(part.length, added);
            return;
        }
        const auto it = std::find_if(merged.cbegin(), merged.cend(),
            [&](const auto& entry) { return entry.first == attributes; });
        if (it != merged.cend()) {
            extend(part.length, it->second);
            return;
        }
        std::pair<Attributes, Attributes> entry { attributes, attributes };
        entry.second.insert(added);
        // Must come before the entry is moved into the list below, which leaves it without its
        // maps.
        extend(part.length, entry.second);
        if (merged.size() < kRemembered) {
            merged.append(std::move(entry));
        } else {
            // The list is full, so the entries are overwritten in turn: the fifth distinct map
            // replaces entry 0, the sixth entry 1.
            merged[oldest] = std::move(entry);
            oldest = (oldest + 1) % kRemembered;
        }
    });
}

void AttributedStringBuilder::replace(int position, int length, QStringView text)
{
    Q_ASSERT(position >= 0 && length > 0 && position + length <= this->length());
    // The runs are walked from the end: the characters replaced mostly stand near it.
    qsizetype run = m_runs.size();
    int runStart = this->length();
    // With runs of 5, 3 and 4 and position 6, runStart goes 12, 8, 5 and stops at run 1. As length
    // is at least one, position lies before the end, so the loop steps back at least once and run
    // is a valid index.
    while (runStart > position) {
        --run;
        runStart -= m_runs[run].length;
    }
    Q_ASSERT(position + length <= runStart + m_runs[run].length);
    m_text.replace(position, length, text.constData(), text.size());
    m_runs[run].length += int(text.size()) - length;
}

AttributedString AttributedStringBuilder::takeFrom(int position)
{
    Q_ASSERT(position >= 0 && position <= length());
    position = std::clamp(position, 0, length());
    // The runs are walked from the end: what is taken is mostly short.
    qsizetype first = m_runs.size();
    int runStart = length();
    // At the very end of the text the loop does not run, and what is taken is empty.
    while (runStart > position) {
        --first;
        runStart -= m_runs[first].length;
    }
    QList<AttributeRun> taken(m_runs.cbegin() + first, m_runs.cend());
    m_runs.resize(first);
    // Taking from 6 in runs of 5, 3 and 4 splits the middle one: the builder keeps 5 and 1, the
    // result gets 2 and 4. The kept piece needs no merge, as its neighbour already differed from
    // the whole run.
    if (runStart < position) {
        // The run holding position stays in part.
        const int kept = position - runStart;
        taken.first().length -= kept;
        m_runs.append({ kept, taken.first().attributes });
    }
    QString text = m_text.sliced(position);
    m_text.truncate(position);
    return AttributedString::fromRuns(std::move(text), std::move(taken));
}

AttributedString AttributedStringBuilder::finished()
{
    // Both members are exchanged for empty ones, so the builder can be filled again.
    return AttributedString::fromRuns(std::exchange(m_text, {}), std::exchange(m_runs, {}));
}

void AttributedStringBuilder::extend(int length, const Attributes& attributes)
{
    // Keeps neighbours from being equal, as fromRuns requires. The comparison reads through a
    // const view so that it does not detach a shared list.
    if (!m_runs.isEmpty() && std::as_const(m_runs).last().attributes == attributes)
        m_runs.last().length += length;
    else
        m_runs.append({ length, attributes });
}

} // namespace wendroft
