/*
 * Splits Markdown source into lines, finds its headings, and converts lines to and from the
 * numbered listing. Lines and the detail helpers cut at line feeds and join again without loss.
 * headings() makes one pass that skips front matter, fenced code and math, and outlineText()
 * prints what it found. numbered() writes the "N| " prefix that strippingLineNumbers() takes off,
 * so a change to that format must be made in both.
 */
#include "AI/Core/MarkdownText.h"
#include "AI/Core/MarkdownTextInternal.h"
#include "AI/Core/UnicodeText.h"
#include "Markdown/FrontMatter.h"
#include "Markdown/LineText.h"

namespace wendroft::MarkdownText {

using namespace Qt::StringLiterals;

namespace detail {

QStringList splitAtLineFeeds(QStringView text)
{
    QStringList pieces;
    for (const QStringView piece : text.split(u'\n'))
        pieces.append(piece.toString());
    return pieces;
}

QString joinLines(const QStringList& lines, bool trailingNewline)
{
    QString text = lines.join(u'\n');
    if (trailingNewline)
        text.append(u'\n');
    return text;
}

qsizetype lineFeedCount(QStringView text)
{
    return text.count(u'\n');
}

std::optional<AtxHeading> atxHeading(QStringView line)
{
    const std::optional<int> level = atxHeadingLevel(line);
    if (!level)
        return std::nullopt;
    // For "  ## Title ##" this skips two spaces and two signs and leaves "Title ##"; the closing
    // run then starts at 6, after a blank, and the title becomes "Title".
    QStringView title = trimmedLine(line.sliced(leadingSpaces(line) + *level));
    // A closing run of "#" counts only at the start or after a blank: "C#" keeps its sign.
    qsizetype runStart = title.size();
    while (runStart > 0 && title[runStart - 1] == u'#')
        --runStart;
    if (runStart < title.size()) {
        if (runStart == 0)
            title = {};
        else if (isSpaceOrTab(title[runStart - 1]))
            title = trimmedLine(title.first(runStart - 1));
    }
    return AtxHeading { *level, title.toString() };
}

} // namespace detail

using namespace detail;

namespace {

// A line of a file with CRLF endings keeps its carriage return; the Markdown on it ends before.
QStringView withoutCarriageReturn(QStringView line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// Whether a line can be the text of an underlined heading. Without this test a list item or a
// quote followed by "---" would be listed as a heading, although the dashes are a thematic break
// there.
bool isSetextCandidate(QStringView line)
{
    const QStringView text = trimmedLine(line);
    if (text.isEmpty() || leadingSpaces(line) > 3)
        return false;
    const QChar first = text.front();
    if (first == u'>' || first == u'|' || first == u'<' || first == u'#')
        return false;
    return !isListItem(text) && !openingFence(line);
}

// Where the heading scan starts: after the front matter the editor shows.
qsizetype scanStart(const QStringList& lines)
{
    const std::optional<qsizetype> end = frontMatterEnd(lines);
    return end ? *end + 1 : 0;
}

// Looser than the importer's math blocks (unindented "$$", closed within 100 lines): the
// assistant only needs to skip what cannot hold a heading, and a lone "$$" line never does.
bool isMathDelimiter(QStringView line)
{
    return trimmedLine(line) == u"$$"_s;
}

// The length of a "^\s*\d+\|[ ]?" prefix: Unicode white space and decimal digits.
std::optional<qsizetype> listingPrefixLength(QStringView line)
{
    qsizetype at = 0;
    while (at < line.size() && line[at].isSpace()) // every white space character is in the BMP
        ++at;
    const qsizetype digitsStart = at;
    while (at < line.size()) {
        // Decimal digits outside the BMP take two UTF-16 units, so a surrogate pair is read as one
        // code point and skipped as a whole.
        const bool pair
            = line[at].isHighSurrogate() && at + 1 < line.size() && line[at + 1].isLowSurrogate();
        const char32_t c
            = pair ? QChar::surrogateToUcs4(line[at], line[at + 1]) : line[at].unicode();
        if (!QChar::isDigit(c))
            break;
        at += pair ? 2 : 1;
    }
    // At least one digit is required, with the bar right behind the digits. "  12| text" gives a
    // length of 6.
    if (at == digitsStart || at == line.size() || line[at] != u'|')
        return std::nullopt;
    ++at;
    // Only one blank after the bar belongs to the prefix; further ones are the line's own
    // indentation and stay.
    if (at < line.size() && line[at] == u' ')
        ++at;
    return at;
}

} // namespace

Lines::Lines(QStringView text)
{
    // Splitting an empty text would give one empty piece, which would then be mistaken for a
    // trailing line feed.
    if (text.isEmpty())
        return;
    lines = splitAtLineFeeds(text);
    // "a\nb\n" splits into "a", "b" and "", and the empty last piece becomes the flag. For "\n"
    // one empty line remains with the flag set, so text() restores it exactly.
    if (lines.back().isEmpty()) {
        lines.removeLast();
        trailingNewline = true;
    }
}

QString Lines::text() const
{
    return joinLines(lines, trailingNewline);
}

QStringList splitLines(QStringView text)
{
    return Lines(text).lines;
}

QString numbered(const QStringList& lines, int from, int to, int maxLineLength)
{
    if (from < 1 || to < from || to > lines.size())
        return {};
    const qsizetype width = QString::number(to).size();
    QStringList entries;
    entries.reserve(to - from + 1);
    for (int number = from; number <= to; ++number) {
        entries.append(QString::number(number).rightJustified(width, u' ') + u"| "_s
            + UnicodeText::truncated(lines[number - 1], maxLineLength, u"…[line truncated]"_s));
    }
    return entries.join(u'\n');
}

std::optional<QString> strippingLineNumbers(QStringView text)
{
    QStringList pieces = splitAtLineFeeds(text);
    bool stripped = false;
    for (QString& piece : pieces) {
        // A blank line may have lost its prefix, so it is kept as it is and does not count as
        // evidence of a listing.
        if (isBlank(piece))
            continue;
        const std::optional<qsizetype> prefix = listingPrefixLength(piece);
        if (!prefix)
            return std::nullopt;
        piece.remove(0, *prefix);
        stripped = true;
    }
    if (!stripped)
        return std::nullopt;
    return pieces.join(u'\n');
}

QList<Heading> headings(const QStringList& lines)
{
    QList<Heading> found;
    std::optional<Fence> fence;
    bool inMath = false;
    for (qsizetype index = scanStart(lines); index < lines.size(); ++index) {
        const QStringView line = withoutCarriageReturn(lines[index]);
        // Inside a fence only its closing line matters, so a "# comment" in code is not taken for
        // a heading. A fence that is never closed hides the rest of the text.
        if (fence) {
            if (isClosingFence(line, *fence))
                fence.reset();
            continue;
        }
        if (inMath) {
            inMath = !isMathDelimiter(line);
            continue;
        }
        // The assignment is intended: the opened fence is kept because isClosingFence() needs it
        // to recognise the matching end.
        if ((fence = openingFence(line)))
            continue;
        if (isMathDelimiter(line)) {
            inMath = true;
            continue;
        }
        const int number = int(index) + 1;
        if (const std::optional<AtxHeading> atx = atxHeading(line)) {
            found.append({ atx->level, atx->title, number, 1 });
            continue;
        }
        if (index + 1 >= lines.size())
            continue;
        const std::optional<int> level
            = setextUnderlineLevel(withoutCarriageReturn(lines[index + 1]));
        // The line above must be blank or absent, so only a paragraph of a single line becomes an
        // underlined heading; two text lines above "---" give none.
        if (level && isSetextCandidate(line)
            && (index == 0 || isBlank(withoutCarriageReturn(lines[index - 1])))) {
            found.append({ *level, trimmedLine(line).toString(), number, 2 });
            // Steps over the underline, so that it is not examined as a line of its own.
            ++index;
        }
    }
    return found;
}

QString outlineText(const QList<Heading>& headings)
{
    QStringList entries;
    entries.reserve(headings.size());
    for (const Heading& heading : headings) {
        entries.append(u'L' + QString::number(heading.line) + u"  "_s + QString(heading.level, u'#')
            + u' ' + heading.title);
    }
    return entries.join(u'\n');
}

} // namespace wendroft::MarkdownText
