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

void AttributedStringBuilder::append(QStringView text, const Attributes& attributes)
{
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
    text.enumerateAttributes(range, [this](const Attributes& attributes, TextRange part, bool&) {
        extend(part.length, attributes);
    });
}

void AttributedStringBuilder::append(const AttributedStringBuilder& text, const Attributes& added)
{
    // A paragraph's runs mostly repeat a few maps (plain text between styled words): the last
    // few merges are remembered, so each of those is made once. A run without attributes takes
    // added itself, shared.
    if (&text == this) {
        const AttributedStringBuilder copy = text;
        append(copy, added);
        return;
    }
    constexpr qsizetype kRemembered = 4;
    QVarLengthArray<std::pair<Attributes, Attributes>, kRemembered> merged;
    qsizetype oldest = 0;
    m_text.append(text.m_text);
    for (const AttributeRun& run : text.m_runs) {
        if (run.attributes.isEmpty()) {
            extend(run.length, added);
            continue;
        }
        const auto it = std::find_if(merged.cbegin(), merged.cend(),
            [&](const auto& entry) { return entry.first == run.attributes; });
        if (it != merged.cend()) {
            extend(run.length, it->second);
            continue;
        }
        std::pair<Attributes, Attributes> entry { run.attributes, run.attributes };
        entry.second.insert(added);
        extend(run.length, entry.second);
        if (merged.size() < kRemembered) {
            merged.append(std::move(entry));
        } else {
            merged[oldest] = std::move(entry);
            oldest = (oldest + 1) % kRemembered;
        }
    }
}

AttributedString AttributedStringBuilder::finished()
{
    return AttributedString::fromRuns(std::exchange(m_text, {}), std::exchange(m_runs, {}));
}

void AttributedStringBuilder::extend(int length, const Attributes& attributes)
{
    if (!m_runs.isEmpty() && std::as_const(m_runs).last().attributes == attributes)
        m_runs.last().length += length;
    else
        m_runs.append({ length, attributes });
}

} // namespace wendroft
