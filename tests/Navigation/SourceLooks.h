#pragma once

#include "Appearance/Palette.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttributes.h"

#include <QString>

namespace wendroft {

// One letter per unit for how the source styler left it: "m" marker, "b" link colour, "s"
// secondary, "c" inline code, "k" a code token's colour; in the primary colour "B" bold, "i"
// italic, "I" bold italic, "x" struck through, "h" highlighted, "." plain. Line feeds stay.
inline QChar sourceLook(const Attributes& attributes)
{
    const auto colour = attributes.value(kForegroundColorAttribute).as<DynamicColor>();
    const auto is = [&](const DynamicColorPtr& named) { return colour && colour->isEqual(*named); };
    if (is(Palette::textTertiary()))
        return u'm';
    if (is(Palette::brand()))
        return u'b';
    if (is(Palette::textSecondary()))
        return u's';
    if (is(Palette::codeInlineText()))
        return u'c';
    if (!is(Palette::textPrimary()))
        return u'k';
    if (attributes.contains(kBackgroundColorAttribute))
        return u'h';
    if (attributes.value(kStrikethroughStyleAttribute).toInteger() == 1)
        return u'x';
    const QFont font = attributes.value(kFontAttribute).toFont();
    const bool bold = font.weight() == QFont::Bold;
    if (bold && font.italic())
        return u'I';
    if (bold)
        return u'B';
    return font.italic() ? u'i' : u'.';
}

inline QString sourceLooks(const AttributedString& text)
{
    QString looks;
    for (int i = 0; i < text.length(); ++i)
        looks += text.string().at(i) == u'\n' ? QChar(u'\n') : sourceLook(text.attributes(i));
    return looks;
}

} // namespace wendroft
