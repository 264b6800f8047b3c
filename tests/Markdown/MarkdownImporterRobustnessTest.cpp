// Bad input never crashes the import or loses text.
#include "ImportTestSupport.h"

#include <random>

namespace wendroft::test {

using namespace Qt::StringLiterals;

TEST(MarkdownImporterRobustness, BinaryGarbageKeepsEveryLine)
{
    // The fixed seed gives the same sequence on each run with a given standard library, so the
    // round n named by the trace can be repeated.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> unit(0, 0xFFFF);
    for (int n = 0; n < 200; ++n) {
        // fromUtf8 turns invalid sequences into U+FFFD, so these bytes never yield a lone
        // surrogate; the units below cover that case.
        QByteArray bytes(2000, '\0');
        for (char& b : bytes)
            b = char(byte(random));
        SCOPED_TRACE(n);
        ASSERT_TRUE(importKeepsEveryLine(QString::fromUtf8(bytes)));
        // Raw UTF-16 units, lone surrogates included.
        QString units(500, QChar());
        for (QChar& c : units)
            c = QChar(char16_t(unit(random)));
        ASSERT_TRUE(importKeepsEveryLine(units));
    }
}

TEST(MarkdownImporterRobustness, NulCharactersStayInTheirBlocks)
{
    const QString text = u"a\0b\n\n# h\0\n\n```\n\0\n```\n\n- \0\n"_s;
    // Guards the test itself: were the literal cut at its first NUL, the check below would pass
    // without testing any.
    ASSERT_EQ(text.count(QChar(0)), 4);
    EXPECT_TRUE(importKeepsEveryLine(text));
}

TEST(MarkdownImporterRobustness, HundredThousandNestedQuotesAreKeptAsWritten)
{
    const QString text = QString(100000, u'>') + u" deep\n"_s;
    EXPECT_TRUE(importKeepsEveryLine(text));
    // One raw paragraph means the quote marks stay text instead of becoming 100000 nested
    // containers.
    const QList<ImportedParagraph> paragraphs = importedParagraphs(text);
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_TRUE(paragraphs[0].info->leaf().is<Leaf::Raw>());

    const QString emphasis = QString(20000, u'*') + u"x"_s + QString(20000, u'*');
    EXPECT_TRUE(importKeepsEveryLine(emphasis));
    const QString items = u"- "_s.repeated(20000) + u"x\n"_s;
    EXPECT_TRUE(importKeepsEveryLine(items));
}

TEST(MarkdownImporterRobustness, TenMegabyteLineIsOneParagraph)
{
    const QString chunk = u"word ==mark== :smile: $x$ <b>b</b> [l](u) "_s;
    // The chunk has 42 UTF-16 units, so the division gives 249660 repeats, 10485720 units without
    // a line break.
    const QString line = chunk.repeated(10 * 1024 * 1024 / chunk.size());
    const MarkdownImporter::Result result = importMarkdown(line);
    EXPECT_TRUE(importKeepsEveryLine(line, result));
    const QList<ImportedParagraph> paragraphs = importedParagraphs(result.content);
    ASSERT_EQ(paragraphs.size(), 1);
    EXPECT_TRUE(paragraphs[0].info->leaf().is<Leaf::Paragraph>());
}

TEST(MarkdownImporterRobustness, UnbalancedFencesRunToTheEnd)
{
    // A fence closes only on a run of its own character at least as long: neither ~~~ nor ``` ends
    // the ~~~~ above them.
    const QString cases[] = {
        u"```\ncode\n\ntext\n"_s,
        u"~~~~\n~~~\n```\n"_s,
        u"text\n```js\n$$\nx\n"_s,
        u"> ```\n> a\nb\n```\n"_s,
        u"- ```\n  a\n\n$$\n"_s,
        u"```\n[^1]: x\n[r]: /u\n"_s,
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(importKeepsEveryLine(text));
    }
    const QList<ImportedParagraph> unclosed = importedParagraphs(u"```\ncode\n\ntext\n"_s);
    // Code has one paragraph per line: "code", the blank line and "text"; the final line break
    // adds no fourth.
    ASSERT_EQ(unclosed.size(), 3);
    for (const ImportedParagraph& paragraph : unclosed)
        EXPECT_TRUE(paragraph.info->leaf().is<Leaf::Code>());
}

} // namespace wendroft::test
