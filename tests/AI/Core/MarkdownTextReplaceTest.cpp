/*
 * Tests MarkdownText::replace, which returns either the new text with a count, a line range and an
 * optional note, or an error with a message. A passage can match exactly, after its listing
 * prefixes are stripped, or line by line with surrounding whitespace ignored; the last two ways
 * are reported in the note. Several full messages and notes are compared with golden files, so a
 * change in wording must be made there too.
 */
#include "AI/Core/MarkdownText.h"

#include "AI/Core/AITestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using MarkdownText::Occurrences;

QString repeatedLines(const QString& line, int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines.append(line);
    return lines.join(u'\n') + u'\n';
}

TEST(MarkdownTextReplace, FailuresCarryTheirExactMessages)
{
    struct Case
    {
        const char* golden;
        QString text;
        QString old;
        QString replacement;
    };
    // The identical case differs only in its line ends, which are made equal before the
    // comparison. In the case with seven loose matches, "item  " never occurs exactly, because its
    // trailing spaces are missing from the text; it matches only with whitespace ignored, and then
    // too often to be unique. The long closest line shares three of five distinct words with the
    // passage.
    const Case cases[] = {
        { "Core/messages/ReplaceEmptyOld.txt", u"text"_s, u""_s, u"x"_s },
        { "Core/messages/ReplaceIdentical.txt", u"a\nb"_s, u"a\r\nb"_s, u"a\nb"_s },
        { "Core/messages/ReplaceTwoOccurrences.txt", u"alpha\nbeta\nalpha\n"_s, u"alpha"_s,
            u"omega"_s },
        { "Core/messages/ReplaceNineOccurrences.txt", repeatedLines(u"x = 1"_s, 9), u"x = 1"_s,
            u"x = 2"_s },
        { "Core/messages/ReplaceSevenLooseMatches.txt", repeatedLines(u"  item"_s, 7), u"item  "_s,
            u"thing"_s },
        { "Core/messages/ReplaceNotFoundClosestLine.txt",
            u"# Title\n\nThe quick brown fox jumps over the lazy dog.\nUnrelated words here.\n"_s,
            u"\n  \nThe quick brown cat jumps over the dog\nmore"_s, u"x"_s },
        { "Core/messages/ReplaceNotFoundLongClosestLine.txt",
            u"first\nalpha beta gamma "_s + QString(200, u'x') + u"\nlast"_s,
            u"alpha beta gamma delta"_s, u"x"_s },
        { "Core/messages/ReplaceNotFound.txt", u"one two three\nfour five six\n"_s,
            u"seven eight"_s, u"x"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const auto outcome
            = MarkdownText::replace(c.text, c.old, c.replacement, Occurrences::MustBeUnique);
        // Must be an assertion, since the error may be read only if the call failed.
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().message, testing::golden(QString::fromUtf8(c.golden)));
    }
}

TEST(MarkdownTextReplace, ReplaceAllChangesEveryOccurrence)
{
    const auto outcome = MarkdownText::replace(
        u"intro\nalpha\nbeta\nalpha\n"_s, u"alpha"_s, u"omega\nsigma"_s, Occurrences::All);
    ASSERT_TRUE(outcome) << outcome.error().message.toStdString();
    EXPECT_EQ(outcome->text, u"intro\nomega\nsigma\nbeta\nomega\nsigma\n"_s);
    EXPECT_EQ(outcome->count, 2);
    EXPECT_EQ(outcome->firstLine, 2);
    EXPECT_EQ(outcome->lastLine, 3);
    EXPECT_EQ(outcome->note, std::nullopt);
}

TEST(MarkdownTextReplace, OccurrencesDoNotOverlap)
{
    // The passage occurs at offsets 0, 1 and 2, but the search goes on after the end of each
    // match, so only 0 and 2 are replaced.
    const auto outcome = MarkdownText::replace(u"aaaa"_s, u"aa"_s, u"b"_s, Occurrences::All);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, u"bb"_s);
    EXPECT_EQ(outcome->count, 2);
}

TEST(MarkdownTextReplace, ExactSearchIgnoresNeitherCaseNorNormalisation)
{
    // The looser matching that ignores whitespace still respects case, so this fails as well.
    EXPECT_FALSE(MarkdownText::replace(u"Hello"_s, u"hello"_s, u"x"_s, Occurrences::All));
    // Precomposed é in the document, e with a combining accent in the passage.
    const auto outcome = MarkdownText::replace(
        u"caf\u00E9 au lait"_s, u"cafe\u0301"_s, u"tea"_s, Occurrences::All);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().message.startsWith(u"old_string was not found"_s));
}

TEST(MarkdownTextReplace, ListingPrefixesAreStrippedFromThePassage)
{
    const QString text = u"intro\n\nsome text here\nand more\n"_s;
    struct Case
    {
        const char* name;
        QString replacement;
        QString result;
    };
    // The replacement is stripped only if it has prefixes itself; plain text goes in as it is. The
    // line feed after "and more" isn't part of the passage, so it survives in both results.
    const Case cases[] = {
        { "ReplacementWithPrefixesIsStripped", u"3| new text\n4| more"_s,
            u"intro\n\nnew text\nmore\n"_s },
        { "ReplacementWithoutPrefixesIsKept", u"new text"_s, u"intro\n\nnew text\n"_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = MarkdownText::replace(
            text, u"3| some text here\n4| and more"_s, c.replacement, Occurrences::MustBeUnique);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->text, c.result);
        // The line comes from where the passage was found, not from the number in its prefix,
        // although both are 3 here.
        EXPECT_EQ(outcome->firstLine, 3);
        EXPECT_EQ(outcome->note, testing::golden(u"Core/messages/ReplaceNotePrefixes.txt"_s));
    }
}

TEST(MarkdownTextReplace, WindowsLineEndsMatchLineFeeds)
{
    // Passage and replacement are both converted to line feeds, so the passage is found and no
    // carriage return gets into the document.
    const auto outcome
        = MarkdownText::replace(u"a\nb\nc"_s, u"a\r\nb"_s, u"x\r\ny"_s, Occurrences::MustBeUnique);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, u"x\ny\nc"_s);
    EXPECT_EQ(outcome->lastLine, 2);
}

TEST(MarkdownTextReplace, WhitespaceInsensitiveMatchReplacesWholeLines)
{
    // Both item lines have blanks that the passages lack or place differently, so an exact search
    // finds nothing.
    const QString text = u"# List\n\n  - item one  \n\t- item two\nend\n"_s;
    const QString passages[] = {
        u"- item one\n- item two"_s,
        u"\n  \n- item one\n  - item two  \n\n"_s, // blank lines around the passage
    };
    for (const QString& old : passages) {
        SCOPED_TRACE(old.toStdString());
        const auto outcome
            = MarkdownText::replace(text, old, u"- only item"_s, Occurrences::MustBeUnique);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->text, u"# List\n\n- only item\nend\n"_s);
        EXPECT_EQ(outcome->count, 1);
        EXPECT_EQ(outcome->firstLine, 3);
        EXPECT_EQ(outcome->lastLine, 3);
        EXPECT_EQ(outcome->note, testing::golden(u"Core/messages/ReplaceNoteWhitespace.txt"_s));
    }
    // Blank lines inside the passage must meet blank lines in the text.
    EXPECT_FALSE(MarkdownText::replace(
        text, u"- item one\n\n- item two"_s, u"x"_s, Occurrences::MustBeUnique));
}

TEST(MarkdownTextReplace, ClosestLineNeedsAScoreAboveThreshold)
{
    // One of three words shared: a Jaccard index of 1/5 is not close enough.
    const auto far = MarkdownText::replace(
        u"alpha beta gamma\n"_s, u"alpha delta epsilon"_s, u"x"_s, Occurrences::MustBeUnique);
    ASSERT_FALSE(far);
    // The failure is still reported, just without suggesting a line.
    EXPECT_FALSE(far.error().message.contains(u"closest"_s));
    // Ties go to the earlier line.
    const auto tie = MarkdownText::replace(
        u"red green\nblue\nred green\n"_s, u"Red, GREEN!"_s, u"x"_s, Occurrences::MustBeUnique);
    ASSERT_FALSE(tie);
    EXPECT_TRUE(tie.error().message.contains(u"The closest line is 1: \"red green\"."_s));
}

} // namespace
} // namespace wendroft
