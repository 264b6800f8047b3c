#include "EditorView/ViewText.h"

namespace wendroft::ViewText {

bool isFormattable(const BlockInfo& info)
{
    const Leaf& leaf = info.leaf();
    return leaf.is<Leaf::Heading>() || leaf.is<Leaf::Cell>() || leaf.is<Leaf::Paragraph>();
}

bool isCodeOrRaw(const Leaf& leaf)
{
    return leaf.is<Leaf::Code>() || leaf.is<Leaf::Raw>();
}

QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

InlineStyle inlineStyle(const AttributedString& text, int index)
{
    const auto value = text.attribute(kInlineAttribute, index);
    return value && (value->isInteger() || value->isDouble())
        ? InlineStyle::fromInt(int(value->toDouble()))
        : InlineStyle();
}

} // namespace wendroft::ViewText
