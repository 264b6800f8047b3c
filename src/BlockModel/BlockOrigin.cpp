#include "BlockModel/BlockOrigin.h"

#include "BlockModel/AttributeKeys.h"

namespace wendroft {

BlockOrigin::BlockOrigin(int index, QString source, QString gapBefore)
    : m_index(index)
    , m_source(std::move(source))
    , m_gapBefore(std::move(gapBefore))
{ }

namespace {

// Part of text sharing its characters: the copy shares the whole buffer and is then narrowed to
// the part. Static and raw data have no buffer to share and are copied.
QString sharedPart(const QString& text, qsizetype from, qsizetype length)
{
    Q_ASSERT(from >= 0 && length >= 0 && from + length <= text.size());
    if (from == 0 && length == text.size())
        return text;
    if (!text.data_ptr().isMutable() || length == 0)
        return text.sliced(from, length);
    QString part = text;
    QString::DataPointer& data = part.data_ptr();
    data.setBegin(data.data() + from);
    data.size = length;
    return part;
}

} // namespace

BlockOrigin::BlockOrigin(
    int index, const QString& document, qsizetype from, qsizetype length, QString gapBefore)
    : m_index(index)
    , m_source(sharedPart(document, from, length))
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
