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
    // The source is the length characters of document from from on, held without a copy: an
    // import's origins together cover the file's text, which is kept anyway.
    BlockOrigin(
        int index, const QString& document, qsizetype from, qsizetype length, QString gapBefore);

    int index() const { return m_index; } // among the import's top-level blocks, from 0
    // Its lines joined by "\n", no final one. It may share the characters of the whole document,
    // so it is read by its size (there may be no null after it).
    const QString& source() const { return m_source; }
    const QString& gapBefore() const { return m_gapBefore; } // text since the previous block

private:
    int m_index;
    QString m_source;
    QString m_gapBefore;
};

// Every origin standing in the text: the changed set of an export that renders every block.
std::unordered_set<const BlockOrigin*> originsIn(const AttributedString& text);

} // namespace wendroft
