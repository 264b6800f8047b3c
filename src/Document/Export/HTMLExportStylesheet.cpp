/*
 * Builds the page's stylesheet as one string, with each colour given once as a custom property and
 * then used by name. variables() lists the properties and declarations() writes them for one
 * appearance through css(), so stylesheet() can put a light set on :root and a dark set in a media
 * query. After these come the fixed rules, one small rule per callout kind and per token kind, and
 * the print rules. The class names built here have to match those that HTMLWriter puts on callouts
 * and highlighted code, and both sides take them from rawValue() and tokenKindName().
 */
#include "Document/Export/HTMLExport.h"

#include "Appearance/Palette.h"
#include "BlockModel/Container.h"
#include "BlockModel/SyntaxToken.h"

#include <QStringList>

#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace wendroft::HTMLExport {

using namespace Qt::StringLiterals;

namespace {

// variables() and stylesheet() both walk this list, so a kind added here gets its colour property
// and its .tok- rule together. A kind left out gets neither, and its span in the page keeps the
// colour of the code around it.
constexpr std::array kTokenKinds { TokenKind::Comment, TokenKind::String, TokenKind::Number,
    TokenKind::Keyword, TokenKind::Literal, TokenKind::Type, TokenKind::Function,
    TokenKind::Property, TokenKind::Tag, TokenKind::Meta, TokenKind::Inserted, TokenKind::Deleted };

// The custom properties in their order: names with their colours.
std::vector<std::pair<QString, DynamicColorPtr>> variables()
{
    // The fixed rules name these properties as literal text, so a renamed entry has to be renamed
    // there too; a var() with no matching property gives no compile error.
    std::vector<std::pair<QString, DynamicColorPtr>> list {
        { u"--canvas"_s, Palette::canvas() },
        { u"--text"_s, Palette::textPrimary() },
        { u"--text-2"_s, Palette::textSecondary() },
        { u"--text-3"_s, Palette::textTertiary() },
        { u"--brand"_s, Palette::brand() },
        { u"--divider"_s, Palette::divider() },
        { u"--code-inline"_s, Palette::codeInlineText() },
        { u"--code-inline-bg"_s, Palette::codeInlineBackground() },
        { u"--code-bg"_s, Palette::codeBlockBackground() },
        { u"--code-border"_s, Palette::codeBlockBorder() },
        { u"--kbd-bg"_s, Palette::kbdBackground() },
        { u"--kbd-border"_s, Palette::kbdBorder() },
        { u"--quote-bar"_s, Palette::quoteBar() },
        { u"--highlight"_s, Palette::highlightBackground() },
        { u"--table-head"_s, Palette::tableHeaderBackground() },
    };
    for (const TokenKind kind : kTokenKinds)
        list.emplace_back(u"--t-"_s + tokenKindName(kind), Palette::syntax(kind));
    // Two entries per kind, background and accent; the callout rules in stylesheet() refer to both
    // by the same built names.
    for (const CalloutKind kind : kAllCalloutKinds) {
        const Palette::CalloutColors colors = Palette::callout(kind);
        list.emplace_back(u"--callout-"_s + rawValue(kind) + u"-bg"_s, colors.background);
        list.emplace_back(u"--callout-"_s + rawValue(kind) + u"-accent"_s, colors.accent);
    }
    return list;
}

// Writes the properties as name:value; pairs in one run, ready to stand inside a :root block. The
// closing semicolon after the last pair lets the text follow or precede other declarations. Each
// colour pointer is dereferenced as it is, so every entry of variables() needs a colour.
QString declarations(bool dark)
{
    QString text;
    for (const auto& [name, color] : variables())
        text += name + u':' + css(*color, dark) + u';';
    return text;
}

// Linux families stand for the platform fonts; every list ends in a generic family.
const QString kBodyFonts
    = uR"(system-ui,"Noto Sans","Noto Sans CJK SC","DejaVu Sans","Liberation Sans",sans-serif)"_s;
// Stands at the end of a font shorthand, where CSS wants the family list after size and line
// height; the code and kbd rules both append it that way.
const QString kCodeFonts
    = uR"("DejaVu Sans Mono","Liberation Mono","Noto Sans Mono",ui-monospace,monospace)"_s;

// The white check mark of a checked task box.
const QString kCheckMark
    = uR"(data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 16 16'%3E%3Cpath d='M3.5 8.5l3 3 6-6.5' fill='none' stroke='white' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/%3E%3C/svg%3E)"_s;

QStringList fixedRules()
{
    return {
        u"*{box-sizing:border-box}"_s,
        u"html{-webkit-text-size-adjust:100%}"_s,
        u"body{margin:0;background:var(--canvas);color:var(--text);font:16px/1.65 "_s + kBodyFonts
            + u";-webkit-font-smoothing:antialiased;overflow-wrap:anywhere}"_s,
        u"article{max-width:760px;margin:0 auto;padding:56px 24px 120px}"_s,
        u"h1,h2,h3,h4,h5,h6{margin:1.5em 0 .5em;line-height:1.35;font-weight:600}"_s,
        u"h1{font-size:28px}h2{font-size:24px}h3{font-size:20px}h4{font-size:18px}h5,h6{font-size:16px}"_s,
        u"article>:first-child{margin-top:0}"_s,
        u"p{margin:0 0 .8em}"_s,
        u"a{color:var(--brand);text-underline-offset:2px}"_s,
        u"img{max-width:100%;height:auto;border-radius:6px;vertical-align:middle}"_s,
        u"hr{border:0;border-top:1px solid var(--divider);margin:1.6em 0}"_s,
        u"ul,ol{margin:0 0 .8em;padding-left:1.7em}"_s,
        u"li{margin:.15em 0}"_s,
        u"li>p{margin:.2em 0}"_s,
        u"li>ul,li>ol{margin:.15em 0 0}"_s,
        u"li.task{list-style:none;position:relative}"_s,
        u"li.task>input{-webkit-appearance:none;appearance:none;position:absolute;left:-1.5em;top:.4em;width:1em;height:1em;margin:0;border:1.5px solid var(--text-3);border-radius:4px;background:transparent}"_s,
        u"li.task>input:checked{border-color:var(--brand);background:var(--brand) url(\""_s
            + kCheckMark + u"\") center/85% no-repeat}"_s,
        u".done{color:var(--text-3);text-decoration:line-through}"_s,
        u"code{font:.875em/1.5 "_s + kCodeFonts + u'}',
        u":not(pre)>code{color:var(--code-inline);background:var(--code-inline-bg);padding:.1em .35em;border-radius:4px}"_s,
        u"pre{margin:0 0 1em;padding:12px 16px;background:var(--code-bg);border:1px solid var(--code-border);border-radius:8px;overflow:auto;font-size:14px;line-height:1.55}"_s,
        u"pre code{font-size:inherit;color:inherit;background:none;padding:0}"_s,
        u"pre.math{color:var(--text-2)}"_s,
        u"blockquote{margin:0 0 .8em;padding:0 0 0 16px;border-left:3px solid var(--quote-bar);color:var(--text-2)}"_s,
        u"blockquote>:last-child{margin-bottom:0}"_s,
        u"mark{background:var(--highlight);color:inherit;border-radius:2px;padding:0 .1em}"_s,
        u"kbd{font:.8em/1 "_s + kCodeFonts
            + u";color:var(--text);background:var(--kbd-bg);border:1px solid var(--kbd-border);border-bottom-width:2px;border-radius:4px;padding:.15em .4em;white-space:nowrap}"_s,
        u"sub,sup{line-height:0}"_s,
        u".fnref{font-size:.75em;line-height:0}"_s,
        u".fnref a,.fnback{text-decoration:none}"_s,
        u".footnotes{margin-top:2.4em;font-size:.9em;color:var(--text-2)}"_s,
        u".footnotes hr{margin:0 0 1em}"_s,
        u".footnotes ol{padding-left:1.6em}"_s,
        u".footnotes p{margin:.2em 0}"_s,
        u".footnotes li:target{background:var(--highlight);border-radius:4px}"_s,
        u".table-wrap{overflow-x:auto;margin:0 0 1em}"_s,
        u"table{border-collapse:collapse;width:100%}"_s,
        u"th,td{border:1px solid var(--divider);padding:6px 12px;text-align:left;vertical-align:top}"_s,
        u"th{background:var(--table-head);font-weight:600}"_s,
        u".callout{margin:0 0 .8em;padding:12px 16px;border-radius:8px;background:var(--cb);border-left:4px solid var(--ca)}"_s,
        u".callout>:last-child{margin-bottom:0}"_s,
        u".callout-title{margin-bottom:.3em;font-weight:600;color:var(--ca)}"_s,
        u".diagram{margin:0 0 1em;text-align:center;overflow-x:auto}"_s,
        u".diagram svg{max-width:100%!important;height:auto}"_s,
        u".diagram .d-dark{display:none}"_s,
        u"@media (prefers-color-scheme:dark){.diagram .d-light{display:none}.diagram .d-dark{display:block}}"_s,
        u".katex-display{overflow-x:auto;overflow-y:hidden}"_s,
    };
}

// Printing shows the light diagram whatever the reader's appearance, and !important is what beats
// the dark media rule. The body and article rules have no such mark and win by standing last in
// the sheet.
const QString kPrintRules
    = u"@media print{body{background:#fff}.diagram .d-light{display:block!important}.diagram .d-dark{display:none!important}article{max-width:none;padding:0}pre{white-space:pre-wrap}h1,h2,h3,h4,h5,h6{break-after:avoid}pre,table,blockquote,.callout,img{break-inside:avoid}}"_s;

// Maps a component from 0 to 1 onto 0 to 255; 0.5 gives 127.5 and so 128. Values in that range fit
// the two hex digits css() writes.
int channel(float component)
{
    return static_cast<int>(std::round(double(component) * 255.0)); // halves away from zero
}

} // namespace

// Resolves the colour for the appearance asked for and converts it to RGB before reading
// components, so a colour held in another model is written correctly. A colour that is not valid
// becomes opaque black. Alpha is written with two decimals, so from 0.995 up it would round to
// full and the hex form is used instead; an alpha of 0.5 gives 0.50 in the rgba form.
QString css(const DynamicColor& color, bool dark)
{
    const QColor srgb = color.resolved(dark).toRgb();
    if (!srgb.isValid())
        return u"#000000"_s;
    const int red = channel(srgb.redF());
    const int green = channel(srgb.greenF());
    const int blue = channel(srgb.blueF());
    // Built by hand, never with printf: the user's locale could write a decimal comma.
    if (srgb.alphaF() < 0.995f)
        return u"rgba("_s + QString::number(red) + u',' + QString::number(green) + u','
            + QString::number(blue) + u',' + QString::number(double(srgb.alphaF()), 'f', 2) + u')';
    // Pads to two digits, since CSS needs six in this form: 10 becomes 0A, not A.
    const auto hex
        = [](int value) { return QString::number(value, 16).toUpper().rightJustified(2, u'0'); };
    return u'#' + hex(red) + hex(green) + hex(blue);
}

// The dark :root block repeats the names of the light one with the same selector weight, so it has
// to come second to take effect. The print rules go last for the same reason. Line feeds separate
// the parts, and none follows the print rules.
QString stylesheet()
{
    QString text = u":root{color-scheme:light dark;"_s + declarations(false)
        + u"}\n@media (prefers-color-scheme:dark){:root{"_s + declarations(true) + u"}}\n"_s;
    for (const QString& rule : fixedRules())
        text += rule + u'\n';
    QStringList callouts;
    for (const CalloutKind kind : kAllCalloutKinds) {
        const QString name = rawValue(kind);
        // For a kind whose raw value is x this gives
        // .callout-x{--cb:var(--callout-x-bg);--ca:var(--callout-x-accent)}. Going through the
        // properties rather than fixed colours lets the dark set change callouts too.
        callouts << u".callout-"_s + name + u"{--cb:var(--callout-"_s + name
                + u"-bg);--ca:var(--callout-"_s + name + u"-accent)}"_s;
    }
    text += callouts.join(u'\n') + u'\n';
    QStringList tokens;
    for (const TokenKind kind : kTokenKinds) {
        const QString name = tokenKindName(kind);
        tokens << u".tok-"_s + name + u"{color:var(--t-"_s + name + u")}"_s;
    }
    return text + tokens.join(u'\n') + u'\n' + kPrintRules;
}

} // namespace wendroft::HTMLExport
