// Inline content into styled runs: styles, links, images, formulas, inline HTML tags, then the
// highlight and emoji passes over the finished paragraph.
#include "Markdown/MarkdownImporterInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/ImageAttachment.h"
#include "BlockModel/MathAttachment.h"
#include "Markdown/EmojiShortcode.h"
#include "Markdown/LineText.h"
#include "Platform/Text/TextAttachment.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace wendroft {

namespace {

constexpr QChar kPlaceholderOpen = QChar(0xE000);
constexpr QChar kLineSeparator = QChar(0x2028);

// Characters between which a soft line break joins lines without a space: Chinese and Japanese.
// Korean separates its words with spaces, so Hangul (the half-width letters too) is not wide.
bool isWide(char32_t c)
{
    const bool halfWidthHangul = c >= 0xFFA0 && c <= 0xFFDC;
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF)
        || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF)
        || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF && !halfWidthHangul)
        || (c >= 0x20000 && c <= 0x2A6DF);
}

std::optional<char32_t> firstScalar(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

std::optional<char32_t> lastScalar(QStringView text)
{
    const qsizetype n = text.size();
    if (n == 0)
        return std::nullopt;
    if (n > 1 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[n - 2], text[n - 1]);
    return text[n - 1].unicode();
}

// A paragraph's text must never end the paragraph early: a line feed the parser decoded from an
// entity ("&#10;") reads as the whitespace it stands for.
QString withoutParagraphTerminators(QString text)
{
    // Read through a const view so that a text without them stays shared.
    const QString& read = text;
    for (qsizetype i = 0; i < read.size(); ++i) {
        if (isParagraphTerminator(read[i]))
            text[i] = u' ';
    }
    return text;
}

// Line breaks inside raw inline HTML become the paragraph's own line break.
QString withLineSeparators(const QString& html)
{
    QString text;
    text.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] == u'\r' && i + 1 < html.size() && html[i + 1] == u'\n')
            continue;
        text += isParagraphTerminator(html[i]) ? kLineSeparator : html[i];
    }
    return text;
}

const QHash<QString, InlineStyleFlag>& styleTags()
{
    static const QHash<QString, InlineStyleFlag> tags {
        { QStringLiteral("strong"), InlineStyleFlag::Bold },
        { QStringLiteral("b"), InlineStyleFlag::Bold },
        { QStringLiteral("em"), InlineStyleFlag::Italic },
        { QStringLiteral("i"), InlineStyleFlag::Italic },
        { QStringLiteral("del"), InlineStyleFlag::Strikethrough },
        { QStringLiteral("s"), InlineStyleFlag::Strikethrough },
        { QStringLiteral("strike"), InlineStyleFlag::Strikethrough },
        { QStringLiteral("u"), InlineStyleFlag::Underline },
        { QStringLiteral("mark"), InlineStyleFlag::Highlight },
        { QStringLiteral("sub"), InlineStyleFlag::Subscript },
        { QStringLiteral("sup"), InlineStyleFlag::Superscript },
        { QStringLiteral("kbd"), InlineStyleFlag::Kbd },
    };
    return tags;
}

// An inline HTML node read as a tag: its lowercased name, whether it closes, and whether it is
// bare (no attributes, not closing itself), as a tag that becomes a style must be.
struct HtmlTag
{
    QString name;
    bool closing = false;
    bool bare = false;
};

std::optional<HtmlTag> readTag(const QString& html)
{
    const QString trimmed = html.trimmed();
    if (!trimmed.startsWith(u'<') || !trimmed.endsWith(u'>') || trimmed.startsWith(u"<!--"))
        return std::nullopt;
    HtmlTag tag;
    QString inside = trimmed.sliced(1, trimmed.size() - 2).trimmed();
    tag.closing = inside.startsWith(u'/');
    if (tag.closing)
        inside = inside.sliced(1).trimmed();
    qsizetype nameLength = 0;
    while (nameLength < inside.size()
        && (inside[nameLength].isLetter() || inside[nameLength].isDigit()
            || inside[nameLength] == u'-'))
        ++nameLength;
    tag.name = inside.first(nameLength).toLower();
    tag.bare = nameLength == inside.size();
    return tag;
}

// A tag that may become a style: a bare opening or closing tag of a style name.
std::optional<HtmlTag> styleTag(const QString& html)
{
    std::optional<HtmlTag> tag = readTag(html);
    if (!tag || !tag->bare || !styleTags().contains(tag->name))
        return std::nullopt;
    return tag;
}

// Plain text takes part in highlight and shortcode markers; code, raw HTML and attachments don't.
bool isPlain(const AttributedString& text, int at)
{
    const Attributes attributes = text.attributes(at);
    if (attributes.contains(kRawAttribute) || attributes.contains(kAttachmentAttribute))
        return false;
    const auto style = attributes.constFind(kInlineAttribute);
    return style == attributes.constEnd()
        || !InlineStyle::fromInt(int(style->toInteger())).testFlag(InlineStyleFlag::Code);
}

// The runs of text inside range with highlight added to the styles of each.
void appendHighlighted(AttributedStringBuilder& into, const AttributedString& text, TextRange range)
{
    text.enumerateAttributes(range, [&](const Attributes& attributes, TextRange part, bool&) {
        Attributes highlighted = attributes;
        const InlineStyle style = InlineStyle::fromInt(
            int(attributes.value(kInlineAttribute, AttributeValue(0)).toInteger()));
        highlighted.insert(kInlineAttribute, (style | InlineStyleFlag::Highlight).toInt());
        into.append(QStringView(text.string()).sliced(part.location, part.length), highlighted);
    });
}

// Where "==" first stands, or -1. A search for a single character is much quicker than one for two.
qsizetype firstDoubleEquals(QStringView text)
{
    for (qsizetype at = findInLine(text, u'='); at >= 0 && at + 1 < text.size();
         at = findInLine(text, u'=', at + 1)) {
        if (text[at + 1] == u'=')
            return at;
    }
    return -1;
}

bool isSpaceOrBreak(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == kLineSeparator;
}

bool isAsciiAlphanumeric(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isShortcodeNameCharacter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-'
        || c == u'_';
}

} // namespace

QSet<cmark_node*> MarkdownImport::styleTagPairs(MarkdownNode first) const
{
    struct Open
    {
        QString name;
        cmark_node* node = nullptr;
        bool enclosesSomething = false;
    };
    std::vector<Open> open;
    QSet<cmark_node*> pairs;
    for (MarkdownNode node = first; node; node = node.next()) {
        const std::optional<HtmlTag> tag = node.kind() == MarkdownNodeKind::HtmlInline
            ? styleTag(restore(node.literal()))
            : std::nullopt;
        if (!tag) {
            for (Open& o : open)
                o.enclosesSomething = true;
        } else if (!tag->closing) {
            open.push_back({ tag->name, node.handle() });
        } else {
            const auto opener = std::ranges::find(
                open.rbegin(), open.rend(), tag->name, [](const Open& o) { return o.name; });
            if (opener == open.rend())
                continue;
            if (opener->enclosesSomething)
                pairs << opener->node << node.handle();
            open.erase(std::next(opener).base());
        }
    }
    return pairs;
}

void MarkdownImport::buildInline(
    MarkdownNode first, InlineContext context, AttributedStringBuilder& into)
{
    const QSet<cmark_node*> styles = styleTagPairs(first);
    for (MarkdownNode node = first; node; node = node.next()) {
        InlineContext inner = context;
        switch (node.kind()) {
        case MarkdownNodeKind::Text:
            appendLiteral(node, attributes(context), into);
            break;
        case MarkdownNodeKind::Strong:
            inner.style |= InlineStyleFlag::Bold;
            buildInline(node.firstChild(), inner, into);
            break;
        case MarkdownNodeKind::Emphasis:
            inner.style |= InlineStyleFlag::Italic;
            buildInline(node.firstChild(), inner, into);
            break;
        case MarkdownNodeKind::Strikethrough:
            inner.style |= InlineStyleFlag::Strikethrough;
            buildInline(node.firstChild(), inner, into);
            break;
        case MarkdownNodeKind::Code:
            inner.style |= InlineStyleFlag::Code;
            into.append(withoutParagraphTerminators(restore(node.literal())), attributes(inner));
            break;
        case MarkdownNodeKind::Link: {
            inner.link = restore(node.url());
            const QString title = restore(node.title());
            inner.linkTitle = title.isEmpty() ? std::nullopt : std::optional(title);
            buildInline(node.firstChild(), inner, into);
            break;
        }
        case MarkdownNodeKind::Image: {
            const QString title = restore(node.title());
            Attributes image = attributes(context);
            image.insert(kAttachmentAttribute,
                std::make_shared<ImageAttachment>(restore(node.url()), restore(node.plainText()),
                    title.isEmpty() ? std::nullopt : std::optional(title), m_baseURL));
            into.append(QString(kAttachmentCharacter), image);
            break;
        }
        case MarkdownNodeKind::SoftBreak: {
            const std::optional<char32_t> before
                = lastScalar(QStringView(into.string()).sliced(m_paragraphStart));
            const std::optional<char32_t> after = firstCharacter(node.next());
            if (!(before && after && isWide(*before) && isWide(*after)))
                into.append(QStringLiteral(" "), attributes(context));
            break;
        }
        case MarkdownNodeKind::LineBreak:
            into.append(QStringView(&kLineSeparator, 1), attributes(context));
            break;
        case MarkdownNodeKind::HtmlInline:
            handleInlineHtml(
                restore(node.literal()), styles.contains(node.handle()), context, into);
            break;
        default:
            if (node.isInline())
                appendText(restore(node.plainText()), attributes(context), into);
            break;
        }
    }
}

Attributes MarkdownImport::attributes(const InlineContext& context)
{
    // Outside links a map holds the style alone: the few styles of a document share one map
    // each, which the runs' comparisons then tell equal at a glance.
    if (!context.link) {
        const int style = context.style.toInt();
        if (style == 0)
            return {};
        for (const auto& [known, map] : m_styles) {
            if (known == style)
                return map;
        }
        Attributes map;
        map.insert(kInlineAttribute, style);
        m_styles.emplace_back(style, map);
        return map;
    }
    Attributes result;
    if (context.style)
        result.insert(kInlineAttribute, context.style.toInt());
    if (context.link)
        result.insert(kLinkAttribute, *context.link);
    if (context.link && context.linkTitle && !context.linkTitle->isEmpty())
        result.insert(kLinkTitleAttribute, *context.linkTitle);
    return result;
}

void MarkdownImport::appendText(
    const QString& text, const Attributes& attributes, AttributedStringBuilder& into) const
{
    const QString clean = withoutParagraphTerminators(text);
    if (m_formulas.isEmpty() || !clean.contains(kPlaceholderOpen)) {
        into.append(clean, attributes);
        return;
    }
    // The text between placeholders goes in as it stands, up to each one.
    const QStringView view = clean;
    qsizetype copied = 0;
    for (qsizetype i = view.indexOf(kPlaceholderOpen); i >= 0;) {
        const std::optional<Placeholder> found = placeholder(view, i);
        if (!found) {
            i = view.indexOf(kPlaceholderOpen, i + 1);
            continue;
        }
        if (i > copied)
            into.append(view.sliced(copied, i - copied), attributes);
        Attributes math = attributes;
        math.insert(
            kAttachmentAttribute, std::make_shared<MathAttachment>(m_formulas[found->index].latex));
        into.append(QStringView(&kAttachmentCharacter, 1), math);
        copied = found->next;
        i = view.indexOf(kPlaceholderOpen, copied);
    }
    if (copied < view.size())
        into.append(view.sliced(copied), attributes);
}

void MarkdownImport::appendLiteral(
    MarkdownNode text, const Attributes& attributes, AttributedStringBuilder& into)
{
    const QByteArrayView utf8 = text.literalUtf8();
    // Resizing keeps the string's room: after the first few literals this allocates nothing.
    m_decoded.resize(utf8.size());
    QChar* out = m_decoded.data();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (uchar(c) >= 0x80) {
            appendText(text.literal(), attributes, into);
            return;
        }
        // ASCII holds no placeholder; a line feed or return decoded from an entity reads as
        // the whitespace it stands for.
        out[i] = c == '\n' || c == '\r' ? QChar(u' ') : QChar(uchar(c));
    }
    into.append(QStringView(m_decoded), attributes);
}

void MarkdownImport::handleInlineHtml(
    const QString& html, bool pairedStyle, InlineContext& context, AttributedStringBuilder& into)
{
    if (const std::optional<HtmlTag> tag = readTag(html)) {
        if (const auto style = styleTags().constFind(tag->name);
            pairedStyle && style != styleTags().constEnd()) {
            if (tag->closing) {
                context.style &= ~InlineStyle(*style);
            } else {
                context.style |= *style;
                if (*style == InlineStyleFlag::Subscript)
                    context.style &= ~InlineStyle(InlineStyleFlag::Superscript);
                if (*style == InlineStyleFlag::Superscript)
                    context.style &= ~InlineStyle(InlineStyleFlag::Subscript);
            }
            return;
        }
        if (tag->name == u"br") {
            into.append(QStringView(&kLineSeparator, 1), attributes(context));
            return;
        }
    }
    Attributes raw = attributes(context);
    raw.insert(kRawAttribute, 1);
    into.append(withLineSeparators(html), raw);
}

std::optional<char32_t> MarkdownImport::firstCharacter(MarkdownNode first)
{
    for (MarkdownNode node = first; node; node = node.next()) {
        switch (node.kind()) {
        case MarkdownNodeKind::Text:
        case MarkdownNodeKind::Code:
            if (const std::optional<char32_t> character = firstScalar(node.literal()))
                return character;
            break;
        case MarkdownNodeKind::SoftBreak:
        case MarkdownNodeKind::LineBreak:
        case MarkdownNodeKind::Image:
        case MarkdownNodeKind::HtmlInline:
            return std::nullopt;
        default:
            if (const std::optional<char32_t> character = firstCharacter(node.firstChild()))
                return character;
            break;
        }
    }
    return std::nullopt;
}

void MarkdownImport::applyHighlightMarkers(AttributedStringBuilder& built, int start)
{
    const QStringView paragraph = QStringView(built.string()).sliced(start);
    const qsizetype first = firstDoubleEquals(paragraph);
    // A pair takes five characters at least. What stands before the first marker stays in place:
    // no marker pairs there, and the character before it is no "=".
    if (first < 0 || paragraph.size() - first < 5)
        return;
    const AttributedString text = built.takeFrom(start + int(first));
    const QString& string = text.string();
    const int length = text.length();
    const auto isMarker = [&](int at) {
        return at + 1 < length && string[at] == u'=' && string[at + 1] == u'=' && isPlain(text, at)
            && isPlain(text, at + 1);
    };

    // Whether "==" at a position may close does not depend on the opener: find them all once.
    std::vector<int> closers;
    for (int j = 3; j + 1 < length; ++j) {
        if (isMarker(j) && !isSpaceOrBreak(string[j - 1])
            && (j + 2 >= length || string[j + 2] != u'='))
            closers.push_back(j);
    }

    QList<std::pair<int, int>> pairs; // opener and closer positions
    int i = 0;
    while (i <= length - 5) {
        const bool opener = isMarker(i) && (i == 0 || string[i - 1] != u'=')
            && !isSpaceOrBreak(string[i + 2]) && string[i + 2] != u'=';
        const auto closer
            = opener ? std::lower_bound(closers.begin(), closers.end(), i + 3) : closers.end();
        if (closer == closers.end()) {
            ++i;
            continue;
        }
        pairs.append({ i, *closer });
        i = *closer + 2;
    }

    // Built in one pass so that many markers in a long paragraph stay linear.
    int copied = 0;
    for (const auto& [open, close] : pairs) {
        built.append(text, { copied, open - copied });
        appendHighlighted(built, text, { open + 2, close - open - 2 });
        copied = close + 2;
    }
    built.append(text, { copied, length - copied });
}

void MarkdownImport::applyEmojiShortcodes(AttributedStringBuilder& built, int start)
{
    QStringView string = QStringView(built.string()).sliced(start);
    if (string.size() < 3 || findInLine(string, u':') < 0)
        return;
    const QHash<QString, QString>& table = EmojiShortcode::table();
    if (table.isEmpty())
        return;
    // The paragraph is taken out of the builder, from the first one on, only once a name the
    // table knows turns up: most colons (times, addresses, "Note:") never make a shortcode.
    std::optional<AttributedString> text;
    int length = int(string.size());

    struct Shortcode
    {
        int colon = 0;
        int end = 0; // after the second colon
        QString name;
    };
    QList<Shortcode> found;
    int i = 0;
    while (i < length) {
        if (string[i] != u':') {
            i = int(findInLine(string, u':', i));
            if (i < 0)
                break;
        }
        int close = i + 1;
        while (close < length && isShortcodeNameCharacter(string[close]))
            ++close;
        if (close == i + 1 || close >= length || string[close] != u':') {
            ++i;
            continue;
        }
        const QString name = string.sliced(i + 1, close - i - 1).toString();
        bool accepted = table.contains(name) && (i == 0 || !isAsciiAlphanumeric(string[i - 1]))
            && (close + 1 >= length || !isAsciiAlphanumeric(string[close + 1]));
        if (accepted && !text) {
            // From here on, positions count from this shortcode.
            text = built.takeFrom(start + i);
            string = text->string();
            length -= i;
            close -= i;
            i = 0;
        }
        for (int at = i; accepted && at < close; ++at)
            accepted = isPlain(*text, at);
        if (accepted) {
            found.append({ i, close + 1, name });
            i = close + 1;
        } else {
            i = close;
        }
    }

    if (!text)
        return;
    int copied = 0;
    for (const Shortcode& shortcode : found) {
        Attributes attributes = text->attributes(shortcode.colon);
        attributes.insert(kEmojiAttribute, shortcode.name);
        built.append(*text, { copied, shortcode.colon - copied });
        built.append(table.value(shortcode.name), attributes);
        copied = shortcode.end;
    }
    built.append(*text, { copied, length - copied });
}

} // namespace wendroft
