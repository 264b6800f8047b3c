// Our table syntax against cmark-gfm's own table extension: the same texts give the same trees,
// at any width.
#include "Platform/Markdown/MarkdownDocument.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace wendroft {
namespace {

// Each alignment byte is itself the letter to print, and zero, for no alignment, becomes a dash. A
// null array gives an empty string.
std::string alignmentLetters(const std::uint8_t* alignments, int columns)
{
    std::string letters;
    for (int i = 0; alignments && i < columns; ++i)
        letters += alignments[i] ? char(alignments[i]) : '-';
    return letters;
}

using TableFacts = std::string (*)(cmark_node* table);

// Must build the same text as stockTableFacts(), because the two are compared: |:--|:-:|--:|---|
// gives "4 lcr-" in both. The index into "-lcr" relies on TableAlignment counting None, Left,
// Center, Right from zero, so reordering that enum breaks this.
std::string ourTableFacts(cmark_node* table)
{
    const MarkdownNode node(table);
    std::string letters;
    for (const TableAlignment alignment : node.tableAlignments())
        letters += "-lcr"[int(alignment)];
    return std::to_string(node.tableColumnCount()) + " " + letters;
}

std::string stockTableFacts(cmark_node* table)
{
    const int columns = cmark_gfm_extensions_get_table_columns(table);
    return std::to_string(columns) + " "
        + alignmentLetters(cmark_gfm_extensions_get_table_alignments(table), columns);
}

// Every node a line: its type, where it is in the source, its text, and for a table its columns
// and their alignments. The tree written back as CommonMark follows.
std::string describe(cmark_node* root, TableFacts tableFacts)
{
    std::string out;
    cmark_iter* iter = cmark_iter_new(root);
    for (cmark_event_type event; (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        // The iterator comes to a node with children twice, on the way in and on the way out.
        // Taking only the first visit gives one line per node, in document order.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        // Null for node types that carry no text, hence the check where it is used.
        const char* literal = cmark_node_get_literal(node);
        out += std::string(cmark_node_get_type_string(node)) + " "
            + std::to_string(cmark_node_get_start_line(node)) + ":"
            + std::to_string(cmark_node_get_start_column(node)) + "-"
            + std::to_string(cmark_node_get_end_line(node)) + ":"
            + std::to_string(cmark_node_get_end_column(node)) + " [" + (literal ? literal : "")
            + "]";
        if (std::string(cmark_node_get_type_string(node)) == "table")
            out += " " + tableFacts(node);
        out += "\n";
    }
    cmark_iter_free(iter);
    // Width 0 turns line wrapping off. The node lines above do not show how deep a node sits, so a
    // difference in nesting has to show in this text.
    char* commonMark = cmark_render_commonmark(root, CMARK_OPT_DEFAULT, 0);
    out += commonMark;
    // The renderer hands over a buffer that the caller must free. std::free fits trees made with
    // the default allocator, which both parsers here use.
    std::free(commonMark);
    return out;
}

std::string ours(const std::string& markdown)
{
    const MarkdownDocument document = MarkdownDocument::parse(QByteArray::fromStdString(markdown));
    // The handle points into the tree that `document` owns, so the description is finished before
    // this function returns.
    return describe(document.root().handle(), ourTableFacts);
}

// The reference side: the library's parser with its own table extension. Strikethrough and task
// lists are attached as well, since cells can contain ~~s~~ and both trees must agree on
// everything else.
std::string stock(const std::string& markdown)
{
    // Has to come before the lookup by name below, which finds only registered extensions. Calling
    // it again does no harm.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_SOURCEPOS);
    for (const char* name : { "table", "strikethrough", "tasklist" })
        cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension(name));
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node* root = cmark_parser_finish(parser);
    std::string result = describe(root, stockTableFacts);
    // The finished tree belongs to the caller and is not freed with the parser, so each needs its
    // own call.
    cmark_node_free(root);
    cmark_parser_free(parser);
    return result;
}

// A header of `columns` cells with every alignment, then body rows that are one short, one long,
// with escaped pipes and with code spans holding pipes.
std::string wideTable(int columns)
{
    // For two columns the rows begin as "| h0 | h1 |", "|---|:--|", "| s0 |" and "| l0 | l1 |
    // extra | more |".
    std::string header = "|";
    std::string delimiter = "|";
    std::string shortRow = "|";
    std::string longRow = "|";
    std::string escapes;
    std::string code;
    static const char* const markers[] = { "---", ":--", ":-:", "--:" };
    for (int c = 0; c < columns; ++c) {
        header += " h" + std::to_string(c) + " |";
        // The four markers repeat, so column 5 is left-aligned like column 1.
        delimiter += std::string(markers[c % 4]) + "|";
        // Leaves out the last column, which makes this row one cell short.
        if (c + 1 < columns)
            shortRow += " s" + std::to_string(c) + " |";
        longRow += " l" + std::to_string(c) + " |";
        // The text gets a backslash before the pipe, so the pipe belongs to the cell and does not
        // end it. The next line does the same inside a code span.
        escapes += " a\\|" + std::to_string(c) + " |";
        code += " `x\\|" + std::to_string(c) + "` |";
    }
    longRow += " extra | more |";
    return header + "\n" + delimiter + "\n" + shortRow + "\n" + longRow + "\n|" + escapes + "\n|"
        + code + "\n\nAfter.\n";
}

// The expected tree is whatever the stock parser makes of the same text, so a new case needs only
// a name and its Markdown. That includes texts that are no table, such as a header of two cells
// over a delimiter row of one.
TEST(TableSyntax, TablesParseToTheNodesOfCmarkGfmsOwnExtension)
{
    struct Case
    {
        const char* name;
        std::string markdown;
    };
    const Case cases[] = {
        { "Plain", "| a | b |\n|---|---|\n| 1 | 2 |\n" },
        { "Alignments", "| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |\n" },
        { "FewerCellsThanTheHeader", "| a | b | c |\n|---|---|---|\n| 1 |\n| 1 | 2 |\n" },
        { "MoreCellsThanTheHeader", "| a | b |\n|---|---|\n| 1 | 2 | 3 | 4 |\n" },
        { "EscapedPipes", "| a \\| b | c |\n|---|---|\n| x\\|y | `p\\|q` |\n" },
        { "CodeSpanWithAPipeSplitsTheCell", "| a | b |\n|---|---|\n| `x | y` | z |\n" },
        { "NoOuterPipes", "a | b\n--|--\n1 | 2\n" },
        { "EmptyCells", "| | |\n|---|---|\n||x|\n|\n" },
        { "ParagraphBeforeTheHeader", "para\nline | two\n| a | b |\n|---|---|\n| 1 | 2 |\n" },
        { "HeaderAndDelimiterDisagree", "| a | b |\n|---|\n| 1 | 2 |\n" },
        { "InlinesInCells",
            "| **b** | ~~s~~ | [l](u) |\n|---|---|---|\n| <i>h</i> | ![i](p) | *e* |\n" },
        { "EndedByABlankLineAndByAHeading",
            "| a |\n|---|\n| 1 |\n\ntext\n\n| b |\n|---|\n| 2 |\n# h\n" },
        { "InAQuoteAndAListItem",
            "> | a | b |\n> |---|---|\n> | 1 | 2 |\n\n- | a |\n  |---|\n  | 1 |\n" },
        { "IndentedFourIsCode", "    | a |\n    |---|\n\n   | b |\n   |---|\n   | 2 |\n" },
        { "CarriageReturns", "| a | b |\r\n|---|---|\r\n| 1 | 2 |\r\n" },
        { "WideCharacters", "| \xC3\xA4 | \xE6\xBC\xA2 |\n|---|---|\n| \xF0\x9F\x98\x80 | e |\n" },
        { "ThreeThousandColumns", wideTable(3000) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ours(c.markdown), stock(c.markdown));
    }
    const MarkdownDocument wide
        = MarkdownDocument::parse(QByteArray::fromStdString(wideTable(3000)));
    // Equal descriptions would also result if neither parser saw a table, so the column count is
    // checked on its own.
    EXPECT_EQ(wide.root().firstChild().tableColumnCount(), 3000);
}

// 65535 is the largest number sixteen bits hold, and 65536 would wrap round to 0. The first must
// still be a table with its full count, while one column more leaves the text a paragraph.
TEST(TableSyntax, ColumnsPastWhatSixteenBitsCountAreNoTable)
{
    for (const int columns : { 65535, 65536 }) {
        SCOPED_TRACE(columns);
        std::string header = "|";
        std::string delimiter = "|";
        // After the leading pipe each round adds one cell, so both rows have exactly `columns`
        // cells. A single dash is enough for a delimiter cell.
        for (int c = 0; c < columns; ++c) {
            header += "a|";
            delimiter += "-|";
        }
        const MarkdownDocument document
            = MarkdownDocument::parse(QByteArray::fromStdString(header + "\n" + delimiter + "\n"));
        const MarkdownNode first = document.root().firstChild();
        if (columns == 65535) {
            EXPECT_EQ(first.kind(), MarkdownNodeKind::Table);
            EXPECT_EQ(first.tableColumnCount(), columns);
        } else {
            EXPECT_EQ(first.kind(), MarkdownNodeKind::Paragraph);
        }
    }
}

} // namespace
} // namespace wendroft
