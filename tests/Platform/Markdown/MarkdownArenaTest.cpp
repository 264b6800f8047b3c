// A tree parsed in an arena reads exactly as one parsed with the system's allocator, through
// growth past a chunk, reuse after a reset, an arena made inside another, and threads.
#include "Platform/Markdown/MarkdownArena.h"
#include "Platform/Markdown/MarkdownDocument.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>

namespace wendroft {

namespace {

// Everything the importer reads of a node and its descendants, one line per node. The
// literals and the formatter's output allocate after the parse, so they are read twice.
void describe(MarkdownNode node, int depth, QStringList& into)
{
    QString line = QString(depth, u' ') + QString::number(int(node.kind()));
    if (const std::optional<SourceRange> r = node.sourceRange())
        line += QStringLiteral(" %1:%2-%3:%4")
                    .arg(r->startLine)
                    .arg(r->startByteColumn)
                    .arg(r->endLine)
                    .arg(r->endByteColumn);
    line += u' ' + node.literal() + u'|' + node.literal() + u'|' + node.url() + u'|' + node.title()
        + u'|' + node.fenceInfo();
    if (node.kind() == MarkdownNodeKind::Paragraph || node.kind() == MarkdownNodeKind::Table)
        line += u'|' + node.plainText() + u'|' + node.formatted();
    if (node.kind() == MarkdownNodeKind::Item && node.taskChecked())
        line += *node.taskChecked() ? QStringLiteral(" [x]") : QStringLiteral(" [ ]");
    into.append(line);
    for (MarkdownNode child = node.firstChild(); child; child = child.next())
        describe(child, depth + 1, into);
}

QStringList described(const MarkdownDocument& document)
{
    QStringList lines;
    describe(document.root(), 0, lines);
    return lines;
}

QByteArray sample()
{
    return "# Title *x*\n\nText with **bold**, `code`, [a](/u \"T\") &amp; ![i](p.png) ~~s~~.\n"
           "\n- [x] done\n- [ ] open\n  > quoted <b>html</b>\n\n```js\nlet x;\n```\n\n"
           "| a | b |\n|:--|--:|\n| 1 | 2 |\n\n<div>\nblock\n</div>\n\n[r]: /ref\n";
}

QByteArray longDocument()
{
    // Many chunks' worth of nodes, blocks whose text grows line by line while other nodes are
    // made, and literals longer than a chunk.
    QByteArray text;
    for (int n = 0; n < 3000; ++n)
        text += "Paragraph " + QByteArray::number(n) + " with *some* `inline`\n[link](/"
            + QByteArray::number(n) + ") on a second line\nand a third.\n\n";
    text += "```\n";
    for (int n = 0; n < 20000; ++n)
        text += "code line " + QByteArray::number(n) + "\n";
    return text + "```\n\n" + QByteArray(600 * 1024, 'x') + "\n";
}

} // namespace

TEST(MarkdownArena, TreeReadsAsWithTheSystemAllocator)
{
    const struct
    {
        const char* name;
        QByteArray markdown;
    } cases[] = {
        { "Empty", QByteArray() },
        { "EveryKind", sample() },
        { "LongerThanChunks", longDocument() },
    };
    MarkdownArena arena;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList expected = described(MarkdownDocument::parse(c.markdown));
        arena.reset();
        const MarkdownDocument document = MarkdownDocument::parse(c.markdown, arena);
        EXPECT_EQ(described(document), expected);
    }
}

TEST(MarkdownArena, ResetHandsTheMemoryToTheNextTree)
{
    const QStringList expectedLong = described(MarkdownDocument::parse(longDocument()));
    const QStringList expectedSample = described(MarkdownDocument::parse(sample()));
    MarkdownArena arena;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        arena.reset();
        EXPECT_EQ(described(MarkdownDocument::parse(longDocument(), arena)), expectedLong);
        arena.reset();
        EXPECT_EQ(described(MarkdownDocument::parse(sample(), arena)), expectedSample);
    }
}

TEST(MarkdownArena, ArenaMadeInsideAnotherSharesTheOuterOne)
{
    const QStringList expected = described(MarkdownDocument::parse(sample()));
    MarkdownArena outer;
    const MarkdownDocument first = MarkdownDocument::parse(sample(), outer);
    {
        MarkdownArena inner;
        const MarkdownDocument second = MarkdownDocument::parse(sample(), inner);
        inner.reset(); // takes nothing back: the outer arena holds both trees
        EXPECT_EQ(described(second), expected);
    }
    // Read after the inner arena is gone, the first tree still allocates its copies.
    EXPECT_EQ(described(first), expected);
}

TEST(MarkdownArena, EachThreadParsesInItsOwnArena)
{
    const QStringList expected = described(MarkdownDocument::parse(longDocument()));
    std::vector<QStringList> results(4);
    std::vector<std::thread> threads;
    for (QStringList& result : results)
        threads.emplace_back([&result] {
            MarkdownArena arena;
            for (int round = 0; round < 2; ++round) {
                arena.reset();
                result = described(MarkdownDocument::parse(longDocument(), arena));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const QStringList& result : results)
        EXPECT_EQ(result, expected);
}

} // namespace wendroft
