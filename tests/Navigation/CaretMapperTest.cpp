/*
 * Checks how CaretMapper::map carries a caret offset from one text to another version of it. A
 * table covers single rules: the caret holds on to a nearby word and its place in it, or moves in
 * proportion to the text lengths when there is no word to hold on to. The later tests map between
 * Markdown and the text MarkdownImporter makes of it, in both directions, and look at the
 * characters around the caret.
 */
#include "Navigation/CaretMapper.h"

#include "Markdown/MarkdownImporter.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// One call of map: offset counts UTF-16 units in from, and expected counts them in to.
struct MapCase
{
    const char* name;
    const char16_t* from;
    int offset;
    const char16_t* to;
    int expected;
};

// In ThirdOccurrenceToThird the caret stands two letters into the third "the", which starts at 12
// in both texts, hence 14. With just two in the target the last one, at 7, is used: 7 + 2 = 9.
// WordMissingFallsBackToProportion scales 2 of 7 units to a length of 15: 2 * 15 / 7, rounded to
// 4.
const MapCase kMapCases[] = {
    // "Hello **wo|rld**" to "Hello wo|rld": the caret keeps its place inside the word.
    { "InsideAWordBetweenDelimiters", u"Hello **world**", 10, u"Hello world", 8 },
    { "IntoTheDelimitedWord", u"Hello world", 8, u"Hello **world**", 10 },
    { "ThirdOccurrenceToThird", u"the a the b the c", 14, u"x the, the, the", 14 },
    { "ThirdOccurrenceToTheLastThereIs", u"the a the b the c", 14, u"x the, the", 9 },
    { "AfterAWordAnchorsOnIt", u"foo bar", 3, u"bar foo", 7 },
    { "BeforeAWordAnchorsOnIt", u"foo bar", 4, u"foo, bar", 5 },
    { "WordMissingFallsBackToProportion", u"abc def", 2, u"xyz xyz xyz xyz", 4 },
    { "LongWordAnchorsOnAWindow", u"abcdefghijklmnopqrstuvwxyz", 13,
        u"--abcdefghijklmnopqrstuvwxyz", 15 },
    { "CaretBeforeTheAnchorGoesToItsStart", u"## Title", 0, u"Title", 0 },
    { "CaretAfterTheAnchorGoesToItsEnd", u"Title **", 8, u"Title", 5 },
    { "OffsetBeyondTheTextIsClamped", u"abc", 99, u"abc", 3 },
    { "LettersOfOtherScripts", u"**日本語**", 4, u"日本語", 2 },
    { "FromEmptyText", u"", 0, u"abc", 0 },
    { "IntoEmptyText", u"abc", 2, u"", 0 },
    { "PunctuationBeforeTheWordKeepsItsPlace", u"a (b)", 2, u"x a (b)", 4 },
    { "PunctuationAfterTheWordKeepsItsPlace", u"end.", 4, u"# end.", 6 },
    { "ParagraphEndStaysInItsParagraph", u"One.\nTwo", 4, u"One.\n\nTwo", 4 },
    { "LineWithoutWordsLooksFurther", u"a\n--\nb", 3, u"a\n--\nb", 3 },
};

TEST(CaretMapper, CaretFindsItsWordInTheOtherText)
{
    for (const MapCase& c : kMapCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CaretMapper::map(c.offset, QString::fromUtf16(c.from), QString::fromUtf16(c.to)),
            c.expected);
    }
}

// Caret 31 has 30 spaces on either side before the next letter. It lies halfway through the 62
// units of the text and so lands halfway through the 124 dashes, at 62.
TEST(CaretMapper, CaretFarFromAnyLetterMapsProportionally)
{
    const QString from = QStringLiteral("a") + QString(60, u' ') + QStringLiteral("b");
    const QString to = QString(124, u'-');
    EXPECT_EQ(CaretMapper::map(31, from, to), 62);
}

TEST(CaretMapper, SurrogatesAreNoWordCharacters)
{
    // An emoji between spaces: nothing to anchor on, so the caret moves in proportion.
    const QString from = QStringLiteral("  \U0001F600  ");
    // The emoji takes two units, so the text is 6 long and the caret at 2 is a third of the way
    // in: 2 * 12 / 6 = 4.
    EXPECT_EQ(CaretMapper::map(2, from, QString(12, u'-')), 4);
}

// The two texts of one document: its Markdown and the rich text the importer builds from it.
TEST(CaretMapper, CaretCrossesBetweenMarkdownAndItsRichText)
{
    const QString markdown
        = QStringLiteral("# Notes\n\nSome **bold** words and a [link](https://x.y).\n\n- item\n");
    const QString rich = MarkdownImporter().importDocument(markdown).content.string();
    // Two letters into the word, so the check below steps back 2 before it reads "bold" from the
    // rich text.
    const int inBold = int(markdown.indexOf(u"bold")) + 2;
    const int richBold = CaretMapper::map(inBold, markdown, rich);
    EXPECT_EQ(rich.mid(richBold - 2, 4), QStringLiteral("bold"));
    EXPECT_EQ(CaretMapper::map(richBold, rich, markdown), inBold);

    const int inLink = int(markdown.indexOf(u"link"));
    EXPECT_EQ(rich.mid(CaretMapper::map(inLink, markdown, rich), 4), QStringLiteral("link"));
    // This caret stands behind the last letter of "item", hence the step back by 4 below.
    const int inItem = int(markdown.indexOf(u"item")) + 4;
    EXPECT_EQ(rich.mid(CaretMapper::map(inItem, markdown, rich) - 4, 4), QStringLiteral("item"));
}

// Every caret of the rich text lands between the same two characters of the Markdown, and back;
// line ends included, punctuation beside the caret too.
TEST(CaretMapper, EveryCaretLandsBetweenTheSameCharacters)
{
    const QString markdown = QStringLiteral(
        "# Title\n\nFirst (para), with words.\n\nSecond one; ends here!\n\nLast \"quoted\" line\n");
    const QString rich = MarkdownImporter().importDocument(markdown).content.string();
    // Gives the characters left and right of a caret, with ^ and $ standing in at the ends of the
    // text: caret 0 in "ab" gives "^a".
    const auto neighbours = [](const QString& text, int at) {
        return QString(at > 0 ? text[at - 1] : u'^') + (at < text.size() ? text[at] : u'$');
    };
    // Starts at 1 because the first caret cannot pass: nothing precedes the T in the rich text,
    // while a space does in the Markdown.
    for (int caret = 1; caret < rich.size(); ++caret) {
        SCOPED_TRACE(caret);
        const int mapped = CaretMapper::map(caret, rich, markdown);
        EXPECT_EQ(neighbours(markdown, mapped), neighbours(rich, caret));
        EXPECT_EQ(CaretMapper::map(mapped, markdown, rich), caret);
    }
}

} // namespace
} // namespace wendroft
