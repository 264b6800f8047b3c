/*
 * Feeds short pieces of markdown to ChatMarkdown::render and checks the QTextDocument it fills:
 * the text of the lines, their margins, character formats and frames. A helper flattens the
 * document into Line values, leaving out blocks that take no space, and the tests compare those
 * with what a reader should see. The helper uses one document for all its calls, so the frame
 * pointers in a Line should be read before the next render.
 */
#include "AI/UI/ChatMarkdown.h"

#include "Appearance/Palette.h"

#include <QFontInfo>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// A rendered line as the reader sees it.
struct Line
{
    QString text;
    QTextBlockFormat block;
    QList<QTextLayout::FormatRange> runs;
    // Null when the line lies directly in the root frame; lines of code and quotes point to the
    // child frame around them.
    QTextFrame* frame = nullptr;
};

// An empty block with its line height fixed at zero is invisible to the reader and is not counted
// as a line. A blank line inside code does count, because it is rendered as a single space and so
// is not empty.
bool takesNoSpace(const QTextBlock& block)
{
    const QTextBlockFormat format = block.blockFormat();
    return block.text().isEmpty() && format.lineHeightType() == QTextBlockFormat::FixedHeight
        && format.lineHeight() == 0;
}

QList<Line> render(const QString& markdown, bool dark = false)
{
    // Static because each Line keeps a raw QTextFrame pointer, and the document owns its frames;
    // with a local document the pointers would dangle on return.
    static QTextDocument document;
    ChatMarkdown::render(markdown, dark, document);
    QList<Line> lines;
    // A QTextDocument without content still has one block, so without this check blank markdown
    // would give one empty line instead of none.
    if (document.isEmpty())
        return lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (takesNoSpace(block))
            continue;
        // frameAt also answers with the root frame, which is turned into null so that tests can
        // tell framed lines from plain ones.
        lines.append({ block.text(), block.blockFormat(), block.textFormats(),
            document.frameAt(block.position()) == document.rootFrame()
                ? nullptr
                : document.frameAt(block.position()) });
    }
    return lines;
}

QStringList texts(const QList<Line>& lines)
{
    QStringList result;
    for (const Line& line : lines)
        result.append(line.text);
    return result;
}

// Run positions count from the start of the block, and the end of a run belongs to the next one. A
// position outside all runs gives a default format.
QTextCharFormat formatAt(const Line& line, qsizetype position)
{
    for (const auto& run : line.runs) {
        if (position >= run.start && position < run.start + run.length)
            return run.format;
    }
    return {};
}

const QString kDivider = QString(24, QChar(0x2500));

TEST(ChatMarkdown, BlocksAreRecognisedLineByLine)
{
    struct Case
    {
        const char* name;
        QString markdown;
        QStringList lines;
    };
    // A blank line separates paragraphs and leaves no line of its own, but inside a fence it
    // becomes a single space. Dashes make a divider only when they do not follow a line of text. A
    // fence is closed by its own kind of mark, and one left open takes the rest of the markdown as
    // code.
    const Case cases[] = {
        { "HeadingTextWithoutMarks", u"## Title  "_s, { u"Title"_s } },
        { "MarksAloneArePlainText", u"###"_s, { u"###"_s } },
        { "SevenMarksArePlainText", u"####### seven"_s, { u"####### seven"_s } },
        { "MarksBeforeAWordArePlainText", u"##word"_s, { u"##word"_s } },
        { "BulletWithLevel", u"  - item"_s, { u"\u2022\titem"_s } },
        { "TabBeforeBulletIsParagraph", u"\t- item"_s, { u"- item"_s } },
        { "CheckedTask", u"- [X] done"_s, { u"\u2611\tdone"_s } },
        { "OpenTask", u"* [ ] todo"_s, { u"\u2610\ttodo"_s } },
        { "BoxWithoutTextIsABullet", u"- [ ]   "_s, { u"\u2022\t[ ]"_s } },
        { "FourDigitsAreParagraph", u"1234. four"_s, { u"1234. four"_s } },
        { "OrderedMarkerAsWritten", u"12) twelve"_s, { u"12)\ttwelve"_s } },
        { "Dividers", u"---\n* * *\n___"_s, { kDivider, kDivider, kDivider } },
        { "TwoDashesArePlainText", u"--"_s, { u"--"_s } },
        { "DashesBelowTextJoinTheParagraph", u"text\n---"_s, { u"text"_s, u"---"_s } },
        { "ParagraphLinesStay", u"one\ntwo\n\nthree"_s, { u"one"_s, u"two"_s, u"three"_s } },
        { "UnclosedFenceTakesEverything", u"```swift\nlet a\n\n# not a heading"_s,
            { u"let a"_s, u" "_s, u"# not a heading"_s } },
        { "TildesDoNotCloseBackticks", u"```\na\n~~~\nb\n```\nafter"_s,
            { u"a"_s, u"~~~"_s, u"b"_s, u"after"_s } },
        { "EmptyFence", u"```\n```"_s, { u" "_s } },
        { "QuoteKeepsSecondMark", u"> one\n>> two"_s, { u"one"_s, u"> two"_s } },
        { "TableRowsUnchanged", u"| a | b |\n|---|---|\n| 1 | 2 |"_s,
            { u"| a | b |"_s, u"|---|---|"_s, u"| 1 | 2 |"_s } },
        { "LinkDefinitionLookalikeStays", u"[a]: https://example.com"_s,
            { u"[a]: https://example.com"_s } },
        { "OnlyBlankLines", u"\n  \n\t\n"_s, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(texts(render(c.markdown)), c.lines);
    }
}

TEST(ChatMarkdown, HeadingsTakeTwoSizes)
{
    const QList<Line> lines = render(u"## Two\n#### Four"_s);
    ASSERT_EQ(lines.size(), 2);
    // Two marks give 16 pixels and four give 14.
    EXPECT_EQ(formatAt(lines[0], 0).font().pixelSize(), 16);
    EXPECT_EQ(formatAt(lines[1], 0).font().pixelSize(), 14);
    EXPECT_EQ(formatAt(lines[0], 0).font().weight(), QFont::DemiBold);
    EXPECT_EQ(lines[0].block.topMargin(), 6);
    EXPECT_EQ(lines[0].block.bottomMargin(), 4);
}

TEST(ChatMarkdown, ListLevelsIndentBySixteenUpToFour)
{
    struct Case
    {
        const char* name;
        QString markdown;
        qreal firstLine;
    };
    // The first line starts at 4 plus 16 per level, with two spaces to a level. Two spaces give 4
    // + 16 = 20; eleven would give five levels, but the limit of four makes it 4 + 64 = 68.
    const Case cases[] = {
        { "TopLevel", u"- a"_s, 4 },
        { "TwoSpaces", u"  - a"_s, 20 },
        { "ElevenSpacesStopAtFour", u"           - a"_s, 68 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Line> lines = render(c.markdown);
        ASSERT_EQ(lines.size(), 1);
        // The margin holds for wrapped lines and the negative indent pulls the first line back to
        // the marker: for "- a" that is 20 − 16 = 4.
        EXPECT_EQ(lines[0].block.leftMargin() + lines[0].block.textIndent(), c.firstLine);
        EXPECT_EQ(lines[0].block.leftMargin(), c.firstLine + 16);
        ASSERT_EQ(lines[0].block.tabPositions().size(), 1);
        // The tab after the marker stops at the same value as the left margin, so that the item's
        // text lines up with its wrapped lines.
        EXPECT_EQ(lines[0].block.tabPositions()[0].position, c.firstLine + 16);
        EXPECT_EQ(
            formatAt(lines[0], 0).foreground().color(), Palette::textSecondary()->resolved(false));
    }
}

TEST(ChatMarkdown, CodeLinesShareOneShadedFrame)
{
    // Rendered dark, so the frame colour below is compared with the dark variant.
    const QList<Line> lines = render(u"```\nfirst\n\nthird\n```\nafter"_s, true);
    ASSERT_EQ(texts(lines), (QStringList { u"first"_s, u" "_s, u"third"_s, u"after"_s }));
    ASSERT_NE(lines[0].frame, nullptr);
    EXPECT_EQ(lines[1].frame, lines[0].frame);
    EXPECT_EQ(lines[2].frame, lines[0].frame);
    EXPECT_EQ(lines[3].frame, nullptr);
    EXPECT_EQ(lines[0].frame->frameFormat().background().color(),
        Palette::codeInlineBackground()->resolved(true));
    // A format may name a monospaced family without setting the fixed pitch hint, so the font Qt
    // really matched is asked as well.
    EXPECT_TRUE(formatAt(lines[0], 0).font().fixedPitch()
        || QFontInfo(formatAt(lines[0], 0).font()).fixedPitch());
}

TEST(ChatMarkdown, QuotesAreFramedForTheirBar)
{
    const QList<Line> lines = render(u"> said\n> more"_s);
    ASSERT_EQ(lines.size(), 2);
    ASSERT_NE(lines[0].frame, nullptr);
    EXPECT_EQ(lines[1].frame, lines[0].frame);
    // Only the custom property that marks the frame as a quote is checked, not the drawing of a
    // bar.
    EXPECT_TRUE(lines[0].frame->frameFormat().boolProperty(ChatMarkdown::kQuoteFrameProperty));
    EXPECT_EQ(
        formatAt(lines[0], 0).foreground().color(), Palette::textSecondary()->resolved(false));
}

TEST(ChatMarkdown, InlineSyntaxBecomesRuns)
{
    const QList<Line> lines = render(u"**Bold** and `code` and ~~gone~~"_s);
    ASSERT_EQ(texts(lines), QStringList { u"Bold and code and gone"_s });
    EXPECT_EQ(formatAt(lines[0], 0).fontWeight(), QFont::Bold);
    // In "Bold and code and gone" the word "code" starts at position 9 and "gone" at 18.
    const QTextCharFormat code = formatAt(lines[0], 9);
    EXPECT_EQ(code.foreground().color(), Palette::codeInlineText()->resolved(false));
    EXPECT_EQ(code.background().color(), Palette::codeInlineBackground()->resolved(false));
    EXPECT_EQ(code.font().pixelSize(), 12);
    EXPECT_NE(code.fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(lines[0], 18).fontStrikeOut());
}

TEST(ChatMarkdown, UnderscoresAtTheStartEmphasise)
{
    const QList<Line> lines = render(u"_lean_ text"_s);
    ASSERT_EQ(texts(lines), QStringList { u"lean text"_s });
    EXPECT_TRUE(formatAt(lines[0], 0).fontItalic());
    // Position 5 is the "t" of "text", just past the emphasised word and the space.
    EXPECT_FALSE(formatAt(lines[0], 5).fontItalic());
}

TEST(ChatMarkdown, EmphasisDoesNotSpanLines)
{
    const QList<Line> lines = render(u"*starts\nends*"_s);
    // Neither star finds its partner on its own line, so both stay in the text.
    ASSERT_EQ(texts(lines), (QStringList { u"*starts"_s, u"ends*"_s }));
}

TEST(ChatMarkdown, LinksOnlyForWebAndMail)
{
    struct Case
    {
        const char* name;
        QString markdown;
        // Without a value the text must not become an anchor.
        std::optional<QString> href;
    };
    const Case cases[] = {
        { "Https", u"[site](https://example.com/a)"_s, u"https://example.com/a"_s },
        { "Http", u"[site](HTTP://example.com)"_s, u"http://example.com"_s },
        { "Mail", u"[mail](mailto:a@example.com)"_s, u"mailto:a@example.com"_s },
        { "Script", u"[site](javascript:alert(1))"_s, std::nullopt },
        { "File", u"[site](file:///etc/passwd)"_s, std::nullopt },
        { "Relative", u"[site](notes.md)"_s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Line> lines = render(c.markdown);
        ASSERT_EQ(lines.size(), 1);
        const QTextCharFormat format = formatAt(lines[0], 0);
        EXPECT_EQ(format.isAnchor(), c.href.has_value());
        if (c.href) {
            // Both sides go through QUrl, which lowers the case of the scheme, so HTTP and http
            // compare as equal.
            EXPECT_EQ(QUrl(format.anchorHref()), QUrl(*c.href));
            EXPECT_EQ(format.foreground().color(), Palette::brand()->resolved(false));
        }
    }
}

TEST(ChatMarkdown, TableRowsAreMonospacedWithSpaceAroundThem)
{
    const QList<Line> lines = render(u"| a |\n|---|"_s);
    ASSERT_EQ(lines.size(), 2);
    // The space is split over the table: 2 above its first row and 6 below its last.
    EXPECT_EQ(lines[0].block.topMargin(), 2);
    EXPECT_EQ(lines[1].block.bottomMargin(), 6);
    EXPECT_TRUE(QFontInfo(formatAt(lines[1], 0).font()).fixedPitch());
}

} // namespace
} // namespace wendroft
