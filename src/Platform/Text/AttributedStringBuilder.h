#pragma once

#include "Platform/Text/AttributeRun.h"
#include "Platform/Text/AttributedString.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

namespace wendroft {

// Builds an attributed text by appending at its end: the text and runs grow in place (reserve
// them when the size is known) and attribute maps are shared, not copied, so a long text costs
// one assembly instead of one edit per run. The result equals the same appends made on an
// AttributedString: equal neighbours merge.
class AttributedStringBuilder
{
public:
    void reserve(qsizetype length, qsizetype runs);
    // Room for more runs past those there are, growing the list by half at least when it grows:
    // asked for again and again, it still copies the runs only a few times.
    void reserveMoreRuns(qsizetype more);
    void append(QStringView text, const Attributes& attributes);
    // The first append into an empty builder shares text instead of copying it.
    void append(const QString& text, const Attributes& attributes);
    void append(const AttributedString& text);
    // The part of text inside range, which must lie within it.
    void append(const AttributedString& text, TextRange range);
    // The part of text inside range with added set on every run (added wins over a run's own
    // value of a key). Runs with equal attributes share one merged map.
    void append(const AttributedString& text, TextRange range, const Attributes& added);
    // Puts text in place of the length (at least one) characters at position, which lie within
    // one run: text takes that run's attributes, and nothing else moves but what follows.
    void replace(int position, int length, QStringView text);
    // Takes the text from position on out of the builder, which keeps what stands before it.
    AttributedString takeFrom(int position);
    // Sets anew the attributes of the runs from the one that starts at from to the one that ends
    // at to: each takes what rewrite(start, run) answers, and neighbours left equal merge. The
    // characters stay where they are.
    template <typename Rewrite> void rewriteRuns(int from, int to, Rewrite rewrite);

    const QString& string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    qsizetype runCount() const { return m_runs.size(); }
    // The attributes of the last run; empty when there is none.
    const Attributes& lastAttributes() const
    {
        static const Attributes none;
        return m_runs.isEmpty() ? none : m_runs.constLast().attributes;
    }
    // The text built so far; the builder is empty afterwards.
    AttributedString finished();

private:
    void extend(int length, const Attributes& attributes);

    QString m_text;
    QList<AttributeRun> m_runs;
};

template <typename Rewrite>
void AttributedStringBuilder::rewriteRuns(int from, int to, Rewrite rewrite)
{
    Q_ASSERT(from >= 0 && from <= to && to <= length());
    // The runs are walked from the end: what is rewritten mostly stands near it.
    qsizetype first = m_runs.size();
    int runStart = length();
    while (runStart > from) {
        --first;
        runStart -= m_runs[first].length;
    }
    Q_ASSERT(runStart == from);
    AttributeRun* runs = m_runs.data();
    qsizetype kept = first; // the runs before it are final
    qsizetype run = first;
    for (int at = from; at < to; ++run) {
        const int runLength = runs[run].length;
        // Compared before it is copied: a run that merges into the one before takes no copy.
        const Attributes& attributes = rewrite(at, std::as_const(runs[run]));
        if (kept > 0 && runs[kept - 1].attributes == attributes) {
            runs[kept - 1].length += runLength;
        } else {
            runs[kept].length = runLength;
            runs[kept].attributes = attributes;
            ++kept;
        }
        at += runLength;
    }
    Q_ASSERT(run <= m_runs.size());
    m_runs.erase(m_runs.cbegin() + kept, m_runs.cbegin() + run);
}

} // namespace wendroft
