/*
 * Small stateless helpers that classify blocks, normalise line ends, read inline styles and
 * recognise a lone URL.
 */
#include "EditorView/ViewText.h"

#include <QStringList>

#include <algorithm>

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
    // Pairs go first; replacing lone CRs first would turn one CR LF into two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

InlineStyle inlineStyle(const AttributedString& text, int index)
{
    const auto value = text.attribute(kInlineAttribute, index);
    // A missing or non-numeric value reads as no style; a double is cut to its integer part.
    return value && (value->isInteger() || value->isDouble())
        ? InlineStyle::fromInt(int(value->toDouble()))
        : InlineStyle();
}

std::optional<QString> singleLineURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Space is tested after trimming, so a line break at the end is fine but one inside rejects
    // the text.
    if (trimmed.isEmpty() || std::ranges::any_of(trimmed, [](QChar c) { return c.isSpace(); }))
        return std::nullopt;
    const QString lower = trimmed.toLower();
    static const QStringList kPrefixes { QStringLiteral("http://"), QStringLiteral("https://"),
        QStringLiteral("ftp://"), QStringLiteral("file://"), QStringLiteral("mailto:") };
    for (const QString& prefix : kPrefixes) {
        // The scheme matches in either case, yet the text is returned as typed; a bare "mailto:"
        // is refused.
        if (lower.startsWith(prefix) && trimmed.size() > prefix.size())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace wendroft::ViewText
