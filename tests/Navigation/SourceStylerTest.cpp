/*
 * Pins down how SourceStyler styles Markdown source, by turning the attributes it leaves in a
 * TextStorage into one letter per unit and comparing strings. Most cases go through StyledText,
 * which styles a whole text with apply and keeps the sections returned for fences and front
 * matter. Two tests call style on part of a storage instead, after laying down baseAttributes
 * themselves. The rest check what is asked of single lines or touched ranges: hasMultilineMarker,
 * heading and fenceMarker.
 */
#include "Navigation/SourceStyler.h"

#include "Appearance/Palette.h"
#include "Platform/Text/TextAttributes.h"
#include "Platform/Text/TextStorage.h"
#include "SourceLooks.h"
#include "Support/TextPrinters.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace wendroft {

// Stands outside the unnamed namespace so that Google Test's lookup finds it. A construct that
// nothing closes prints its closing line as none.
inline void PrintTo(const SourceStyler::Section& section, std::ostream* os)
{
    *os << "{range ";
    PrintTo(section.range, os);
    *os << ", opening ";
    PrintTo(section.opening, os);
    *os << ", closing ";
    if (section.closing)
        PrintTo(*section.closing, os);
    else
        *os << "none";
    *os << "}";
}

namespace {

constexpr qreal kSize = 14;

struct StyledText
{
    explicit StyledText(const QString& text)
    {
        // The text goes in without attributes, so what looks shows was set by apply.
        storage.setAttributedString(AttributedString(text));
        sections = SourceStyler::apply(storage, kSize);
    }
    QString looks() const { return sourceLooks(storage.text()); }

    TextStorage storage;
    std::vector<SourceStyler::Section> sections;
};

// One line each; the looks string has one letter per unit (see sourceLooks).
struct LineCase
{
    const char* name;
    const char16_t* line;
    // As long as line, since each unit gives one letter, delimiters and spaces included.
    const char* looks;
};

// In CodeSpanRunsToTheMatchingRun one backtick opens, so the pair in the middle cannot close the
// span and counts as code: mccccm. In StrongShortOfCloserGivesEmphasis a single star closes, so
// the first opening star stays text and the second pairs up: .mim. Bold and italic letters need
// the primary colour, so the emphasised a in QuoteTextIsSecondary reads s.
constexpr LineCase kLineCases[] = {
    { "HeadingHashIsLinkColouredAndTitleBold", u"# Title", "bBBBBBB" },
    { "HashWithoutSpaceIsNoHeading", u"#Title", "......" },
    { "SevenHashesAreNoHeading", u"####### x", "........." },
    { "HeadingIndentedByFourIsPlain", u"    # Title", "..........." },
    { "EmphasisOnHeadingIsBoldItalic", u"## A *b*", "bbBBBmIm" },
    { "CodeSpanRunsToTheMatchingRun", u"`a``b`", "mccccm" },
    { "UnmatchedCodeRunStaysPlain", u"``a`", "...." },
    { "StrongGreysDelimiters", u"**a**", "mmBmm" },
    { "StrongAfterSpaceIsPlain", u"** a**", "......" },
    { "StrongBeforeSpaceIsPlain", u"**a **", "......" },
    { "StrongShortOfCloserGivesEmphasis", u"**a*", ".mim" },
    { "UnderscoresInsideWordsAreText", u"snake_case_name", "..............." },
    { "UnderscoreEmphasis", u"_a_", "mim" },
    { "UnderscoreStrong", u"__a__", "mmBmm" },
    { "UnderscoreStrongAfterLetterIsPlain", u"x__a__", "......" },
    { "Strikethrough", u"~~a~~", "mmxmm" },
    { "Highlight", u"==a==", "mmhmm" },
    { "LinkAndImage", u"[a](b) and ![i](c.png)", "mbmmmm.....mmbmmmmmmmm" },
    { "SpaceBeforeParenthesisIsNoLink", u"[a] (b)", "......." },
    { "EscapedBracketInLinkText", u"[a\\]](b)", "mbbbmmmm" },
    { "AngleAddressIsLinkColoured", u"<https://x.y>", "bbbbbbbbbbbbb" },
    { "TagIsGrey", u"<div>", "mmmmm" },
    { "AngleWithDigitIsLeftAloneButTaken", u"<**a**>", "......." },
    { "BareAddressStopsBeforeParenthesis", u"(see https://a.bc/x) z", ".....bbbbbbbbbbbbbb..." },
    { "BareAddressAfterLetterIsPlain", u"xhttps://a.bc", "............." },
    { "OpenTaskBoxIsGrey", u"- [ ] task", "b.mmm....." },
    { "TickedTaskBoxIsLinkColoured", u"- [x] task", "b.bbb....." },
    { "ParenthesisListMarker", u"1) item", "bb....." },
    { "NineDigitListMarker", u"123456789. x", "bbbbbbbbbb.." },
    { "TenDigitsAreNoListMarker", u"1234567890. x", "............." },
    { "DigitsToTheEndAreNoListMarker", u"12.", "..." },
    { "TablePipesAreGrey", u"| a | *b* |", "m...m.mim.m" },
    { "TableDelimiterRowIsGrey", u"|---|:-:|", "mmmmmmmmm" },
    { "QuoteTextIsSecondary", u"> quote *a*", "m.ssssssmsm" },
    { "NestedQuoteMarkers", u"> > a", "m.m.s" },
    { "ThematicBreakIsGrey", u"- - -", "mmmmm" },
    { "CommentLineIsGrey", u"<!-- c -->", "mmmmmmmmmm" },
};

TEST(SourceStyler, LinesAreStyledByTheirRules)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.name);
        const StyledText styled(QString::fromUtf16(c.line));
        EXPECT_EQ(styled.looks(), QString::fromLatin1(c.looks));
        EXPECT_TRUE(styled.sections.empty());
    }
}

TEST(SourceStyler, StyledTextUsesTheMonospacedFontAtTheGivenSize)
{
    const StyledText styled(QStringLiteral("a **b**"));
    const QFont regular = styled.storage.text().attribute(kFontAttribute, 0)->toFont();
    // Unit 4 is the b, behind the a, the space and two stars.
    const QFont bold = styled.storage.text().attribute(kFontAttribute, 4)->toFont();
    EXPECT_EQ(regular.pixelSize(), 14);
    // QFontInfo describes the font actually matched on the machine, where QFont would only repeat
    // what was asked for.
    EXPECT_TRUE(QFontInfo(regular).fixedPitch());
    EXPECT_EQ(bold.family(), regular.family());
    EXPECT_EQ(bold.weight(), QFont::Bold);
}

struct BlockCase
{
    const char* name;
    const char16_t* text;
    const char* looks; // line feeds show as "\n"
    std::vector<SourceStyler::Section> sections;
};

// Ranges are location and length, and a line's range includes its line feed. In
// FrontMatterAtTheStart the lines take 4, 5 and 4 units, so the closing line starts at 9 and the
// whole is 13 long. The last line of TwoFencesInOrder has no line feed, hence { 12, 3 }. Without a
// closing line the range runs to the end of the text.
const BlockCase kBlockCases[] = {
    { "FrontMatterAtTheStart", u"---\nt: x\n---\n# H\n", "mmm\nmmmm\nmmm\nbBB\n",
        { { { 0, 13 }, { 0, 4 }, TextRange { 9, 4 } } } },
    { "DotsCloseFrontMatter", u"---\na\n...\nb", "mmm\nm\nmmm\n.",
        { { { 0, 10 }, { 0, 4 }, TextRange { 6, 4 } } } },
    { "DashesLaterAreABreak", u"a\n---\n", ".\nmmm\n", {} },
    { "UnclosedFrontMatterRunsToTheEnd", u"---\n# a\n", "mmm\nmmm\n",
        { { { 0, 8 }, { 0, 4 }, std::nullopt } } },
    { "FenceLinesAreGreyAndInfoSecondary", u"```json\n1\n```\n", "mmmssss\nk\nmmm\n",
        { { { 0, 14 }, { 0, 8 }, TextRange { 10, 4 } } } },
    { "LinesInsideAFenceKeepTheBase", u"```\n# a\n```\n", "mmm\n...\nmmm\n",
        { { { 0, 12 }, { 0, 4 }, TextRange { 8, 4 } } } },
    { "UnclosedFenceRunsToTheEnd", u"```\n# a\n", "mmm\n...\n",
        { { { 0, 8 }, { 0, 4 }, std::nullopt } } },
    { "ThreeBackticksDoNotCloseFour", u"````\na\n```\n", "mmmm\n.\n...\n",
        { { { 0, 11 }, { 0, 5 }, std::nullopt } } },
    { "LongerRunWithSpacesCloses", u"```\na\n````  \nb", "mmm\n.\nmmmmmm\n.",
        { { { 0, 13 }, { 0, 4 }, TextRange { 6, 7 } } } },
    { "RunFollowedByAWordDoesNotClose", u"```\n``` x\n", "mmm\n.....\n",
        { { { 0, 10 }, { 0, 4 }, std::nullopt } } },
    { "TildesDoNotCloseBackticks", u"```\n~~~\n", "mmm\n...\n",
        { { { 0, 8 }, { 0, 4 }, std::nullopt } } },
    { "TwoFencesInOrder", u"~~~\n~~~\n```\n```", "mmm\nmmm\nmmm\nmmm",
        { { { 0, 8 }, { 0, 4 }, TextRange { 4, 4 } },
            { { 8, 7 }, { 8, 4 }, TextRange { 12, 3 } } } },
};

TEST(SourceStyler, MultiLineConstructsAreStyledAndReported)
{
    for (const BlockCase& c : kBlockCases) {
        SCOPED_TRACE(c.name);
        const StyledText styled(QString::fromUtf16(c.text));
        EXPECT_EQ(styled.looks(), QString::fromLatin1(c.looks));
        EXPECT_EQ(styled.sections, c.sections);
    }
}

TEST(SourceStyler, FencedCodeIsColouredByItsTokens)
{
    const QString text = QStringLiteral("```json\n{\"a\": 1}\n```\n");
    const StyledText styled(text);
    const AttributedString& styledText = styled.storage.text();
    const auto colourAt = [&](int index) {
        return styledText.attribute(kForegroundColorAttribute, index)->as<DynamicColor>();
    };
    const int key = int(text.indexOf(u'"'));
    const int number = int(text.indexOf(u'1'));
    // The key may be classed as a property or as a string, and either colour will do; what matters
    // is that its quote is no longer plain.
    EXPECT_TRUE(colourAt(key)->isEqual(*Palette::syntax(TokenKind::Property))
        || colourAt(key)->isEqual(*Palette::syntax(TokenKind::String)));
    EXPECT_TRUE(colourAt(number)->isEqual(*Palette::syntax(TokenKind::Number)));
    EXPECT_TRUE(colourAt(int(text.indexOf(u'{')))->isEqual(*Palette::textPrimary()));
}

TEST(SourceStyler, UnknownLanguageLeavesCodePlain)
{
    const StyledText styled(QStringLiteral("```nolanguage\n\"a\" 1\n```\n"));
    // The unknown name is still styled as info, ten times s, while the string and the number below
    // it keep the base look.
    EXPECT_EQ(styled.looks(), QStringLiteral("mmmssssssssss\n.....\nmmm\n"));
}

TEST(SourceStyler, TextsOverTheLimitStayPlain)
{
    for (const int length :
        { SourceStyler::kMaxStyledLength, SourceStyler::kMaxStyledLength + 1 }) {
        SCOPED_TRACE(length);
        // The fence is left open, so the padding falls inside it and a text at the limit has
        // exactly one section.
        QString text = QStringLiteral("```\n# a\n");
        text += QString(length - text.size(), u'x');
        const StyledText styled(text);
        const bool coloured = length <= SourceStyler::kMaxStyledLength;
        EXPECT_EQ(styled.looks().startsWith(u"mmm"), coloured);
        EXPECT_EQ(styled.sections.size(), coloured ? 1u : 0u);
        // The font is set on both sides of the limit; only the colours and sections are given up.
        EXPECT_TRUE(styled.storage.text().attribute(kFontAttribute, 0)->isFont());
    }
}

TEST(SourceStyler, ApplyReplacesEarlierAttributes)
{
    TextStorage storage;
    // Red left behind would read as k, and a strikethrough on primary text as x, so the expected
    // looks show that both are gone.
    storage.setAttributedString(AttributedString(QStringLiteral("a **b**"),
        { { kStrikethroughStyleAttribute, 1 }, { kForegroundColorAttribute, QColor(Qt::red) } }));
    SourceStyler::apply(storage, kSize);
    EXPECT_EQ(sourceLooks(storage.text()), QStringLiteral("..mmBmm"));
}

TEST(SourceStyler, ScopeStylesOnlyItsLines)
{
    TextStorage storage;
    storage.setAttributedString(AttributedString(QStringLiteral("# a\n# b\n# c\n")));
    // style is called without apply here, so the base is set first; lines outside the scope would
    // otherwise have no colour and read as k.
    storage.setAttributes(SourceStyler::baseAttributes(kSize), { 0, storage.length() });
    // { 4, 4 } is the second line with its line feed.
    const auto sections = SourceStyler::style(storage, kSize, { 4, 4 });
    EXPECT_TRUE(sections.empty());
    EXPECT_EQ(sourceLooks(storage.text()), QStringLiteral("...\nbBB\n...\n"));
}

TEST(SourceStyler, FenceOpenAtTheScopeEndRunsToIt)
{
    TextStorage storage;
    storage.setAttributedString(AttributedString(QStringLiteral("a\n```\nb\nc\n")));
    storage.setAttributes(SourceStyler::baseAttributes(kSize), { 0, storage.length() });
    // The scope holds units 2 to 7, the fence line and b, and stops before c. The section
    // therefore ends at 8 with the scope, not at 10 with the text.
    const auto sections = SourceStyler::style(storage, kSize, { 2, 6 });
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].range, (TextRange { 2, 6 }));
    EXPECT_EQ(sections[0].opening, (TextRange { 2, 4 }));
    EXPECT_FALSE(sections[0].closing);
}

struct MarkerCase
{
    const char* name;
    const char16_t* text;
    TextRange range;
    bool expected;
};

// An empty range still touches the line it lies in. { 0, 5 } reaches unit 4, the first tilde, so
// the third line counts. { 2, 99 } runs past the five units of its text and is still answered.
// Dashes count on the first line alone, where front matter can open.
constexpr MarkerCase kMarkerCases[] = {
    { "PlainLine", u"a\nb\n", { 2, 1 }, false },
    { "FenceLine", u"a\n```\n", { 3, 0 }, true },
    { "FenceOnALaterTouchedLine", u"a\nb\n~~~x\n", { 0, 5 }, true },
    { "DashesOnTheFirstLine", u"---\na\n", { 1, 0 }, true },
    { "DashesOnALaterLine", u"a\n---\n", { 2, 1 }, false },
    { "RangeBeyondTheText", u"a\n```", { 2, 99 }, true },
    { "EmptyText", u"", { 0, 0 }, false },
};

TEST(SourceStyler, MultilineMarkerTestLooksAtTouchedLines)
{
    for (const MarkerCase& c : kMarkerCases) {
        SCOPED_TRACE(c.name);
        TextStorage storage;
        storage.setAttributedString(AttributedString(QString::fromUtf16(c.text)));
        EXPECT_EQ(SourceStyler::hasMultilineMarker(storage, c.range), c.expected);
    }
}

TEST(SourceStyler, MultilineMarkerTestIsOffOverTheLimit)
{
    TextStorage storage;
    // The fence line adds 4 units to a filling already at the limit. The answer is false although
    // the touched line is a fence, in step with apply, which leaves such a text plain.
    storage.setAttributedString(
        AttributedString(QStringLiteral("```\n") + QString(SourceStyler::kMaxStyledLength, u'x')));
    EXPECT_FALSE(SourceStyler::hasMultilineMarker(storage, { 0, 1 }));
}

struct HeadingCase
{
    const char* name;
    const char16_t* line;
    std::optional<SourceStyler::Heading> expected;
};

// The level is the number of hashes, up to six. A closing run goes even without a space before it,
// so C# becomes C. A lone hash is a heading with an empty title, which is not the same as nullopt.
const HeadingCase kHeadingCases[] = {
    { "ClosingHashesGo", u"# Title ##", SourceStyler::Heading { 1, QStringLiteral("Title") } },
    { "LoneHash", u"#", SourceStyler::Heading { 1, QString() } },
    { "TrailingHashOfTheTitleGoes", u"# C#", SourceStyler::Heading { 1, QStringLiteral("C") } },
    { "ThreeSpacesAllowed", u"   ### x", SourceStyler::Heading { 3, QStringLiteral("x") } },
    { "TabAfterHashes", u"######\tx", SourceStyler::Heading { 6, QStringLiteral("x") } },
    { "FourSpacesAreTooMany", u"    # x", std::nullopt },
    { "DigitAfterHash", u"#5", std::nullopt },
    { "SevenHashes", u"####### x", std::nullopt },
    { "NoHash", u"Title", std::nullopt },
};

TEST(SourceStyler, HeadingLinesGiveLevelAndTitle)
{
    for (const HeadingCase& c : kHeadingCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SourceStyler::heading(QString::fromUtf16(c.line)), c.expected);
    }
}

struct FenceCase
{
    const char* name;
    const char16_t* line;
    const char16_t* run; // nullptr: none
};

// A backtick later in the line rules out a backtick fence but not a tilde one, so ~~~ `a` still
// opens. Up to three spaces may stand before the run; a tab may not.
constexpr FenceCase kFenceCases[] = {
    { "Backticks", u"```", u"```" },
    { "TildesWithInfo", u"~~~~ x", u"~~~~" },
    { "TildeInfoMayHoldBackticks", u"~~~ `a`", u"~~~" },
    { "BacktickInInfo", u"``` a`b", nullptr },
    { "ThreeSpacesAllowed", u"   ```", u"```" },
    { "FourSpacesAreTooMany", u"    ```", nullptr },
    { "TabIsNotSkipped", u"\t```", nullptr },
    { "TwoAreTooFew", u"``", nullptr },
};

TEST(SourceStyler, FenceLinesGiveTheirRun)
{
    for (const FenceCase& c : kFenceCases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> run = SourceStyler::fenceMarker(QString::fromUtf16(c.line));
        // The outcomes are compared apart, since QString::fromUtf16 turns nullptr into a null
        // string, which is not nullopt.
        if (c.run)
            EXPECT_EQ(run, QString::fromUtf16(c.run));
        else
            EXPECT_EQ(run, std::nullopt);
    }
}

} // namespace
} // namespace wendroft
