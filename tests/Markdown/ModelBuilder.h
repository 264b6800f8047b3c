#pragma once

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/BlockOrigin.h"
#include "Platform/Text/AttributedString.h"

#include <memory>

namespace wendroft::test {

// Builds block-model texts by hand, paragraph by paragraph, as the importer or an edit would.
inline Container quote(int id)
{
    return { id, Container::Kind::quote() };
}
inline Container callout(int id, CalloutKind kind)
{
    return { id, Container::Kind::callout(kind) };
}
inline Container bullet(int id, QChar marker = u'-', bool loose = false)
{
    return { id, Container::Kind::item(ItemKind::bullet()), marker, 1, loose };
}
inline Container ordered(int id, int start = 1, QChar marker = u'.', bool loose = false)
{
    return { id, Container::Kind::item(ItemKind::ordered()), marker, start, loose };
}
inline Container task(int id, bool checked, QChar marker = u'-', bool loose = false)
{
    return { id, Container::Kind::item(ItemKind::task(checked)), marker, 1, loose };
}

inline BlockInfoPtr block(Leaf leaf, QList<Container> chain = {})
{
    return std::make_shared<const BlockInfo>(std::move(leaf), std::move(chain));
}

class ModelBuilder
{
public:
    // Appends one paragraph: its text, a line feed, the block on all of it and, when given, the
    // origin on all of it. extra applies to the content only.
    ModelBuilder& para(const QString& content, BlockInfoPtr info = BlockInfo::plain(),
        std::shared_ptr<const BlockOrigin> origin = {}, Attributes extra = {})
    {
        Attributes attributes = extra;
        attributes.insert(kBlockAttribute, info);
        if (origin)
            attributes.insert(kOriginAttribute, origin);
        m_text.append(AttributedString(content, attributes));
        attributes.remove(kInlineAttribute);
        attributes.remove(kLinkAttribute);
        attributes.remove(kLinkTitleAttribute);
        attributes.remove(kRawAttribute);
        attributes.remove(kEmojiAttribute);
        m_text.append(AttributedString(QStringLiteral("\n"), attributes));
        return *this;
    }
    // Appends a piece of a paragraph without its line feed (for mixed inline runs); end() closes
    // the paragraph.
    ModelBuilder& run(const QString& content, Attributes attributes = {},
        BlockInfoPtr info = BlockInfo::plain(), std::shared_ptr<const BlockOrigin> origin = {})
    {
        attributes.insert(kBlockAttribute, info);
        if (origin)
            attributes.insert(kOriginAttribute, origin);
        m_text.append(AttributedString(content, attributes));
        return *this;
    }
    ModelBuilder& end(
        BlockInfoPtr info = BlockInfo::plain(), std::shared_ptr<const BlockOrigin> origin = {})
    {
        Attributes attributes { { kBlockAttribute, info } };
        if (origin)
            attributes.insert(kOriginAttribute, origin);
        m_text.append(AttributedString(QStringLiteral("\n"), attributes));
        return *this;
    }
    const AttributedString& text() const { return m_text; }

private:
    AttributedString m_text;
};

} // namespace wendroft::test
