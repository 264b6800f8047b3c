#pragma once

#include "Platform/Text/AttributeValue.h"
#include "Platform/Text/AttributedString.h"

#include <QString>

#include <optional>
#include <unordered_set>

namespace wendroft {

// The exact source of one imported top-level block: the same object stands on all of the block's
// paragraphs, and origins compare by identity. Threads: index, source and gapBefore never change;
// canonical and canonicalRangeLength start empty and are written once, by the exporter's baseline
// capture on its own thread, and read only by code that has waited for that capture.
class BlockOrigin final : public AttributeObject
{
public:
    BlockOrigin(int index, QString source, QString gapBefore);

    int index() const { return m_index; } // among the import's top-level blocks, from 0
    const QString& source() const { return m_source; } // its lines joined by "\n", no final one
    const QString& gapBefore() const { return m_gapBefore; } // text since the previous block

    // The exporter's own rendering of the block, and the block's length in the text, at capture.
    const std::optional<QString>& canonical() const { return m_canonical; }
    std::optional<int> canonicalRangeLength() const { return m_canonicalRangeLength; }
    // Only the baseline capture calls this (see the thread rule above). Origins are shared as
    // const attribute values, hence const.
    void setCanonical(const QString& canonical, int rangeLength) const;

private:
    int m_index;
    QString m_source;
    QString m_gapBefore;
    // Written once after construction by the baseline capture.
    mutable std::optional<QString> m_canonical;
    mutable std::optional<int> m_canonicalRangeLength;
};

// Every origin standing in the text: the changed set of an export that renders every block.
std::unordered_set<const BlockOrigin*> originsIn(const AttributedString& text);

} // namespace wendroft
