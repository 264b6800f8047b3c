#pragma once

#include "BlockModel/BlockInfo.h"
#include "BlockModel/BlockOrigin.h"
#include "BlockModel/Container.h"
#include "BlockModel/InlineStyle.h"
#include "Platform/Text/AttributedString.h"
#include "Platform/Text/TextAttachment.h"
#include "Platform/Text/TextRange.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace wendroft {

class ImageAttachment;

// The exporter's view of an attributed text: its paragraphs and the tree of blocks over them.
// Built for one rendering job over a text that does not change meanwhile; any thread, one at a
// time. It only reads the text and its attribute values.
class Renderer
{
public:
    // One paragraph as the exporter sees it: its content without terminator, its block and, for an
    // imported block, the source record read at its line feed.
    struct Para
    {
        TextRange content;
        BlockInfoPtr info;
        std::shared_ptr<const BlockOrigin> origin;
    };

    // A half-open range of indices into paras().
    struct ParaSpan
    {
        int lower = 0;
        int upper = 0;

        constexpr int count() const noexcept { return upper - lower; }
        constexpr bool isEmpty() const noexcept { return upper <= lower; }
        friend constexpr bool operator==(ParaSpan, ParaSpan) = default;
    };

    struct ListNode;

    // Where an inline rendering goes; each context escapes a few characters of its own.
    enum class InlineContext { Paragraph, Heading, TableCell };

    // User-perceived characters (grapheme clusters) as views into the renderer's text.
    using Characters = std::vector<QStringView>;

    struct LinkInfo
    {
        QString destination;
        std::optional<QString> title;
        friend bool operator==(const LinkInfo&, const LinkInfo&) = default;
    };

    // One stretch of characters with equal inline attributes.
    struct Run
    {
        std::span<const QStringView> chars; // a stretch of the characters gathered with the run
        int start = 0; // index of the first character among all characters of the range
        InlineStyle style;
        std::shared_ptr<const LinkInfo> link; // shared by the runs of one link
        bool raw = false; // verbatim inline HTML
        std::shared_ptr<const TextAttachment> attachment; // an image or a formula
        std::optional<QString> emoji; // the shortcode name

        QString text() const;
        // Both outside links, or in links of the same destination and title.
        bool hasSameLink(const Run& other) const;
    };

    // The settings of one inline rendering, handed to every emitter.
    struct EscapeContext
    {
        const Characters& allChars;
        InlineContext context = InlineContext::Paragraph;
        bool escapeTilde = false;
        bool escapeBrackets = false;
        bool escapeEquals = false;
        bool escapeDollar = false;
        std::vector<bool> mask; // empty, or one flag per character: written unchanged
        std::vector<bool>
            besideDelimiter; // empty, or one flag per character: a "~" there is escaped
    };

    // A node of the block tree: a leaf paragraph, a code, raw or table block, or a container with
    // its children. Items exist only while nodes are grouped; a finished tree holds them in lists.
    struct Node
    {
        struct LeafParagraph
        {
            int index = 0;
        };
        struct Code
        {
            QString info;
        };
        struct Raw
        {
        };
        struct Table
        {
        };
        struct Quote
        {
            std::vector<Node> children;
        };
        struct Callout
        {
            CalloutKind kind = CalloutKind::Note;
            std::vector<Node> children;
        };
        struct Item
        {
            Container container;
            std::vector<Node> children;
        };
        struct List
        {
            std::shared_ptr<const ListNode> list;
        };
        using Kind = std::variant<LeafParagraph, Code, Raw, Table, Quote, Callout, Item, List>;

        Kind kind;
        ParaSpan span;

        template <typename T> const T* as() const { return std::get_if<T>(&kind); }
        template <typename T> bool is() const { return std::holds_alternative<T>(kind); }
    };

    struct ListItem
    {
        Container container;
        std::vector<Node> children;
    };

    // Consecutive items of one list; kind, marker and start are those of the first item.
    struct ListNode
    {
        std::vector<ListItem> items;
        bool ordered = false; // numbered: its items are ordered, or tasks with "." or ")"
        QChar marker = u'-';
        int start = 1;
        bool loose = false; // any item's container is loose
    };

    explicit Renderer(AttributedString text);

    const AttributedString& text() const { return m_text; }
    const QString& ns() const { return m_text.string(); }
    const std::vector<Para>& paras() const { return m_paras; }
    const std::vector<Node>& topLevel() const { return m_topLevel; }

    // The inline Markdown of a range: styles, links, code, images, formulas, emoji and breaks,
    // escaped so that an import reads back the same characters and attributes.
    QString inlineMarkdown(TextRange range, InlineContext context) const;
    // The runs of a range and all its characters; characters of other attachments take no part.
    // The runs view the characters returned with them.
    std::pair<std::vector<Run>, Characters> gatherRuns(TextRange range) const;

    // Block rendering: Markdown lines without line feeds; no lines means the node writes nothing.
    QStringList renderNode(const Node& node) const;
    QStringList renderNodes(const std::vector<Node>& nodes, bool tight) const;
    bool isEffectivelyLoose(const ListNode& list) const;

    // The longest run of c in text, in characters; 0 when c does not occur.
    static int longestRun(QChar c, QStringView text);
    // A backslash where a line of paragraph text would otherwise start a block.
    static QString escapeLineStart(const QString& line, bool continuation);
    // Columns a text takes in a monospaced font: wide East Asian characters and emoji count 2.
    static int displayWidth(QStringView text);

    // The inline rendering's steps, shared with the span emitter beside them.
    // The styles that nest, in the order they are tried; code is written as code spans.
    static const std::array<InlineStyleFlag, 8> flags;
    static std::vector<bool> footnoteMask(const std::vector<Run>& runs, const Characters& chars);
    static bool wouldFormHighlight(const Characters& chars);
    static QString emitLinks(const std::vector<Run>& runs, const EscapeContext& ctx);
    static QString emitStyled(
        std::span<const Run> runs, InlineStyle excluded, const EscapeContext& ctx);
    static QString emitLeaves(std::span<const Run> runs, const EscapeContext& ctx);
    struct Trimmed
    {
        std::vector<Run> lead;
        std::vector<Run> core;
        std::vector<Run> trail;
    };
    static Trimmed trim(std::span<const Run> runs);
    static std::pair<Run, Run> split(const Run& run, int at);
    enum class Edge { Start, End };
    static QStringView edgeCharacter(const Run& run, Edge edge);
    // What stands written just before a span: a delimiter of the span's own character there
    // would join the span's opening delimiter in one run.
    enum class Beside { Text, SameDelimiter };
    static QString wrap(InlineStyleFlag style, const QString& inner, QStringView first,
        QStringView last, std::optional<QStringView> prev, std::optional<QStringView> next,
        Beside before = Beside::Text);
    static bool isPunctuation(QStringView c);
    static QString escapeText(const Run& run, const EscapeContext& ctx);
    static bool isEntityStart(const Characters& chars, int at);
    static QString codeSpan(const QString& text, const EscapeContext& ctx);
    static QString formatDestination(const QString& destination);
    static bool isAbsoluteURI(const QString& text);
    static QString imageMarkdown(const ImageAttachment& image);

private:
    std::vector<Node> buildNodes(ParaSpan range, int level) const;
    static std::vector<Node> groupLists(std::vector<Node> nodes);

    QStringList renderLeaf(int index) const;
    QStringList renderTable(ParaSpan span) const;
    QStringList renderList(const ListNode& list) const;
    static QString escapeTrailingHashes(const QString& text);
    QStringList renderBlockLines(ParaSpan span) const;
    bool readWithoutLines(ParaSpan span) const;
    QStringList renderContainer(const std::vector<Node>& children) const;
    QStringList renderCallout(const Node::Callout& callout) const;
    bool needsBlankLine(const Node& previous, const Node& next) const;
    bool opensWithEmptyItem(const ListNode& list) const;
    bool interruptsNoParagraph(const ListNode& list) const;
    bool opensWithParagraph(const ListItem& item) const;
    bool opensWithComment(const Node& node) const;
    bool closesComment(const Node& node) const;
    bool hasContent(const Node& node) const;

    void readParagraphs();
    void applyTaskHeadingRule();

    AttributedString m_text;
    std::vector<Para> m_paras;
    std::vector<Node> m_topLevel;
};

} // namespace wendroft
