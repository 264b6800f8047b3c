/*
 * Compares, hashes and looks up the block value of a paragraph. blockInfo() reads the attribute at
 * one character and falls back to the shared plain() value, so callers need no null check.
 * isEqual() and hash() work on the same leaf and chain, which gives equal values equal hashes.
 */
#include "BlockModel/BlockInfo.h"

#include "BlockModel/AttributeKeys.h"
#include "Platform/Text/AttributedString.h"

#include <QHashFunctions>
#include <QStringList>

#include <algorithm>

namespace wendroft {

BlockInfo::BlockInfo(Leaf leaf, QList<Container> chain)
    : m_leaf(std::move(leaf))
    , m_chain(std::move(chain))
{ }

const BlockInfoPtr& BlockInfo::plain()
{
    static const BlockInfoPtr plain
        = std::make_shared<const BlockInfo>(Leaf::Paragraph {}, QList<Container>());
    return plain;
}

std::optional<BlockInfo::ItemPosition> BlockInfo::innermostItem() const
{
    // Innermost means last in the chain: for quote, item, item, quote the result is index 2.
    for (qsizetype i = m_chain.size() - 1; i >= 0; --i) {
        if (m_chain[i].kind.isItem())
            return ItemPosition { i, m_chain[i] };
    }
    return std::nullopt;
}

bool BlockInfo::isEqual(const AttributeObject& other) const
{
    const auto* info = dynamic_cast<const BlockInfo*>(&other);
    return info && *info == *this;
}

std::size_t BlockInfo::hash() const
{
    std::size_t seed = m_leaf.hash();
    for (const Container& container : m_chain)
        seed = qHashMulti(seed, container.hash());
    return seed;
}

QString BlockInfo::description() const
{
    QStringList kinds;
    for (const Container& container : m_chain)
        kinds << container.kind.description();
    return QStringLiteral("BlockInfo(%1, chain: [%2])")
        .arg(m_leaf.description(), kinds.join(u", "));
}

BlockInfoPtr blockInfo(const AttributedString& text, int at)
{
    if (text.isEmpty())
        return BlockInfo::plain();
    // The return above keeps the upper bound at 0 or more, as std::clamp needs; with length 5, at
    // 9 reads character 4.
    const std::optional<AttributeValue> value
        = text.attribute(kBlockAttribute, std::clamp(at, 0, text.length() - 1));
    BlockInfoPtr info = value ? value->as<BlockInfo>() : nullptr;
    return info ? info : BlockInfo::plain();
}

} // namespace wendroft
