#include "BlockModel/BlockOrigin.h"

#include "BlockModel/AttributeKeys.h"

namespace wendroft {

BlockOrigin::BlockOrigin(int index, QString source, QString gapBefore)
    : m_index(index)
    , m_source(std::move(source))
    , m_gapBefore(std::move(gapBefore))
{ }

std::unordered_set<const BlockOrigin*> originsIn(const AttributedString& text)
{
    std::unordered_set<const BlockOrigin*> origins;
    text.enumerateAttribute(kOriginAttribute, { 0, text.length() },
        [&origins](const std::optional<AttributeValue>& value, TextRange, bool&) {
            if (value && value->as<BlockOrigin>())
                origins.insert(value->as<BlockOrigin>().get());
        });
    return origins;
}

} // namespace wendroft
