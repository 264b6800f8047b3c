// Block nodes into paragraphs: leaves, container chains, callouts, lists, tables, code and raw.
#include "ImportTestSupport.h"

namespace wendroft::test {

using namespace Qt::StringLiterals;

namespace {

// Reduces a chain to its kinds, outermost container first, so that a test can compare nesting
// without also fixing ids, markers, start numbers or looseness.
QList<Container::Kind> chainKinds(const ImportedParagraph& paragraph)
{
    QList<Container::Kind> kinds;
    for (const Container& container : paragraph.info->chain())
        kinds << container.kind;
    return kinds;
}

// The deepest container is the last one in the chain. An empty chain records a failure and gives
// back a default Container, so the calling test goes on without reading past the end.
Container innermost(const ImportedParagraph& paragraph)
{
    EXPECT_FALSE(paragraph.info->chain().isEmpty());
    return paragraph.info->chain().isEmpty() ? Container() : paragraph.info->chain().last();
}

} // namespace

TEST(MarkdownImporterBlocks, CalloutsNeedTheMarkerAloneOnTheFirstLine)
{
    // The marker line gives no paragraph of its own: two source lines become one paragraph, and
    // the callout takes the place of the quote in the chain instead of being added to it.
    const QList<ImportedParagraph> warning = importedParagraphs(u"> [!WARNING]\n> Be careful.\n"_s);
    ASSERT_EQ(warning.size(), 1);
    EXPECT_EQ(warning[0].text, u"Be careful."_s);
    EXPECT_EQ(chainKinds(warning[0]),
        QList<Container::Kind> { Container::Kind::callout(CalloutKind::Warning) });

    // The kind is matched in lower case too. A callout without a body still needs one empty
    // paragraph, because the chain is reached through a paragraph's info.
    const QList<ImportedParagraph> alone = importedParagraphs(u"> [!tip]\n"_s);
    ASSERT_EQ(alone.size(), 1);
    EXPECT_EQ(alone[0].text, QString());
    EXPECT_EQ(chainKinds(alone[0]),
        QList<Container::Kind> { Container::Kind::callout(CalloutKind::Tip) });

    struct Case
    {
        const char* name;
        QString markdown;
        QString firstText;
    };
    // Each of these stays a plain quote and keeps the bracketed marker as text. In UnknownKind the
    // marker line and the next line form one paragraph, so the line break between them shows up as
    // the space in "[!DANGER] x".
    const Case plainQuotes[] = {
        { "TextOnMarkerLine", u"> [!NOTE] Read this\n"_s, u"[!NOTE] Read this"_s },
        { "UnknownKind", u"> [!DANGER]\n> x\n"_s, u"[!DANGER] x"_s },
        { "EmptyKind", u"> [!]\n"_s, u"[!]"_s },
    };
    for (const Case& c : plainQuotes) {
        SCOPED_TRACE(c.name);
        const QList<ImportedParagraph> paragraphs = importedParagraphs(c.markdown);
        // Guards the index below. A fatal assertion returns from the whole test, so the cases
        // after a failing one do not run, whereas a failed EXPECT lets the loop go on.
        ASSERT_FALSE(paragraphs.isEmpty());
        EXPECT_EQ(paragraphs[0].text, c.firstText);
        EXPECT_EQ(chainKinds(paragraphs[0]), QList<Container::Kind> { Container::Kind::quote() });
    }

    const QList<ImportedParagraph> empty = importedParagraphs(u">\n"_s);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(chainKinds(empty[0]), QList<Container::Kind> { Container::Kind::quote() });
}

TEST(MarkdownImporterBlocks, QuoteInsideAnItemExtendsTheItemsChain)
{
    const QList<ImportedParagraph> paragraphs = importedParagraphs(u"- item\n  > quoted\n"_s);
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(chainKinds(paragraphs[0]),
        QList<Container::Kind> { Container::Kind::item(ItemKind::bullet()) });
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(chainKinds(paragraphs[1]),
        (QList<Container::Kind> {
            Container::Kind::item(ItemKind::bullet()), Container::Kind::quote() }));
    // Compares the containers themselves and not only their kinds: the quote has to hang below the
    // same item that holds the first paragraph.
    EXPECT_EQ(paragraphs[0].info->chain()[0], paragraphs[1].info->chain()[0]);
}

TEST(MarkdownImporterBlocks, ListItemsCarryMarkerStartAndTaskState)
{
    struct Case
    {
        const char* name;
        QString markdown;
        ItemKind kind;
        QChar marker;
        // The number written before an ordered item, such as 7 for "7. seven"; a bullet has none
        // and is expected to give 1.
        int start;
    };
    const Case cases[] = {
        { "OrderedParenFromThree", u"3) three\n4) four\n"_s, ItemKind::ordered(), u')', 3 },
        { "CheckedBulletTask", u"- [x] done\n"_s, ItemKind::task(true), u'-', 1 },
        { "UpperCaseCheck", u"* [X] done\n"_s, ItemKind::task(true), u'*', 1 },
        { "OrderedOpenTask", u"1. [ ] open\n"_s, ItemKind::task(false), u'.', 1 },
        { "PlusBullet", u"+ plus\n"_s, ItemKind::bullet(), u'+', 1 },
        { "InsideQuote", u"> 7. seven\n"_s, ItemKind::ordered(), u'.', 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ImportedParagraph> paragraphs = importedParagraphs(c.markdown);
        ASSERT_FALSE(paragraphs.isEmpty());
        // For InsideQuote the chain is the quote and then the item, so the item has to be taken
        // from the end of the chain.
        const Container item = innermost(paragraphs[0]);
        EXPECT_EQ(item.kind, Container::Kind::item(c.kind));
        EXPECT_EQ(item.marker, c.marker);
        EXPECT_EQ(item.start, c.start);
    }
    // Two neighbouring bullets have the same kind and marker, so the id is what tells one item
    // from the next.
    const QList<ImportedParagraph> two = importedParagraphs(u"- a\n- b\n"_s);
    ASSERT_EQ(two.size(), 2);
    EXPECT_NE(innermost(two[0]).id, innermost(two[1]).id);
}

// The parser finds no task boxes inside block quotes; the importer reads them from the line.
TEST(MarkdownImporterBlocks, TaskItemsInsideQuotesAndCalloutsKeepTheirBoxes)
{
    struct Case
    {
        const char* name;
        QString markdown;
        ItemKind kind;
        QString text;
    };
    // A box counts only with a space, x or X inside and white space after it; otherwise the item
    // stays a bullet and keeps the characters. EscapedBox shows why the finished text is not
    // enough to decide: its text is "[ ] x", just as an unescaped box would read, and only the
    // source line still has the backslash. In UpperCaseInCallout both spaces after the box go, and
    // the emphasis behind it is still parsed, leaving "styled".
    const Case cases[] = {
        { "OpenInQuote", u"> - [ ] open\n"_s, ItemKind::task(false), u"open"_s },
        { "CheckedOrderedInQuote", u"> 1. [x] done\n"_s, ItemKind::task(true), u"done"_s },
        { "UpperCaseInCallout", u"> [!NOTE]\n> * [X]  *styled*\n"_s, ItemKind::task(true),
            u"styled"_s },
        { "EmptyTask", u"> - [ ] \n"_s, ItemKind::task(false), QString() },
        { "NestedInAnItem", u"> - a\n>   - [ ] b\n"_s, ItemKind::task(false), u"b"_s },
        { "NoSpaceAfterTheBox", u"> - [ ]x\n"_s, ItemKind::bullet(), u"[ ]x"_s },
        { "OtherCharacterInTheBox", u"> - [y] x\n"_s, ItemKind::bullet(), u"[y] x"_s },
        { "EscapedBox", u"> - \\[ ] x\n"_s, ItemKind::bullet(), u"[ ] x"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ImportedParagraph> paragraphs = importedParagraphs(c.markdown);
        ASSERT_FALSE(paragraphs.isEmpty());
        // The last paragraph is the one under test, since NestedInAnItem first gives the outer
        // item's "a".
        EXPECT_EQ(innermost(paragraphs.last()).kind, Container::Kind::item(c.kind));
        EXPECT_EQ(paragraphs.last().text, c.text);
    }
}

// The box comes off the item's first paragraph; the blocks after it in the item keep their text.
TEST(MarkdownImporterBlocks, TaskBoxInAQuoteLeavesTheItemsLaterBlocksAsTheyAre)
{
    const QList<ImportedParagraph> paragraphs = importedParagraphs(
        u"> - [ ] first\n>\n>   second *part*\n>   - [x] nested\n> - after\n"_s);
    QStringList texts;
    for (const ImportedParagraph& paragraph : paragraphs)
        texts << paragraph.text;
    // Comparing all texts at once shows the full list when a block is lost or split; the size
    // check after it protects the indexes below.
    EXPECT_EQ(texts, (QStringList { u"first"_s, u"second part"_s, u"nested"_s, u"after"_s }));
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_EQ(innermost(paragraphs[0]).kind, Container::Kind::item(ItemKind::task(false)));
    // The open state belongs to the item, so the second paragraph reports it too although no box
    // stands in front of it.
    EXPECT_EQ(innermost(paragraphs[1]).kind, Container::Kind::item(ItemKind::task(false)));
    EXPECT_EQ(innermost(paragraphs[2]).kind, Container::Kind::item(ItemKind::task(true)));
}

// Inside quotes and items the parser sees display math as a paragraph.
TEST(MarkdownImporterBlocks, DisplayMathInsideContainersIsAMathBlock)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QStringList math;
    };
    // The expected lists hold one entry per source line, with the dollar fences included and the
    // leading spaces gone, as for "b" in InAQuote. The star and underscores of "x_1 * y_2" have to
    // come back as written, not as emphasis. An empty list means that no math block may appear: in
    // "$$5 and $$6" text follows the second pair of dollars, and in Unclosed there is no second
    // pair.
    const Case cases[] = {
        { "InAnItem", u"- $$\n  E = mc^2\n  $$\n"_s, { u"$$"_s, u"E = mc^2"_s, u"$$"_s } },
        { "AfterAnItemsParagraph", u"- a\n\n  $$\n  x_1 * y_2\n  $$\n"_s,
            { u"$$"_s, u"x_1 * y_2"_s, u"$$"_s } },
        { "InAQuote", u"> $$\n> a\n>   b\n> $$\n"_s, { u"$$"_s, u"a"_s, u"b"_s, u"$$"_s } },
        { "OneLineInACallout", u"> [!NOTE]\n>\n> $$ x $$\n"_s, { u"$$ x $$"_s } },
        { "TextAfterTheClosing", u"- $$5 and $$6\n"_s, {} },
        { "Unclosed", u"- $$\n  x\n"_s, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList math;
        for (const ImportedParagraph& paragraph : importedParagraphs(c.markdown)) {
            const auto* raw = paragraph.info->leaf().as<Leaf::Raw>();
            // The pointer is null for leaves of another type, so ordinary paragraphs, such as the
            // "a" before the formula in AfterAnItemsParagraph, are passed over.
            if (raw && raw->kind == RawKind::Math) {
                EXPECT_FALSE(paragraph.info->chain().isEmpty());
                math << paragraph.text;
            }
        }
        EXPECT_EQ(math, c.math);
    }
}

TEST(MarkdownImporterBlocks, BlankLinesMakeAListLoose)
{
    struct Case
    {
        const char* name;
        QString markdown;
        bool loose;
    };
    // A blank line loosens a list only when it separates two of its items or two blocks directly
    // inside one item. The blank before "after" ends the list and does not count, and the one in
    // BlankQuotedLineInsideAnItemsQuote belongs to the quote within the item. In quoted lists a
    // line holding nothing but the quote signs is the blank line, so "> >" separates "a" from "b"
    // in BlankLineInsideQuotedItem.
    const Case cases[] = {
        { "Tight", u"- a\n- b\n"_s, false },
        { "BlankBetweenItems", u"- a\n\n- b\n"_s, true },
        { "BlankInsideItem", u"- a\n\n  b\n- c\n"_s, true },
        { "TightBeforeParagraph", u"- a\n- b\n\nafter\n"_s, false },
        { "NestedListDoesNotLoosenOuter", u"- a\n  - b\n- c\n"_s, false },
        { "LazyLineIsNotBlank", u"- a\nb\n- c\n"_s, false },
        { "BlankQuotedLineBetweenItems", u"> - a\n>\n> - b\n"_s, true },
        { "BlankLineInsideQuotedItem", u"> > - a\n> >\n> >   b\n"_s, true },
        { "TightInQuoteAboveBlankQuotedLine", u"> - a\n> - b\n>\n> c\n"_s, false },
        { "BlankQuotedLineInsideAnItemsQuote", u"* a\n  > b\n  >\n* c\n"_s, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ImportedParagraph> paragraphs = importedParagraphs(c.markdown);
        ASSERT_FALSE(paragraphs.isEmpty());
        // The first paragraph's last container is the item of the list in question: past the
        // quotes in the quoted cases, and the outer item in the nested one.
        EXPECT_EQ(paragraphs[0].info->chain().last().loose, c.loose);
    }
}

TEST(MarkdownImporterBlocks, ShortTableRowsArePaddedWithEmptyCells)
{
    const QList<ImportedParagraph> cells
        = importedParagraphs(u"| a | b | c |\n|:--|:-:|--:|\n| one |\n"_s);
    ASSERT_EQ(cells.size(), 6);
    const QStringList texts { u"a"_s, u"b"_s, u"c"_s, u"one"_s, QString(), QString() };
    const ColumnAlign aligns[] = { ColumnAlign::Left, ColumnAlign::Center, ColumnAlign::Right };
    // Cells come row by row, with the header as row 0 and no cells for the delimiter row. Index 4
    // is therefore row 4 / 3 = 1, column 4 % 3 = 1: a padded cell that is empty but still has its
    // column's centre alignment.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto* cell = cells[i].info->leaf().as<Leaf::Cell>();
        ASSERT_TRUE(cell);
        EXPECT_EQ(cells[i].text, texts[i]);
        EXPECT_EQ(cell->row, i / 3);
        EXPECT_EQ(cell->col, i % 3);
        EXPECT_EQ(cell->cols, 3);
        EXPECT_EQ(cell->align, aligns[i % 3]);
        EXPECT_EQ(cell->table, cells[0].info->leaf().as<Leaf::Cell>()->table);
    }
}

TEST(MarkdownImporterBlocks, CodeBlocksGiveOneParagraphPerLine)
{
    const QList<ImportedParagraph> mermaid
        = importedParagraphs(u"```  mermaid  \ngraph TD\n  A --> B\n```\n"_s);
    ASSERT_EQ(mermaid.size(), 2);
    EXPECT_EQ(mermaid[1].text, u"  A --> B"_s);
    const auto* first = mermaid[0].info->leaf().as<Leaf::Code>();
    ASSERT_TRUE(first);
    // The spaces around the fence's info string are trimmed, while those that indent a code line
    // are kept, as the check above shows.
    EXPECT_EQ(first->info, u"mermaid"_s);
    // Both lines of the block carry equal infos, although each is a paragraph of its own.
    EXPECT_EQ(*mermaid[0].info, *mermaid[1].info);

    const QList<ImportedParagraph> indented = importedParagraphs(u"    a $x$\n"_s);
    ASSERT_EQ(indented.size(), 1);
    EXPECT_EQ(indented[0].text, u"a $x$"_s);
    EXPECT_EQ(indented[0].info->leaf().as<Leaf::Code>()->info, QString());

    // A fence with no lines still gives one empty paragraph, so the block does not vanish from the
    // model.
    const QList<ImportedParagraph> empty = importedParagraphs(u"```\n```\n"_s);
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].text, QString());
}

TEST(MarkdownImporterBlocks, HtmlBlocksAndDividers)
{
    const QList<ImportedParagraph> html = importedParagraphs(u"<div>\n<p>x</p>\n</div>\n"_s);
    ASSERT_EQ(html.size(), 3);
    for (const ImportedParagraph& line : html)
        EXPECT_EQ(line.info->leaf().as<Leaf::Raw>()->kind, RawKind::Html);
    EXPECT_EQ(html[1].text, u"<p>x</p>"_s);

    const AttributedString content = importMarkdown(u"a\n\n---\n\nb\n"_s).content;
    const QList<ImportedParagraph> paragraphs = importedParagraphs(content);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_TRUE(paragraphs[1].info->leaf().is<Leaf::Divider>());
    EXPECT_EQ(paragraphs[1].text, QString(kAttachmentCharacter));
    // Position 0 is "a" and position 1 its paragraph break, so the divider's attachment character
    // is at position 2.
    EXPECT_TRUE(content.attribute(kAttachmentAttribute, 2)->as<DividerAttachment>());
}

TEST(MarkdownImporterBlocks, HeadingsHaveTheirLevelAndNoHardBreaks)
{
    // Seven number signs exceed the six heading levels and leave a paragraph. The last three lines
    // form one setext heading, whose backslash break has to become a space instead of a line
    // separator.
    const QList<ImportedParagraph> paragraphs
        = importedParagraphs(u"### Three\n####### seven\n\nA\\\nB\n===\n"_s);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[0].info->leaf(), Leaf(Leaf::Heading { 3 }));
    EXPECT_TRUE(paragraphs[1].info->leaf().is<Leaf::Paragraph>());
    EXPECT_EQ(paragraphs[2].info->leaf(), Leaf(Leaf::Heading { 1 }));
    EXPECT_EQ(paragraphs[2].text, u"A B"_s);
}

TEST(MarkdownImporterBlocks, VerbatimLinesNeverHoldAParagraphBreak)
{
    // U+2029 separates paragraphs in the model, so left in place it would cut one code line into
    // two. A space replaces it and the count stays at one.
    const QList<ImportedParagraph> code = importedParagraphs(u"```\na\u2029b\n```\n"_s);
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(code[0].text, u"a b"_s);
    const QList<ImportedParagraph> html = importedParagraphs(u"<div>\u2029\n</div>\n"_s);
    ASSERT_EQ(html.size(), 2);
    EXPECT_EQ(html[0].text, u"<div> "_s);
    // A carriage return ending a line belongs to the line's break and stays.
    EXPECT_EQ(importMarkdown(u"[a]: /u\r\n"_s).content.string(), u"[a]: /u\r\n"_s);
}

TEST(MarkdownImporterBlocks, DeeplyNestedBlocksAreKeptAsWritten)
{
    // Past some depth the importer stops building containers and keeps the source as a single raw
    // paragraph. With 150 quote signs the text is the input less its final newline, which
    // chopped(1) removes.
    const QString markdown = QString(150, u'>') + u" deep\n"_s;
    const QList<ImportedParagraph> paragraphs = importedParagraphs(markdown);
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_EQ(paragraphs[0].info->leaf().as<Leaf::Raw>()->kind, RawKind::Other);
    EXPECT_EQ(paragraphs[0].text, markdown.chopped(1));

    // Twenty levels still give one chain entry each, so the depth limit has to lie between 20 and
    // 150.
    const QString shallow = QString(20, u'>') + u" fine\n"_s;
    EXPECT_EQ(importedParagraphs(shallow)[0].info->chain().size(), 20);
}

} // namespace wendroft::test
