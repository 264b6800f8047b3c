/*
 * Reads the nodes of a cmark-gfm tree and hands out what they hold as Qt values. Links between
 * nodes, positions and literals come straight from the node's fields, while heading, list and link
 * details are asked of the library and table details of TableSyntax. A built-in type is told by
 * its number; any other goes through a type-string comparison whose answer is kept in a table
 * shared by all threads. The QString results are copies, but literalUtf8() is a view into the tree
 * and ends with it.
 */
#include "Platform/Markdown/MarkdownNode.h"

#include "Platform/Markdown/TableSyntax.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace wendroft {

namespace {

// A null pointer becomes a null QString, so callers need not check what the library returned.
QString fromUtf8(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

bool hasTypeString(cmark_node* node, const char* name)
{
    const char* type = cmark_node_get_type_string(node);
    return type && std::strcmp(type, name) == 0;
}

// Extension nodes get their type numbers when the extensions register, so they are told apart
// by their type strings.
MarkdownNodeKind extensionKind(cmark_node* node, bool block)
{
    if (hasTypeString(node, "table"))
        return MarkdownNodeKind::Table;
    // Header and body rows share one type number and differ only in their payload, from which the
    // type string is made. Both must give the same kind here, since cachedExtensionKind() keeps
    // one answer per number.
    if (hasTypeString(node, "table_row") || hasTypeString(node, "table_header"))
        return MarkdownNodeKind::TableRow;
    if (hasTypeString(node, "table_cell"))
        return MarkdownNodeKind::TableCell;
    if (hasTypeString(node, "strikethrough"))
        return MarkdownNodeKind::Strikethrough;
    return block ? MarkdownNodeKind::OtherBlock : MarkdownNodeKind::OtherInline;
}

// Extension types are numbered once, when the extensions register: the kind of each number is
// worked out from its type string once, and the number looked up after that.
MarkdownNodeKind cachedExtensionKind(cmark_node* node, bool block)
{
    constexpr unsigned kSlots = 64;
    // Block types use the first 64 slots and inline types the last 64, because the two are
    // numbered separately and may share a number: block 12 is slot 12, inline 12 is slot 76.
    static std::array<std::atomic<int>, 2 * kSlots> known {}; // the kind plus one; 0 not yet known
    const unsigned number = unsigned(cmark_node_get_type(node)) & CMARK_NODE_VALUE_MASK;
    // A number beyond the table is still answered correctly, only by comparing strings each time.
    if (number >= kSlots)
        return extensionKind(node, block);
    std::atomic<int>& slot = known[(block ? 0 : kSlots) + number];
    // The shift by one keeps Document, whose value is 0, apart from an empty slot: Table, value 9,
    // is stored as 10 and read back as 9.
    if (const int kind = slot.load(std::memory_order_relaxed))
        return MarkdownNodeKind(kind - 1);
    const MarkdownNodeKind kind = extensionKind(node, block);
    // Relaxed order is enough: the number stands alone and guards no other data, and threads that
    // race here store the same value.
    slot.store(int(kind) + 1, std::memory_order_relaxed);
    return kind;
}

// The node's literal as the parser holds it. Asking the parser for it would copy it into a string
// of its own, terminated for the caller, and have it measured again.
QByteArrayView literalOf(const cmark_node* node)
{
    if (!node)
        return {};
    const cmark_chunk* chunk = nullptr;
    // The node's details share one union, so the type must decide which member is read. A code
    // block keeps its literal inside its own record, beside the fence details.
    switch (node->type) {
    case CMARK_NODE_HTML_BLOCK:
    case CMARK_NODE_TEXT:
    case CMARK_NODE_HTML_INLINE:
    case CMARK_NODE_CODE:
    case CMARK_NODE_FOOTNOTE_REFERENCE:
        chunk = &node->as.literal;
        break;
    case CMARK_NODE_CODE_BLOCK:
        chunk = &node->as.code.literal;
        break;
    default:
        return {};
    }
    // An empty literal reads as an empty string, not a missing one.
    return chunk->data ? QByteArrayView(chunk->data, chunk->len) : QByteArrayView("", 0);
}

} // namespace

// The tree is walked many times per block: its links and types are read in place, not through a
// call into the parser's library each.
MarkdownNodeKind MarkdownNode::kind() const
{
    // A null node counts as CMARK_NODE_NONE and takes the default branch as an inline, so m_node
    // is not followed here.
    switch (m_node ? cmark_node_type(m_node->type) : CMARK_NODE_NONE) {
    case CMARK_NODE_DOCUMENT:
        return MarkdownNodeKind::Document;
    case CMARK_NODE_BLOCK_QUOTE:
        return MarkdownNodeKind::BlockQuote;
    case CMARK_NODE_LIST:
        return MarkdownNodeKind::List;
    case CMARK_NODE_ITEM:
        return MarkdownNodeKind::Item;
    case CMARK_NODE_CODE_BLOCK:
        return MarkdownNodeKind::CodeBlock;
    case CMARK_NODE_HTML_BLOCK:
        return MarkdownNodeKind::HtmlBlock;
    case CMARK_NODE_PARAGRAPH:
        return MarkdownNodeKind::Paragraph;
    case CMARK_NODE_HEADING:
        return MarkdownNodeKind::Heading;
    case CMARK_NODE_THEMATIC_BREAK:
        return MarkdownNodeKind::ThematicBreak;
    case CMARK_NODE_TEXT:
        return MarkdownNodeKind::Text;
    case CMARK_NODE_SOFTBREAK:
        return MarkdownNodeKind::SoftBreak;
    case CMARK_NODE_LINEBREAK:
        return MarkdownNodeKind::LineBreak;
    case CMARK_NODE_CODE:
        return MarkdownNodeKind::Code;
    case CMARK_NODE_HTML_INLINE:
        return MarkdownNodeKind::HtmlInline;
    case CMARK_NODE_EMPH:
        return MarkdownNodeKind::Emphasis;
    case CMARK_NODE_STRONG:
        return MarkdownNodeKind::Strong;
    case CMARK_NODE_LINK:
        return MarkdownNodeKind::Link;
    case CMARK_NODE_IMAGE:
        return MarkdownNodeKind::Image;
    default:
        return cachedExtensionKind(m_node, isBlock());
    }
}

bool MarkdownNode::isBlock() const
{
    // The type holds a block or inline mark beside its number, and only the mark is compared. A
    // null node is neither block nor inline.
    return m_node && (m_node->type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_BLOCK;
}

bool MarkdownNode::isInline() const
{
    return m_node && (m_node->type & CMARK_NODE_TYPE_MASK) == CMARK_NODE_TYPE_INLINE;
}

MarkdownNode MarkdownNode::parent() const
{
    return MarkdownNode(m_node ? m_node->parent : nullptr);
}

MarkdownNode MarkdownNode::firstChild() const
{
    return MarkdownNode(m_node ? m_node->first_child : nullptr);
}

MarkdownNode MarkdownNode::next() const
{
    // Past the last sibling the result is a null node, which tests false and so ends a walk.
    return MarkdownNode(m_node ? m_node->next : nullptr);
}

MarkdownNode MarkdownNode::previous() const
{
    return MarkdownNode(m_node ? m_node->prev : nullptr);
}

QList<MarkdownNode> MarkdownNode::children() const
{
    QList<MarkdownNode> result;
    // Direct children only, in document order; a null node gives an empty list.
    for (cmark_node* child = m_node ? m_node->first_child : nullptr; child; child = child->next)
        result.append(MarkdownNode(child));
    return result;
}

std::optional<SourceRange> MarkdownNode::sourceRange() const
{
    if (!m_node)
        return std::nullopt;
    // The fields are filled by position, so this order must match SourceRange's declaration.
    const SourceRange range { m_node->start_line, m_node->start_column, m_node->end_line,
        m_node->end_column };
    // Lines count from 1, so a start line of 0 means that no position was set, as for the
    // paragraph TableSyntax puts in front of a table.
    if (range.startLine <= 0)
        return std::nullopt;
    return range;
}

QString MarkdownNode::literal() const
{
    return QString::fromUtf8(literalOf(m_node));
}

QByteArrayView MarkdownNode::literalUtf8() const
{
    return literalOf(m_node);
}

int MarkdownNode::headingLevel() const
{
    return cmark_node_get_heading_level(m_node);
}

ListType MarkdownNode::listType() const
{
    // Whatever is not an ordered list reads as Bullet, even a node that is no list, so check
    // kind() first.
    return cmark_node_get_list_type(m_node) == CMARK_ORDERED_LIST ? ListType::Ordered
                                                                  : ListType::Bullet;
}

int MarkdownNode::listStart() const
{
    return cmark_node_get_list_start(m_node);
}

QString MarkdownNode::fenceInfo() const
{
    return fromUtf8(cmark_node_get_fence_info(m_node));
}

QString MarkdownNode::url() const
{
    return fromUtf8(cmark_node_get_url(m_node));
}

QString MarkdownNode::title() const
{
    return fromUtf8(cmark_node_get_title(m_node));
}

int MarkdownNode::tableColumnCount() const
{
    return TableSyntax::columns(m_node);
}

QList<TableAlignment> MarkdownNode::tableAlignments() const
{
    QList<TableAlignment> result;
    const std::uint8_t* alignments = TableSyntax::alignments(m_node);
    const int columns = tableColumnCount();
    // For a node that is no table the pointer is null and the list stays empty. The bytes come
    // from the delimiter row: "| :-- | --- | --: |" is stored as 'l', 0, 'r' and gives Left, None,
    // Right.
    for (int i = 0; alignments && i < columns; ++i) {
        switch (alignments[i]) {
        case 'l':
            result.append(TableAlignment::Left);
            break;
        case 'c':
            result.append(TableAlignment::Center);
            break;
        case 'r':
            result.append(TableAlignment::Right);
            break;
        default:
            result.append(TableAlignment::None);
            break;
        }
    }
    return result;
}

bool MarkdownNode::isTableHeaderRow() const
{
    // kind() says TableRow for both sorts of row, so the type string has to tell them apart.
    return hasTypeString(m_node, "table_header");
}

std::optional<bool> MarkdownNode::taskChecked() const
{
    // A task item keeps the ordinary item type, which is why kind() still says Item; only its type
    // string shows the checkbox.
    if (cmark_node_get_type(m_node) != CMARK_NODE_ITEM || !hasTypeString(m_node, "tasklist"))
        return std::nullopt;
    return cmark_gfm_extensions_get_tasklist_item_checked(m_node);
}

QString MarkdownNode::plainText() const
{
    // Iterative, so that deeply nested inlines cannot exhaust the stack. Breaks read as spaces,
    // as in an image's alternative text.
    QByteArray text;
    cmark_iter* iter = cmark_iter_new(m_node);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        // Containers are met again on leaving; text is gathered on entry only. "a *b*", a line
        // break and "c" give "a b c", the emphasis adding nothing itself.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
        case CMARK_NODE_HTML_INLINE:
            // Appending a char pointer reads up to a terminator, which the library's getter
            // provides and the chunk behind literalOf() need not have.
            text += cmark_node_get_literal(node);
            break;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            text += ' ';
            break;
        default:
            break;
        }
    }
    cmark_iter_free(iter);
    return QString::fromUtf8(text);
}

QString MarkdownNode::formatted() const
{
    // The allocator is named so that the text is freed by the one that made it, whichever memory
    // the tree itself uses.
    cmark_mem* memory = cmark_get_default_mem_allocator();
    // A width of 0 turns line wrapping off. Tables are written by TableSyntax's own render
    // function.
    char* text = cmark_render_commonmark_with_mem(m_node, CMARK_OPT_DEFAULT, 0, memory);
    QString result = QString::fromUtf8(text);
    memory->free(text);
    return result;
}

} // namespace wendroft
