// One Markdown segment: inline formulas cut out, the text parsed by cmark-gfm, and every
// top-level node mapped back to the exact lines it came from.
#include "Markdown/MarkdownImporterInternal.h"

#include "Markdown/FenceScan.h"
#include "Markdown/LineText.h"
#include "Platform/Markdown/MarkdownDocument.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace wendroft {

namespace {

constexpr QChar kPlaceholderOpen = QChar(0xE000);
constexpr QChar kPlaceholderClose = QChar(0xE001);
// Segments longer than this (UTF-16 units) are parsed in pieces of about kPieceLength.
constexpr qsizetype kLongSegment = 512 * 1024;
constexpr qsizetype kPieceLength = 128 * 1024;
// Deeper blocks are kept as written: converting them would recurse once per level.
constexpr int kMaxNesting = 100;

struct LineSpan
{
    int first = 0;
    int last = 0;
};

// Whether node nests deeper than limit, walked through the tree's own links: no recursion, and
// nothing allocated for the many blocks that nest a level or two.
bool nestsDeeperThan(MarkdownNode node, int limit)
{
    MarkdownNode current = node;
    int depth = 0;
    for (;;) {
        if (depth > limit)
            return true;
        if (const MarkdownNode child = current.firstChild()) {
            current = child;
            ++depth;
            continue;
        }
        while (current != node && !current.next()) {
            current = current.parent();
            --depth;
        }
        if (current == node)
            return false;
        current = current.next();
    }
}

// The 0-based lines of a node: cmark-gfm ends a block that runs to a line's end at column 0 of the
// next line, which belongs to the next block.
LineSpan lineSpan(const SourceRange& range, int lastLine)
{
    int end = range.endLine;
    if (range.endByteColumn == 0 && range.endLine > range.startLine)
        --end;
    return { std::max(0, range.startLine - 1), std::min(end - 1, lastLine) };
}

// The parser ends a line at a carriage return of its own too; the importer's lines end only at
// line feeds. A return inside a line is a space to the parser, so both count the same lines.
QString withoutInnerReturns(QString text)
{
    qsizetype at = text.indexOf(u'\r');
    while (at >= 0 && at + 1 < text.size()) {
        // Read without detaching: a text of CRLF lines only stays shared.
        if (std::as_const(text)[at + 1] != u'\n')
            text[at] = u' ';
        at = text.indexOf(u'\r', at + 1);
    }
    return text;
}

// Resets the arena when it goes, which is after whatever was declared after it.
struct ArenaReset
{
    MarkdownArena& arena;
    ~ArenaReset() { arena.reset(); }
};

// Whether the line is ASCII; if so, its bytes are put in `bytes`, whose room is kept.
bool asciiInto(QStringView line, QByteArray& bytes)
{
    bytes.resize(line.size());
    char* out = bytes.data();
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char16_t c = line[i].unicode();
        if (c >= 0x80)
            return false;
        out[i] = char(c);
    }
    return true;
}

struct LastBlock
{
    MarkdownNodeKind kind = MarkdownNodeKind::Document;
    int firstLine = 0;
    int count = 0; // of the top-level blocks with a range that start within the lines
};

// The last top-level block that starts within the lines; the nodes of shared definitions come
// after them.
LastBlock lastBlock(MarkdownNode root, int lastLine)
{
    LastBlock found;
    for (MarkdownNode child = root.firstChild(); child; child = child.next()) {
        const std::optional<SourceRange> range = child.sourceRange();
        if (!range)
            continue;
        const int first = lineSpan(*range, lastLine).first;
        if (first > lastLine)
            break;
        found = { child.kind(), first, found.count + 1 };
    }
    return found;
}

// Whether the node's last block is code, which keeps the blank lines at its end as its own.
bool endsInCode(MarkdownNode node)
{
    for (;;) {
        if (node.kind() == MarkdownNodeKind::CodeBlock)
            return true;
        MarkdownNode child = node.firstChild();
        if (!child || !child.isBlock())
            return false;
        while (child.next())
            child = child.next();
        node = child;
    }
}

// Whether a table's line belongs to a table: it begins with a pipe, or a delimiter row stands
// between it and the blank line above. Worked out at most once per line.
class TableLines
{
public:
    explicit TableLines(const QStringList& lines)
        : m_lines(lines)
    { }

    bool contains(int line)
    {
        const QStringView text = m_lines[line];
        return text.sliced(leadingSpaces(text)).startsWith(u'|') || hasDelimiterAbove(line);
    }

private:
    bool hasDelimiterAbove(int line)
    {
        if (m_delimiterAbove.empty())
            m_delimiterAbove.resize(std::size_t(m_lines.size()), -1);
        int top = line;
        while (top >= 0 && m_delimiterAbove[std::size_t(top)] < 0 && !isBlank(m_lines[top]))
            --top;
        bool found = top >= 0 && m_delimiterAbove[std::size_t(top)] == 1;
        for (int i = top + 1; i <= line; ++i) {
            found = found || InlineMath::isDelimiterRow(m_lines[i]);
            m_delimiterAbove[std::size_t(i)] = found ? 1 : 0;
        }
        return found;
    }

    const QStringList& m_lines;
    std::vector<int> m_delimiterAbove; // -1 not yet known
};

} // namespace

bool MarkdownImport::holdsPlaceholder(QStringView text)
{
    return text.contains(kPlaceholderOpen) || text.contains(kPlaceholderClose);
}

bool MarkdownImport::isLong(const QStringList& lines, const Segment& segment) const
{
    if (segment.kind != SegmentKind::Markdown)
        return false;
    qsizetype length = 0;
    for (int i = segment.start; i <= segment.end; ++i)
        length += lines[i].size() + 1;
    if (length <= kLongSegment)
        return false;
    // Text that holds placeholder characters keeps its formulas as written: decided for the
    // whole segment, as one parse would. Most documents hold none at all.
    return !m_hasPlaceholders
        || std::none_of(
            lines.begin() + segment.start, lines.begin() + segment.end + 1, holdsPlaceholder);
}

// Each piece starts where a top-level block starts, which the parser reads the same way with or
// without the lines above it; the block that the piece's end may cut short is parsed again at
// the start of the next piece. Definitions from anywhere are shared, as between segments.
void MarkdownImport::parsePieces(const QStringList& lines, int start, Assembly& into)
{
    const int count = int(lines.size());
    int from = 0;
    qsizetype wanted = kPieceLength;
    while (from < count) {
        int end = from;
        for (qsizetype length = 0; end < count && length < wanted; ++end)
            length += lines[end].size() + 1;
        if (end >= count) {
            into.add(parseSlice(lines.mid(from), start + from));
            break;
        }
        int resume = 0;
        QList<Unit> piece = parseSlice(lines.mid(from, end - from), start + from, &resume);
        if (resume == 0) {
            wanted *= 2; // a block longer than the piece
            continue;
        }
        into.add(std::move(piece));
        from += resume;
        wanted = kPieceLength;
    }
}

// One slice's parse, in steps: which lines are code, the text the parser reads, the blocks kept,
// then each top-level block converted on its own lines and the lines no block took kept as
// written.
class MarkdownImport::SliceParse
{
public:
    SliceParse(MarkdownImport& import, const QStringList& lines, int start)
        : m_import(import)
        , m_lines(lines)
        , m_read(import.parsedLines(lines))
        , m_start(start)
        , m_lastLine(int(lines.size()) - 1)
        , m_keptLines(int(lines.size()))
        , m_code(std::size_t(m_read.size()))
        , m_covered(std::size_t(lines.size()), false)
    {
        m_import.m_segmentLines = m_read;
    }

    // One pass over the fences serves the formulas and the end of the lines.
    void findCode(Fences fences)
    {
        if (fences == Fences::Noted) {
            for (qsizetype i = 0; i < m_read.size(); ++i)
                m_code[std::size_t(i)] = m_import.m_lineFences[std::size_t(m_start + i)].code;
            m_endsOpen = !m_read.isEmpty()
                && m_import.m_lineFences[std::size_t(m_start + m_read.size() - 1)].openAfter;
            return;
        }
        FenceScan scan;
        for (qsizetype i = 0; i < m_read.size(); ++i)
            m_code[std::size_t(i)] = scan.inCode(m_read[i]);
        m_endsOpen = scan.isOpen();
    }

    // The lines without their formulas, and the shared definitions after them.
    QString parserText()
    {
        QString text = m_import.extractInlineMath(m_lines, m_read, m_code);
        const SharedDefinitions& shared = m_import.m_sharedDefinitions;
        if (!shared.lines.isEmpty() && !m_endsOpen) {
            m_import.hideLaterDefinitions(text, m_read, m_code, m_start);
            text += QStringLiteral("\n\n") + shared.lines.join(u'\n');
        }
        return text;
    }

    // Leaves out the last top-level block, which the lines may cut short; resume gets its first
    // line, or 0 when no block can be kept, and the answer is whether any is.
    bool leaveOutLastBlock(MarkdownNode root, int& resume)
    {
        // Open code or HTML at the end would have taken the shared definitions as its text.
        const LastBlock cut = lastBlock(root, m_lastLine);
        const bool kept = cut.count >= 2 && !m_endsOpen && cut.kind != MarkdownNodeKind::HtmlBlock;
        resume = kept ? cut.firstLine : 0;
        if (kept)
            m_keptLines = cut.firstLine;
        return kept;
    }

    void convertBlocks(MarkdownNode root)
    {
        MarkdownNode remembered;
        for (MarkdownNode child = root.firstChild(); child; child = child.next()) {
            const std::optional<SourceRange> range = child.sourceRange();
            if (!range) {
                remembered = child.kind() == MarkdownNodeKind::Paragraph ? child : MarkdownNode();
                continue;
            }
            const MarkdownNode paragraphBefore = remembered;
            remembered = MarkdownNode();
            const LineSpan span = lineSpan(*range, m_lastLine);
            // Nodes of the shared definitions appended below the segment's own lines, or the
            // block left to the next piece.
            if (span.first >= m_keptLines)
                break;
            convertBlock(child, span, paragraphBefore);
        }
    }

    // Lines the parser consumed without a node: link reference definitions and the like.
    void keepUncoveredLines() { keepUncoveredLines(m_keptLines); }

    QList<Unit> takeUnits() { return std::move(m_units); }

private:
    // Those before the line `before`, which no block before it took and no later one takes: kept
    // as they come, so that the units stand in line order and their paragraphs follow one another
    // in the part's text.
    void keepUncoveredLines(int before)
    {
        const int to = std::min(before, m_keptLines);
        for (int i = m_uncoveredFrom; i < to;) {
            if (m_covered[std::size_t(i)] || isBlank(m_read[i])) {
                ++i;
                continue;
            }
            int end = i;
            while (end + 1 < to && !m_covered[std::size_t(end + 1)] && !isBlank(m_read[end + 1]))
                ++end;
            const RawKind kind
                = trimmedLine(m_read[i]).startsWith(u'[') ? RawKind::Definition : RawKind::Other;
            m_units.append({ i + m_start, end + m_start,
                m_import.rawParagraphs(m_lines.mid(i, end - i + 1), kind, {}) });
            i = end + 1;
        }
        m_uncoveredFrom = std::max(m_uncoveredFrom, to);
    }

    // The block on its own lines: the parser's lines for it, corrected where they take in lines
    // of their neighbours.
    void convertBlock(MarkdownNode block, LineSpan span, MarkdownNode paragraphBefore)
    {
        switch (block.kind()) {
        case MarkdownNodeKind::Paragraph:
            span.first = m_import.paragraphContentStart(m_read, span.first, span.last);
            break;
        case MarkdownNodeKind::Heading:
            span.last = m_import.headingEnd(m_read, span.first, span.last);
            break;
        case MarkdownNodeKind::HtmlBlock:
            span.last = htmlBlockEnd(block, span);
            break;
        case MarkdownNodeKind::List:
        case MarkdownNodeKind::BlockQuote:
            span.last = m_import.cutTrailingDefinitions(m_read, span.first, span.last);
            if (hasNestedDefinition(m_read, span.first, span.last)) {
                keepAsWritten(span);
                return;
            }
            break;
        case MarkdownNodeKind::Table:
            if (paragraphBefore)
                span.first = convertParagraphAbove(block, span, paragraphBefore);
            break;
        default:
            break;
        }
        // A block the parser closes only at the end of the text or at the next block claims the
        // blank lines before it; they belong between the blocks.
        if (block.kind() != MarkdownNodeKind::HtmlBlock && !endsInCode(block)) {
            while (span.last > span.first && isBlankToParser(m_read[span.last]))
                --span.last;
        }
        if (span.last >= span.first)
            convert(block, span);
    }

    // An HTML block ends on the last line of its text that is not blank.
    int htmlBlockEnd(MarkdownNode block, LineSpan span) const
    {
        QStringList pieces = m_import.restore(block.literal()).split(u'\n');
        while (!pieces.isEmpty()
            && std::all_of(pieces.last().begin(), pieces.last().end(),
                [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; }))
            pieces.removeLast();
        return std::min(std::max(span.last, span.first + int(pieces.size()) - 1), m_lastLine);
    }

    // The paragraph the table's header row continues is converted on the lines above the header;
    // answers the table's first line.
    int convertParagraphAbove(MarkdownNode table, LineSpan span, MarkdownNode paragraph)
    {
        int bodyRows = 0;
        for (MarkdownNode row = table.firstChild(); row; row = row.next())
            bodyRows += row.isTableHeaderRow() ? 0 : 1;
        const int header = span.last - bodyRows - 1;
        if (header <= span.first)
            return span.first;
        convert(paragraph, { span.first, header - 1 });
        return header;
    }

    // A block's paragraphs are gathered in one list that keeps its room, and the unit takes just
    // their number, moved: one allocation per block, however many paragraphs it has.
    void convert(MarkdownNode node, LineSpan span)
    {
        keepUncoveredLines(span.first);
        if (nestsDeeperThan(node, kMaxNesting)) {
            keepAsWritten(span);
            return;
        }
        m_import.m_emitted.clear();
        m_import.emitBlock(node, {}, m_import.m_emitted);
        addUnit(span,
            Paragraphs(std::make_move_iterator(m_import.m_emitted.begin()),
                std::make_move_iterator(m_import.m_emitted.end())));
    }

    void keepAsWritten(LineSpan span)
    {
        keepUncoveredLines(span.first);
        addUnit(span,
            m_import.rawParagraphs(
                m_lines.mid(span.first, span.last - span.first + 1), RawKind::Other, {}));
    }

    void addUnit(LineSpan span, Paragraphs paragraphs)
    {
        std::fill(m_covered.begin() + span.first, m_covered.begin() + span.last + 1, true);
        m_units.append({ span.first + m_start, span.last + m_start, std::move(paragraphs) });
    }

    MarkdownImport& m_import;
    const QStringList& m_lines;
    const QStringList m_read; // the lines as the parser reads them
    const int m_start; // the document line of the first
    const int m_lastLine;
    int m_keptLines; // the lines before a block left out
    std::vector<bool> m_code; // by line, whether it is fenced code
    bool m_endsOpen = false; // whether a fence is open after the last line
    std::vector<bool> m_covered; // by line, whether a unit holds it
    int m_uncoveredFrom = 0; // the first line whose uncovered lines are not yet kept
    QList<Unit> m_units;
};

QList<MarkdownImport::Unit> MarkdownImport::parseSlice(
    const QStringList& lines, int start, int* resume, Fences fences)
{
    SliceParse slice(*this, lines, start);
    slice.findCode(fences);
    const QString text = slice.parserText();
    // The tree's memory goes back as soon as the tree is dropped, before the part is assembled.
    const ArenaReset resetAfterwards { m_arena };
    // A document without carriage returns needs no look for them in each part.
    const MarkdownDocument document = MarkdownDocument::parse(
        (m_hasReturns ? withoutInnerReturns(text) : text).toUtf8(), m_arena);
    if (resume && !slice.leaveOutLastBlock(document.root(), *resume))
        return {};
    slice.convertBlocks(document.root());
    slice.keepUncoveredLines();
    return slice.takeUnits();
}

QString MarkdownImport::extractInlineMath(
    const QStringList& lines, const QStringList& read, const std::vector<bool>& code)
{
    m_formulas.clear();
    const bool cut
        = !(m_hasPlaceholders && std::any_of(lines.begin(), lines.end(), holdsPlaceholder));
    TableLines tableLines(read);
    // A line's formulas go out in one piece of text, numbered in line order.
    const auto withoutFormulas = [&](int i) {
        const QString& line = lines[i];
        QString text;
        // An ASCII line's byte positions are its UTF-16 positions: its pieces are copied from
        // the line itself, through one reused byte buffer.
        const bool ascii = asciiInto(line, m_lineBytes);
        const QByteArray bytes = ascii ? m_lineBytes : line.toUtf8();
        const auto piece = [&](qsizetype from, qsizetype length) {
            return ascii ? QStringView(line).sliced(from, length).toString()
                         : QString::fromUtf8(bytes.sliced(from, length));
        };
        const QList<InlineMath::ByteSpan> spans = InlineMath::scan(bytes);
        qsizetype copied = 0;
        for (const InlineMath::ByteSpan span : spans) {
            text += piece(copied, span.begin - copied);
            const QString source = piece(span.begin + 1, span.end - span.begin - 2);
            QString latex = source;
            if (source.contains(QStringLiteral("\\|")) && tableLines.contains(i))
                latex.replace(QStringLiteral("\\|"), QStringLiteral("|"));
            text += kPlaceholderOpen;
            text += QString::number(m_formulas.size());
            text += kPlaceholderClose;
            m_formulas.append({ source, latex });
            copied = span.end;
        }
        text += piece(copied, (ascii ? line.size() : bytes.size()) - copied);
        return text;
    };

    // The lines with formulas are rewritten first, so that the text is made at its size and
    // each line copied into it once.
    std::vector<std::pair<int, QString>> rewritten;
    qsizetype length = lines.size() - 1;
    for (int i = 0; i < lines.size(); ++i) {
        if (cut && !code[std::size_t(i)] && findInLine(lines[i], u'$') >= 0) {
            rewritten.emplace_back(i, withoutFormulas(i));
            length += rewritten.back().second.size();
        } else {
            length += lines[i].size();
        }
    }
    if (lines.isEmpty())
        return {};
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    auto next = rewritten.cbegin();
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            *out++ = u'\n';
        const bool own = next != rewritten.cend() && next->first == i;
        const QString& line = own ? (next++)->second : lines[i];
        out = std::copy(line.cbegin(), line.cend(), out);
    }
    return text;
}

int MarkdownImport::paragraphContentStart(const QStringList& lines, int first, int last) const
{
    // Link reference definitions that open a paragraph lie in its range but not in its text;
    // left out of its unit they stay lines of their own, so an edit of the paragraph keeps them.
    // The parser's inline positions do not count those lines, so the lines themselves are read.
    int line = first;
    while (line < last && lines[line].startsWith(u'[')
        && definitionLine().match(lines[line]).hasMatch()
        && !isBlank(QStringView(lines[line]).sliced(1, lines[line].indexOf(u']') - 1)))
        ++line;
    return line;
}

int MarkdownImport::headingEnd(const QStringList& lines, int first, int reported) const
{
    const QStringView line = lines[first];
    if (line.sliced(leadingSpaces(line)).startsWith(u'#'))
        return first;
    for (int n = first + 1; n <= reported; ++n) {
        if (setextUnderlineLevel(lines[n]))
            return n;
    }
    return reported;
}

QStringView MarkdownImport::containerBody(QStringView line)
{
    QStringView body = trimmingLeadingSpaces(line);
    while (body.startsWith(u'>'))
        body = trimmingLeadingSpaces(body.sliced(1));
    return body;
}

QStringView MarkdownImport::afterListMarker(QStringView text)
{
    const std::optional<qsizetype> end = listMarkerEnd(text, 0);
    if (!end)
        return text;
    const QStringView rest = trimmingLeadingSpaces(text.sliced(*end));
    return rest.size() < text.size() - *end ? rest : text;
}

const QRegularExpression& MarkdownImport::definitionLine()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\[(?!\^)[^\[\]]+\]:[ \t]*(?:<[^>]*>|\S+)(?:[ \t]+(?:"[^"]*"|'[^']*'|\([^)]*\)))?[ \t]*$)"));
    Q_ASSERT(pattern.isValid());
    return pattern;
}

int MarkdownImport::cutTrailingDefinitions(const QStringList& lines, int first, int last) const
{
    int topmost = -1;
    for (int n = last; n > first; --n) {
        const QStringView body = containerBody(lines[n]);
        if (body.isEmpty())
            continue;
        if (!body.startsWith(u'[') || !definitionLine().match(body).hasMatch())
            break;
        topmost = n;
    }
    if (topmost < 0 || !containerBody(lines[topmost - 1]).isEmpty())
        return last;
    int end = topmost - 1;
    while (end > first && isBlank(lines[end]))
        --end;
    return end;
}

bool MarkdownImport::hasNestedDefinition(const QStringList& lines, int first, int last)
{
    if (first >= last || last >= lines.size())
        return false;
    std::optional<Fence> fence;
    bool previousEmpty = false;
    for (int n = first; n <= last; ++n) {
        const QStringView body = containerBody(lines[n]);
        if (fence) {
            if (isClosingFence(body, *fence))
                fence.reset();
        } else {
            if (n > first && previousEmpty && definitionLine().match(body).hasMatch())
                return true;
            fence = openingFence(afterListMarker(body));
        }
        previousEmpty = body.isEmpty();
    }
    return false;
}

} // namespace wendroft
