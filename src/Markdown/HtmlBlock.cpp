#include "Markdown/HtmlBlock.h"

#include "Markdown/LineText.h"

#include <QRegularExpression>

#include <array>

namespace wendroft {

namespace {

// Block-level tag names: "<" or "</" and one of these opens a block even within a paragraph.
constexpr std::array<QStringView, 61> kBlockTags { u"address", u"article", u"aside", u"base",
    u"basefont", u"blockquote", u"body", u"caption", u"center", u"col", u"colgroup", u"dd",
    u"details", u"dialog", u"dir", u"div", u"dl", u"dt", u"fieldset", u"figcaption", u"figure",
    u"footer", u"form", u"frame", u"frameset", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"head",
    u"header", u"hr", u"html", u"iframe", u"legend", u"li", u"link", u"main", u"menu", u"menuitem",
    u"nav", u"noframes", u"ol", u"optgroup", u"option", u"p", u"param", u"section", u"summary",
    u"table", u"tbody", u"td", u"tfoot", u"th", u"thead", u"title", u"tr", u"track", u"ul" };

constexpr std::array<QStringView, 3> kRawTextTags { u"script", u"pre", u"style" };
constexpr std::array<QStringView, 3> kRawTextEnds { u"</script>", u"</pre>", u"</style>" };

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

// The tag name at the start of text, letters and digits only, as written.
QStringView tagName(QStringView text)
{
    qsizetype end = 0;
    while (end < text.size() && isAsciiLetterOrDigit(text[end]))
        ++end;
    return text.first(end);
}

// A name holds ASCII letters and digits only and a known one is in lower case: compared in place,
// as most lines that start with a tag are checked against every known name.
bool isNamed(QStringView name, QStringView known)
{
    if (name.size() != known.size())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if ((c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c) != known[i].unicode())
            return false;
    }
    return true;
}

// Spaces, tabs and carriage returns: the parser reads a return as the end of a line.
bool isTagSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Whether the tag name is followed by what may close it: a space, ">", "/>" or the line's end.
enum class SelfClosing { Refused, Allowed };

bool endsTagName(QStringView rest, SelfClosing selfClosing)
{
    return rest.isEmpty() || isTagSpace(rest.front()) || rest.front() == u'>'
        || (selfClosing == SelfClosing::Allowed && rest.startsWith(u"/>"));
}

bool opensRawText(QStringView tag)
{
    const QStringView name = tagName(tag);
    return std::ranges::any_of(kRawTextTags, [&](QStringView t) { return isNamed(name, t); })
        && endsTagName(tag.sliced(name.size()), SelfClosing::Refused);
}

bool opensBlockTag(QStringView tag)
{
    if (tag.startsWith(u'/'))
        tag = tag.sliced(1);
    const QStringView name = tagName(tag);
    return std::ranges::any_of(kBlockTags, [&](QStringView t) { return isNamed(name, t); })
        && endsTagName(tag.sliced(name.size()), SelfClosing::Allowed);
}

// One complete open or closing tag, then nothing but spaces and tabs.
bool isLoneTag(QStringView line)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:<[A-Za-z][A-Za-z0-9-]*(?:[ \t\r]+[A-Za-z_:][A-Za-z0-9_.:-]*)"
                       R"((?:[ \t\r]*=[ \t\r]*(?:[^ \t\r"'=<>`]+|'[^']*'|"[^"]*"))?)*[ \t\r]*/?>)"
                       R"(|</[A-Za-z][A-Za-z0-9-]*[ \t\r]*>)[ \t\r]*$)"));
    Q_ASSERT(pattern.isValid());
    return pattern.match(line).hasMatch();
}

} // namespace

std::optional<HtmlBlock> HtmlBlock::opening(QStringView line, Place place)
{
    const int indent = leadingSpaces(line);
    if (indent > 3 || indent >= line.size() || line[indent] != u'<')
        return std::nullopt;
    const QStringView tag = line.sliced(indent + 1);
    if (opensRawText(tag))
        return HtmlBlock(End::RawTextTag);
    if (tag.startsWith(u"!--"))
        return HtmlBlock(End::Comment);
    if (tag.startsWith(u'?'))
        return HtmlBlock(End::Instruction);
    if (tag.size() > 1 && tag[0] == u'!' && tag[1] >= u'A' && tag[1] <= u'Z')
        return HtmlBlock(End::Declaration);
    if (tag.startsWith(u"![CDATA["))
        return HtmlBlock(End::CData);
    if (opensBlockTag(tag))
        return HtmlBlock(End::BlankLine);
    if (place == Place::StartsBlock && isLoneTag(line.sliced(indent)))
        return HtmlBlock(End::BlankLine);
    return std::nullopt;
}

bool HtmlBlock::endsOn(QStringView line) const
{
    switch (m_end) {
    case End::RawTextTag:
        return std::ranges::any_of(
            kRawTextEnds, [&](QStringView end) { return line.contains(end, Qt::CaseInsensitive); });
    case End::Comment:
        return line.contains(u"-->");
    case End::Instruction:
        return line.contains(u"?>");
    case End::Declaration:
        return line.contains(u'>');
    case End::CData:
        return line.contains(u"]]>");
    case End::BlankLine:
        return isBlankToParser(line);
    }
    return false;
}

} // namespace wendroft
