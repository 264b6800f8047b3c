/*
 * Turns the block tree into Markdown lines. renderNode picks a writer by node kind, and containers
 * call back into it for their children, so lines are made from the inside out and each enclosing
 * quote or list item adds its own prefix or padding to finished lines. A node that gives no lines
 * is skipped together with the empty line that would set it apart. Whether siblings need that
 * empty line is settled by needsBlankLine, which also decides, before a list is written, whether
 * the whole list has to be loose. Everything here only reads the paragraphs and the text.
 */
#include "Markdown/Renderer.h"

#include "Markdown/Footnote.h"
#include "Markdown/LineText.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace wendroft {

namespace {

const QChar kHardBreak(0x2028);
const QChar kNoBreakSpace(0x00A0);

QString calloutName(CalloutKind kind)
{
    switch (kind) {
    case CalloutKind::Note:
        return QStringLiteral("NOTE");
    case CalloutKind::Tip:
        return QStringLiteral("TIP");
    case CalloutKind::Important:
        return QStringLiteral("IMPORTANT");
    case CalloutKind::Warning:
        return QStringLiteral("WARNING");
    case CalloutKind::Caution:
        return QStringLiteral("CAUTION");
    }
    return {};
}

// True for empty text too: renderLeaf relies on this to drop empty paragraphs, and escapeLineStart
// returns early on an empty line before asking.
bool consistsOf(const QString& text, auto predicate)
{
    return std::ranges::all_of(text, predicate);
}

// Wide characters: East Asian wide and full-width forms, and the emoji blocks.
bool isWide(char32_t scalar)
{
    // Both ends of a range are included, and the values are whole code points, so a surrogate pair
    // has to be joined before the lookup. U+4E2D falls in the second range and counts as wide.
    static constexpr std::array<std::pair<char32_t, char32_t>, 9> kWide { {
        { 0x1100, 0x115F },
        { 0x2E80, 0xA4CF },
        { 0xAC00, 0xD7A3 },
        { 0xF900, 0xFAFF },
        { 0xFE30, 0xFE6F },
        { 0xFF00, 0xFF60 },
        { 0xFFE0, 0xFFE6 },
        { 0x1F300, 0x1FAFF },
        { 0x20000, 0x3FFFD },
    } };
    return std::ranges::any_of(
        kWide, [scalar](const auto& r) { return scalar >= r.first && scalar <= r.second; });
}

} // namespace

QStringList Renderer::renderNode(const Node& node) const
{
    if (const auto* leaf = node.as<Node::LeafParagraph>())
        return renderLeaf(leaf->index);
    if (const auto* code = node.as<Node::Code>()) {
        const QStringList lines = renderBlockLines(node.span);
        // The info string of a backtick fence may not contain a backtick, so such a block gets a
        // tilde fence.
        const QChar fenceChar = code->info.contains(u'`') ? u'~' : u'`';
        int longest = 0;
        for (const QString& line : lines)
            longest = std::max(longest, longestRun(fenceChar, line));
        // A fence must be longer than any run of its character inside the block, or a code line
        // could close it: a longest run of 4 gives a fence of 5, and a run of 2 leaves the usual
        // 3.
        const QString fence(longest >= 3 ? longest + 1 : 3, fenceChar);
        // One empty line is also how the text holds a block without lines; such a block as it
        // was read keeps its fences alone.
        if (lines == QStringList { QString() } && readWithoutLines(node.span))
            return { fence + code->info, fence };
        return QStringList { fence + code->info } + lines + QStringList { fence };
    }
    if (node.is<Node::Raw>()) {
        QStringList lines = renderBlockLines(node.span);
        // Inside a quote or list item a blank line would end the math block's paragraph; the
        // formula does without it.
        const BlockInfo& info = *m_paras[node.span.lower].info;
        const auto* raw = info.leaf().as<Leaf::Raw>();
        // At top level no container ends with the blank line, so a math block there keeps its
        // lines as they stand.
        if (raw && raw->kind == RawKind::Math && !info.chain().isEmpty())
            lines.removeIf([](const QString& line) { return isBlank(line); });
        return lines;
    }
    if (node.is<Node::Table>())
        return renderTable(node.span);
    if (const auto* quote = node.as<Node::Quote>()) {
        const QStringList body = renderContainer(quote->children);
        // A quote whose children write nothing still gets its marker, so it is not lost from the
        // output.
        return body.isEmpty() ? QStringList { QStringLiteral(">") } : body;
    }
    if (const auto* callout = node.as<Node::Callout>())
        return renderCallout(*callout);
    if (const auto* list = node.as<Node::List>())
        return renderList(*list->list);
    // A bare Item ends here and writes nothing; groupLists has moved items into lists before a
    // tree is rendered.
    return {};
}

// Tells a fence pair with nothing between from one holding an empty line, which the paragraphs
// alone cannot show. An opening and a closing fence have one line feed between them in the source;
// with an empty line inside there are two, and the result is false.
bool Renderer::readWithoutLines(ParaSpan span) const
{
    const BlockOrigin* origin = m_paras[span.lower].origin.get();
    // Origins are compared by address. A neighbour with the same one means the source covers more
    // than this block, so its line feeds say nothing about the block alone. The bounds test lets
    // callers ask about the index before the first paragraph and the one after the last.
    const auto sharesOrigin = [&](int index) {
        return index >= 0 && index < int(m_paras.size()) && m_paras[index].origin.get() == origin;
    };
    // A block of its own: the origin's source is the block's, fences and all.
    if (!origin || sharesOrigin(span.lower - 1) || sharesOrigin(span.upper))
        return false;
    return origin->source().count(u'\n') <= 1;
}

// Code and raw lines as they stand; a hard break has no place in them.
QStringList Renderer::renderBlockLines(ParaSpan span) const
{
    QStringList lines;
    for (int i = span.lower; i < span.upper; ++i) {
        const TextRange content = m_paras[i].content;
        // mid makes a copy, so the replacement leaves the renderer's text untouched. Each
        // paragraph of the span gives exactly one line.
        lines << ns().mid(content.location, content.length).replace(kHardBreak, u' ');
    }
    return lines;
}

// The children of a quote or callout, one empty line apart, each line behind "> ".
QStringList Renderer::renderContainer(const std::vector<Node>& children) const
{
    QStringList body;
    for (const Node& child : children) {
        const QStringList lines = renderNode(child);
        if (lines.isEmpty())
            continue;
        if (!body.isEmpty())
            body << QString();
        body += lines;
    }
    // Prefixing waits until the body is complete, so the separating empty lines get a ">" as well
    // and the quote is not broken in two. Nested quotes gain one prefix per level: "a" inside two
    // of them becomes "> > a".
    for (QString& line : body)
        line = line.isEmpty() ? QStringLiteral(">") : QStringLiteral("> ") + line;
    return body;
}

QStringList Renderer::renderCallout(const Node::Callout& callout) const
{
    QStringList out { QStringLiteral("> [!") + calloutName(callout.kind) + u']' };
    const QStringList body = renderContainer(callout.children);
    if (body.isEmpty())
        return out;
    // Text right after the header reads as the callout's first paragraph; anything else would
    // be taken for part of the header line, so an empty quote line separates it.
    const auto first = std::ranges::find_if(callout.children, [this](const Node& child) {
        const auto* leaf = child.as<Node::LeafParagraph>();
        return !leaf || !m_paras[leaf->index].info->leaf().is<Leaf::Paragraph>()
            || m_paras[leaf->index].content.length > 0;
    });
    const auto* leaf = first == callout.children.end() ? nullptr : first->as<Node::LeafParagraph>();
    // A heading as first child gives "> [!NOTE]", ">", "> # Title", while a paragraph follows the
    // header line directly.
    if (!leaf || !m_paras[leaf->index].info->leaf().is<Leaf::Paragraph>())
        out << QStringLiteral(">");
    return out + body;
}

QStringList Renderer::renderLeaf(int index) const
{
    const Para& para = m_paras[index];
    const Leaf& leaf = para.info->leaf();
    if (const auto* heading = leaf.as<Leaf::Heading>()) {
        // Trimming comes before the escape, which looks only at hashes standing at the very end of
        // the text.
        const QString text = escapeTrailingHashes(
            trimmedLine(inlineMarkdown(para.content, InlineContext::Heading)).toString());
        // Markdown has six heading levels, so a level of 8 is written with six hashes. A heading
        // without text keeps its bare marker.
        const QString marker(std::clamp(heading->level, 1, 6), u'#');
        return { text.isEmpty() ? marker : marker + u' ' + text };
    }
    if (leaf.is<Leaf::Paragraph>()) {
        const QString text = inlineMarkdown(para.content, InlineContext::Paragraph);
        if (consistsOf(text, isSpaceOrTab))
            return {};
        // Text of no-break spaces alone is written as entities, one per character, so two of them
        // give "&nbsp;&nbsp;". Empty text has already returned above.
        if (consistsOf(text, [](QChar c) { return c == kNoBreakSpace; }))
            return { QStringLiteral("&nbsp;").repeated(text.size()) };
        QStringList lines = text.split(u'\n');
        // Leading spaces go first because escapeLineStart judges a line by its first character.
        // Lines after the first are continuations, where a row of "=" would turn the text above
        // into a heading.
        for (qsizetype k = 0; k < lines.size(); ++k)
            lines[k] = escapeLineStart(trimmingLeadingSpaces(lines[k]).toString(), k > 0);
        // A footnote definition goes on over indented lines only: the line after a hard break
        // would start a paragraph of its own.
        if (Footnote::startsDefinition(lines.front())) {
            for (qsizetype k = 1; k < lines.size(); ++k)
                lines[k].prepend(QStringLiteral("  "));
        }
        return lines;
    }
    if (leaf.is<Leaf::Divider>())
        return { QStringLiteral("---") };
    return {};
}

QStringList Renderer::renderNodes(const std::vector<Node>& nodes, bool tight) const
{
    QStringList out;
    // Points to the last node that wrote something, so a silent node between two others neither
    // doubles the empty line nor affects whether one is needed.
    const Node* previous = nullptr;
    for (const Node& node : nodes) {
        const QStringList lines = renderNode(node);
        if (lines.isEmpty())
            continue;
        if (previous && (!tight || needsBlankLine(*previous, node)))
            out << QString();
        out += lines;
        previous = &node;
    }
    return out;
}

// Whether two siblings of a tight list item need an empty line to stay apart.
bool Renderer::needsBlankLine(const Node& previous, const Node& next) const
{
    // A closing fence or the end of a comment finishes its block on that line, so whatever follows
    // starts afresh.
    if (previous.is<Node::Code>() || closesComment(previous))
        return false;
    // A fence, a quote marker or another kind of list marker written at the item's own indent
    // ends the list above it.
    if (previous.is<Node::List>()) {
        if (next.is<Node::Code>() || next.is<Node::Quote>() || next.is<Node::Callout>())
            return false;
        const auto* list = next.as<Node::List>();
        // Any other block could be taken for a continuation of the last item's text. Another list
        // stays apart unaided unless it is of the sort that cannot interrupt a paragraph.
        return !list || interruptsNoParagraph(*list->list);
    }
    const auto* leaf = previous.as<Node::LeafParagraph>();
    // Tables, quotes, callouts and the remaining raw blocks may take in the line below them, so
    // they are closed with an empty line.
    if (!leaf)
        return true;
    const Leaf& kind = m_paras[leaf->index].info->leaf();
    // Headings and dividers are complete on their one line.
    if (kind.is<Leaf::Heading>() || kind.is<Leaf::Divider>())
        return false;
    // After a paragraph only a heading can follow directly: a second paragraph would merge with
    // the first, and "---" under text would make that text a heading.
    if (const auto* nextLeaf = next.as<Node::LeafParagraph>())
        return !m_paras[nextLeaf->index].info->leaf().is<Leaf::Heading>();
    if (next.is<Node::Code>() || next.is<Node::Quote>() || next.is<Node::Callout>()
        || opensWithComment(next))
        return false;
    if (const auto* list = next.as<Node::List>())
        return interruptsNoParagraph(*list->list);
    return true;
}

// A list interrupts a paragraph only when it starts at 1 and with a non-empty item.
bool Renderer::interruptsNoParagraph(const ListNode& list) const
{
    // The start number matters for numbered lists alone: "3. x" right under a paragraph would be
    // read as more of its text.
    return (list.ordered && list.start != 1) || opensWithEmptyItem(list);
}

// HTML that opens with a comment interrupts a paragraph, and ends on the line that closes it.
bool Renderer::opensWithComment(const Node& node) const
{
    if (!node.is<Node::Raw>())
        return false;
    const Para& first = m_paras[node.span.lower];
    const auto* raw = first.info->leaf().as<Leaf::Raw>();
    return raw && raw->kind == RawKind::Html
        && trimmingLeadingSpaces(
            QStringView(ns()).sliced(first.content.location, first.content.length))
               .startsWith(u"<!--");
}

bool Renderer::closesComment(const Node& node) const
{
    // A node's span holds at least one paragraph, since buildNodes ends it no earlier than one
    // past its start, so the index is valid.
    const TextRange last = m_paras[node.span.upper - 1].content;
    return opensWithComment(node)
        && QStringView(ns()).sliced(last.location, last.length).contains(u"-->");
}

// Children that write nothing are passed over, so an empty paragraph ahead of a code block does
// not count as the opening. renderList uses the answer to place the task box.
bool Renderer::opensWithParagraph(const ListItem& item) const
{
    const auto first = std::ranges::find_if(
        item.children, [this](const Node& child) { return hasContent(child); });
    if (first == item.children.end())
        return false;
    const auto* leaf = first->as<Node::LeafParagraph>();
    return leaf && m_paras[leaf->index].info->leaf().is<Leaf::Paragraph>();
}

bool Renderer::opensWithEmptyItem(const ListNode& list) const
{
    // A list is closed only when it has gathered items, so a first one exists. A task item writes
    // its box and therefore never counts as empty, even without children.
    const ListItem& first = list.items.front();
    const bool task = first.container.kind.item() && first.container.kind.item()->isTask();
    return !task && std::ranges::none_of(first.children, [this](const Node& child) {
        return hasContent(child);
    });
}

// Answers for a leaf what renderLeaf would show by returning lines, but avoids the cost of
// rendering in the common case: a paragraph with a letter in it returns at once, while one of
// spaces or no-break spaces is rendered to find out. Nodes other than leaves count as content
// without a look inside.
bool Renderer::hasContent(const Node& node) const
{
    const auto* leaf = node.as<Node::LeafParagraph>();
    if (!leaf)
        return true;
    // A paragraph writes each of its printable ASCII characters in some form, whatever its
    // style: only one without any needs rendering to tell.
    const Para& para = m_paras[leaf->index];
    const QStringView content
        = QStringView(ns()).sliced(para.content.location, para.content.length);
    const bool printable = std::ranges::any_of(
        content, [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7F; });
    if (printable && para.info->leaf().is<Leaf::Paragraph>())
        return true;
    return !renderLeaf(leaf->index).isEmpty();
}

// A list marked tight is still written loose when two children of one item need an empty line
// between them, such as two paragraphs: that line makes the list read as loose anyway, so the
// spacing is made the same throughout. The looseness of nested lists is not consulted.
bool Renderer::isEffectivelyLoose(const ListNode& list) const
{
    if (list.loose)
        return true;
    for (const ListItem& item : list.items) {
        const Node* previous = nullptr;
        for (const Node& child : item.children) {
            if (!hasContent(child))
                continue;
            if (previous && needsBlankLine(*previous, child))
                return true;
            previous = &child;
        }
    }
    return false;
}

QStringList Renderer::renderList(const ListNode& list) const
{
    const bool loose = isEffectivelyLoose(list);
    const QChar bullet = QStringView(u"-*+").contains(list.marker) ? list.marker : u'-';
    QStringList out;
    for (std::size_t p = 0; p < list.items.size(); ++p) {
        const ListItem& item = list.items[p];
        const ItemKind kind = item.container.kind.item().value_or(ItemKind::bullet());
        QString prefix;
        qsizetype indent = 2;
        if (list.ordered) {
            // Numbers count up from the list's start by position, whatever the items themselves
            // carry. The padding follows the marker's width, so "9. " indents by 3 and "10. " by 4
            // within one list.
            prefix = QString::number(list.start + qsizetype(p))
                + (list.marker == u')' ? u')' : u'.') + u' ';
            indent = prefix.size();
        } else {
            prefix = bullet + QStringLiteral(" ");
        }
        // The box is added after the indent is fixed: it belongs to the item's text, and later
        // lines align with the marker's content rather than with the text behind the box.
        if (kind.isTask())
            prefix += QStringLiteral("[") + (kind.isChecked() ? u'x' : u' ') + QStringLiteral("] ");
        if (loose && p > 0)
            out << QString();
        QStringList body = renderNodes(item.children, !loose);
        // "- ---" would read as a thematic break of its own, ending the list.
        if (kind.type() == ItemKind::Type::Bullet && bullet == u'-' && !body.isEmpty()
            && body.front() == QStringLiteral("---"))
            body.front() = QStringLiteral("***");
        // The box is read only in front of a paragraph; before any other block it stands alone.
        if (body.isEmpty() || (kind.isTask() && !opensWithParagraph(item))) {
            // A task keeps the space behind its box, while an empty plain item is cut down to its
            // marker. The empty line put in front of the body stands for the line just written, so
            // the loop below, which starts at 1, still writes the entire body.
            out << (kind.isTask() ? prefix : prefix.trimmed());
            body.prepend(QString());
        } else {
            out << prefix + body.front();
        }
        const QString padding(indent, u' ');
        // Empty lines get no padding, which would leave trailing spaces.
        for (qsizetype k = 1; k < body.size(); ++k)
            out << (body[k].isEmpty() ? QString() : padding + body[k]);
    }
    return out;
}

QStringList Renderer::renderTable(ParaSpan span) const
{
    const auto* head = m_paras[span.lower].info->leaf().as<Leaf::Cell>();
    if (!head)
        return {};
    // The first cell sets the column count for the whole table, and cells outside it are left out.
    const int cols = head->cols;
    std::vector<QStringList> rows;
    std::vector<ColumnAlign> aligns(cols, ColumnAlign::None);
    for (int i = span.lower; i < span.upper; ++i) {
        const auto* cell = m_paras[i].info->leaf().as<Leaf::Cell>();
        if (!cell || cell->col >= cols || cell->col < 0 || cell->row < 0)
            continue;
        // Rows grow as cells name them, so cells may come in any order, and a position without a
        // cell stays an empty string.
        if (std::size_t(cell->row) >= rows.size())
            rows.resize(cell->row + 1, QStringList(cols, QString()));
        rows[cell->row][cell->col] = inlineMarkdown(m_paras[i].content, InlineContext::TableCell);
        // The delimiter row holds one alignment per column, taken from the header row.
        if (cell->row == 0)
            aligns[cell->col] = cell->align;
    }
    // Markdown has no table without a header, so one empty row stands in when no cell was usable.
    if (rows.empty())
        rows.resize(1, QStringList(cols, QString()));
    // Three columns are the least that a centred delimiter needs for ":-:", and this also keeps
    // the dash counts below positive.
    std::vector<int> widths(cols, 3);
    for (const QStringList& row : rows) {
        for (int c = 0; c < cols; ++c)
            widths[c] = std::max(widths[c], displayWidth(row[c]));
    }
    const auto rowLine = [&](const QStringList& row) {
        QStringList cells;
        // Padding is counted in display columns, not characters: one wide character in a column of
        // width 3 gets one space. The width is the largest in its column, so the difference is
        // never negative.
        for (int c = 0; c < cols; ++c)
            cells << row[c] + QString(widths[c] - displayWidth(row[c]), u' ');
        return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
    };
    QStringList delimiters;
    for (int c = 0; c < cols; ++c) {
        const int w = widths[c];
        switch (aligns[c]) {
        case ColumnAlign::None:
            delimiters << QString(w, u'-');
            break;
        case ColumnAlign::Left:
            delimiters << u':' + QString(w - 1, u'-');
            break;
        case ColumnAlign::Center:
            delimiters << u':' + QString(w - 2, u'-') + u':';
            break;
        case ColumnAlign::Right:
            delimiters << QString(w - 1, u'-') + u':';
            break;
        }
    }
    QStringList out { rowLine(rows.front()),
        QStringLiteral("| ") + delimiters.join(QStringLiteral(" | ")) + QStringLiteral(" |") };
    for (std::size_t r = 1; r < rows.size(); ++r)
        out << rowLine(rows[r]);
    return out;
}

int Renderer::displayWidth(QStringView text)
{
    // Every ASCII character but a carriage return is a cluster of its own, one column wide.
    if (std::ranges::all_of(text, [](QChar c) { return c.unicode() < 0x80 && c != u'\r'; }))
        return int(text.size());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), int(text.size()));
    int width = 0;
    int start = 0;
    while (start < text.size()) {
        int next = int(finder.toNextBoundary());
        // The finder gives -1 when it has no further boundary; taking the rest as one cluster
        // keeps the loop moving forward.
        if (next <= start)
            next = int(text.size());
        const bool pair = start + 1 < text.size() && text[start].isHighSurrogate()
            && text[start + 1].isLowSurrogate();
        const char32_t scalar
            = pair ? QChar::surrogateToUcs4(text[start], text[start + 1]) : text[start].unicode();
        // A cluster's width comes from its first code point, so an "e" followed by a combining
        // accent counts 1.
        width += isWide(scalar) ? 2 : 1;
        start = next;
    }
    return width;
}

// Expects a line without leading spaces, as renderLeaf passes it. Escaping only where a block
// would really start keeps ordinary text readable.
QString Renderer::escapeLineStart(const QString& line, bool continuation)
{
    if (line.isEmpty())
        return line;
    const QChar first = line.front();
    const auto escaped = [&] { return u'\\' + line; };
    switch (first.unicode()) {
    case u'#':
        return atxHeadingLevel(line) ? escaped() : line;
    case u'>':
        return escaped();
    case u'-':
    case u'+':
        if (isListItem(line))
            return escaped();
        // Two dashes are enough, since "--" under a line of text already makes it a heading; from
        // three on, the line would also read as a divider.
        if (first == u'-' && line.count(u'-') >= 2
            && consistsOf(line, [](QChar c) { return c == u'-' || c == u' '; }))
            return escaped();
        return line;
    case u'=':
        // Equals signs form a heading only beneath other text, so "===" as the first line stays as
        // it is.
        return continuation && consistsOf(line, [](QChar c) { return c == u'='; }) ? escaped()
                                                                                   : line;
    case u'$':
        return line.startsWith(QStringLiteral("$$")) ? escaped() : line;
    case u'[': {
        for (const char16_t* box : { u"[ ]", u"[x]", u"[X]" }) {
            const QStringView marker(box);
            // A paragraph opening with a box would be read as a task's own box when it stands
            // first in a list item. The box must end the line or be followed by a space, so "[x]y"
            // is left alone.
            if (line == marker || (line.startsWith(marker) && line.size() > 3 && line[3] == u' '))
                return escaped();
        }
        return line;
    }
    default:
        break;
    }
    if (first >= u'0' && first <= u'9' && isListItem(line)) {
        // A backslash before a digit escapes nothing, so it goes in front of the delimiter: "1. x"
        // becomes "1\. x". The marker end can be read because isListItem has just accepted the
        // line.
        const qsizetype delimiter = *listMarkerEnd(line, 0) - 1;
        return line.left(delimiter) + u'\\' + line.mid(delimiter);
    }
    return line;
}

// A run of hashes at the end of a heading is dropped as a closing sequence when it follows a space
// or is all there is. "a #" becomes "a \#" and "##" becomes "\##", while "C#" needs nothing. One
// backslash before the run is enough.
QString Renderer::escapeTrailingHashes(const QString& text)
{
    if (!text.endsWith(u'#'))
        return text;
    qsizetype start = text.size();
    while (start > 0 && text[start - 1] == u'#')
        --start;
    if (start == 0 || text[start - 1] == u' ')
        return text.left(start) + u'\\' + text.mid(start);
    return text;
}

} // namespace wendroft
