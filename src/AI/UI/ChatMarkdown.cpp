/*
 * Turns Markdown into the blocks and frames of a QTextDocument, written through one cursor. The
 * constructor empties the document, run hands the current line to block, which picks a handler by
 * how the line starts and returns the index to go on from, and finish tidies the end. Prose goes
 * through inlineText, which parses a single line with cmark-gfm and walks its nodes, while code
 * and table lines go in unparsed. The flags m_hasBlock and m_afterFrame tell whether the next line
 * needs a new block or takes an empty one already there.
 */
#include "AI/UI/ChatMarkdown.h"

#include "AI/UI/ChatLooks.h"
#include "Appearance/Palette.h"
#include "Markdown/LineText.h"
#include "Platform/Markdown/MarkdownDocument.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>
#include <optional>

namespace wendroft::ChatMarkdown {
namespace {

using namespace Qt::Literals::StringLiterals;

// Pixels added between the lines of a block, not a factor of the font's height.
constexpr qreal kLineSpacing = 2.5;
constexpr qreal kBodySize = 13;
// chatFont rounds to whole pixels, so this becomes 12.
constexpr qreal kCodeSize = 11.5;

// A heading without its marks; level is how many there were, 1 to 6.
struct HeadingLine
{
    int level = 1;
    QString text;
};

// A list item ready to show: level is the depth from 0 to 4, and marker is what gets drawn, a
// bullet, a box or a number as the source has it, such as "12)".
struct ListLine
{
    int level = 0;
    QString marker;
    QString text;
};

QString trimmedHorizontally(QStringView text)
{
    return trimmedLine(text).toString();
}

// One to six "#" and then a space make a heading: "## Plan" gives level 2 and "Plan", while "#tag"
// and "####### x" give nothing. The size is tested before the character after the marks is read,
// so a line of marks alone stays within bounds.
std::optional<HeadingLine> heading(const QString& trimmed)
{
    qsizetype count = 0;
    while (count < trimmed.size() && trimmed[count] == u'#')
        ++count;
    if (count < 1 || count > 6 || count == trimmed.size() || trimmed[count] != u' ')
        return std::nullopt;
    return HeadingLine { int(count), trimmedHorizontally(QStringView(trimmed).sliced(count + 1)) };
}

// Takes the untrimmed line, because its leading spaces set the level.
std::optional<ListLine> listItem(const QString& line)
{
    qsizetype spaces = 0;
    while (spaces < line.size() && line[spaces] == u' ')
        ++spaces;
    // Two spaces make a level and an odd one is dropped: 5 spaces give level 2, and 12 give 6, cut
    // to 4.
    const int level = int(std::min<qsizetype>(spaces / 2, 4));
    const QStringView rest = QStringView(line).sliced(spaces);
    if (rest.size() >= 2 && (rest[0] == u'-' || rest[0] == u'*' || rest[0] == u'+')
        && rest[1] == u' ') {
        QString text = trimmedHorizontally(rest.sliced(2));
        QString marker = u"\u2022"_s;
        // Task boxes are looked for only after a bullet. "- [x] Pay" leaves "[x] Pay" here, and
        // dropping four characters leaves "Pay" behind a ticked box; a capital X works too.
        if (text.startsWith(u"[ ] ")) {
            text.remove(0, 4);
            marker = u"\u2610"_s;
        } else if (text.toLower().startsWith(u"[x] ")) {
            text.remove(0, 4);
            marker = u"\u2611"_s;
        }
        return ListLine { level, marker, text };
    }
    // Reads up to four digits so that a number of more than three can be told and refused: "2024.
    // A good year" stops at 4 and is no item, while "12) Buy" gives the marker "12)" and the text
    // "Buy".
    qsizetype digits = 0;
    while (digits < rest.size() && digits < 4 && rest[digits].isNumber())
        ++digits;
    // The size test leaves room for the delimiter and the space that are read next.
    if (digits < 1 || digits > 3 || rest.size() < digits + 2)
        return std::nullopt;
    const QChar delimiter = rest[digits];
    if ((delimiter != u'.' && delimiter != u')') || rest[digits + 1] != u' ')
        return std::nullopt;
    return ListLine { level, rest.first(digits + 1).toString(),
        trimmedHorizontally(rest.sliced(digits + 2)) };
}

// The first character sets the mark that the rest must repeat, with spaces allowed between: "***"
// and "* * *" are dividers, "-*-" is not.
bool isDivider(const QString& trimmed)
{
    if (trimmed.size() < 3)
        return false;
    const QChar first = trimmed[0];
    if (first != u'-' && first != u'*' && first != u'_')
        return false;
    return std::all_of(
        trimmed.begin(), trimmed.end(), [first](QChar c) { return c == first || c == u' '; });
}

// Whatever follows the three marks, such as a language name, is not looked at.
bool opensFence(const QString& trimmed)
{
    return trimmed.startsWith(u"```") || trimmed.startsWith(u"~~~");
}

// The trimmed lines from `index` on that begin with `mark`; gives the index after them.
qsizetype takeLines(const QStringList& lines, qsizetype index, QChar mark, QStringList& taken)
{
    for (; index < lines.size(); ++index) {
        QString trimmed = trimmedHorizontally(lines[index]);
        if (!trimmed.startsWith(mark))
            break;
        taken.append(std::move(trimmed));
    }
    return index;
}

class Renderer
{
public:
    Renderer(bool dark, QTextDocument& document)
        : m_dark(dark)
        , m_document(document)
        , m_cursor(&document)
    {
        // Once cleared, the document still has the one empty block Qt always keeps. The cursor
        // stands in it, and m_hasBlock being false says that it is free to take.
        m_document.clear();
        m_document.setDocumentMargin(0);
        QTextOption option = m_document.defaultTextOption();
        // Code lines break anywhere; words of prose still break at their boundaries.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_document.setDefaultTextOption(option);
        m_document.setDefaultFont(chatFont(kBodySize));
    }

    // The loop ends because each path through block returns an index beyond the one it was given;
    // a new kind of block has to keep to that.
    void run(const QString& markdown)
    {
        const QStringList lines = markdown.split(u'\n');
        qsizetype index = 0;
        while (index < lines.size())
            index = block(lines, index);
    }

private:
    QColor colour(const DynamicColorPtr& colour) const { return colour->resolved(m_dark); }

    // Renders the block that starts at the line and gives the index of the line after it.
    qsizetype block(const QStringList& lines, qsizetype index)
    {
        const QString& line = lines[index];
        const QString trimmed = trimmedHorizontally(line);
        // Blank lines make no block; the gaps in the result come from the margins of the blocks.
        if (trimmed.isEmpty())
            return index + 1;
        if (opensFence(trimmed))
            return code(lines, index, trimmed.first(3));
        if (const auto found = heading(trimmed)) {
            const bool large = found->level <= 2;
            QTextBlockFormat format = paragraphFormat();
            format.setTopMargin(6);
            format.setBottomMargin(4);
            addInline(found->text, chatFont(large ? 16 : 14, QFont::DemiBold),
                colour(Palette::textPrimary()), format);
            return index + 1;
        }
        // Tested before list items, because "- - -" and "* * *" would pass as bullets too.
        if (isDivider(trimmed)) {
            QTextBlockFormat format = paragraphFormat();
            format.setTopMargin(4);
            format.setBottomMargin(4);
            newBlock(format);
            // The divider is text, 24 box-drawing characters, so its length does not follow the
            // width of the view.
            m_cursor.insertText(QString(24, QChar(0x2500)),
                charFormat(chatFont(kBodySize), colour(Palette::divider())));
            return index + 1;
        }
        if (const auto item = listItem(line)) {
            list(*item);
            return index + 1;
        }
        // takeLines repeats this test, so it takes at least the current line, and a quote's frame
        // has at least one block to fill.
        if (trimmed.startsWith(u'>'))
            return quote(lines, index);
        if (trimmed.startsWith(u'|'))
            return table(lines, index);
        return paragraph(lines, index);
    }

    // Takes lines untrimmed, to keep their indentation, until one begins with the same three
    // marks; "~~~" inside a block opened by backticks is just code. Without a closing fence the
    // code runs to the last line.
    qsizetype code(const QStringList& lines, qsizetype index, const QString& fence)
    {
        QStringList body;
        qsizetype next = index + 1;
        while (next < lines.size() && !trimmedHorizontally(lines[next]).startsWith(fence))
            body.append(lines[next++]);
        // A fence with nothing in it still shows as one line.
        if (body.isEmpty())
            body.append(QString());
        QTextFrameFormat frame;
        frame.setBackground(colour(Palette::codeInlineBackground()));
        frame.setPadding(7);
        frame.setTopMargin(3);
        frame.setBottomMargin(5);
        frame.setBorder(0);
        const QTextCharFormat format
            = charFormat(chatFont(kCodeSize, QFont::Normal, ChatFontFamily::Fixed),
                colour(Palette::textPrimary()));
        inFrame(frame, body.size(), [&](qsizetype i) {
            // Inserting an empty string would add no text in the code font, so a space holds the
            // height of an empty line.
            m_cursor.insertText(body[i].isEmpty() ? u" "_s : body[i], format);
        });
        return next < lines.size() ? next + 1 : next;
    }

    void list(const ListLine& item)
    {
        // The negative indent hangs the marker to the left of the text. At level 2 the marker
        // starts at 36, and the margin and the tab stop are both 52, so wrapped lines begin under
        // the text and not under the marker.
        const qreal first = item.level * 16 + 4;
        QTextBlockFormat format = paragraphFormat();
        format.setBottomMargin(3);
        format.setLeftMargin(first + 16);
        format.setTextIndent(-16);
        format.setTabPositions({ QTextOption::Tab(first + 16, QTextOption::LeftTab) });
        newBlock(format);
        m_cursor.insertText(
            item.marker + u'\t', charFormat(chatFont(kBodySize), colour(Palette::textSecondary())));
        inlineText(item.text, chatFont(kBodySize), colour(Palette::textPrimary()));
    }

    qsizetype quote(const QStringList& lines, qsizetype index)
    {
        QStringList texts;
        const qsizetype next = takeLines(lines, index, u'>', texts);
        // Only one mark is removed: "> a" gives "a", and ">> a" gives "> a", whose mark is shown
        // as text.
        for (QString& text : texts)
            text = trimmedHorizontally(QStringView(text).sliced(1));
        QTextFrameFormat frame;
        frame.setPadding(0);
        frame.setProperty(kQuoteFrameProperty, true);
        frame.setTopMargin(2);
        frame.setBottomMargin(5);
        frame.setBorder(0);
        QTextBlockFormat format = paragraphFormat();
        format.setLeftMargin(9);
        inFrame(frame, texts.size(), [&](qsizetype i) {
            // Replaces the format inFrame has just set, to move the text off the left edge, where
            // the quote's bar is painted.
            m_cursor.setBlockFormat(format);
            inlineText(texts[i], chatFont(kBodySize), colour(Palette::textSecondary()));
        });
        return next;
    }

    // Rows are not split into cells: each is shown as written, pipes and separator row included,
    // in the fixed font. Columns line up only as far as the source aligns them.
    qsizetype table(const QStringList& lines, qsizetype index)
    {
        QStringList rows;
        const qsizetype next = takeLines(lines, index, u'|', rows);
        const QTextCharFormat format
            = charFormat(chatFont(kCodeSize, QFont::Normal, ChatFontFamily::Fixed),
                colour(Palette::textPrimary()));
        for (qsizetype i = 0; i < rows.size(); ++i) {
            QTextBlockFormat block = paragraphFormat();
            block.setTopMargin(i == 0 ? 2 : 0);
            block.setBottomMargin(i == rows.size() - 1 ? 6 : 0);
            newBlock(block);
            m_cursor.insertText(rows[i], format);
        }
        return next;
    }

    // The first line is taken untested, since block has ruled out the other kinds. Later lines
    // join until a blank one or one that starts a block of its own.
    qsizetype paragraph(const QStringList& lines, qsizetype index)
    {
        QStringList taken { trimmedHorizontally(lines[index]) };
        qsizetype next = index + 1;
        for (; next < lines.size(); ++next) {
            const QString trimmed = trimmedHorizontally(lines[next]);
            if (trimmed.isEmpty() || opensFence(trimmed) || trimmed.startsWith(u'>')
                || trimmed.startsWith(u'|') || heading(trimmed) || listItem(lines[next]))
                break;
            taken.append(trimmed);
        }
        for (qsizetype i = 0; i < taken.size(); ++i) {
            QTextBlockFormat format = paragraphFormat();
            // Each source line is its own block, so only the last gets the gap that sets
            // paragraphs apart.
            format.setBottomMargin(i == taken.size() - 1 ? 6 : 0);
            addInline(taken[i], chatFont(kBodySize), colour(Palette::textPrimary()), format);
        }
        return next;
    }

    static QTextBlockFormat paragraphFormat()
    {
        QTextBlockFormat format;
        format.setLineHeight(kLineSpacing, QTextBlockFormat::LineDistanceHeight);
        return format;
    }

    static QTextCharFormat charFormat(const QFont& font, const QColor& colour)
    {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(colour);
        return format;
    }

    // The first block of a document exists from the start; every later one is made here.
    // A frame leaves an empty block behind it, which the next line takes.
    void newBlock(const QTextBlockFormat& format)
    {
        if (m_hasBlock && !m_afterFrame)
            m_cursor.insertBlock(format);
        else
            m_cursor.setBlockFormat(format);
        m_hasBlock = true;
        m_afterFrame = false;
    }

    void addInline(const QString& text, const QFont& font, const QColor& colour,
        const QTextBlockFormat& format)
    {
        newBlock(format);
        inlineText(text, font, colour);
    }

    // A frame of `count` blocks, each filled by `fill`; the cursor continues after the frame.
    template <typename Fill>
    void inFrame(const QTextFrameFormat& format, qsizetype count, Fill fill)
    {
        // A frame needs a block before it: at the start that block is empty and takes no space.
        if (!m_hasBlock || m_afterFrame)
            m_cursor.setBlockFormat(emptyFormat());
        // insertFrame puts the cursor into the frame's first, empty block. That one only needs a
        // format, so three lines take two insertBlock calls.
        QTextFrame* frame = m_cursor.insertFrame(format);
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0)
                m_cursor.insertBlock(paragraphFormat());
            else
                m_cursor.setBlockFormat(paragraphFormat());
            fill(i);
        }
        // Leaves the frame for the block behind it; otherwise the text that follows would be
        // written inside the frame.
        m_cursor = frame->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_afterFrame = true;
        m_hasBlock = true;
    }

    // For blocks that Qt requires around frames but that should not show: a fixed line height of 0
    // takes away their space.
    static QTextBlockFormat emptyFormat()
    {
        QTextBlockFormat format;
        format.setLineHeight(0, QTextBlockFormat::FixedHeight);
        return format;
    }

    void inlineText(const QString& text, const QFont& font, const QColor& colour);
    void inlineNode(MarkdownNode node, QTextCharFormat format, const QFont& font);

    bool m_dark;
    QTextDocument& m_document;
    QTextCursor m_cursor;
    // False until something has used the document's first block.
    bool m_hasBlock = false;
    // True while the cursor stands in the unused block behind a frame.
    bool m_afterFrame = false;
    // The prefix character still to be cut from the current line's first literal; empty once that
    // is done.
    QString m_prefixToSkip;

public:
    // Qt keeps one block after a trailing frame: it must take no space.
    void finish()
    {
        if (m_afterFrame)
            m_cursor.setBlockFormat(emptyFormat());
    }
};

// cmark-gfm has no inline-only mode: a leading character reference makes any line a plain
// paragraph (no heading, list, quote or link definition can start with it), and its ";" counts as
// punctuation before the first delimiter, as the start of a line would.
constexpr QStringView kInlinePrefix = u"&#8203;";

// Parses the line behind kInlinePrefix, so that a text like "# x" comes back as plain words, then
// walks the inline nodes. Each line is parsed alone, so emphasis opened on one line cannot close
// on the next.
void Renderer::inlineText(const QString& text, const QFont& font, const QColor& colour)
{
    QTextCharFormat base = charFormat(font, colour);
    const MarkdownDocument parsed
        = MarkdownDocument::parse((kInlinePrefix.toString() + text).toUtf8());
    m_prefixToSkip = QString(QChar(0x200B));
    bool any = false;
    for (MarkdownNode block = parsed.root().firstChild(); block; block = block.next()) {
        for (MarkdownNode node = block.firstChild(); node; node = node.next()) {
            inlineNode(node, base, font);
            any = true;
        }
    }
    // When the parse gives no inline nodes the text goes in as it is, without the prefix.
    if (!any)
        m_cursor.insertText(text, base);
}

// The format is passed by value, so a style reaches a node's children but not its siblings: in
// "**a *b* c**" the b is bold and italic, and the c is only bold again.
void Renderer::inlineNode(MarkdownNode node, QTextCharFormat format, const QFont& font)
{
    switch (node.kind()) {
    case MarkdownNodeKind::Text:
    case MarkdownNodeKind::HtmlInline:
    case MarkdownNodeKind::OtherInline: {
        QString literal
            = node.kind() == MarkdownNodeKind::OtherInline ? node.plainText() : node.literal();
        // Cut once per line, then forgotten, so that a zero-width space further on in the answer
        // stays. In a line that opens with "**" the first literal may be the prefix alone, which
        // leaves nothing to show.
        if (!m_prefixToSkip.isEmpty() && literal.startsWith(m_prefixToSkip))
            literal.remove(0, m_prefixToSkip.size());
        m_prefixToSkip.clear();
        m_cursor.insertText(literal, format);
        return;
    }
    case MarkdownNodeKind::SoftBreak:
    case MarkdownNodeKind::LineBreak:
        // A space instead of a break keeps each rendered line in one block.
        m_cursor.insertText(u" "_s, format);
        return;
    case MarkdownNodeKind::Code: {
        QTextCharFormat code = format;
        // One pixel smaller than the text around it: 12 in a body of 13, 15 in a heading of 16.
        // setFont replaces all font properties, so strikeout is put back by hand, while bold and
        // italic are dropped.
        QFont mono = chatFont(font.pixelSize() - 1, QFont::Normal, ChatFontFamily::Fixed);
        code.setFont(mono);
        code.setFontStrikeOut(format.fontStrikeOut());
        code.setForeground(colour(Palette::codeInlineText()));
        code.setBackground(colour(Palette::codeInlineBackground()));
        m_prefixToSkip.clear();
        m_cursor.insertText(node.literal(), code);
        return;
    }
    case MarkdownNodeKind::Emphasis:
        format.setFontItalic(true);
        break;
    case MarkdownNodeKind::Strong:
        format.setFontWeight(QFont::Bold);
        break;
    case MarkdownNodeKind::Strikethrough:
        format.setFontStrikeOut(true);
        break;
    case MarkdownNodeKind::Link: {
        const QUrl url(node.url());
        const QString scheme = url.scheme().toLower();
        // Other links, among them relative ones, which have no scheme, show their text in the
        // format around them.
        if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
            format.setAnchor(true);
            format.setAnchorHref(url.toString());
            format.setForeground(colour(Palette::brand()));
            format.setFontUnderline(true);
        }
        break;
    }
    // Kinds without a style of their own add nothing, but their children are still shown.
    default:
        break;
    }
    for (MarkdownNode child = node.firstChild(); child; child = child.next())
        inlineNode(child, format, font);
}

} // namespace

// finish has to follow run, since only then is it known whether a frame came last.
void render(const QString& markdown, bool darkAppearance, QTextDocument& document)
{
    Renderer renderer(darkAppearance, document);
    renderer.run(markdown);
    renderer.finish();
}

} // namespace wendroft::ChatMarkdown
