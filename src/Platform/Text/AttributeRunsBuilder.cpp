/*
 * Gathers attribute runs in text order, skipping empty stretches and counting the units covered,
 * until finished hands the list over and leaves the builder ready for another build.
 */
#include "Platform/Text/AttributeRunsBuilder.h"

#include <utility>

namespace wendroft {

void AttributeRunsBuilder::append(const AttributedString& text, TextRange range)
{
    Q_ASSERT(range == range.clamped(text.length()));
    text.enumerateAttributes(
        range.clamped(text.length()), [this](const Attributes& attributes, TextRange part, bool&) {
            append(part.length, attributes);
        });
}

void AttributeRunsBuilder::append(int length, const Attributes& attributes)
{
    if (length <= 0)
        return;
    m_length += length;
    // Lengths 3 and 4 with equal attributes become one run of 7. The const read avoids a detach
    // check.
    if (!m_runs.isEmpty() && std::as_const(m_runs).last().attributes == attributes)
        m_runs.last().length += length;
    else
        m_runs.append({ length, attributes });
}

QList<AttributeRun> AttributeRunsBuilder::finished()
{
    m_length = 0;
    return std::exchange(m_runs, {});
}

} // namespace wendroft
