#pragma once

#include "Platform/Text/AttributeRun.h"
#include "Platform/Text/AttributedString.h"

#include <QList>

namespace wendroft {

// Builds new attribute runs for a stretch of a text whose characters stay as they are: what a
// restyle hands the storage, without a second copy of the characters. Equal neighbours merge, as
// in AttributedStringBuilder.
class AttributeRunsBuilder
{
public:
    void reserve(qsizetype runs) { m_runs.reserve(runs); }
    // The runs of text inside range, which must lie within it.
    void append(const AttributedString& text, TextRange range);
    void append(int length, const Attributes& attributes);

    int length() const { return m_length; }
    // The runs built so far; the builder is empty afterwards.
    QList<AttributeRun> finished();

private:
    QList<AttributeRun> m_runs;
    int m_length = 0;
};

} // namespace wendroft
