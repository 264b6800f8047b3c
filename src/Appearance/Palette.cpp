/*
 * Holds the colour values of the program, each a light and a dark variant joined by make() into
 * one object that is resolved when drawn. The plain accessors hand out a reference to one shared
 * object, while callout() builds new ones from a table and syntax() picks from a fixed set by
 * token kind. Several colours repeat another's numbers but are separate objects, so changing one
 * does not change its twin.
 */
#include "Appearance/Palette.h"

#include <QPalette>

namespace wendroft::Palette {

namespace {

// Channels run from 0 to 255 and alpha from 0 to 1. Alpha defaults to 1, so a literal with three
// numbers is opaque. It stays a plain aggregate so that the constexpr table in callout() can hold
// it.
struct Rgba
{
    int red;
    int green;
    int blue;
    qreal alpha = 1;
    QColor color() const
    {
        QColor c(red, green, blue);
        c.setAlphaF(float(alpha));
        return c;
    }
};

// Light comes first, dark second; both have the same type, so a swap would compile unnoticed. A
// contrast of 0 means the colour is never blended for contrast.
DynamicColorPtr make(Rgba light, Rgba dark, qreal contrast)
{
    return DynamicColor::make(light.color(), dark.color(), contrast);
}

} // namespace

// Each colour is a function-local static: made once, thread-safely, on first use.

const DynamicColorPtr& canvas()
{
    static const DynamicColorPtr color = make({ 255, 255, 255 }, { 31, 32, 35 }, 0);
    return color;
}

const DynamicColorPtr& sidebar()
{
    static const DynamicColorPtr color = make({ 245, 246, 247 }, { 40, 41, 44 }, 0);
    return color;
}

const DynamicColorPtr& chrome()
{
    // Same as sidebar() in light, but in dark it is deeper than canvas(), while sidebar() is paler
    // than it.
    static const DynamicColorPtr color = make({ 245, 246, 247 }, { 23, 24, 26 }, 0);
    return color;
}

const DynamicColorPtr& textPrimary()
{
    static const DynamicColorPtr color = make({ 31, 35, 41 }, { 232, 233, 235 }, 0);
    return color;
}

const DynamicColorPtr& textSecondary()
{
    // The contrast value grows as text gets fainter: 0 for primary, 0.4 here, 0.6 for tertiary and
    // placeholder.
    static const DynamicColorPtr color = make({ 100, 106, 115 }, { 160, 164, 171 }, 0.4);
    return color;
}

const DynamicColorPtr& textTertiary()
{
    static const DynamicColorPtr color = make({ 143, 149, 158 }, { 112, 117, 125 }, 0.6);
    return color;
}

const DynamicColorPtr& textPlaceholder()
{
    static const DynamicColorPtr color = make({ 187, 191, 196 }, { 85, 90, 97 }, 0.6);
    return color;
}

const DynamicColorPtr& brand()
{
    static const DynamicColorPtr color = make({ 51, 112, 255 }, { 76, 136, 255 }, 0);
    return color;
}

const DynamicColorPtr& selection()
{
    // The channels of brand() made translucent, so a change to brand() has to be repeated here to
    // keep them matching.
    static const DynamicColorPtr color = make({ 51, 112, 255, 0.22 }, { 76, 136, 255, 0.38 }, 0);
    return color;
}

const DynamicColorPtr& divider()
{
    static const DynamicColorPtr color = make({ 222, 224, 227 }, { 58, 61, 66 }, 0.5);
    return color;
}

const DynamicColorPtr& codeInlineText()
{
    static const DynamicColorPtr color = make({ 216, 57, 49 }, { 242, 118, 110 }, 0);
    return color;
}

const DynamicColorPtr& codeInlineBackground()
{
    // One grey for both appearances, only the alpha differs. Being translucent, it tints what lies
    // below: over the white canvas it gives about (233, 234, 236).
    static const DynamicColorPtr color = make({ 143, 149, 158, 0.2 }, { 143, 149, 158, 0.24 }, 0);
    return color;
}

const DynamicColorPtr& kbdBackground()
{
    static const DynamicColorPtr color = make({ 250, 251, 252 }, { 48, 51, 58 }, 0);
    return color;
}

const DynamicColorPtr& kbdBorder()
{
    static const DynamicColorPtr color = make({ 205, 208, 214 }, { 75, 79, 87 }, 0.5);
    return color;
}

const DynamicColorPtr& codeBlockBackground()
{
    static const DynamicColorPtr color = make({ 245, 246, 247 }, { 42, 44, 48 }, 0);
    return color;
}

const DynamicColorPtr& codeBlockBorder()
{
    // The same pair and contrast as divider().
    static const DynamicColorPtr color = make({ 222, 224, 227 }, { 58, 61, 66 }, 0.5);
    return color;
}

const DynamicColorPtr& quoteBar()
{
    // The pair of textPlaceholder(), with a contrast of 0.5 instead of 0.6.
    static const DynamicColorPtr color = make({ 187, 191, 196 }, { 85, 90, 97 }, 0.5);
    return color;
}

const DynamicColorPtr& highlightBackground()
{
    // Translucent, so the background shows through: over white it gives about (255, 238, 179).
    static const DynamicColorPtr color = make({ 255, 198, 0, 0.3 }, { 255, 198, 0, 0.28 }, 0);
    return color;
}

const DynamicColorPtr& tableHeaderBackground()
{
    static const DynamicColorPtr color = make({ 245, 246, 247 }, { 42, 44, 48 }, 0);
    return color;
}

const DynamicColorPtr& checkboxBorder()
{
    static const DynamicColorPtr color = make({ 143, 149, 158 }, { 112, 117, 125 }, 0.5);
    return color;
}

QString calloutSymbol(CalloutKind kind)
{
    // Without a default case a compiler can point out a kind that has no symbol. Only a value
    // outside the listed kinds gets the empty string.
    switch (kind) {
    case CalloutKind::Note:
        return QStringLiteral("info.circle.fill");
    case CalloutKind::Tip:
        return QStringLiteral("lightbulb.fill");
    case CalloutKind::Important:
        return QStringLiteral("exclamationmark.bubble.fill");
    case CalloutKind::Warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case CalloutKind::Caution:
        return QStringLiteral("xmark.octagon.fill");
    }
    return {};
}

CalloutColors callout(CalloutKind kind)
{
    struct Row
    {
        Rgba backgroundLight, backgroundDark, accentLight, accentDark;
    };
    // The kind's numeric value is the row index, so the rows must keep the order of the enum, and
    // a new kind needs its row at the same position.
    static constexpr Row kRows[] = {
        { { 225, 234, 255 }, { 34, 47, 77 }, { 51, 112, 255 }, { 76, 136, 255 } }, // note
        { { 223, 245, 220 }, { 31, 58, 38 }, { 46, 161, 33 }, { 76, 185, 68 } }, // tip
        { { 236, 226, 254 }, { 51, 40, 77 }, { 127, 59, 245 }, { 158, 107, 255 } }, // important
        { { 254, 234, 210 }, { 74, 53, 32 }, { 222, 120, 2 }, { 240, 147, 43 } }, // warning
        { { 253, 226, 226 }, { 77, 38, 38 }, { 245, 74, 69 }, { 255, 107, 102 } }, // caution
    };
    const Row& row = kRows[int(kind)];
    return { make(row.backgroundLight, row.backgroundDark, 0),
        make(row.accentLight, row.accentDark, 0) };
}

const DynamicColorPtr& syntax(TokenKind kind)
{
    // The first call makes all eleven colours, whatever kind it asks for. Number and property,
    // type and meta, tag and inserted, keyword and deleted are pairs with equal values, kept apart
    // so each can change alone.
    static const DynamicColorPtr comment = make({ 110, 119, 129 }, { 139, 148, 158 }, 0);
    static const DynamicColorPtr string = make({ 10, 48, 105 }, { 165, 214, 255 }, 0);
    static const DynamicColorPtr number = make({ 5, 80, 174 }, { 121, 192, 255 }, 0);
    static const DynamicColorPtr keyword = make({ 207, 34, 46 }, { 255, 123, 114 }, 0);
    static const DynamicColorPtr type = make({ 149, 56, 0 }, { 255, 166, 87 }, 0);
    static const DynamicColorPtr function = make({ 130, 80, 223 }, { 210, 168, 255 }, 0);
    static const DynamicColorPtr property = make({ 5, 80, 174 }, { 121, 192, 255 }, 0);
    static const DynamicColorPtr tag = make({ 17, 99, 41 }, { 126, 231, 135 }, 0);
    static const DynamicColorPtr meta = make({ 149, 56, 0 }, { 255, 166, 87 }, 0);
    static const DynamicColorPtr inserted = make({ 17, 99, 41 }, { 126, 231, 135 }, 0);
    static const DynamicColorPtr deleted = make({ 207, 34, 46 }, { 255, 123, 114 }, 0);
    switch (kind) {
    case TokenKind::Comment:
        return comment;
    case TokenKind::String:
        return string;
    case TokenKind::Number:
    case TokenKind::Literal:
        return number;
    case TokenKind::Keyword:
        return keyword;
    case TokenKind::Type:
        return type;
    case TokenKind::Function:
        return function;
    case TokenKind::Property:
        return property;
    case TokenKind::Tag:
        return tag;
    case TokenKind::Meta:
        return meta;
    case TokenKind::Inserted:
        return inserted;
    case TokenKind::Deleted:
        return deleted;
    }
    // Reached only by a kind the switch does not list, which is then drawn like a comment.
    return comment;
}

bool isDarkAppearance(const QPalette& palette)
{
    // Lightness is the mean of the largest and smallest channel: (31, 32, 35) gives about 0.13 and
    // is dark, (245, 246, 247) about 0.96 and is light. Exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace wendroft::Palette
