/*
 * Builds Markdown text from random draws. document() gathers lines through blocks(), which calls
 * block() for one piece of content at a time, and block() picks its kind by weight. Lists and
 * quotes call blocks() again one level deeper, then put their markers or indents before the lines
 * that come back. joined() adds the line ends last, so the other methods deal in bare lines. The
 * draws share one generator, so adding, removing or moving a draw changes the documents that
 * existing seeds stand for.
 */
#include "RandomMarkdown.h"

namespace wendroft::test {

namespace {

// Bounds the recursion: from this depth on, block() writes paragraphs in place of lists and
// quotes, and footnote() adds no list. A footnote at depth 2 still calls list() with 3, whose
// content then has depth 4.
constexpr int kMaxDepth = 3;

// Besides words, these are single marks that gain a meaning only from what lands beside them.
const char16_t* const kWords[]
    = { u"alpha", u"beta", u"gamma", u"delta", u"x", u"T", u"note", u"über", u"日本", u"😀", u"a_b",
          u"1.", u"2)", u"#", u"-", u"+", u"*", u"|", u"\\", u"&amp;", u"&", u"<", u">", u"[", u"]",
          u"(", u")", u"!", u"$", u"$$", u"=", u"==", u"~", u"`", u"_", u":", u"^", u"\t" };

// Whole constructs stand beside halves such as "*open" and "close*". [ref], [^1] and [^note] are
// links only if block() or footnote() also happens to write their definition.
const char16_t* const kMarkup[]
    = { u"*em*", u"**strong**", u"***both***", u"_em_", u"__strong__", u"~~struck~~", u"`code`",
          u"`` a`b ``", u"[link](https://example.org)", u"[link](<a b> \"title\")",
          u"<https://example.org>", u"![image](pic.png)", u"$x^2$", u"$a|b$", u"[^1]", u"[^note]",
          u"==mark==", u"<u>under</u>", u"<kbd>K</kbd>", u"<sub>2</sub>", u"<sup>3</sup>",
          u":smile:", u"\\*", u"\\[", u"<b>", u"</b>", u"<!-- c -->", u"[ref]", u"[text][ref]",
          u"*open", u"close*", u"**a *b* c**", u"*a [l](u) b*", u"~single~", u"&#32;", u"&copy;" };

// Lines that open, close or continue something on their own.
const char16_t* const kStrayLines[] = { u"", u"", u" ", u"\t", u"-", u"*", u"+", u"1.", u" ]",
    u"```", u"~~~", u"$$", u"$$x$$", u"[^1]:", u"[^1]: note", u">", u"> ", u"#", u"---", u"***",
    u"===", u"|", u"| a |", u"<b>", u"</div>", u"<!--", u"-->", u"  - d", u" T", u"    code",
    u"[ref]: https://example.org", u"[^a]: x", u"- [ ] task", u"\\", u"  ", u"[!NOTE]" };

// list() takes the indent of an item's later lines from the marker's length, 2 for "- " and 4 for
// "10. ", so the trailing spaces count.
const char16_t* const kListMarkers[]
    = { u"- ", u"* ", u"+ ", u"1. ", u"2) ", u"10. ", u"-   ", u"- [ ] ", u"- [x] ", u"1. [X] " };

// The entry with a backtick cannot follow a backtick fence, so there the line opens no code block;
// after "~~~" it does.
const char16_t* const kFenceInfo[] = { u"", u"cpp", u"mermaid", u"math", u" js ", u"a`b" };

// Some of these blocks end at a blank line, others only at their own closing mark. html() does not
// add that mark, so such a block can take in what follows it.
const char16_t* const kHtmlOpeners[] = { u"<div>", u"<div class=\"a\">", u"<b>", u"<!-- note",
    u"<pre>", u"<script>", u"<?php", u"<![CDATA[", u"<details>", u"</p>", u"<table>" };

} // namespace

RandomMarkdown::RandomMarkdown(std::uint64_t seed)
    : m_random(seed)
{ }

int RandomMarkdown::below(int n)
{
    // Gives 0 to n - 1; n must be above zero. The plain remainder comes out the same with
    // different standard libraries, which std::uniform_int_distribution does not promise.
    return int(m_random() % std::uint64_t(n));
}

bool RandomMarkdown::chance(int percent)
{
    return below(100) < percent;
}

QString RandomMarkdown::document()
{
    QStringList lines;
    if (chance(5)) {
        lines << QStringLiteral("---") << QStringLiteral("title: x") << QStringLiteral("---");
        // Drops the closing "---", so the front matter is left open.
        if (chance(30))
            lines.removeLast();
    }
    blocks(lines, 0);
    return joined(lines);
}

QString RandomMarkdown::joined(const QStringList& lines)
{
    // LF, CRLF, a mix, or CRLF with some lines ended by a lone carriage return.
    const int endings = below(4);
    QString text;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // The last line sometimes has no line end.
        if (i + 1 == lines.size() && chance(30))
            break;
        if (endings == 3 && chance(20)) {
            text += u'\r';
            continue;
        }
        const bool crlf = endings == 1 || endings == 3 || (endings == 2 && chance(50));
        text += crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    return text;
}

void RandomMarkdown::blocks(QStringList& lines, int depth)
{
    const int count = 1 + below(depth == 0 ? 6 : 3);
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            // 0 to 2 put no blank line between the blocks, 3 to 8 put one and 9 puts two. Without
            // one, a block can run into its neighbour, as text does into a paragraph above.
            const int blank = below(10);
            if (blank >= 3)
                lines << QString();
            if (blank == 9)
                lines << QString();
        }
        block(lines, depth);
    }
}

void RandomMarkdown::block(QStringList& lines, int depth)
{
    const bool nest = depth < kMaxDepth;
    // Paragraphs take 2 of the 15 values and the other kinds one each. At full depth lists and
    // quotes fall back too, making it 4.
    switch (below(15)) {
    case 0:
    case 1:
        paragraph(lines);
        return;
    case 2:
        lines << QString(1 + below(6), u'#') + u' ' + inlineText();
        return;
    case 3:
        paragraph(lines);
        lines << (chance(50) ? QStringLiteral("===") : QStringLiteral("---"));
        return;
    case 4:
        nest ? list(lines, depth) : paragraph(lines);
        return;
    case 5:
        nest ? quote(lines, depth) : paragraph(lines);
        return;
    case 6:
        fence(lines);
        return;
    case 7:
        // Four spaces make code only where no paragraph stands directly above; there the line
        // continues the paragraph.
        lines << QStringLiteral("    ") + inlineText();
        return;
    case 8:
        table(lines);
        return;
    case 9:
        math(lines);
        return;
    case 10:
        footnote(lines, depth);
        return;
    case 11:
        html(lines);
        return;
    case 12:
        lines << (chance(50) ? QStringLiteral("[ref]: https://example.org/r")
                             : QStringLiteral("[other]: <a b> 'title'"));
        return;
    case 13:
        lines << oneOf(kStrayLines);
        return;
    default:
        lines << oneOf(kStrayLines) + inlineText();
        return;
    }
}

void RandomMarkdown::paragraph(QStringList& lines)
{
    const int count = 1 + below(3);
    for (int i = 0; i < count; ++i) {
        QString line = inlineText();
        if (chance(10))
            line += QStringLiteral("  ");
        else if (chance(5))
            line += u'\\';
        // At most three spaces, since four could start code.
        lines << (chance(10) ? QString(below(4), u' ') + line : line);
    }
}

void RandomMarkdown::list(QStringList& lines, int depth)
{
    const int items = 1 + below(4);
    const QString marker = oneOf(kListMarkers);
    for (int i = 0; i < items; ++i) {
        if (i > 0 && chance(20))
            lines << QString();
        QStringList content;
        if (chance(10))
            content << QString();
        else
            blocks(content, depth + 1);
        // One space short of the marker's width, a line may fall out of its item.
        const QString indent(chance(10) ? marker.size() - 1 : marker.size(), u' ');
        for (qsizetype n = 0; n < content.size(); ++n) {
            const QString& line = content[n];
            // With the marker "1. ", the lines "a", "" and "b" become "1. a", "" and "b" behind
            // three spaces. An empty first line leaves the bare marker, without its trailing
            // space.
            if (n == 0)
                lines << (line.isEmpty() ? marker.trimmed() : marker + line);
            else if (line.isEmpty() || chance(10))
                lines << line; // blank, or lazy
            else
                lines << indent + line;
        }
    }
}

void RandomMarkdown::quote(QStringList& lines, int depth)
{
    QStringList content;
    if (chance(15))
        content << (chance(80) ? QStringLiteral("[!NOTE]") : QStringLiteral("[!WARNING]"));
    blocks(content, depth + 1);
    const QString marker = chance(20) ? QStringLiteral(">") : QStringLiteral("> ");
    for (qsizetype n = 0; n < content.size(); ++n) {
        const QString& line = content[n];
        // The first line keeps its marker, or there would be no quote. Empty lines keep theirs
        // too, as a bare blank line would end the quote.
        if (n > 0 && !line.isEmpty() && chance(10))
            lines << line; // lazy
        else
            lines << (line.isEmpty() ? marker.trimmed() : marker + line);
    }
}

void RandomMarkdown::fence(QStringList& lines)
{
    const QString run = chance(70) ? QString(3 + below(2), u'`') : QStringLiteral("~~~");
    const QString indent(below(4), u' ');
    lines << indent + run + oneOf(kFenceInfo);
    const int count = below(4);
    // A stray line may be a fence itself: three backticks close a run of three but stay code
    // inside a run of four.
    for (int i = 0; i < count; ++i)
        lines << (chance(20) ? oneOf(kStrayLines) : inlineText());
    if (chance(85))
        lines << QString(below(3), u' ') + run;
}

void RandomMarkdown::table(QStringList& lines)
{
    const int columns = 1 + below(3);
    // Calls cell once per column. With two columns and the leading bar, the delimiter row may be
    // "| :-- | - |". Inline text can hold a bar of its own, so the header may have more cells than
    // the delimiter row, and then there is no table.
    const auto row = [&](auto cell) {
        QString line = chance(80) ? QStringLiteral("|") : QString();
        for (int c = 0; c < columns; ++c)
            line += u' ' + cell() + QStringLiteral(" |");
        return line;
    };
    lines << row([&] { return inlineText(); });
    static const char16_t* const delimiters[] = { u"---", u":--", u"--:", u":-:", u"-" };
    lines << row([&] { return oneOf(delimiters); });
    const int rows = below(4);
    for (int r = 0; r < rows; ++r)
        lines << row([&] { return chance(80) ? inlineText() : QString(); });
}

void RandomMarkdown::math(QStringList& lines)
{
    switch (below(4)) {
    case 0:
        lines << QStringLiteral("$$") << QStringLiteral("x^2 + y") << QStringLiteral("$$");
        return;
    case 1:
        lines << QStringLiteral("$$E = mc^2$$");
        return;
    case 2:
        lines << QStringLiteral("$$ a") << QStringLiteral("b $$");
        return;
    default:
        // Left open: the lines after it are Markdown again.
        lines << QStringLiteral("$$") << inlineText();
        return;
    }
}

void RandomMarkdown::footnote(QStringList& lines, int depth)
{
    lines << QStringLiteral("[^") + (chance(50) ? QStringLiteral("1") : QStringLiteral("note"))
            + QStringLiteral("]: ") + inlineText();
    const int count = below(4);
    for (int i = 0; i < count; ++i) {
        switch (below(5)) {
        case 0:
            lines << QStringLiteral("  ") + inlineText();
            break;
        case 1: {
            QStringList content;
            if (depth < kMaxDepth)
                list(content, depth + 1);
            for (const QString& line : content)
                lines << (line.isEmpty() ? line : QStringLiteral("  ") + line);
            break;
        }
        case 2:
            // At most one space, less than the two that the other continuation lines use.
            lines << QString(below(2), u' ') + inlineText(); // lazy
            break;
        case 3:
            lines << QStringLiteral("\t") + inlineText();
            break;
        default:
            lines << QStringLiteral("  ") + oneOf(kStrayLines);
            break;
        }
    }
}

void RandomMarkdown::html(QStringList& lines)
{
    const QString opener = oneOf(kHtmlOpeners);
    lines << (chance(20) ? QString(below(4), u' ') : QString()) + opener;
    const int count = below(4);
    for (int i = 0; i < count; ++i) {
        // A fence line inside the block is HTML; blocks may follow the block's end.
        if (chance(20))
            lines << QString(below(3), u' ')
                    + (chance(70) ? QStringLiteral("```") : QStringLiteral("~~~"));
        lines << (chance(30) ? oneOf(kStrayLines) : inlineText());
    }
}

QString RandomMarkdown::inlineText()
{
    const int count = 1 + below(6);
    QString text;
    for (int i = 0; i < count; ++i) {
        // Pieces sometimes touch, as "T" and "*em*" in "T*em*", where the neighbouring letter
        // bears on whether the mark counts.
        if (i > 0 && chance(85))
            text += u' ';
        text += chance(40) ? oneOf(kMarkup) : oneOf(kWords);
    }
    return text;
}

} // namespace wendroft::test
