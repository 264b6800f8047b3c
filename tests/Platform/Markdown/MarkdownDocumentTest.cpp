// Pins the cmark-gfm behaviours the importer relies on, so that a different library version
// shows here first.
#include "Platform/Markdown/MarkdownDocument.h"

#include <gtest/gtest.h>

namespace wendroft {

// GoogleTest finds this through the namespace of its argument, so it has to stand outside the
// unnamed namespace below. Failures then show a range as 1:5-2:0 instead of raw bytes.
inline void PrintTo(const SourceRange& r, std::ostream* os)
{
    *os << r.startLine << ":" << r.startByteColumn << "-" << r.endLine << ":" << r.endByteColumn;
}

namespace {

MarkdownDocument parse(const char* markdown)
{
    return MarkdownDocument::parse(QByteArray(markdown));
}

} // namespace

// An end column of 0 means that the block's last line is the one before endLine. In "- a\n-
// b\n\nfoo\n" the list ends at 3:0, so its last line is 2. Code that takes endLine as it stands
// would count one line too many.
TEST(MarkdownDocument, BlockRunningToLineEndEndsAtColumnZeroOfNextLine)
{
    struct Case
    {
        const char* name;
        const char* markdown;
        SourceRange first;
    };
    const Case cases[] = {
        { "IndentedCode", "    code\n\nx\n", { 1, 5, 2, 0 } },
        { "ListBeforeParagraph", "- a\n- b\n\nfoo\n", { 1, 1, 3, 0 } },
        { "ItemBeforeBlankLine", "- a\n\n- b\n", { 1, 1, 3, 3 } },
        // A one-byte last line ends at column 1, which is still that line.
        { "ParagraphWithShortLastLine", "abc\nx\n", { 1, 1, 2, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkdownDocument document = parse(c.markdown);
        EXPECT_EQ(document.root().firstChild().sourceRange(), c.first);
    }
    // The table above checks only the list, which ends at 3:3. Its first item runs up to the blank
    // line and so ends at 2:0, in the same document.
    const MarkdownDocument list = parse("- a\n\n- b\n");
    EXPECT_EQ(list.root().firstChild().firstChild().sourceRange(), (SourceRange { 1, 1, 2, 0 }));
}

TEST(MarkdownDocument, ParagraphBeforeTableHasNoRangeAndTableStartsOnItsLine)
{
    const MarkdownDocument document = parse("para\n| a | b |\n|---|---|\n| 1 | 2 |\n");
    const QList<MarkdownNode> children = document.root().children();
    ASSERT_EQ(children.size(), 2);
    EXPECT_EQ(children[0].kind(), MarkdownNodeKind::Paragraph);
    EXPECT_FALSE(children[0].sourceRange());
    EXPECT_EQ(children[1].kind(), MarkdownNodeKind::Table);
    EXPECT_EQ(children[1].sourceRange(), (SourceRange { 1, 1, 4, 9 }));
}

// Brackets that turn out not to be a link could be left as several text nodes. Here the whole
// marker is one literal, and the soft break separates it from the callout's text.
TEST(MarkdownDocument, CalloutMarkerIsOneTextNodeBeforeTheBreak)
{
    const MarkdownDocument document = parse("> [!NOTE]\n> text\n");
    const MarkdownNode quote = document.root().firstChild();
    ASSERT_EQ(quote.kind(), MarkdownNodeKind::BlockQuote);
    const QList<MarkdownNode> inlines = quote.firstChild().children();
    ASSERT_EQ(inlines.size(), 3);
    EXPECT_EQ(inlines[0].kind(), MarkdownNodeKind::Text);
    EXPECT_EQ(inlines[0].literal(), QStringLiteral("[!NOTE]"));
    EXPECT_EQ(inlines[1].kind(), MarkdownNodeKind::SoftBreak);
}

// Tags are not paired or nested: <b> and </b> are siblings with the text x between them, so
// whoever reads the nodes has to match them up.
TEST(MarkdownDocument, EachInlineHtmlTagIsItsOwnNode)
{
    const MarkdownDocument document = parse("a <b>x</b> <!-- c --> y\n");
    QStringList html;
    for (const MarkdownNode node : document.root().firstChild().children()) {
        if (node.kind() == MarkdownNodeKind::HtmlInline)
            html << node.literal();
    }
    EXPECT_EQ(html, (QStringList { "<b>", "</b>", "<!-- c -->" }));
}

// The answer has three states, and no value means that the item is not a task. Testing the
// optional alone therefore tells a task from a plain item, not a checked box from an open one.
TEST(MarkdownDocument, TaskItemsReportTheirCheckbox)
{
    const MarkdownDocument document = parse("- [x] done\n- [ ] open\n- plain\n1. [X] ordered\n");
    const QList<MarkdownNode> lists = document.root().children();
    // The change from a bullet to a number starts a second list, even without a blank line between
    // them.
    ASSERT_EQ(lists.size(), 2);
    const QList<MarkdownNode> items = lists[0].children();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].taskChecked(), true);
    EXPECT_EQ(items[1].taskChecked(), false);
    EXPECT_EQ(items[2].taskChecked(), std::nullopt);
    EXPECT_EQ(lists[1].firstChild().taskChecked(), true);
    // The checkbox is not part of the item's text.
    EXPECT_EQ(items[0].firstChild().plainText(), QStringLiteral("done"));
}

TEST(MarkdownDocument, ReportsNodeProperties)
{
    const MarkdownDocument document = parse("## Title\n"
                                            "\n"
                                            "3) three\n"
                                            "\n"
                                            "``` js extra\n"
                                            "let x;\n"
                                            "```\n"
                                            "\n"
                                            "| l | c | r | n |\n"
                                            "|:--|:-:|--:|---|\n"
                                            "\n"
                                            "[a *b* ![i](p.png)](/u \"T\") &amp; \\* ~~s~~\n");
    const QList<MarkdownNode> blocks = document.root().children();
    ASSERT_EQ(blocks.size(), 5);
    EXPECT_EQ(blocks[0].kind(), MarkdownNodeKind::Heading);
    EXPECT_EQ(blocks[0].headingLevel(), 2);
    EXPECT_EQ(blocks[1].listType(), ListType::Ordered);
    EXPECT_EQ(blocks[1].listStart(), 3);
    EXPECT_EQ(blocks[2].kind(), MarkdownNodeKind::CodeBlock);
    // The whole info string comes back without the space around it, so a language name has to be
    // cut off at the first space.
    EXPECT_EQ(blocks[2].fenceInfo(), QStringLiteral("js extra"));
    // The literal keeps the newline of its last line.
    EXPECT_EQ(blocks[2].literal(), QStringLiteral("let x;\n"));
    EXPECT_EQ(blocks[3].kind(), MarkdownNodeKind::Table);
    // Header and delimiter row alone make a table; body rows are not needed.
    EXPECT_EQ(blocks[3].tableColumnCount(), 4);
    EXPECT_EQ(blocks[3].tableAlignments(),
        (QList<TableAlignment> { TableAlignment::Left, TableAlignment::Center,
            TableAlignment::Right, TableAlignment::None }));
    EXPECT_TRUE(blocks[3].firstChild().isTableHeaderRow());
    EXPECT_EQ(blocks[3].firstChild().firstChild().kind(), MarkdownNodeKind::TableCell);

    const MarkdownNode paragraph = blocks[4];
    const MarkdownNode link = paragraph.firstChild();
    ASSERT_EQ(link.kind(), MarkdownNodeKind::Link);
    EXPECT_EQ(link.url(), QStringLiteral("/u"));
    EXPECT_EQ(link.title(), QStringLiteral("T"));
    // Plain text is gathered from all descendants: "a " from the link, "b" from the emphasis and
    // "i" from the image's description.
    EXPECT_EQ(link.plainText(), QStringLiteral("a b i"));
    const QList<MarkdownNode> inlines = paragraph.children();
    // The text between the link and the strikethrough is a single node, although it holds an
    // entity and an escape.
    EXPECT_EQ(inlines[1].literal(), QStringLiteral(" & * ")); // entities and escapes resolved
    EXPECT_EQ(inlines.last().kind(), MarkdownNodeKind::Strikethrough);
    EXPECT_TRUE(inlines.last().isInline());
    EXPECT_TRUE(paragraph.isBlock());
}

TEST(MarkdownDocument, FormatterWritesANodeBackAsMarkdown)
{
    const MarkdownDocument document = parse("Some *text*\n");
    EXPECT_EQ(document.root().firstChild().formatted(), QStringLiteral("Some *text*\n"));
}

// Each > opens a quote inside the one before, so a step that recursed once per level could run out
// of stack. The walk below is a loop for the same reason, and the document is also destroyed at
// this depth. The exact depth is left open; only more than 1000 levels are required.
TEST(MarkdownDocument, DeepNestingParsesWithoutExhaustingTheStack)
{
    const QByteArray quotes = QByteArray(100000, '>') + " deep\n";
    const MarkdownDocument document = MarkdownDocument::parse(quotes);
    int depth = 0;
    for (MarkdownNode node = document.root().firstChild(); node; node = node.firstChild())
        ++depth;
    EXPECT_GT(depth, 1000);
}

} // namespace wendroft
