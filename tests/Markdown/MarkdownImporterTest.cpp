// The document and segment levels of the import: units, their lines, gaps and trailer, front
// matter, display math, footnote definitions, reference definitions and overlapping units.
#include "ImportTestSupport.h"

#include <QRegularExpression>

#include <algorithm>

namespace wendroft::test {

using namespace Qt::StringLiterals;

namespace {

struct ImportedBlock
{
    QString source;
    QString gapBefore;
    QString firstLeaf; // of its first paragraph
};

QList<ImportedBlock> importedBlocks(const QString& markdown)
{
    const AttributedString content = importMarkdown(markdown).content;
    QList<ImportedBlock> blocks;
    std::shared_ptr<const BlockOrigin> last;
    for (const ParagraphEntry& entry : paragraphEntries(content)) {
        const auto origin
            = content.attribute(kOriginAttribute, entry.range.location)->as<BlockOrigin>();
        if (origin == last)
            continue;
        last = origin;
        blocks.append({ origin->source(), origin->gapBefore(), entry.info->leaf().description() });
    }
    return blocks;
}

QStringList sources(const QString& markdown)
{
    QStringList result;
    for (const ImportedBlock& block : importedBlocks(markdown))
        result << block.source;
    return result;
}

Leaf::Raw rawLeaf(const ImportedParagraph& paragraph)
{
    const auto* raw = paragraph.info->leaf().as<Leaf::Raw>();
    EXPECT_TRUE(raw) << paragraph.info->description().toStdString();
    return raw ? *raw : Leaf::Raw {};
}

} // namespace

TEST(MarkdownImporter, EmptyAndBlankTextsGiveNoBlocksAndKeepEverythingAsTrailer)
{
    for (const QString& text : { QString(), u"\n\n"_s, u"  \n\t\n"_s }) {
        const MarkdownImporter::Result result = importMarkdown(text);
        EXPECT_TRUE(result.content.isEmpty());
        EXPECT_EQ(result.meta, (SourceMeta { text, -1 }));
    }
}

TEST(MarkdownImporter, BlocksRememberTheirSourceGapAndTheTrailer)
{
    const MarkdownImporter::Result result = importMarkdown(u"# Title\n\nWord\n"_s);
    const QList<ImportedBlock> blocks = importedBlocks(u"# Title\n\nWord\n"_s);
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].source, u"# Title"_s);
    EXPECT_EQ(blocks[0].gapBefore, QString());
    EXPECT_EQ(blocks[1].source, u"Word"_s);
    EXPECT_EQ(blocks[1].gapBefore, u"\n\n"_s);
    EXPECT_EQ(result.meta, (SourceMeta { u"\n"_s, 1 }));
    EXPECT_EQ(result.content.string(), u"Title\nWord\n"_s);

    const QList<ImportedBlock> indented = importedBlocks(u"\n\ntext\n\n\n"_s);
    ASSERT_EQ(indented.size(), 1);
    EXPECT_EQ(indented[0].gapBefore, u"\n\n"_s);
    EXPECT_EQ(importMarkdown(u"\n\ntext\n\n\n"_s).meta.trailer, u"\n\n\n"_s);
}

TEST(MarkdownImporter, BlankLinesBelowABlockStayBetweenBlocks)
{
    // The parser closes a list or a divider only at the next block or at the end, and reports
    // the blank lines before it as the block's; code keeps the blank lines at its end.
    struct Case
    {
        const char* name;
        QString markdown;
        QStringList sources;
    };
    const Case cases[] = {
        { "ListAboveAParagraph", u"- a\n\n\nb\n"_s, { u"- a"_s, u"b"_s } },
        { "ListAtTheEnd", u"- a\n\n\n"_s, { u"- a"_s } },
        // A line of only the carriage return of its CRLF ending is blank, as to the parser.
        { "ListOverCrlfBlankLines", u"* a\n \r\n\r\n"_s, { u"* a"_s } },
        { "DividerOverCrlfBlankLines", u"---\r\n\r\n\r"_s, { u"---\r"_s } },
        { "OpenFenceInAnItemKeepsItsBlankLines", u"- ```\n  a\n\n\nb"_s,
            { u"- ```\n  a\n"_s, u"b"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sources(c.markdown), c.sources);
        EXPECT_TRUE(importKeepsEveryLine(c.markdown));
    }
}

// What a reader sees of each paragraph: its kind, its nesting and its text, carriage returns
// left out.
QStringList readParagraphs(const QString& markdown)
{
    QStringList read;
    for (const ImportedParagraph& paragraph : importedParagraphs(markdown)) {
        read << QString::number(int(paragraph.info->leaf().type())) + u':'
                + QString::number(paragraph.info->chain().size()) + u':'
                + QString(paragraph.text).remove(u'\r');
    }
    return read;
}

TEST(MarkdownImporter, CrlfTextReadsAsTheSameLfText)
{
    const QString documents[] = {
        u"# Title\n\nSome *text*\n\n\nMore\n"_s,
        u"- a\n\n- b\n\n> quote\n>\n> more\n\nend\n"_s,
        u"---\ntitle: x\n---\n# Heading\n"_s,
        u"Text\n\n$$\nx^2\n$$\n\n$$ a +\n\nb $$\n"_s,
        u"```\n$$\nx\n$$\n```\n\n$$\ny\n$$\n"_s,
        u"Text[^1].\n\n[^1]: A note\n  more\n\nAfter\n"_s,
        u"- item\n\n[ref]: https://example.org\n\n[a][ref]\n"_s,
        u"Title\n===\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"_s,
        u"<div>\n```\n\n$$\nx\n$$\n"_s,
    };
    for (const QString& lf : documents) {
        SCOPED_TRACE(lf.toStdString());
        const QString crlf = QString(lf).replace(u"\n"_s, u"\r\n"_s);
        EXPECT_EQ(readParagraphs(crlf), readParagraphs(lf));
        EXPECT_TRUE(importKeepsEveryLine(crlf));
    }
    // A carriage return alone inside a line reads as a space.
    EXPECT_EQ(readParagraphs(u"a\rb\r\n\r\n\r- c\r\n"_s), readParagraphs(u"a b\n\n - c\n"_s));
}

TEST(MarkdownImporter, FrontMatterIsOneRawBlockWhenClosedInReach)
{
    const QList<ImportedParagraph> paragraphs
        = importedParagraphs(u"---\ntitle: x\n---\n# Heading\n"_s);
    ASSERT_EQ(paragraphs.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rawLeaf(paragraphs[i]).kind, RawKind::FrontMatter);
    EXPECT_EQ(sources(u"---\ntitle: x\n---\n# Heading\n"_s),
        (QStringList { u"---\ntitle: x\n---"_s, u"# Heading"_s }));
    EXPECT_EQ(sources(u"---  \ntitle: x\n...\ntext"_s).first(), u"---  \ntitle: x\n..."_s);

    struct Case
    {
        const char* name;
        QString markdown;
    };
    QString late = u"---\na: b\n"_s;
    for (int i = 2; i < 400; ++i)
        late += u"line\n"_s;
    late += u"---\n"_s;
    const Case notFrontMatter[] = {
        { "BlankSecondLine", u"---\n\ntitle: x\n---\n"_s },
        { "ClosingLineAtIndex400", late },
        { "TwoLinesOnly", u"---\nx"_s },
    };
    for (const Case& c : notFrontMatter) {
        SCOPED_TRACE(c.name);
        for (const ImportedParagraph& paragraph : importedParagraphs(c.markdown)) {
            const auto* raw = paragraph.info->leaf().as<Leaf::Raw>();
            EXPECT_TRUE(!raw || raw->kind != RawKind::FrontMatter);
        }
    }
}

TEST(MarkdownImporter, DisplayMathBlocksAreCutOutBeforeParsing)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QStringList mathSources;
    };
    const Case cases[] = {
        { "Delimited", u"a\n\n$$\nx *y* z\n\n$$\nb\n"_s, { u"$$\nx *y* z\n\n$$"_s } },
        { "OneLine", u"$$ x^2 $$\n"_s, { u"$$ x^2 $$"_s } },
        { "FormulaOnOpeningLine", u"$$ a +\nb $$\n"_s, { u"$$ a +\nb $$"_s } },
        { "BlankBeforeClosing", u"$$ a +\n\nb $$\n"_s, {} },
        { "InsideFence", u"```\n$$\nx\n$$\n```\n"_s, {} },
        // A fence opened on an item's line closes on its indented line, not later.
        { "AfterCodeOpenedOnAnItemLine", u"- ```\n  c\n  ```\n\n$$\nx\n$$\n"_s,
            { u"$$\nx\n$$"_s } },
        // A fence line inside raw HTML opens no code; one after a paragraph line does.
        { "AfterAFenceLineInsideHtml", u"<div>\n```\n</div>\n\n$$\nx\n$$\n"_s, { u"$$\nx\n$$"_s } },
        { "InsideAFenceBelowAParagraphsTag", u"text\n<b>\n```\n$$\nx\n$$\n```\n"_s, {} },
        { "Indented", u" $$\nx\n$$\n"_s, {} },
        { "EmptyOneLine", u"$$ $$\n"_s, {} },
        { "TextAfterClosing", u"$$ x $$ y\n"_s, {} },
        { "Unclosed", u"$$\nx\n"_s, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AttributedString content = importMarkdown(c.markdown).content;
        QStringList math;
        std::shared_ptr<const BlockOrigin> last;
        for (const ParagraphEntry& entry : paragraphEntries(content)) {
            const auto* raw = entry.info->leaf().as<Leaf::Raw>();
            const auto origin
                = content.attribute(kOriginAttribute, entry.range.location)->as<BlockOrigin>();
            if (raw && raw->kind == RawKind::Math && origin != last)
                math << origin->source();
            last = origin;
        }
        EXPECT_EQ(math, c.mathSources);
    }
}

TEST(MarkdownImporter, FootnoteDefinitionKeepsItsMarkerAsWritten)
{
    const QString markdown = u"Text[^n].\n\n [^n]: The note\n  continued *here*.\nAfter\n"_s;
    const QList<ImportedParagraph> paragraphs = importedParagraphs(markdown);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(paragraphs[1].text, u"[^n]: The note continued here."_s);
    EXPECT_EQ(sources(markdown),
        (QStringList { u"Text[^n]."_s, u" [^n]: The note\n  continued *here*."_s, u"After"_s }));
}

TEST(MarkdownImporter, BlocksInsideAFootnoteStayAsWritten)
{
    // As a list of their own they would join the list below the footnote.
    const QString markdown = u"[^1]: Note:\n  - one\n  > two\n- top item\n"_s;
    EXPECT_EQ(sources(markdown),
        (QStringList { u"[^1]: Note:"_s, u"  - one\n  > two"_s, u"- top item"_s }));
    const QList<ImportedParagraph> paragraphs = importedParagraphs(markdown);
    ASSERT_EQ(paragraphs.size(), 4);
    EXPECT_EQ(paragraphs[0].text, u"[^1]: Note:"_s);
    EXPECT_EQ(rawLeaf(paragraphs[1]).kind, RawKind::Other);
    EXPECT_EQ(paragraphs[2].text, u"  > two"_s);
}

// A one-line definition of plain words needs no parse of its own; anything the parser might
// read otherwise (styles, breaks, spaces it drops, escapes) goes through it.
TEST(MarkdownImporter, OneLineFootnoteDefinitionsReadAsTheParserReadsThem)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString model;
    };
    const Case cases[] = {
        { "PlainWords", u"[^1]: The note of section 12.\n"_s,
            u"0 paragraph [] \"[^1]: The note of section 12.\"\n"_s },
        { "PlainPunctuation", u"[^a]: (One), two; three? 'x' \"y\" a-b/c +1 50% #2 me@host\n"_s,
            u"0 paragraph [] \"[^a]: (One), two; three? 'x' \"y\" a-b/c +1 50% #2 me@host\"\n"_s },
        { "IndentedWithInnerSpaces", u"   [^n]:   wide   apart\n"_s,
            u"0 paragraph [] \"[^n]:   wide   apart\"\n"_s },
        { "MarkerAlone", u"[^n]:\n"_s, u"0 paragraph [] \"[^n]:\"\n"_s },
        { "SpacesAtTheEnd", u"[^n]: note  \n"_s, u"0 paragraph [] \"[^n]: note\"\n"_s },
        { "Emphasis", u"[^n]: a *b*\n"_s,
            u"0 paragraph [] \"[^n]: a b\"\n    \"b\" md.inline=2\n"_s },
        { "Escape", u"[^n]: a \\* b\n"_s, u"0 paragraph [] \"[^n]: a * b\"\n"_s },
        { "Entity", u"[^n]: a &amp; b\n"_s, u"0 paragraph [] \"[^n]: a & b\"\n"_s },
        { "Tab", u"[^n]: a\tb\n"_s, u"0 paragraph [] \"[^n]: a\\tb\"\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkdownImporter::Result result = importMarkdown(c.markdown);
        EXPECT_EQ(modelDump(result.content), c.model);
        EXPECT_TRUE(importKeepsEveryLine(c.markdown));
    }
}

TEST(MarkdownImporter, FootnoteBelowAFenceLineInsideHtmlIsAFootnote)
{
    const QString markdown = u"<div>\n```\n\n[^1]: A note\n"_s;
    EXPECT_EQ(sources(markdown), (QStringList { u"<div>\n```"_s, u"[^1]: A note"_s }));
    const QList<ImportedParagraph> paragraphs = importedParagraphs(markdown);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_TRUE(paragraphs[2].info->leaf().is<Leaf::Paragraph>());
    EXPECT_EQ(paragraphs[2].text, u"[^1]: A note"_s);
}

TEST(MarkdownImporter, ReferencesResolveAcrossSegments)
{
    const QString markdown = u"[link][r]\n\n$$\nx\n$$\n\n[r]: /target\n"_s;
    const AttributedString content = importMarkdown(markdown).content;
    EXPECT_EQ(content.attribute(kLinkAttribute, 0)->toString(), u"/target"_s);
    const QList<ImportedParagraph> paragraphs = importedParagraphs(content);
    ASSERT_EQ(paragraphs.size(), 5);
    EXPECT_EQ(rawLeaf(paragraphs[4]).kind, RawKind::Definition);

    // A segment ending in an open fence would swallow the shared definitions into its code.
    const QList<ImportedParagraph> fenced
        = importedParagraphs(u"[^n]: note\n\n[r]: /t\n\n```\ncode\n"_s);
    ASSERT_EQ(fenced.size(), 3);
    EXPECT_EQ(fenced[1].text, u"[r]: /t"_s);
    EXPECT_EQ(rawLeaf(fenced[1]).kind, RawKind::Definition);
    EXPECT_EQ(fenced[2].text, u"code"_s);
}

// Parsed in parts, a label defined twice still takes its first definition, as in one parse.
TEST(MarkdownImporter, ALabelDefinedTwiceInDifferentPartsTakesTheFirstDefinition)
{
    const QString filler = u"filler text "_s.repeated(40) + u"\n\n"_s;
    const struct
    {
        const char* name;
        QString markdown;
    } cases[] = {
        { "segments", u"[r]: /first\n\n$$\nx\n$$\n\n[late][r]\n\n[R]: /second\n"_s },
        { "pieces",
            u"[r]: /first\n\n"_s + filler.repeated(1'200) + u"[late][r]\n\n[ r ]: /second\n"_s },
    };
    for (const auto& [name, markdown] : cases) {
        const AttributedString content = importMarkdown(markdown).content;
        const int at = int(content.string().indexOf(u"late"_s));
        ASSERT_GE(at, 0) << name;
        EXPECT_EQ(content.attribute(kLinkAttribute, at)->toString(), u"/first"_s) << name;
        const QList<ImportedParagraph> paragraphs = importedParagraphs(content);
        EXPECT_EQ(paragraphs.last().text, markdown.trimmed().section(u'\n', -1)) << name;
        EXPECT_EQ(rawLeaf(paragraphs.last()).kind, RawKind::Definition) << name;
    }
}

// Several labels defined again in one part: each keeps its first definition, and every later one
// stays as written.
TEST(MarkdownImporter, LabelsDefinedAgainInOnePartEachTakeTheirFirstDefinition)
{
    const QString markdown = u"[a]: /a1\n[b]: /b1\n[c]: /c1\n\n$$\nx\n$$\n\n"
                             u"[one][a] [two][b] [three][c]\n\n[a]: /a2\n[b]: /b2\n\n[c]: /c2\n"_s;
    const AttributedString content = importMarkdown(markdown).content;
    const QString& text = content.string();
    for (const auto& [word, target] : { std::pair(u"one"_s, u"/a1"_s),
             std::pair(u"two"_s, u"/b1"_s), std::pair(u"three"_s, u"/c1"_s) }) {
        const int at = int(text.indexOf(word));
        ASSERT_GE(at, 0) << word.toStdString();
        EXPECT_EQ(content.attribute(kLinkAttribute, at)->toString(), target) << word.toStdString();
    }
    const QList<ImportedParagraph> paragraphs = importedParagraphs(content);
    ASSERT_GE(paragraphs.size(), 3);
    const qsizetype last = paragraphs.size() - 1;
    EXPECT_EQ(paragraphs[last - 2].text, u"[a]: /a2"_s);
    EXPECT_EQ(paragraphs[last - 1].text, u"[b]: /b2"_s);
    EXPECT_EQ(paragraphs[last].text, u"[c]: /c2"_s);
}

// A long text is parsed a piece at a time; where the pieces end must not show in the model.
TEST(MarkdownImporter, LongTextGivesTheSameModelWhereverItsPiecesEnd)
{
    // Without the origins' indices, which count the blocks above.
    const auto model = [](const QString& markdown) {
        static const QRegularExpression index(u"^\\d+ "_s, QRegularExpression::MultilineOption);
        return modelDump(importMarkdown(markdown).content).remove(index).split(u'\n');
    };
    const QString markdown = longDocument();
    const QStringList alone = model(markdown);
    // A first paragraph of half a piece moves every place where a piece may end.
    QStringList shifted = model(u"lead "_s.repeated(13'000) + u"\n\n"_s + markdown);
    ASSERT_TRUE(shifted.first().startsWith(u"paragraph [] \"lead lead"_s));
    shifted.removeFirst();
    const auto [left, right]
        = std::mismatch(alone.begin(), alone.end(), shifted.begin(), shifted.end());
    EXPECT_TRUE(left == alone.end() && right == shifted.end())
        << "first difference after " << (left - alone.begin()) << " of " << alone.size()
        << " lines:\n"
        << (left == alone.end() ? QString() : *left).toStdString() << "\n"
        << (right == shifted.end() ? QString() : *right).toStdString();
    EXPECT_TRUE(alone.contains(u"    \"the start\" md.link=/far"_s));
    EXPECT_TRUE(alone.contains(u"    \"tail\" md.link=/tail md.linkTitle=Tail"_s));
}

// Blocks whose paragraphs follow one another in the text take their blocks and origins where they
// stand; around a footnote's later blocks and lines no block took they are put back another way.
// Either way, and beside an edited paragraph or a segment cut out, a block reads as on its own.
TEST(MarkdownImporter, BlocksReadTheSameBesideBlocksPutBackAnotherWay)
{
    // Without the origins' indices, which count the blocks above, and with every block and
    // container number alike, as each document numbers its own from 1.
    const auto model = [](const QString& markdown) {
        static const QRegularExpression index(u"^\\d+ "_s, QRegularExpression::MultilineOption);
        static const QRegularExpression id(u"((?:code|cell|raw)\\(|#)\\d+"_s);
        return modelDump(importMarkdown(markdown).content)
            .remove(index)
            .replace(id, u"\\1n"_s)
            .toStdString();
    };
    const QString before
        = u"# Title with *emphasis*\n\nA paragraph with **bold**, `code` and a "
          u"[link](https://example.com).\n\n```js\nlet a = 1;\n\nlet b = 2;\n```\n"_s;
    const QString after
        = u"- one *item*\n- two\n\n| a | b |\n|---|---|\n| 1 | **2** |\n\nLast ~~words~~.\n"_s;
    const struct
    {
        const char* name;
        QString between;
    } cases[] = {
        { "a footnote with blocks of its own", u"[^n]: A *note*\n  - one\n  > two\n"_s },
        { "a line no block takes", u"[d]: /somewhere\n"_s },
        { "a task box inside a quote", u"> - [x] done *here*\n>   and more\n"_s },
        { "display math", u"$$\nx^2\n$$\n"_s },
        { "all of them",
            u"[^n]: A *note*\n  - one\n\n[d]: /somewhere\n\n> - [ ] open\n\n$$\nx\n$$\n"_s },
    };
    for (const auto& [name, between] : cases) {
        SCOPED_TRACE(name);
        const QString markdown = before + u"\n"_s + between + u"\n"_s + after;
        EXPECT_TRUE(importKeepsEveryLine(markdown));
        EXPECT_EQ(model(markdown), model(before) + model(between) + model(after));
        // The same blocks again below: those after the ones put back go in place again.
        const QString twice = markdown + u"\n"_s + markdown;
        EXPECT_TRUE(importKeepsEveryLine(twice));
        EXPECT_EQ(model(twice), model(markdown) + model(markdown));
    }
}

TEST(MarkdownImporter, LinesWithoutANodeBecomeRawBlocks)
{
    const QList<ImportedParagraph> definition = importedParagraphs(u"[a]: /url\n"_s);
    ASSERT_EQ(definition.size(), 1);
    EXPECT_EQ(rawLeaf(definition[0]).kind, RawKind::Definition);
    EXPECT_EQ(definition[0].text, u"[a]: /url"_s);

    const QList<ImportedParagraph> list = importedParagraphs(u"- a\n- b\n\n  [x]: /u\n"_s);
    EXPECT_EQ(
        sources(u"- a\n- b\n\n  [x]: /u\n"_s), (QStringList { u"- a\n- b"_s, u"  [x]: /u"_s }));
    EXPECT_EQ(rawLeaf(list.last()).kind, RawKind::Definition);
}

TEST(MarkdownImporter, DefinitionsOpeningAParagraphStayBlocksOfTheirOwn)
{
    // Kept inside the paragraph's source, an edit of the paragraph would drop them.
    const QString markdown = u"[a]: /one\n[b]: /two \"T\"\nSee [x][a].\nMore.\n"_s;
    EXPECT_EQ(sources(markdown),
        (QStringList { u"[a]: /one\n[b]: /two \"T\""_s, u"See [x][a].\nMore."_s }));
    const AttributedString content = importMarkdown(markdown).content;
    const QList<ImportedParagraph> paragraphs = importedParagraphs(content);
    ASSERT_EQ(paragraphs.size(), 3);
    EXPECT_EQ(rawLeaf(paragraphs[0]).kind, RawKind::Definition);
    EXPECT_EQ(paragraphs[2].text, u"See x. More."_s);
    EXPECT_EQ(
        content.attribute(kLinkAttribute, content.string().indexOf(u'x'))->toString(), u"/one"_s);
}

TEST(MarkdownImporter, ContainerHidingADefinitionIsOneRawBlock)
{
    const QString markdown = u"> a\n>\n> [x]: /u\n> b\n"_s;
    const QList<ImportedParagraph> paragraphs = importedParagraphs(markdown);
    ASSERT_EQ(paragraphs.size(), 4);
    for (const ImportedParagraph& paragraph : paragraphs)
        EXPECT_EQ(rawLeaf(paragraph).kind, RawKind::Other);
    EXPECT_EQ(sources(markdown), QStringList { u"> a\n>\n> [x]: /u\n> b"_s });
}

TEST(MarkdownImporter, ParagraphBeforeATableIsItsOwnBlock)
{
    const QString markdown = u"para\n| a | b |\n|---|---|\n| 1 | 2 |\n"_s;
    EXPECT_EQ(sources(markdown), (QStringList { u"para"_s, u"| a | b |\n|---|---|\n| 1 | 2 |"_s }));
    const QList<ImportedParagraph> paragraphs = importedParagraphs(markdown);
    ASSERT_EQ(paragraphs.size(), 5);
    EXPECT_TRUE(paragraphs[0].info->leaf().is<Leaf::Paragraph>());
    EXPECT_TRUE(paragraphs[1].info->leaf().is<Leaf::Cell>());
}

TEST(MarkdownImporter, BlockLinesFollowTheSource)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QStringList sources;
    };
    const Case cases[] = {
        { "SetextHeading", u"Title\n=====\nnext\n"_s, { u"Title\n====="_s, u"next"_s } },
        { "IndentedCodeThenParagraph", u"    code\n\nx\n"_s, { u"    code"_s, u"x"_s } },
        { "ParagraphWithShortLastLine", u"abc\nx\n"_s, { u"abc\nx"_s } },
        { "HtmlBlock", u"<div>\nhi\n</div>\n\nx\n"_s, { u"<div>\nhi\n</div>"_s, u"x"_s } },
        { "ListThenParagraph", u"- a\n- b\n\nfoo\n"_s, { u"- a\n- b"_s, u"foo"_s } },
        { "CrlfLines", u"# T\r\ntext\r\n"_s, { u"# T\r"_s, u"text\r"_s } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sources(c.markdown), c.sources);
    }
}

TEST(MarkdownImporter, InlineFormulasAreProtectedFromTheParser)
{
    const QString markdown = u"$a*b$ and $c*d$\n"_s;
    const AttributedString content = importMarkdown(markdown).content;
    EXPECT_EQ(content.string(), u"\ufffc and \ufffc\n"_s);
    const auto first = content.attribute(kAttachmentAttribute, 0)->as<MathAttachment>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->latex(), u"a*b"_s);
    EXPECT_FALSE(content.attribute(kInlineAttribute, 0));

    // Text that already holds a placeholder character keeps its dollar signs as text.
    EXPECT_EQ(importMarkdown(u"\ue000 $x$\n"_s).content.string(), u"\ue000 $x$\n"_s);
}

TEST(MarkdownImporter, TableFormulasUnescapePipesOnlyInTables)
{
    const AttributedString table
        = importMarkdown(u"| a | b |\n|---|---|\n| $a\\|b$ | c |\n"_s).content;
    const auto isMath
        = [](const Attributes& attributes) { return attributes.contains(kAttachmentAttribute); };
    QStringList latex;
    table.enumerateAttributes({ 0, table.length() }, [&](const Attributes& a, TextRange, bool&) {
        if (isMath(a))
            latex << a[kAttachmentAttribute].as<MathAttachment>()->latex();
    });
    EXPECT_EQ(latex, QStringList { u"a|b"_s });

    const AttributedString paragraph = importMarkdown(u"text $a\\|b$\n"_s).content;
    const auto math = paragraph.attribute(kAttachmentAttribute, 5)->as<MathAttachment>();
    ASSERT_TRUE(math);
    EXPECT_EQ(math->latex(), u"a\\|b"_s);
}

TEST(MarkdownImporter, FragmentsAreParagraphsWithoutOrigins)
{
    MarkdownImporter importer;
    const QList<AttributedString> crlf = importer.importFragment(u"# A\r\nb\rc"_s);
    const QList<AttributedString> lf = importer.importFragment(u"# A\nb\nc"_s);
    ASSERT_EQ(crlf.size(), 2);
    ASSERT_EQ(lf.size(), 2);
    for (qsizetype i = 0; i < crlf.size(); ++i) {
        EXPECT_EQ(crlf[i].string(), lf[i].string());
        EXPECT_FALSE(crlf[i].attribute(kOriginAttribute, 0));
        EXPECT_TRUE(crlf[i].attribute(kBlockAttribute, 0));
    }
    EXPECT_EQ(crlf[0].string(), u"A\n"_s);
    EXPECT_EQ(crlf[1].string(), u"b c\n"_s);
    EXPECT_TRUE(importer.importFragment(QString()).isEmpty());
}

// The import reads the text's lines in place: the model it gives must not read them after the
// text is gone. The text is overwritten where it stands once imported, and the model must still
// give back what was imported, every kind of block and gap included.
TEST(MarkdownImporter, TheModelKeepsNothingOfTheImportedText)
{
    QString text;
    for (const QString& part :
        { u"---\ntitle: T\n---\n\n# Title\n\nOne line.\n\nTwo\nlines.\n"_s,
            u"- item\n- [x] task\n\n> quote\n\n```cpp\ncode\n```\n\n$$\nx^2\n$$\n"_s,
            u"| a | b |\n|---|---|\n| 1 | 2 |\n\n[ref]: https://example.com\n\n"_s,
            u"A note[^1] and $y$.\n\n[^1]: The note.\n\n<div>\nhtml\n</div>\n\n\ntrailing\r\n\n"_s })
        text += part;
    const QString copy(text.constData(), text.size());
    const MarkdownImporter::Result result = importMarkdown(text);
    const QString content = QString(result.content.string());
    text.fill(u'#');

    QString written;
    std::shared_ptr<const BlockOrigin> last;
    for (const ParagraphEntry& entry : paragraphEntries(result.content)) {
        const auto origin
            = result.content.attribute(kOriginAttribute, entry.range.location)->as<BlockOrigin>();
        if (origin != last)
            written += origin->gapBefore() + origin->source();
        last = origin;
    }
    EXPECT_EQ(written + result.meta.trailer, copy);
    EXPECT_EQ(result.content.string(), content);
    EXPECT_EQ(importMarkdown(copy).content.string(), content);
}

TEST(MarkdownImporter, ImagesGetTheBaseUrl)
{
    const QUrl base = QUrl::fromLocalFile(u"/docs/note.md"_s);
    const AttributedString content
        = MarkdownImporter(base).importDocument(u"![alt *x*](a.png \"T\")"_s).content;
    const auto image = content.attribute(kAttachmentAttribute, 0)->as<ImageAttachment>();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->source(), u"a.png"_s);
    EXPECT_EQ(image->alt(), u"alt x"_s);
    EXPECT_EQ(image->imageTitle(), u"T"_s);
    EXPECT_EQ(image->baseURL(), base);
}

// Each segment reads its fences from its own first line: code keeps its dollar signs, and code
// left open at a segment's end stays code up to it without taking in the shared definitions.
TEST(MarkdownImporter, EverySegmentReadsItsOwnFences)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QString text;
    };
    const Case cases[] = {
        { "CodeThenFormula", u"```\n$x$\n```\n$y$\n"_s, u"$x$\n\ufffc\n"_s },
        { "AfterAFootnote", u"[^1]: note\n\n```\n$x$\n```\n$y$\n"_s,
            u"[^1]: note\n$x$\n\ufffc\n"_s },
        { "FenceOpenUpToAFootnote", u"```\n$x$\n[^1]: note\n"_s, u"$x$\n[^1]: note\n"_s },
        { "ItemFenceLeftOpenBeforeAFootnote", u"- a\n  ```\n  $x$\n[^1]: $y$\n"_s,
            u"a\n$x$\n[^1]: \ufffc\n"_s },
        // The definitions every segment shares are not read into code left open.
        { "SharedDefinitionsAfterOpenCode", u"- a\n  ```\n  b\n[^1]: c\n\n[r]: /u\n\n[d][r]\n"_s,
            u"a\nb\n[^1]: c\n[r]: /u\nd\n"_s },
        { "FormulaBetweenTwoFootnotes", u"[^1]: a\n\n$x$ and `$y$`\n\n[^2]: b\n"_s,
            u"[^1]: a\n\ufffc and $y$\n[^2]: b\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(importMarkdown(c.markdown).content.string(), c.text);
    }
}

} // namespace wendroft::test
