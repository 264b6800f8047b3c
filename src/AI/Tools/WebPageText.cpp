/*
 * Turns the bytes of a fetched page into text in two stages, called separately: decode chooses an
 * encoding, and plainText reduces the resulting HTML to a title and readable lines. plainText runs
 * a fixed chain in which each pass takes a string and returns a new one, so the order of the
 * passes carries the meaning. The passes share one scheme: from marks the end of what has been
 * dealt with, the text between from and the next match is copied, and the tail is appended after
 * the loop. Nothing is kept between calls except constant tables.
 */
#include "AI/Tools/WebPageText.h"

#include "Document/StrictConverter.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>

namespace wendroft::WebPageText {

using namespace Qt::StringLiterals;

namespace {

constexpr qsizetype kDeclarationBytes = 2048;
// A UTF-8 character takes at most 4 bytes, so one cut short leaves at most 3 bytes behind.
constexpr qsizetype kMostCutBytes = 3;

bool isNameUnit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
        || c == u'_' || c == u'-';
}

// The run after "charset", optional spaces, "=", optional spaces and an optional quotation mark.
std::optional<QString> charsetAfter(QStringView text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && text[i].isSpace())
        ++i;
    if (i >= text.size() || text[i] != u'=')
        return std::nullopt;
    ++i;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // Only the opening quotation mark is skipped. A closing one is not a name unit, so it ends the
    // run below by itself.
    if (i < text.size() && (text[i] == u'"' || text[i] == u'\''))
        ++i;
    const qsizetype start = i;
    while (i < text.size() && isNameUnit(text[i]))
        ++i;
    // An empty name, as in charset="", counts as no declaration, so the caller goes on looking.
    if (i == start)
        return std::nullopt;
    return text.mid(start, i - start).toString();
}

std::optional<QString> firstCharset(QStringView text)
{
    static const QString kWord = u"charset"_s;
    // A "charset" without "=" and a name after it does not end the search. In "the charset is set
    // by charset=utf-8" the first hit fails at "i" and the second gives "utf-8".
    for (qsizetype at = text.indexOf(kWord, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(kWord, at + 1, Qt::CaseInsensitive)) {
        if (std::optional<QString> name = charsetAfter(text, at + kWord.size()))
            return name;
    }
    return std::nullopt;
}

QList<QByteArray> candidateEncodings(const QByteArray& bytes, const QByteArray& contentType)
{
    // The order is the order of trust: header, page, then UTF-8, which is appended in any case, so
    // the list is not empty. A name found twice is simply tried twice.
    QList<QByteArray> candidates;
    if (const std::optional<QString> header = firstCharset(QString::fromLatin1(contentType)))
        candidates.append(header->toLatin1());
    // The cut at 2048 bytes may split a character. fromUtf8 then puts in a replacement character,
    // which does not disturb the search for an ASCII word.
    const QString head = QString::fromUtf8(bytes.left(kDeclarationBytes));
    if (const std::optional<QString> declared = firstCharset(head))
        candidates.append(declared->toLatin1());
    candidates.append("UTF-8");
    return candidates;
}

// Start of the first match of "<" + name at or after from, case-insensitive; -1 without one.
qsizetype findOpening(const QString& text, QStringView name, qsizetype from)
{
    for (qsizetype at = text.indexOf(u'<', from); at >= 0; at = text.indexOf(u'<', at + 1)) {
        if (QStringView(text).mid(at + 1).startsWith(name, Qt::CaseInsensitive))
            return at;
    }
    return -1;
}

// Every "<name ...>" up to the nearest "</name>" after it becomes one space.
QString removeElements(const QString& text, QStringView name)
{
    const QString closing = u"</"_s + name.toString() + u'>';
    QString result;
    qsizetype from = 0;
    while (true) {
        // Each position is -1 if the one before it is, so the single test of close below covers a
        // missing opening, a missing ">" and a missing closing tag.
        const qsizetype open = findOpening(text, name, from);
        const qsizetype end = open < 0 ? -1 : text.indexOf(u'>', open + 1 + name.size());
        // The nearest closing tag ends the element, so nesting is not followed.
        const qsizetype close = end < 0 ? -1 : text.indexOf(closing, end + 1, Qt::CaseInsensitive);
        // An element that is never closed stays in the text along with all that follows, rather
        // than swallowing the rest of the page.
        if (close < 0)
            break;
        result += QStringView(text).mid(from, open - from);
        // The space keeps the words on either side of the removed element apart.
        result += u' ';
        from = close + closing.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

QString removeComments(const QString& text)
{
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u"<!--"_s, from);
        // The search starts after the four units of "<!--", so the dashes of the opening are not
        // taken for those of the closing.
        const qsizetype close = open < 0 ? -1 : text.indexOf(u"-->"_s, open + 4);
        if (close < 0)
            break;
        result += QStringView(text).mid(from, open - from);
        result += u' ';
        from = close + 3;
    }
    result += QStringView(text).mid(from);
    return result;
}

// Whether the tag name after "<" or "</" starts with one of the names of block elements.
bool startsBlockTag(QStringView rest)
{
    static const std::array<QStringView, 14> kNames { u"p", u"div", u"br", u"li", u"ul", u"ol",
        u"tr", u"section", u"article", u"header", u"footer", u"table", u"blockquote", u"pre" };
    // Headings h1 to h6 need the digit test, since a plain "h" prefix would also take in hr and
    // html.
    if (rest.size() >= 2 && (rest[0] == u'h' || rest[0] == u'H') && rest[1] >= u'1'
        && rest[1] <= u'6')
        return true;
    return std::ranges::any_of(
        kNames, [rest](QStringView name) { return rest.startsWith(name, Qt::CaseInsensitive); });
}

// Tags whose name starts like a block element's become line breaks.
QString breakBlockTags(const QString& text)
{
    QString result;
    qsizetype from = 0;
    // Opening and closing tags both give a break: "a<br>b" has at = 1 and end = 4, so "a" and a
    // line break are written and copying resumes at 5 with "b". Tags that do not match stay in
    // place for removeTags.
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        QStringView rest = QStringView(text).mid(at + 1);
        if (rest.startsWith(u'/') && startsBlockTag(rest.mid(1)))
            rest = rest.mid(1);
        else if (!startsBlockTag(rest))
            continue;
        const qsizetype end = text.indexOf(u'>', at + 1);
        if (end < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += u'\n';
        from = end + 1;
        // The loop searches from at + 1, so this resumes right behind the tag and skips a "<"
        // inside it.
        at = end;
    }
    result += QStringView(text).mid(from);
    return result;
}

// Every "<" with at least one unit before the next ">" is dropped through that ">".
QString removeTags(const QString& text)
{
    QString result;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const qsizetype end = text.indexOf(u'>', at + 1);
        // Without a further ">" no later "<" can be closed either, so the rest is kept as text.
        if (end < 0)
            break;
        // An empty "<>" is kept as it stands, because from does not move.
        if (end == at + 1)
            continue;
        result += QStringView(text).mid(from, at - from);
        from = end + 1;
        at = end;
    }
    result += QStringView(text).mid(from);
    return result;
}

QString title(const QString& html)
{
    // The tag lengths are written as numbers: 6 for "<title" and 8 for "</title>".
    const qsizetype open = html.indexOf(u"<title"_s, 0, Qt::CaseInsensitive);
    const qsizetype end = open < 0 ? -1 : html.indexOf(u'>', open + 6);
    const qsizetype close
        = end < 0 ? -1 : html.indexOf(u"</title>"_s, end + 1, Qt::CaseInsensitive);
    if (close < 0)
        return {};
    // The slice includes the title's own tags, and removeTags takes them off together with any
    // inside. Entities are left for plainText to decode.
    return removeTags(html.mid(open, close + 8 - open)).trimmed();
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedLine(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isSpaceOrTab(line[start]))
        ++start;
    while (end > start && isSpaceOrTab(line[end - 1]))
        --end;
    return line.mid(start, end - start);
}

QString joinedLines(const QString& text)
{
    QString result;
    // This flag also reduces a run of empty lines to one: "a", "", "", "b" becomes "a", "", "b".
    bool lastKeptEmpty = true; // so that no empty line leads
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const QStringView trimmed = trimmedLine(line);
        if (trimmed.isEmpty() && lastKeptEmpty)
            continue;
        result += trimmed;
        result += u'\n';
        lastKeptEmpty = trimmed.isEmpty();
    }
    return result.trimmed();
}

// Accepts the digits with or without a leading "x": "x2014" and "8212" both give U+2014. Values
// above 0x10FFFF and the surrogates 0xD800 to 0xDFFF are not scalar values and give none.
std::optional<char32_t> numericReference(QStringView digits)
{
    bool ok = false;
    const uint value = digits.startsWith(u'x', Qt::CaseInsensitive) ? digits.mid(1).toUInt(&ok, 16)
                                                                    : digits.toUInt(&ok, 10);
    if (!ok || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return char32_t(value);
}

// The digits of a reference "&#" digits ";" that starts at at, or none.
std::optional<QStringView> referenceDigits(QStringView text, qsizetype at)
{
    const bool hex = at + 2 < text.size() && (text[at + 2] == u'x' || text[at + 2] == u'X');
    const qsizetype first = at + 2 + (hex ? 1 : 0);
    // The largest code point has 6 hexadecimal digits (10FFFF) or 7 decimal ones (1114111). A
    // longer run meets a digit where ";" is expected and is refused, which also bounds the scan.
    const qsizetype longest = hex ? 6 : 7;
    qsizetype i = first;
    while (i < text.size() && i - first < longest
        && (hex ? isHexDigit(text[i]) : text[i] >= u'0' && text[i] <= u'9'))
        ++i;
    if (i == first || i >= text.size() || text[i] != u';')
        return std::nullopt;
    // The "x" stays in the result, because numericReference tells the base by it. For "&#x2014;"
    // at 0, i stops at 7 and the result is the 5 units "x2014".
    return text.mid(at + 2, i - at - 2);
}

QString decodeNumeric(const QString& text)
{
    QString result;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u"&#"_s); at >= 0; at = text.indexOf(u"&#"_s, at + 1)) {
        const std::optional<QStringView> digits = referenceDigits(text, at);
        const std::optional<char32_t> scalar = digits ? numericReference(*digits) : std::nullopt;
        // A malformed reference is left in the text unchanged, since from still points before it.
        if (!scalar)
            continue;
        result += QStringView(text).mid(from, at - from);
        result += QString::fromUcs4(&*scalar, 1);
        // Steps over "&#", the digits and ";". For "&#x2014;" at 0 that is 2 + 5 + 1 = 8, and at
        // becomes 7 so that the next search starts at 8.
        from = at + 2 + digits->size() + 1;
        at = from - 1;
    }
    result += QStringView(text).mid(from);
    return result;
}

} // namespace

QString decode(const QByteArray& bytes, const QByteArray& contentType)
{
    for (const QByteArray& encoding : candidateEncodings(bytes, contentType)) {
        // All cuts of one encoding are tried before the next encoding, so a declared charset still
        // wins when the last character is incomplete.
        for (qsizetype cut = 0; cut <= kMostCutBytes; ++cut) {
            // At least one byte must remain after a cut; otherwise an empty rest could pass for a
            // successful decoding. Two bytes allow a cut of 1 but not of 2.
            if (cut > 0 && bytes.size() - cut < 1)
                break;
            const QByteArrayView kept = QByteArrayView(bytes).first(bytes.size() - cut);
            if (std::optional<QString> text = StrictConverter::toText(encoding, kept))
                return *text;
        }
    }
    return QString::fromUtf8(bytes);
}

QString decodeEntities(const QString& text)
{
    QString result = text.contains(u"&#"_s) ? decodeNumeric(text) : text;
    static const std::array<std::pair<QStringView, QStringView>, 9> kNamed { {
        { u"&nbsp;", u" " },
        { u"&lt;", u"<" },
        { u"&gt;", u">" },
        { u"&quot;", u"\"" },
        { u"&apos;", u"'" },
        { u"&mdash;", u"\u2014" },
        { u"&ndash;", u"\u2013" },
        { u"&hellip;", u"\u2026" },
        { u"&amp;", u"&" },
    } };
    // The table is applied in order, and "&amp;" must stay last: "&amp;lt;" then ends as the text
    // "&lt;" and is not decoded again to "<".
    for (const auto& [entity, character] : kNamed)
        result.replace(entity.toString(), character.toString());
    return result;
}

QString plainText(const QString& html)
{
    // The title is read from the untouched page, because the loop below removes the head that
    // holds it.
    const QString heading = decodeEntities(title(html));
    QString text = html;
    // Scripts and styles go before comments, so a "<!--" inside a script disappears with it and
    // cannot pair with a later "-->".
    for (const QStringView name : { u"script", u"style", u"noscript", u"svg", u"head" })
        text = removeElements(text, name);
    // Comments go first, since removeTags would end one at the first ">" inside it. Block tags
    // become breaks before removeTags drops the remaining tags without a trace.
    text = removeTags(breakBlockTags(removeComments(text)));
    // Entities are decoded after the tags are gone, so "&lt;b&gt;" survives as the visible text
    // "<b>". Paragraphs "One" and "Two" end up with one empty line between them.
    const QString body = joinedLines(decodeEntities(text));
    return heading.isEmpty() ? body : u"Title: "_s + heading + u"\n\n"_s + body;
}

} // namespace wendroft::WebPageText
