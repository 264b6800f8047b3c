/*
 * Turns HTML into lines that say what a reader sees, so that two renderings compare equal despite
 * different inline nesting or white space. Reader::read() walks the text once and hands each piece
 * to readTag(), readEntity() or character(). Characters gather in m_run while their look stays the
 * same, and flush() makes the run a line; it has to run before a tag adds its own line, or the
 * text would land after it. Inline tags change only the state that look() reads, while block tags
 * also reset it. joinCalloutMarkers() then works on the finished lines.
 */
#include "ReaderView.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

namespace wendroft::test {

namespace {

using namespace Qt::StringLiterals;

// Tags that style text where they stand; every other tag is a block of its own.
const QStringList kInlineTags { u"a"_s, u"abbr"_s, u"b"_s, u"big"_s, u"cite"_s, u"code"_s, u"del"_s,
    u"em"_s, u"font"_s, u"i"_s, u"ins"_s, u"kbd"_s, u"mark"_s, u"q"_s, u"s"_s, u"samp"_s,
    u"small"_s, u"span"_s, u"strike"_s, u"strong"_s, u"sub"_s, u"sup"_s, u"tt"_s, u"u"_s,
    u"var"_s };

// Gives raw HTML tags the name of the tag that Markdown produces, so both count as one style.
QString styleName(const QString& tag)
{
    if (tag == u"b")
        return u"strong"_s;
    if (tag == u"i")
        return u"em"_s;
    if (tag == u"s" || tag == u"strike")
        return u"del"_s;
    return tag;
}

// A no-break space is not among these, so it stays in the text.
bool isCollapsible(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

struct Tag
{
    QString name; // lower case
    bool closing = false;
    // Sorted by name, so the order in which attributes were written does not show.
    std::map<QString, QString> attributes;

    QString attribute(const QString& key) const
    {
        const auto found = attributes.find(key);
        return found == attributes.end() ? QString() : found->second;
    }
};

// How a character looks: its styles in name order and the link it belongs to.
struct Look
{
    QStringList styles;
    QString link;

    // Empty for plain text, "em+strong" for styles alone and " -> u" for a link alone. Runs are
    // split wherever this string changes.
    QString key() const
    {
        QString out = styles.join(u'+');
        if (!link.isEmpty())
            out += u" -> "_s + link;
        return out;
    }

    Look common(const Look& other) const
    {
        Look out;
        for (const QString& style : styles) {
            if (other.styles.contains(style))
                out.styles << style;
        }
        if (link == other.link)
            out.link = link;
        return out;
    }
};

class Reader
{
public:
    QStringList read(const QString& html);

private:
    qsizetype readTag(const QString& html, qsizetype at);
    qsizetype readEntity(const QString& html, qsizetype at);
    void character(QChar c);
    void append(QChar c, const Look& look);
    void tag(const Tag& t);
    void inlineTag(const Tag& t);
    void blockTag(const Tag& t);
    void flush();
    Look look() const;

    QStringList m_lines;
    // Open tags per style, counted because the same style can be opened twice.
    std::map<QString, int> m_styles;
    QStringList m_links;
    int m_pre = 0;
    QString m_run;
    QString m_runKey;
    bool m_blockHasText = false;
    // White space was met but not yet written; it is dropped if the block ends first.
    bool m_pendingSpace = false;
    Look m_lastLook;
};

QStringList Reader::read(const QString& html)
{
    for (qsizetype at = 0; at < html.size();) {
        if (html[at] == u'<')
            at = readTag(html, at);
        else if (html[at] == u'&')
            at = readEntity(html, at);
        else
            character(html[at++]);
    }
    flush();
    return m_lines;
}

// Comments, declarations and processing instructions are skipped; a "<" that opens no tag is
// text.
qsizetype Reader::readTag(const QString& html, qsizetype at)
{
    const auto skipTo = [&](QStringView end) {
        const qsizetype found = html.indexOf(end, at);
        return found < 0 ? html.size() : found + end.size();
    };
    const QStringView rest = QStringView(html).mid(at);
    // Tested before the plain declaration, which ends at the first ">", since a comment may hold
    // one in its text.
    if (rest.startsWith(u"<!--"))
        return skipTo(u"-->");
    if (rest.startsWith(u"<!") || rest.startsWith(u"<?"))
        return skipTo(u">");
    // Quoted values are matched whole, so a ">" inside one does not end the tag.
    static const QRegularExpression tagPattern(
        u"^<(/?)([A-Za-z][A-Za-z0-9-]*)"
        u"((?:\\s+[^\\s=>/]+(?:\\s*=\\s*(?:\"[^\"]*\"|'[^']*'|"
        u"[^\\s\"'=<>`]+))?)*)\\s*/?>"_s);
    static const QRegularExpression attributePattern(
        u"([^\\s=>/]+)(?:\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+)))?"_s);
    const QRegularExpressionMatch m = tagPattern.match(rest);
    if (!m.hasMatch()) {
        character(html[at]);
        return at + 1;
    }
    Tag t { m.captured(2).toLower(), !m.captured(1).isEmpty(), {} };
    for (auto it = attributePattern.globalMatch(m.captured(3)); it.hasNext();) {
        const QRegularExpressionMatch a = it.next();
        // At most one of the three groups holds the value, for double, single or no quotes, so
        // adding them picks it. An attribute without a value gets an empty one.
        t.attributes[a.captured(1).toLower()] = a.captured(2) + a.captured(3) + a.captured(4);
    }
    tag(t);
    return at + m.capturedLength();
}

qsizetype Reader::readEntity(const QString& html, qsizetype at)
{
    static const QRegularExpression entity(
        u"^&(?:#([0-9]{1,7})|#[xX]([0-9a-fA-F]{1,6})|(amp|lt|gt|quot|apos));"_s);
    const QRegularExpressionMatch m = entity.match(QStringView(html).mid(at));
    if (!m.hasMatch()) {
        character(html[at]);
        return at + 1;
    }
    QString decoded;
    if (!m.captured(1).isEmpty()) {
        const auto scalar = char32_t(m.captured(1).toUInt());
        decoded = QString::fromUcs4(&scalar, 1);
    } else if (!m.captured(2).isEmpty()) {
        const auto scalar = char32_t(m.captured(2).toUInt(nullptr, 16));
        decoded = QString::fromUcs4(&scalar, 1);
    } else {
        static const std::map<QString, QString> named { { u"amp"_s, u"&"_s }, { u"lt"_s, u"<"_s },
            { u"gt"_s, u">"_s }, { u"quot"_s, u"\""_s }, { u"apos"_s, u"'"_s } };
        // The pattern admits only these five names, so at() finds its key.
        decoded = named.at(m.captured(3));
    }
    // A character beyond the 16-bit range passes as two halves with the same look, so they stay in
    // one run.
    for (const QChar c : decoded)
        character(c);
    return at + m.capturedLength();
}

void Reader::character(QChar c)
{
    if (m_pre > 0) {
        append(c, look());
        return;
    }
    if (isCollapsible(c)) {
        // White space before a block's first text is dropped, and a longer run only sets the flag
        // again: "  a", several blanks, "b  " reads as "a b".
        m_pendingSpace = m_blockHasText;
        return;
    }
    const Look current = look();
    // The space takes only what both neighbours share: between em text and em+strong text it is
    // em, and beside a link it stays outside.
    if (m_pendingSpace)
        append(u' ', m_lastLook.common(current));
    m_pendingSpace = false;
    append(c, current);
    m_lastLook = current;
    m_blockHasText = true;
}

void Reader::append(QChar c, const Look& look)
{
    const QString key = look.key();
    if (key != m_runKey)
        flush();
    m_runKey = key;
    m_run += c;
}

void Reader::tag(const Tag& t)
{
    if (t.name == u"br") {
        flush();
        m_lines << u"<br>"_s;
        m_pendingSpace = false;
    } else if (t.name == u"img") {
        // The space belongs to the text before the image, so it must be written before that run is
        // flushed.
        if (m_pendingSpace)
            append(u' ', m_lastLook.common(look()));
        m_pendingSpace = false;
        flush();
        m_lines << u"<img src=\""_s + t.attribute(u"src"_s) + u"\" alt=\""_s + t.attribute(u"alt"_s)
                + u"\">"_s;
        m_blockHasText = true;
    } else if (kInlineTags.contains(t.name)) {
        inlineTag(t);
    } else {
        blockTag(t);
    }
}

void Reader::inlineTag(const Tag& t)
{
    if (t.name == u"a") {
        if (t.closing && !m_links.isEmpty())
            m_links.removeLast();
        else if (!t.closing)
            m_links << t.attribute(u"href"_s);
        return;
    }
    int& count = m_styles[styleName(t.name)];
    // Stops at zero, because a stray closing tag counted as -1 would cancel the next opening one.
    count = t.closing ? std::max(0, count - 1) : count + 1;
}

// A block starts or ends: text runs and unclosed inline tags end with it.
void Reader::blockTag(const Tag& t)
{
    flush();
    if (t.name == u"pre")
        m_pre = t.closing ? std::max(0, m_pre - 1) : m_pre + 1;
    QString line = t.closing ? u"</"_s : u"<"_s;
    line += t.name;
    if (!t.closing) {
        for (const auto& [name, value] : t.attributes)
            line += u' ' + name + u"=\""_s + value + u'"';
    }
    m_lines << line + u'>';
    // An inline tag left open ends with its block instead of styling the blocks after it.
    m_styles.clear();
    m_links.clear();
    m_blockHasText = false;
    m_pendingSpace = false;
    m_lastLook = {};
}

void Reader::flush()
{
    if (m_run.isEmpty())
        return;
    m_lines << (m_runKey.isEmpty() ? u"text: "_s : u"text ["_s + m_runKey + u"]: "_s) + m_run;
    m_run.clear();
    m_runKey.clear();
}

Look Reader::look() const
{
    Look out;
    // The map runs in name order, which is what makes em inside strong equal to strong inside em.
    for (const auto& [style, count] : m_styles) {
        if (count > 0)
            out.styles << style;
    }
    if (!m_links.isEmpty())
        out.link = m_links.back();
    return out;
}

// "[!NOTE]" alone on a quote's first line and "[!NOTE] text" read as the same callout.
void joinCalloutMarkers(QStringList& lines)
{
    static const QRegularExpression marker(u"^text: \\[!([A-Za-z]+)\\]( (.*))?$"_s);
    for (qsizetype i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i] != u"<blockquote>" || lines[i + 1] != u"<p>")
            continue;
        const QRegularExpressionMatch m = marker.match(lines[i + 2]);
        if (!m.hasMatch())
            continue;
        const QString callout = u"callout "_s + m.captured(1).toUpper();
        // The marker's line feed was folded into a space, so "text: [!NOTE] text" becomes "callout
        // NOTE" above the paragraph, which keeps "text: text".
        if (!m.captured(3).isEmpty()) {
            lines[i + 2] = u"text: "_s + m.captured(3);
            lines.insert(i + 1, callout);
        } else if (i + 4 < lines.size() && lines[i + 3] == u"</p>" && lines[i + 4] == u"<p>") {
            // The marker fills a paragraph of its own. Its three lines go and the callout takes
            // their place, giving the same lines as the case above.
            lines.remove(i + 1, 3);
            lines.insert(i + 1, callout);
        } else if (i + 3 < lines.size() && lines[i + 3] == u"<br>") {
            // Only the marker and the break go; the paragraph's opening line stays for the text
            // that follows.
            lines.remove(i + 2, 2);
            lines.insert(i + 1, callout);
        }
    }
}

} // namespace

QStringList readerView(const QString& html)
{
    // Each call needs a new Reader, as read() adds to lines and state that it does not clear.
    QStringList lines = Reader().read(html);
    joinCalloutMarkers(lines);
    return lines;
}

} // namespace wendroft::test
