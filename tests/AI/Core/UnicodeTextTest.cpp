/*
 * Checks text handling that has to respect user-perceived characters and Unicode blanks: counting,
 * cutting, trimming, and the Markdown line functions built on the same ideas. Small tables cover
 * single rules, and a fixture file then runs several of them on one text. Sizes and offsets of
 * strings are in UTF-16 units, while counts and prefix lengths are in characters.
 */
#include "AI/Core/UnicodeText.h"
#include "AI/Core/MarkdownText.h"
#include "Markdown/LineText.h"

#include "AI/Core/AITestSupport.h"

#include <QFile>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

const QString kFamily
    = u"👨‍👩‍👧‍👦"_s; // four people joined by U+200D: one character
const QString kFlag = u"🇩🇪"_s; // two regional indicators: one character
const QString kAccent = u"e\u0301"_s; // e and a combining acute: one character

TEST(UnicodeText, CountsUserPerceivedCharacters)
{
    struct Case
    {
        const char* name;
        QString text;
        qsizetype characters;
    };
    // Two flags are four regional indicators in a row, which pair up to 2 characters, not 1 or 4.
    // A carriage return with its line feed is one character, so "a\r\nb" has 3.
    const Case cases[] = {
        { "Empty", u""_s, 0 },
        { "Ascii", u"abc"_s, 3 },
        { "ZwjFamily", kFamily, 1 },
        { "TwoFlags", kFlag + u"🇫🇷"_s, 2 },
        { "CombiningMark", kAccent + kAccent, 2 },
        { "CarriageReturnLineFeedIsOne", u"a\r\nb"_s, 3 },
        { "NextLineAndLineSeparator", u"\u0085\u2028"_s, 2 },
        { "Mixed", kFamily + kFlag + kAccent + u"x"_s, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnicodeText::characterCount(c.text), c.characters);
    }
}

TEST(UnicodeText, PrefixNeverSplitsACharacter)
{
    const QString text = kFamily + kFlag + kAccent + u"z"_s;
    EXPECT_EQ(UnicodeText::prefix(text, 1), kFamily);
    EXPECT_EQ(UnicodeText::prefix(text, 3), kFamily + kFlag + kAccent);
    // The text has four characters, so a larger limit returns it whole.
    EXPECT_EQ(UnicodeText::prefix(text, 10), text);
    EXPECT_EQ(UnicodeText::prefix(text, 0), QString());
    const std::vector<qsizetype> boundaries = UnicodeText::characterBoundaries(text);
    // Offsets include both ends, so four characters give five. The family takes 11 units (four
    // pairs and three joiners), the flag 4, the accented e 2 and the z 1: 0, 11, 15, 17, 18.
    EXPECT_EQ(boundaries,
        (std::vector<qsizetype> {
            0, kFamily.size(), kFamily.size() + 4, kFamily.size() + 6, text.size() }));
}

TEST(UnicodeText, MarkdownTrimRemovesTabsAndSpaceSeparatorsOnly)
{
    struct Case
    {
        const char* name;
        QString text;
        QString trimmed;
        QString trimmedWithNewlines;
    };
    // The third column keeps every kind of line break, the fourth removes them too. A space
    // followed by U+0301 forms one character on screen, but trimming goes by code point: the space
    // goes and the mark stays.
    const Case cases[] = {
        { "NoBreakAndIdeographicSpace", u"\u00A0\u3000 a b\t"_s, u"a b"_s, u"a b"_s },
        { "LineFeedStays", u"\na\n"_s, u"\na\n"_s, u"a"_s },
        { "NextLineStays", u"\u0085a\u0085"_s, u"\u0085a\u0085"_s, u"a"_s },
        { "LineSeparatorStays", u"\u2028a\u2029"_s, u"\u2028a\u2029"_s, u"a"_s },
        { "CombiningMarkIsNotSpace", u" \u0301a"_s, u"\u0301a"_s, u"\u0301a"_s },
        { "OnlyBlanks", u" \t\u3000"_s, u""_s, u""_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(trimmedLine(c.text).toString(), c.trimmed);
        EXPECT_EQ(
            UnicodeText::trimmedWhitespaceAndNewlines(c.text).toString(), c.trimmedWithNewlines);
    }
}

// The fixture mixes every character class that has bitten text tools: only its line feeds
// break lines, blank tests see U+00A0 and U+3000 as blanks, and cuts keep whole characters.
TEST(UnicodeText, FixtureHoldsLineTrimAndLengthRules)
{
    QFile file(qEnvironmentVariable("WENDROFT_TEST_DATA") + u"/AI/Core/unicode/fixture.md"_s);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const MarkdownText::Lines lines(text);
    // Stops here on a wrong count, because the checks below index into the lines.
    ASSERT_EQ(lines.count(), 6);
    EXPECT_TRUE(lines.trailingNewline);
    // Joining the lines again must give back the file exactly, with its last line feed.
    EXPECT_EQ(lines.text(), text);

    // Both separators sit inside one line, which shows that neither of them ended it.
    EXPECT_TRUE(lines.lines[1].contains(QChar(0x2028)));
    EXPECT_TRUE(lines.lines[1].contains(QChar(0x0085)));
    EXPECT_EQ(
        UnicodeText::characterCount(lines.lines[2]), 6); // family, flag, é, blank, 👍🏽, !
    EXPECT_TRUE(MarkdownText::needsBlankLine(lines.lines[0], lines.lines[2]));
    EXPECT_FALSE(MarkdownText::needsBlankLine(lines.lines[3], lines.lines[2])); // U+3000 and U+00A0
    EXPECT_EQ(MarkdownText::headings(lines.lines).size(), 2);
    EXPECT_EQ(MarkdownText::headings(lines.lines).at(1).title, u"Caf\u00E9 \U0001F1EF\U0001F1F5"_s);

    const QString listed = MarkdownText::numbered(lines.lines, 3, 3, 3);
    EXPECT_EQ(listed, u"3| "_s + kFamily + kFlag + kAccent + u"…[line truncated]"_s);
}

} // namespace
} // namespace wendroft
