#pragma once

#include "Platform/Text/AttributeRun.h"
#include "Platform/Text/AttributedString.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace wendroft {

// Builds an attributed text by appending at its end: the text and runs grow in place (reserve
// them when the size is known) and attribute maps are shared, not copied, so a long text costs
// one assembly instead of one edit per run. The result equals the same appends made on an
// AttributedString: equal neighbours merge.
class AttributedStringBuilder
{
public:
    void reserve(qsizetype length, qsizetype runs);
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

    const QString& string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    qsizetype runCount() const { return m_runs.size(); }
    // The text built so far; the builder is empty afterwards.
    AttributedString finished();

private:
    void extend(int length, const Attributes& attributes);

    QString m_text;
    QList<AttributeRun> m_runs;
};

} // namespace wendroft
