/*
 * Tests the MarkdownText helpers that work on lines: splitting, the numbered listing and its
 * reversal, headings, the outline text, list items and trimming. Headings are searched in lines
 * that have already been split, and their line numbers start at 1. An expected Heading gives
 * level, title and line, then 1 for a heading with # signs or 2 for a title with an underline.
 */
#include "AI/Core/MarkdownText.h"

#include "AI/Core/AITestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using MarkdownText::Heading;

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int n = 1; n <= count; ++n)
        lines.append(u"line "_s + QString::number(n));
    return lines;
}

TEST(MarkdownTextLines, SplitsOnlyAtLineFeedsAndRebuildsTheText)
{
    struct Case
    {
        const char* name;
        QString text;
        QStringList lines;
        bool trailingNewline;
    };
    // A final line feed sets trailingNewline instead of adding an empty line. Without that flag
    // "word" and "word\n" would both be just {"word"}, and text() couldn't rebuild them. The empty
    // text has no lines at all, while a lone line feed gives one empty line.
    const Case cases[] = {
        { "Empty", u""_s, {}, false },
        { "OneWord", u"word"_s, { u"word"_s }, false },
        { "OneWordWithLineFeed", u"word\n"_s, { u"word"_s }, true },
        { "LoneLineFeed", u"\n"_s, { u""_s }, true },
        { "TwoLineFeedsKeepAnEmptyLine", u"a\n\n"_s, { u"a"_s, u""_s }, true },
        { "CarriageReturnStaysInTheLine", u"a\r\nb"_s, { u"a\r"_s, u"b"_s }, false },
        { "SeparatorsDoNotBreak", u"a\u2028b\u0085c\u2029d"_s, { u"a\u2028b\u0085c\u2029d"_s },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MarkdownText::Lines lines(c.text);
        EXPECT_EQ(lines.lines, c.lines);
        EXPECT_EQ(lines.trailingNewline, c.trailingNewline);
        EXPECT_EQ(lines.text(), c.text);
        EXPECT_EQ(MarkdownText::splitLines(c.text), c.lines);
    }
}

TEST(MarkdownTextLines, NumberedListingRightAlignsNumbersAndCutsLongLines)
{
    // The range is 1-based and inclusive, and it isn't clamped: an end past the last line, a start
    // of 0 or an end before the start gives an empty listing.
    EXPECT_EQ(MarkdownText::numbered(numberedLines(2), 1, 3, 2000), QString());
    EXPECT_EQ(MarkdownText::numbered(numberedLines(2), 0, 1, 2000), QString());
    EXPECT_EQ(MarkdownText::numbered(numberedLines(2), 2, 1, 2000), QString());
    // Numbers are padded on the left so that the bars line up, hence " 8" above "10". No line feed
    // follows the last row.
    EXPECT_EQ(MarkdownText::numbered(numberedLines(20), 8, 12, 2000),
        u" 8| line 8\n 9| line 9\n10| line 10\n11| line 11\n12| line 12"_s);

    // With a limit of 2000, a line of 2001 characters is cut and marked, while one of exactly 2000
    // stays whole and unmarked.
    const QString longLine(2001, u'x');
    EXPECT_EQ(MarkdownText::numbered({ longLine }, 1, 1, 2000),
        u"1| "_s + QString(2000, u'x') + u"…[line truncated]"_s);
    EXPECT_EQ(MarkdownText::numbered({ QString(2000, u'x') }, 1, 1, 2000),
        u"1| "_s + QString(2000, u'x'));
}

TEST(MarkdownTextLines, StrippingLineNumbersUndoesTheListing)
{
    struct Case
    {
        const char* name;
        QString text;
        std::optional<QString> stripped;
    };
    const Case cases[] = {
        { "EmptyLineBetween", u"12| first\n\n13| second"_s, u"first\n\nsecond"_s },
        { "BlankLineKeptAsIs", u"1| a\n \t\n2| b"_s, u"a\n \t\nb"_s },
        { "OneSpaceAfterBarRemoved", u"  7|  x"_s, u" x"_s },
        { "NoSpaceAfterBar", u"7|x"_s, u"x"_s },
        { "UnicodeDigits", u"\u0661\u0662| x"_s, u"x"_s },
        { "LineWithoutPrefix", u"12| first\nsecond"_s, std::nullopt },
        { "OnlyBlankLines", u" \n\t\n"_s, std::nullopt },
        { "BarWithoutDigits", u"| x"_s, std::nullopt },
        { "RoundTripOfListing", MarkdownText::numbered(numberedLines(12), 8, 12, 2000),
            numberedLines(12).mid(7).join(u'\n') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownText::strippingLineNumbers(c.text), c.stripped);
    }
}

TEST(MarkdownTextLines, AtxHeadingsFollowTheMarkerRules)
{
    struct Case
    {
        const char* name;
        QString line;
        std::optional<Heading> heading;
    };
    // A marker is one to six signs after at most three spaces, followed by a space, a tab or the
    // end of the line. A closing run of signs is dropped only after a blank, so "# C#" keeps its
    // sign while "# ###" has an empty title. An ideographic space is trimmed from around a title
    // but can't end the marker.
    const Case cases[] = {
        { "Level1", u"# Title"_s, Heading { 1, u"Title"_s, 1, 1 } },
        { "Level6", u"###### Six"_s, Heading { 6, u"Six"_s, 1, 1 } },
        { "SevenSigns", u"####### Seven"_s, std::nullopt },
        { "Hashtag", u"#word"_s, std::nullopt },
        { "ThreeLeadingSpaces", u"   # Three"_s, Heading { 1, u"Three"_s, 1, 1 } },
        { "FourLeadingSpaces", u"    # Four"_s, std::nullopt },
        { "TabAfterRun", u"##\tTab"_s, Heading { 2, u"Tab"_s, 1, 1 } },
        { "RunAlone", u"###"_s, Heading { 3, u""_s, 1, 1 } },
        { "ClosingSequenceRemoved", u"## Title ##"_s, Heading { 2, u"Title"_s, 1, 1 } },
        { "SignAfterLetterKept", u"# C#"_s, Heading { 1, u"C#"_s, 1, 1 } },
        { "OnlySigns", u"# ###"_s, Heading { 1, u""_s, 1, 1 } },
        { "InnerSignsKept", u"# a # b #"_s, Heading { 1, u"a # b"_s, 1, 1 } },
        { "SpaceSeparatorsTrimmed", u"# \u3000Title\u00A0"_s, Heading { 1, u"Title"_s, 1, 1 } },
        { "IdeographicSpaceIsNoMarkerEnd", u"#\u3000Title"_s, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Heading> found = MarkdownText::headings({ c.line });
        if (c.heading) {
            // This has to be an assertion, because front() must not be called on an empty list.
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found.front(), *c.heading);
        } else {
            EXPECT_TRUE(found.isEmpty());
        }
    }
}

TEST(MarkdownTextLines, HeadingsSkipFrontMatterFencesAndMath)
{
    struct Case
    {
        const char* name;
        QString text;
        QList<Heading> headings;
    };
    const Case cases[] = {
        { "FrontMatter", u"---\ntitle: x\n# not\nb: c\n---\n# Real\n"_s,
            { { 1, u"Real"_s, 6, 1 } } },
        { "FrontMatterClosedWithDots", u"---\na: b\n...\n# Real"_s, { { 1, u"Real"_s, 4, 1 } } },
        { "FrontMatterDelimiterWithTrailingBlanks", u"--- \t\na: b\n---  \n# Real"_s,
            { { 1, u"Real"_s, 4, 1 } } },
        { "FrontMatterEndingOnLastLine", u"---\n# a\n---"_s, {} },
        { "UnclosedFrontMatterIsText", u"---\nfoo\n\n# A"_s, { { 1, u"A"_s, 4, 1 } } },
        { "TwoLinesAreNoFrontMatter", u"---\n# A"_s, { { 1, u"A"_s, 2, 1 } } },
        { "BacktickFence", u"```\n# not\n```\n# yes"_s, { { 1, u"yes"_s, 4, 1 } } },
        { "LongFenceNotClosedByShortOne", u"````\n```\n# not\n````\n# yes"_s,
            { { 1, u"yes"_s, 5, 1 } } },
        { "TildeFenceNotClosedByBackticks", u"~~~\n```\n# not\n~~~\n# yes"_s,
            { { 1, u"yes"_s, 5, 1 } } },
        { "MathBlock", u"$$\n# not\n $$ \n# yes"_s, { { 1, u"yes"_s, 4, 1 } } },
        { "UnclosedFenceRunsToEnd", u"# a\n```\n# not"_s, { { 1, u"a"_s, 1, 1 } } },
        { "SetextOnFirstLine", u"Title\n===\ntext"_s, { { 1, u"Title"_s, 1, 2 } } },
        { "SetextAfterBlankLine", u"para\n\n  Sub  \n---"_s, { { 2, u"Sub"_s, 3, 2 } } },
        { "SetextAfterParagraphLine", u"para\nTitle\n==="_s, {} },
        { "ListItemOverRuleIsNoHeading", u"- item\n---"_s, {} },
        { "SpacedEqualsIsNoUnderline", u"Title\n= ="_s, {} },
        { "IndentedUnderline", u"Title\n    ---"_s, {} },
        { "FenceIsNoSetextText", u"```\n---"_s, {} },
        { "UnderlineSkipped", u"A\n---\n---\nB"_s, { { 2, u"A"_s, 1, 2 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MarkdownText::headings(MarkdownText::splitLines(c.text)), c.headings);
    }
}

TEST(MarkdownTextLines, FrontMatterClosingIsLookedForUpToLine400)
{
    QStringList lines { u"---"_s };
    for (int n = 2; n < 400; ++n)
        lines.append(u"key: value"_s);
    lines.append(u"---"_s); // line 400
    lines.append(u"# After"_s);
    ASSERT_EQ(MarkdownText::headings(lines), (QList<Heading> { { 1, u"After"_s, 401, 1 } }));

    // The key line above the moved delimiter doesn't become an underlined title either, since it
    // follows another key line rather than a blank one.
    lines.insert(1, u"key: value"_s); // the delimiter moves to line 401
    const QList<Heading> found = MarkdownText::headings(lines);
    // Without front matter the first "---" and the key line are plain text.
    EXPECT_EQ(found, (QList<Heading> { { 1, u"After"_s, 402, 1 } }));
}

TEST(MarkdownTextLines, OutlineListsLineLevelAndTitle)
{
    EXPECT_EQ(MarkdownText::outlineText({}), QString());
    // An underlined heading is also written with signs, as many as its level, and no line feed
    // follows the last entry.
    EXPECT_EQ(MarkdownText::outlineText({ { 2, u"Intro"_s, 12, 1 }, { 1, u"Setext"_s, 20, 2 } }),
        u"L12  ## Intro\nL20  # Setext"_s);
}

TEST(MarkdownTextLines, ListItemsAreBulletsOrShortNumbers)
{
    // The marker must be followed by a space, a tab or the end of the line. A number may have up
    // to nine digits before "." or ")", and only ASCII digits count, whereas strippingLineNumbers
    // also accepts other Unicode digits.
    const std::pair<QString, bool> cases[] = {
        { u"-"_s, true },
        { u"- a"_s, true },
        { u"*\tb"_s, true },
        { u"+ c"_s, true },
        { u"-a"_s, false },
        { u"1. x"_s, true },
        { u"1."_s, true },
        { u"123456789) y"_s, true },
        { u"1234567890. z"_s, false },
        { u"1.x"_s, false },
        { u"1"_s, false },
        { u""_s, false },
        { u"\u0661. x"_s, false },
    };
    for (const auto& [line, isItem] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(MarkdownText::isListItem(line), isItem);
    }
}

TEST(MarkdownTextLines, TrailingSpacesAndTabsOnlyAreTrimmed)
{
    // A no-break space and a line feed are not trimmed, unlike what QString::trimmed() would do.
    EXPECT_EQ(MarkdownText::trimmingTrailingSpaces(u" a \t "_s).toString(), u" a"_s);
    EXPECT_EQ(MarkdownText::trimmingTrailingSpaces(u"a\u00A0"_s).toString(), u"a\u00A0"_s);
    EXPECT_EQ(MarkdownText::trimmingTrailingSpaces(u"a\n"_s).toString(), u"a\n"_s);
}

} // namespace
} // namespace wendroft
