#pragma once

#include "BlockModel/Container.h"
#include "BlockModel/Leaf.h"
#include "Platform/Text/AttributeValue.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace wendroft {

class AttributedString;
class BlockInfo;
using BlockInfoPtr = std::shared_ptr<const BlockInfo>;

// The value of "md.block" on every character of a paragraph: its leaf and the containers around
// it, outermost first. Immutable and compared by value, so equal neighbours form one run; may be
// made and read on any thread.
class BlockInfo final : public AttributeObject
{
public:
    BlockInfo(Leaf leaf, QList<Container> chain);

    // The shared value standing for every paragraph without "md.block": a top-level paragraph.
    static const BlockInfoPtr& plain();

    const Leaf& leaf() const { return m_leaf; }
    const QList<Container>& chain() const { return m_chain; }

    struct ItemPosition
    {
        qsizetype index = 0; // in chain()
        Container container;
    };
    // The innermost list item of the chain, if any.
    std::optional<ItemPosition> innermostItem() const;

    bool isEqual(const AttributeObject& other) const override;
    std::size_t hash() const override;
    QString description() const; // for diagnostics only

    friend bool operator==(const BlockInfo& a, const BlockInfo& b)
    {
        return a.m_leaf == b.m_leaf && a.m_chain == b.m_chain;
    }

private:
    Leaf m_leaf;
    QList<Container> m_chain;
};

// The block of the character at (clamped into the text); plain for an empty text, a character
// without "md.block" or a value of another type.
BlockInfoPtr blockInfo(const AttributedString& text, int at);

} // namespace wendroft
