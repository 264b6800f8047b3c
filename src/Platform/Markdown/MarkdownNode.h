#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct cmark_node;

namespace wendroft {

// Where a node stands in the parsed text, as cmark-gfm reports it: 1-based lines, and 1-based
// columns counted in UTF-8 bytes. Ends are inclusive; a block that runs up to a line end may end
// at column 0 of the following line.
struct SourceRange
{
    int startLine = 0;
    int startByteColumn = 0;
    int endLine = 0;
    int endByteColumn = 0;
    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

enum class MarkdownNodeKind {
    Document,
    BlockQuote,
    List,
    Item,
    CodeBlock,
    HtmlBlock,
    Paragraph,
    Heading,
    ThematicBreak,
    Table,
    TableRow,
    TableCell,
    Text,
    SoftBreak,
    LineBreak,
    Code,
    HtmlInline,
    Emphasis,
    Strong,
    Strikethrough,
    Link,
    Image,
    OtherBlock, // a kind without a model of its own (custom blocks, footnote definitions)
    OtherInline,
};

enum class ListType { Bullet, Ordered };
enum class TableAlignment { None, Left, Center, Right };

// A node of a parsed tree. It does not own the node: it is valid while the MarkdownDocument that
// made it lives. Cheap to copy; a default-made node is null.
class MarkdownNode
{
public:
    MarkdownNode() = default;
    explicit MarkdownNode(cmark_node* node)
        : m_node(node)
    { }

    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    MarkdownNodeKind kind() const;
    bool isBlock() const;
    bool isInline() const;

    MarkdownNode parent() const;
    MarkdownNode firstChild() const;
    MarkdownNode next() const;
    MarkdownNode previous() const;
    QList<MarkdownNode> children() const;

    // Nodes the parser made up (a paragraph in front of a table) have no range.
    std::optional<SourceRange> sourceRange() const;

    QString literal() const; // text, code, inline and block HTML
    // The literal as the parser holds it, valid while the node lives: read without a copy.
    QByteArrayView literalUtf8() const;
    int headingLevel() const;
    ListType listType() const;
    int listStart() const;
    QString fenceInfo() const;
    QString url() const; // links and images; empty when there is none
    QString title() const; // links and images; empty when there is none
    int tableColumnCount() const;
    QList<TableAlignment> tableAlignments() const; // one per column
    bool isTableHeaderRow() const;
    // Whether an item has a task checkbox and, if so, whether the parser saw it checked.
    std::optional<bool> taskChecked() const;
    // The text of the inline content below this node, without markup.
    QString plainText() const;
    // The node written back as CommonMark with the formatter's default options.
    QString formatted() const;

    cmark_node* handle() const { return m_node; }
    friend bool operator==(const MarkdownNode&, const MarkdownNode&) = default;

private:
    cmark_node* m_node = nullptr;
};

} // namespace wendroft
