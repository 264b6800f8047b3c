// One block node into paragraphs: their leaves and container chains, quotes and callouts, lists
// with their markers and task boxes, tables, code and raw blocks.
#include "Markdown/MarkdownImporterInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"
#include "BlockModel/BlockInfo.h"
#include "BlockModel/DividerAttachment.h"
#include "Markdown/LineText.h"
#include "Platform/Text/TextAttachment.h"

#include <algorithm>

namespace wendroft {

namespace {

// The last line a node takes content from. A range may end on a later line that gives it
// nothing: at its start, or, inside a quote, on the quote's own markers left of the node.
int endLine(const SourceRange& range, const QStringList& lines)
{
    // A range on one line, or one that ends before it starts, is returned as it stands, since
    // there is no later line to discount.
    if (range.endLine <= range.startLine)
        return range.endLine;
    // An end past the known lines has no text to inspect, so just column 0 counts as giving the
    // node nothing.
    if (range.endLine > lines.size())
        return range.endLine - (range.endByteColumn == 0 ? 1 : 0);
    const QString& line = lines[range.endLine - 1];
    const QStringView before = QStringView(line).first(
        std::clamp(qsizetype(range.endByteColumn), qsizetype(0), line.size()));
    // A node starting at column 3 of "> a" and ending at column 2 of a later "> " line has just ">
    // " before its end, so that line is not counted. Column 0 leaves an empty prefix, which passes
    // the test too.
    const bool onlyMarkers = range.endByteColumn < range.startByteColumn
        && std::ranges::all_of(before, [](QChar c) { return c == u'>' || isSpaceOrTab(c); });
    return range.endLine - (onlyMarkers ? 1 : 0);
}

ColumnAlign columnAlign(TableAlignment alignment)
{
    switch (alignment) {
    case TableAlignment::Left:
        return ColumnAlign::Left;
    case TableAlignment::Center:
        return ColumnAlign::Center;
    case TableAlignment::Right:
        return ColumnAlign::Right;
    case TableAlignment::None:
        break;
    }
    return ColumnAlign::None;
}

// The chain is taken by value, so the caller's chain stays as it was and sibling blocks can extend
// the same parent.
QList<Container> appended(QList<Container> chain, const Container& container)
{
    chain.append(container);
    return chain;
}

// The position in line of a UTF-8 byte offset, as the parser counts columns: read in place, as
// the item scans only compare ASCII characters.
qsizetype utf16Position(QStringView line, qsizetype byte)
{
    // Stops at the first position whose preceding characters fill the byte count: in "é- a", byte
    // 2 gives position 1. An offset past the end gives the line's size.
    qsizetype at = 0;
    for (qsizetype bytes = 0; at < line.size() && bytes < byte; ++at) {
        const char16_t c = line[at].unicode();
        // Either half of a surrogate pair counts 2, which makes the 4 bytes that UTF-8 uses for
        // the whole character.
        bytes += c < 0x80 ? 1 : (c < 0x800 || QChar::isSurrogate(c) ? 2 : 3);
    }
    return at;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Whether "$$" stands in the line, which a search for the one character finds sooner.
bool holdsDoubleDollar(QStringView line)
{
    // A "$" in the last position ends the search, as no second one can follow it. In "a$b$$" the
    // first hit fails and the search goes on from the next character.
    for (qsizetype at = findInLine(line, u'$'); at >= 0 && at + 1 < line.size();
         at = findInLine(line, u'$', at + 1)) {
        if (line[at + 1] == u'$')
            return true;
    }
    return false;
}

bool isLineBreak(MarkdownNode node)
{
    return node.kind() == MarkdownNodeKind::SoftBreak || node.kind() == MarkdownNodeKind::LineBreak;
}

} // namespace

// Appends the node's paragraphs to into while their text goes to the end of m_content. Quotes and
// lists call back here for their children with a longer chain, so nesting in the source becomes
// chain length and the paragraphs themselves stay flat.
void MarkdownImport::emitBlock(MarkdownNode node, const QList<Container>& chain, Paragraphs& into)
{
    switch (node.kind()) {
    case MarkdownNodeKind::Paragraph:
        // Tried before the inline text is built, because a math block keeps its source lines and
        // must not go through inline parsing.
        if (const std::optional<QStringList> math = containedMath(node, chain)) {
            into += rawParagraphs(*math, RawKind::Math, chain);
            return;
        }
        into.append(textParagraph(node.firstChild(), Leaf::Paragraph {}, chain));
        return;
    case MarkdownNodeKind::Heading:
        into.append(textParagraph(
            node.firstChild(), Leaf::Heading { std::clamp(node.headingLevel(), 1, 6) }, chain));
        return;
    case MarkdownNodeKind::BlockQuote:
        emitQuote(node, chain, into);
        return;
    case MarkdownNodeKind::List: {
        QList<MarkdownNode> items = node.children();
        // Later steps compare neighbouring items and read the first one's marker, so other node
        // kinds must be gone before the list is emitted.
        items.removeIf([](MarkdownNode n) { return n.kind() != MarkdownNodeKind::Item; });
        const bool ordered = node.listType() == ListType::Ordered;
        emitList(items, ordered, ordered ? node.listStart() : 1, chain, into);
        return;
    }
    case MarkdownNodeKind::CodeBlock:
        emitCode(node, chain, into);
        return;
    case MarkdownNodeKind::ThematicBreak:
        into.append(dividerParagraph(chain));
        return;
    case MarkdownNodeKind::Table:
        emitTable(node, chain, into);
        return;
    case MarkdownNodeKind::HtmlBlock: {
        QString html = restore(node.literal());
        // Trailing line breaks would become empty paragraphs when the text is split at "\n".
        while (html.endsWith(u'\n'))
            html.chop(1);
        into += rawParagraphs(html.split(u'\n'), RawKind::Html, chain);
        return;
    }
    default: {
        // A node kind without a case of its own is kept as raw text from the parser's own
        // rendering. Line breaks are cut from both ends but spaces stay, so indentation on the
        // first line survives.
        const QString text = restore(node.formatted());
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && (text[begin] == u'\n' || text[begin] == u'\r'))
            ++begin;
        while (end > begin && (text[end - 1] == u'\n' || text[end - 1] == u'\r'))
            --end;
        into += rawParagraphs(text.sliced(begin, end - begin).split(u'\n'), RawKind::Other, chain);
        return;
    }
    }
}

// Emits one paragraph per code line. They all hold the same BlockInfo, and so the same BlockID,
// which is what ties the lines together as one block.
void MarkdownImport::emitCode(MarkdownNode code, const QList<Container>& chain, Paragraphs& into)
{
    QString text = restore(code.literal());
    // Just one line break is dropped, the one that ends the last line. "a\n\n" therefore yields
    // two paragraphs, "a" and an empty one, and the blank line at the end of the code is kept.
    if (text.endsWith(u'\n'))
        text.chop(1);
    const QString info = restore(code.fenceInfo()).trimmed();
    const auto block
        = std::make_shared<const BlockInfo>(Leaf::Code { BlockID::next(), info }, chain);
    // The lines are read as views of the literal: each goes into the part's text once.
    const QStringView lines = text;
    qsizetype from = 0;
    // The body runs before the end is tested, so an empty code block still yields one empty
    // paragraph.
    for (;;) {
        const qsizetype end = lines.indexOf(u'\n', from);
        const int start = m_content.length();
        appendVerbatim(lines.sliced(from, (end < 0 ? lines.size() : end) - from), m_content);
        // The length is measured before endParagraph, so the paragraph's end is not counted in it.
        into.append({ start, m_content.length() - start, block });
        endParagraph(m_content);
        if (end < 0)
            break;
        from = end + 1;
    }
}

// A quote has no paragraph of its own: it exists as a container in the chains of the paragraphs
// inside it. A callout is the same structure with another kind, chosen by the first line.
void MarkdownImport::emitQuote(MarkdownNode quote, const QList<Container>& chain, Paragraphs& into)
{
    QList<MarkdownNode> children = quote.children();
    std::optional<CalloutKind> callout;
    MarkdownNode rest; // the first paragraph's inlines after a callout's marker line
    if (!children.isEmpty() && children.first().kind() == MarkdownNodeKind::Paragraph) {
        // The marker must fill its line: a text node with nothing, or a line break, after it.
        // "[!note] more" is one text node that fails the closing bracket test, and "[!note]"
        // followed by emphasis fails the test on the next node.
        const MarkdownNode marker = children.first().firstChild();
        if (marker && marker.kind() == MarkdownNodeKind::Text
            && (!marker.next() || isLineBreak(marker.next()))) {
            callout = calloutKind(marker.literal());
            if (callout && marker.next())
                rest = marker.next().next();
        }
    }
    // The marker's paragraph is removed whole; what followed its line break is already held in
    // rest and is emitted first below.
    if (callout)
        children.removeFirst();

    // The marker, start and loose values carry meaning for list items; a quote gets fixed ones.
    const Container container { BlockID::next(),
        callout ? Container::Kind::callout(*callout) : Container::Kind::quote(), u'-', 1, false };
    const QList<Container> inner = appended(chain, container);
    if (rest)
        into.append(textParagraph(rest, Leaf::Paragraph {}, inner));
    for (const MarkdownNode child : children)
        emitBlock(child, inner, into);
    // Without at least one paragraph to carry the chain, an empty quote or a callout with just its
    // marker would vanish from the result.
    if (children.isEmpty() && !rest)
        into.append(emptyParagraph(Leaf::Paragraph {}, inner));
}

std::optional<CalloutKind> MarkdownImport::calloutKind(const QString& text)
{
    const QString trimmed = text.trimmed();
    // "[!]" is 3 characters long and has no name, so a longer text is required.
    if (trimmed.size() <= 3 || !trimmed.startsWith(QStringLiteral("[!")) || !trimmed.endsWith(u']'))
        return std::nullopt;
    // "[!NOTE]" has 7 characters: 4 are taken from position 2 and lowered to "note". The namespace
    // qualifier is needed, since the bare name would find this method and recurse.
    return wendroft::calloutKind(trimmed.sliced(2, trimmed.size() - 3).toLower());
}

// Marker and looseness are settled once for the whole list, then stamped on each item's container
// together with the list's start. Items differ by BlockID and kind, so an item's own number has to
// be worked out from its place in the list.
void MarkdownImport::emitList(const QList<MarkdownNode>& items, bool ordered, int start,
    const QList<Container>& chain, Paragraphs& into)
{
    if (items.isEmpty())
        return;
    const QChar marker = markerCharacter(items.first(), ordered).value_or(ordered ? u'.' : u'-');
    const bool loose = isLoose(items);
    // The parser's task-list extension sees no box on an item inside a block quote; such an
    // item's box is read from its own line, and taken off the text of its first paragraph.
    const bool inQuote
        = std::ranges::any_of(chain, [](const Container& c) { return !c.kind.isItem(); });
    for (const MarkdownNode item : items) {
        ItemKind kind = ordered ? ItemKind::ordered() : ItemKind::bullet();
        const std::optional<bool> reported = item.taskChecked();
        // The source line is consulted just where the parser reported nothing and a quote is among
        // the containers; elsewhere an item without a report is a plain one.
        const std::optional<bool> unreported
            = !reported && inQuote ? boxOnItemLine(item) : std::nullopt;
        if (reported)
            kind = ItemKind::task(isChecked(item, *reported));
        else if (unreported)
            kind = ItemKind::task(*unreported);
        const QList<Container> inner = appended(chain,
            Container { BlockID::next(), Container::Kind::item(kind), marker, start, loose });
        // Remembers where this item's paragraphs begin, because the box can be taken off only
        // after its text has been emitted.
        const qsizetype first = into.size();
        for (MarkdownNode child = item.firstChild(); child; child = child.next())
            emitBlock(child, inner, into);
        // An item without children still needs a paragraph to carry its container, or it would be
        // lost.
        if (!item.firstChild())
            into.append(emptyParagraph(Leaf::Paragraph {}, inner));
        if (unreported)
            removeBox(into, first);
    }
}

// Display math is cut out of the text only at the top level; inside a quote or list item the
// parser sees a paragraph. One that is a whole math block by its source lines, without their
// container markers, is that block.
std::optional<QStringList> MarkdownImport::containedMath(
    MarkdownNode paragraph, const QList<Container>& chain) const
{
    const std::optional<SourceRange> range = paragraph.sourceRange();
    // The cheap "$$" test on the first line spares ordinary paragraphs the conversions below. A
    // missing or out-of-bounds range also leaves the paragraph as text.
    if (chain.isEmpty() || !range || range->startLine < 1 || range->endLine > m_segmentLines.size()
        || range->startByteColumn < 1 || !holdsDoubleDollar(m_segmentLines[range->startLine - 1]))
        return std::nullopt;
    // Counts the quote levels, which is how many ">" markers a later line may have in front of its
    // content.
    const qsizetype quotes
        = std::ranges::count_if(chain, [](const Container& c) { return !c.kind.isItem(); });
    // The start column counts bytes from 1, so the cut is made in UTF-8 and the remainder
    // converted back. The minimum keeps a column past the end from slicing out of range.
    const QByteArray first = m_segmentLines[range->startLine - 1].toUtf8();
    QStringList lines { QString::fromUtf8(
        first.sliced(std::min<qsizetype>(range->startByteColumn - 1, first.size()))) };
    for (int line = range->startLine + 1; line <= range->endLine; ++line) {
        QStringView text = m_segmentLines[line - 1];
        for (qsizetype q = 0; q < quotes; ++q) {
            // Each level takes up to three spaces, a ">" and one space after it: with two quotes,
            // "> > x" becomes "> x" and then "x". A line with fewer markers, as a lazy
            // continuation has, keeps what is left.
            const QStringView rest = text.sliced(std::min<qsizetype>(leadingSpaces(text), 3));
            if (!rest.startsWith(u'>'))
                break;
            text = rest.sliced(rest.startsWith(u"> ") ? 2 : 1);
        }
        // Trimming also removes the indentation that list items put before their continuation
        // lines.
        lines << text.trimmed().toString();
    }
    // The block must close on the paragraph's last line. If it closes earlier, text follows the
    // math and the whole stays a paragraph.
    if (!lines.first().startsWith(QStringLiteral("$$"))
        || mathBlockEnd(lines, 0) != lines.size() - 1)
        return std::nullopt;
    return lines;
}

// "[ ]", "[x]" or "[X]" after the item's marker, followed by a space or a tab.
std::optional<bool> MarkdownImport::boxOnItemLine(MarkdownNode item) const
{
    const std::optional<SourceRange> range = item.sourceRange();
    if (!range || range->startLine > m_segmentLines.size() || range->startByteColumn < 1)
        return std::nullopt;
    const QStringView line = m_segmentLines[range->startLine - 1];
    // For "> - [x] a" the start column is 3, so this lands on the "-" at position 2. The box is
    // then found at position 4 and the space after it at 7.
    qsizetype at = utf16Position(line, range->startByteColumn - 1);
    // Passes over an ordered item's number, so the check that follows accepts its "." or ")" as
    // well as a bullet.
    while (at < line.size() && isAsciiDigit(line[at]))
        ++at;
    if (at >= line.size() || !QStringView(u"-*+.)").contains(line[at]))
        return std::nullopt;
    ++at;
    while (at < line.size() && (line[at] == u' ' || line[at] == u'\t'))
        ++at;
    // The character after "]" must exist, so a line ending in "[x]" is not taken as a task.
    if (at + 3 >= line.size() || line[at] != u'[' || line[at + 2] != u']'
        || (line[at + 3] != u' ' && line[at + 3] != u'\t'))
        return std::nullopt;
    if (line[at + 1] == u' ')
        return false;
    if (line[at + 1] == u'x' || line[at + 1] == u'X')
        return true;
    return std::nullopt;
}

void MarkdownImport::removeBox(Paragraphs& paragraphs, qsizetype at)
{
    const Paragraph& paragraph = paragraphs[at];
    const QStringView text
        = QStringView(m_content.string()).sliced(paragraph.start, paragraph.length);
    // The emitted text is checked again, since the box was seen in the source line and the first
    // paragraph may not begin with it.
    if (text.size() < 3 || text[0] != u'[' || text[2] != u']')
        return;
    int end = 3;
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\t'))
        ++end;
    // The deletion counts from the paragraph's own start, so "[x] a" loses 4 characters. The text
    // view and the paragraph reference above must not be used once the edit has run.
    editParagraph(paragraphs, at, [end](AttributedString& edited) {
        edited.deleteCharacters(TextRange { 0, end });
    });
}

// Gives the bullet itself, or for an ordered item the delimiter after its digits: "12) a" gives
// ")". With no usable position or an out-of-range or non-ASCII character it gives nothing, and
// emitList falls back to "-" or ".".
std::optional<QChar> MarkdownImport::markerCharacter(MarkdownNode item, bool ordered) const
{
    const std::optional<SourceRange> range = item.sourceRange();
    if (!range || range->startLine > m_segmentLines.size() || range->startByteColumn < 1)
        return std::nullopt;
    const QStringView line = m_segmentLines[range->startLine - 1];
    qsizetype at = utf16Position(line, range->startByteColumn - 1);
    if (ordered) {
        while (at < line.size() && isAsciiDigit(line[at]))
            ++at;
    }
    if (at >= line.size() || line[at].unicode() >= 0x80)
        return std::nullopt;
    return line[at];
}

// Called for items the parser already reported as tasks. The box character in the source line
// decides, and wherever the line doesn't read as marker and box, the parser's answer stands.
bool MarkdownImport::isChecked(MarkdownNode item, bool reported) const
{
    const std::optional<SourceRange> range = item.sourceRange();
    if (!range || range->startLine > m_segmentLines.size() || range->startByteColumn < 1)
        return reported;
    const QStringView line = m_segmentLines[range->startLine - 1];
    qsizetype at = utf16Position(line, range->startByteColumn - 1);
    if (at >= line.size())
        return reported;
    if (line[at] == u'-' || line[at] == u'*' || line[at] == u'+') {
        ++at;
    } else {
        const qsizetype digits = at;
        while (at < line.size() && isAsciiDigit(line[at]))
            ++at;
        // Without a bullet, at least one digit and then "." or ")" is required before a box is
        // looked for.
        if (at == digits || at >= line.size() || (line[at] != u'.' && line[at] != u')'))
            return reported;
        ++at;
    }
    while (at < line.size() && (line[at] == u' ' || line[at] == u'\t'))
        ++at;
    // Unlike boxOnItemLine, this asks for nothing after "]", because the item is known to be a
    // task.
    if (at + 2 >= line.size() || line[at] != u'[' || line[at + 2] != u']')
        return reported;
    switch (line[at + 1].unicode()) {
    case u' ':
        return false;
    case u'x':
    case u'X':
        return true;
    default:
        return reported;
    }
}

int MarkdownImport::lastLine(MarkdownNode node, const SourceRange& range) const
{
    // The parser may end an HTML block's range before its start; its lines are its own.
    if (node.kind() == MarkdownNodeKind::HtmlBlock) {
        QString html = node.literal();
        while (html.endsWith(u'\n'))
            html.chop(1);
        return range.startLine + int(html.count(u'\n'));
    }
    return endLine(range, m_segmentLines);
}

bool MarkdownImport::isLoose(const QList<MarkdownNode>& items) const
{
    // A blank line between two neighbours: the later one starts two or more lines after the
    // earlier one ends.
    const auto separated = [this](MarkdownNode earlier, MarkdownNode later) {
        const std::optional<SourceRange> a = earlier.sourceRange();
        const std::optional<SourceRange> b = later.sourceRange();
        return a && b && b->startLine - lastLine(earlier, *a) >= 2;
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0 && separated(items[i - 1], items[i]))
            return true;
        // Blocks directly inside an item count as well, so a one-item list with two separated
        // paragraphs is loose. Gaps between the items of a nested list don't, as that list is
        // judged in its own call.
        for (MarkdownNode child = items[i].firstChild(); child; child = child.next()) {
            if (child.previous() && separated(child.previous(), child))
                return true;
        }
    }
    return false;
}

// Emits the table as one paragraph per grid position, row by row. The shared id joins the cells,
// and each one's row, column and column count let the grid be rebuilt from the flat list.
void MarkdownImport::emitTable(MarkdownNode table, const QList<Container>& chain, Paragraphs& into)
{
    const int id = BlockID::next();
    int headerCells = 0;
    if (const MarkdownNode header = table.firstChild()) {
        for (MarkdownNode cell = header.firstChild(); cell; cell = cell.next())
            ++headerCells;
    }
    // The widest of the reported count and the header's cells is used, and at least 1, so a row is
    // never emitted without a cell.
    const int columns = std::max({ table.tableColumnCount(), headerCells, 1 });
    const QList<TableAlignment> alignments = table.tableAlignments();
    // Every cell is a paragraph of a run and its end: room for all of them at once, as a table of
    // thousands of cells would otherwise copy the growing lists many times.
    qsizetype rows = 0;
    for (MarkdownNode rowNode = table.firstChild(); rowNode; rowNode = rowNode.next())
        ++rows;
    const qsizetype cells = rows * columns;
    // Growing by at least half avoids a new copy for each of many small tables: with capacity 100,
    // size 90 and 20 cells, 150 is reserved rather than 110.
    if (into.capacity() < into.size() + cells)
        into.reserve(std::max(into.size() + cells, into.capacity() + into.capacity() / 2));
    m_content.reserveMoreRuns(2 * cells);
    int row = 0;
    for (MarkdownNode rowNode = table.firstChild(); rowNode; rowNode = rowNode.next(), ++row) {
        MarkdownNode cell = rowNode.firstChild();
        // The grid is kept rectangular: a row of 2 cells in a 3-column table gets an empty third
        // one, and cells beyond the last column are not emitted.
        for (int col = 0; col < columns; ++col) {
            const ColumnAlign align
                = col < alignments.size() ? columnAlign(alignments[col]) : ColumnAlign::None;
            const Leaf leaf = Leaf::Cell { id, row, col, columns, align };
            into.append(
                cell ? textParagraph(cell.firstChild(), leaf, chain) : emptyParagraph(leaf, chain));
            if (cell)
                cell = cell.next();
        }
    }
}

// Builds the inline text at the end of m_content, then runs the passes that rewrite it from start
// onward. The order matters: the length is taken after the last rewrite and before the paragraph's
// end is added.
MarkdownImport::Paragraph MarkdownImport::textParagraph(
    MarkdownNode firstInline, const Leaf& leaf, const QList<Container>& chain)
{
    std::shared_ptr<const BlockInfo> block = blockFor(leaf, chain);
    const int start = m_content.length();
    m_paragraphStart = start;
    buildInline(firstInline, InlineContext(), m_content);
    applyHighlightMarkers(m_content, start);
    applyEmojiShortcodes(m_content, start);
    // A heading has to stay on one line, so the line separators U+2028 in it become spaces. Other
    // leaves keep them.
    if (leaf.is<Leaf::Heading>()
        && QStringView(m_content.string()).sliced(start).contains(QChar(0x2028))) {
        AttributedString text = m_content.takeFrom(start);
        const QString string = text.string();
        // One character replaces one character, so positions found in the earlier copy of the
        // string stay valid.
        for (qsizetype at = string.indexOf(QChar(0x2028)); at >= 0;
             at = string.indexOf(QChar(0x2028), at + 1))
            text.replaceCharacters({ int(at), 1 }, QStringLiteral(" "));
        m_content.append(text);
    }
    const int length = m_content.length() - start;
    endParagraph(m_content);
    return { start, length, std::move(block) };
}

MarkdownImport::Paragraph MarkdownImport::dividerParagraph(const QList<Container>& chain)
{
    const int start = m_content.length();
    // The divider is a single attachment character, which is why its paragraph has length 1.
    m_content.append(QStringView(&kAttachmentCharacter, 1),
        { { kAttachmentAttribute, std::make_shared<DividerAttachment>() } });
    endParagraph(m_content);
    return { start, 1, std::make_shared<const BlockInfo>(Leaf::Divider {}, chain) };
}

MarkdownImport::Paragraph MarkdownImport::emptyParagraph(
    const Leaf& leaf, const QList<Container>& chain)
{
    const int start = m_content.length();
    // Length 0 still needs its paragraph end in m_content, so that the next paragraph starts at a
    // new position.
    endParagraph(m_content);
    return { start, 0, blockFor(leaf, chain) };
}

// Lets neighbouring paragraphs share one BlockInfo. A top-level paragraph uses the common plain
// one; otherwise the last result is reused while leaf and chain are equal. Only one is remembered,
// which suits runs such as several paragraphs in the same quote.
BlockInfoPtr MarkdownImport::blockFor(const Leaf& leaf, const QList<Container>& chain)
{
    if (chain.isEmpty() && leaf.is<Leaf::Paragraph>())
        return BlockInfo::plain();
    if (!m_lastBlock || m_lastBlock->leaf() != leaf || m_lastBlock->chain() != chain)
        m_lastBlock = std::make_shared<const BlockInfo>(leaf, chain);
    return m_lastBlock;
}

} // namespace wendroft
