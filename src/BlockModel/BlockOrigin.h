#pragma once

#include "Platform/Text/AttributeValue.h"
#include "Platform/Text/AttributedString.h"

#include <QString>

#include <unordered_set>

namespace wendroft {

// The exact source of one imported top-level block: the same object stands on all of the block's
// paragraphs, and origins compare by identity. Immutable, so any thread may read it.
class BlockOrigin final : public AttributeObject
{
public:
    BlockOrigin(int index, QString source, QString gapBefore);

    int index() const { return m_index; } // among the import's top-level blocks, from 0
    const QString& source() const { return m_source; } // its lines joined by "\n", no final one
    const QString& gapBefore() const { return m_gapBefore; } // text since the previous block

private:
    int m_index;
    QString m_source;
    QString m_gapBefore;
};

// Every origin standing in the text: the changed set of an export that renders every block.
std::unordered_set<const BlockOrigin*> originsIn(const AttributedString& text);

} // namespace wendroft
