/*
 * Checks caret movement and range lookup over one shared text whose positions count UTF-16 code
 * units, so a single visible character can span several indices. Each test walks a table pairing a
 * CaretNavigator function pointer with an index and its expected result. Literal indices depend on
 * the exact text, so edits before them shift the expectations.
 */
#include "Platform/Text/CaretNavigator.h"

#include "Platform/Text/AttributedString.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// "e" + combining acute, a family emoji joined by ZWJ, a flag, and an attachment character.
const QString kText
    = QStringLiteral("Hello, wide world.\n\nne\u0301e \U0001F468\u200D\U0001F469\u200D\U0001F467 "
                     "\U0001F1E9\U0001F1EA x\uFFFCy\n");

TEST(CaretNavigator, StepsByUnitFromEachStart)
{
    const AttributedString text(kText);
    // Finds the high surrogate that opens the first family emoji; the flag's surrogates start with
    // 0xD83C instead, so the two searches cannot hit each other.
    const int family = int(kText.indexOf(QChar(0xD83D)));
    const int flag = int(kText.indexOf(QChar(0xD83C)));
    const int object = int(kText.indexOf(QChar(0xFFFC)));
    struct Case
    {
        const char* name;
        int (*step)(const AttributedString&, int);
        int from;
        int to;
    };
    // The family takes 8 units, three surrogate pairs plus two joiners, and the flag 4, two pairs.
    // From 18, the word end passes both newlines at 18 and 19 and lands at 24, after the four
    // units starting at 20.
    const Case cases[] = {
        { "CharacterOverCombiningMark", CaretNavigator::nextCharacter, 21, 23 },
        { "CharacterBackOverCombiningMark", CaretNavigator::previousCharacter, 23, 21 },
        { "CharacterOverZwjFamily", CaretNavigator::nextCharacter, family, family + 8 },
        { "CharacterBackOverZwjFamily", CaretNavigator::previousCharacter, family + 8, family },
        { "CharacterOverFlag", CaretNavigator::nextCharacter, flag, flag + 4 },
        { "CharacterAtEnds", CaretNavigator::previousCharacter, 0, 0 },
        { "WordEndFromInsideWord", CaretNavigator::nextWordEnd, 1, 5 },
        { "WordEndSkipsPunctuationAndSpace", CaretNavigator::nextWordEnd, 5, 11 },
        { "WordEndCrossesEmptyParagraph", CaretNavigator::nextWordEnd, 18, 24 },
        { "WordEndStopsAtAttachment", CaretNavigator::nextWordEnd, object - 1, object },
        { "WordStartFromInsideWord", CaretNavigator::previousWordStart, 10, 7 },
        { "WordStartCrossesEmptyParagraph", CaretNavigator::previousWordStart, 20, 12 },
        { "WordStartAtDocumentStart", CaretNavigator::previousWordStart, 3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.step(text, c.from), c.to);
    }
}

TEST(CaretNavigator, WordAndParagraphRanges)
{
    const AttributedString text(kText);
    struct Case
    {
        const char* name;
        TextRange (*range)(const AttributedString&, int);
        int at;
        TextRange expected;
    };
    // Expected ranges are start and length. Index 18 is the newline, so the word lookup falls back
    // to the full stop at 17, and the first paragraph's content is 18 long without its newline.
    const Case cases[] = {
        { "WordHoldingIndex", CaretNavigator::wordRange, 8, { 7, 4 } },
        { "WordAtItsStart", CaretNavigator::wordRange, 7, { 7, 4 } },
        { "SpaceRun", CaretNavigator::wordRange, 6, { 6, 1 } },
        { "WordBeforeParagraphEnd", CaretNavigator::wordRange, 18, { 17, 1 } },
        { "WordWithCombiningMark", CaretNavigator::wordRange, 21, { 20, 4 } },
        { "EmptyParagraph", CaretNavigator::wordRange, 19, { 19, 0 } },
        { "ParagraphContent", CaretNavigator::paragraphContent, 4, { 0, 18 } },
        { "EmptyParagraphContent", CaretNavigator::paragraphContent, 19, { 19, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.range(text, c.at), c.expected);
    }
}

} // namespace
} // namespace wendroft
