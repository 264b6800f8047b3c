// The importer's shared pieces: raw-line paragraphs and the placeholders that stand for inline
// formulas while a segment is parsed.
#include "Markdown/MarkdownImporterInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"
#include "BlockModel/BlockInfo.h"

namespace wendroft {

namespace {

// A placeholder is the opening character, a decimal index into m_formulas and the closing
// character, so formula 12 reads U+E000, "12", U+E001. extractInlineMath writes this form with
// constants of its own, which must stay equal to these.
constexpr QChar kPlaceholderOpen = QChar(0xE000);
constexpr QChar kPlaceholderClose = QChar(0xE001);
// Seven digits keep the index below ten million, so building it up digit by digit cannot overflow.
constexpr qsizetype kMaxPlaceholderDigits = 7;
// Marks the line feeds after paragraphs until the assembly gives them their paragraph's map.
const QString kParagraphEnd = QStringLiteral("md.paragraphEnd");

} // namespace

MarkdownImport::MarkdownImport(std::optional<QUrl> baseURL)
    : m_baseURL(std::move(baseURL))
{ }

QStringList MarkdownImport::parsedLines(const QStringList& lines) const
{
    if (!m_hasReturns)
        return lines;
    QStringList parsed = lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].contains(u'\r'))
            continue;
        QString& line = parsed[i];
        // The final return belongs to the line ending and goes; those inside become spaces, so
        // "a\rb\r" is read as "a b". The list keeps one entry per source line, which lets line
        // numbers index both lists.
        if (line.endsWith(u'\r'))
            line.chop(1);
        line.replace(u'\r', u' ');
    }
    return parsed;
}

void MarkdownImport::appendVerbatim(QStringView line, AttributedStringBuilder& into)
{
    // A paragraph separator or a carriage return inside the line would end the paragraph there
    // and split one source line in two. A final carriage return is the line's own ending. Most
    // lines have neither and go in as they are.
    const auto inside = [&](qsizetype i) {
        return isParagraphTerminator(line[i]) && !(line[i] == u'\r' && i + 1 == line.size());
    };
    qsizetype first = 0;
    while (first < line.size() && !inside(first))
        ++first;
    if (first == line.size()) {
        into.append(line, {});
        return;
    }
    QString copy = line.toString();
    for (qsizetype i = first; i < copy.size(); ++i) {
        // One character replaces one, so the line keeps its length.
        if (inside(i))
            copy[i] = u' ';
    }
    into.append(copy, {});
}

void MarkdownImport::endParagraph(AttributedStringBuilder& into)
{
    // Two line feeds in a row, as an empty paragraph leaves them, get different values and so
    // differ in their attributes. Both sets are static because the sharing test has to meet the
    // same object on every call.
    static const Attributes first { { kParagraphEnd, AttributeValue(0) } };
    static const Attributes second { { kParagraphEnd, AttributeValue(1) } };
    into.append(u"\n", into.lastAttributes().isSharedWith(first) ? second : first);
}

MarkdownImport::Paragraphs MarkdownImport::rawParagraphs(const QStringList& lines, RawKind kind,
    const QList<Container>& chain, AttributedStringBuilder& into)
{
    // All the lines share one info, and with it one block ID.
    const auto info = std::make_shared<const BlockInfo>(Leaf::Raw { BlockID::next(), kind }, chain);
    Paragraphs paragraphs;
    paragraphs.reserve(lines.size());
    for (const QString& line : lines) {
        const int start = into.length();
        appendVerbatim(line, into);
        // The length leaves out the line feed that follows, so an empty line gives a paragraph of
        // length 0.
        paragraphs.append({ start, into.length() - start, info });
        endParagraph(into);
    }
    return paragraphs;
}

// Takes the content from this paragraph to the end, then appends the edited text and the later
// paragraphs again. The list must therefore cover everything behind the paragraph, or that text is
// lost. With paragraphs at 10 (length 3) and 14 (length 5), growing the first to 6 moves the
// second to 17.
void MarkdownImport::editParagraph(
    Paragraphs& paragraphs, qsizetype at, const std::function<void(AttributedString&)>& edit)
{
    const int from = paragraphs[at].start;
    const AttributedString taken = m_content.takeFrom(from);
    AttributedString edited = taken.attributedSubstring({ 0, paragraphs[at].length });
    edit(edited);
    paragraphs[at].length = edited.length();
    m_content.append(edited);
    endParagraph(m_content);
    for (qsizetype i = at + 1; i < paragraphs.size(); ++i) {
        Paragraph& later = paragraphs[i];
        const int start = m_content.length();
        // The old start still locates the text within what was taken, so it is overwritten only
        // after this copy.
        m_content.append(taken, { later.start - from, later.length });
        endParagraph(m_content);
        later.start = start;
    }
}

std::optional<MarkdownImport::Placeholder> MarkdownImport::placeholder(
    QStringView text, qsizetype at) const
{
    if (at >= text.size() || text[at] != kPlaceholderOpen)
        return std::nullopt;
    qsizetype end = at + 1;
    qsizetype number = 0;
    while (end < text.size() && end - at - 1 < kMaxPlaceholderDigits && text[end] >= u'0'
        && text[end] <= u'9') {
        number = number * 10 + (text[end].unicode() - u'0');
        ++end;
    }
    const qsizetype digits = end - at - 1;
    // An index without a formula is refused too, which also keeps the lookup in restore() within
    // bounds.
    if (digits == 0 || end >= text.size() || text[end] != kPlaceholderClose
        || number >= m_formulas.size())
        return std::nullopt;
    return Placeholder { number, end + 1 };
}

QString MarkdownImport::restore(const QString& text) const
{
    if (m_formulas.isEmpty() || !text.contains(kPlaceholderOpen))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (const std::optional<Placeholder> found = placeholder(text, i)) {
            // The source goes back rather than the latex, so a pipe escaped in a table cell keeps
            // its backslash.
            result += u'$' + m_formulas[found->index].source + u'$';
            i = found->next;
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}

} // namespace wendroft
