/*
 * Checks the heading outline, the character and word counts, and scrolling to a place in the text.
 * Outline cases import Markdown into attributed text and hand it to DocumentOutline's static
 * functions, while plain strings exercise the counting rules directly. Only the scroll test builds
 * a controller; it compares the selection and the scroll bar with positions taken from the layout.
 */
#include "Editor/EditorController.h"

#include "BlockModel/AttributeKeys.h"
#include "Markdown/MarkdownImporter.h"
#include "Platform/Text/TextView.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(EditorControllerOutline, HeadingsAreListedWithLevelTitleAndPlace)
{
    const AttributedString text
        = MarkdownImporter()
              .importDocument(u"# One\n\ntext\n\n- ## In a list\n\n"
                              u"> ###   Spaced\t\n\n## \n\nline  \\\nbreak\n"_s)
              .content;
    const QList<OutlineItem> items = DocumentOutline::outline(text);
    const QString string = text.string();
    // Places are offsets into the imported text, where markers such as # are gone. The empty
    // heading has no title to search for: the search hits the line feed that ends Spaced, and one
    // further on is the heading's own line feed.
    const QList<OutlineItem> expected {
        { 1, u"One"_s, 0 },
        { 2, u"In a list"_s, int(string.indexOf(u"In a list")) },
        { 3, u"Spaced"_s, int(string.indexOf(u"Spaced")) },
        { 2, QString(), int(string.indexOf(u"\n\nline")) + 1 },
    };
    EXPECT_EQ(items, expected);
}

TEST(EditorControllerOutline, HardBreakInAHeadingBecomesASpace)
{
    AttributedString text = MarkdownImporter().importDocument(u"# Alpha\n"_s).content;
    // Offset 5 is just after Alpha and before the heading's line feed, so the trailing spaces of
    // the inserted text end the heading and must be trimmed from its title.
    text.replaceCharacters(TextRange { 5, 0 }, kHardBreakString + u"Beta  "_s);
    EXPECT_EQ(DocumentOutline::outline(text), (QList<OutlineItem> { { 1, u"Alpha Beta"_s, 0 } }));
    EXPECT_TRUE(DocumentOutline::outline(AttributedString()).isEmpty());
}

TEST(EditorControllerStatistics, CharactersAndWordsAreCountedPerUnitClass)
{
    struct Case
    {
        const char* name;
        QString text;
        TextStatistics expected;
    };
    // Expected values are characters, then words. Whitespace is not counted, so hello world gives
    // 10. An unpaired surrogate counts as one character and joins the letters beside it: a high
    // half, x, a low half, a space and y give 4 characters in 2 words.
    const Case cases[] = {
        { "TwoWords", u"hello world"_s, { 10, 2 } },
        { "CommaJoinsItsWord", u"hello, world"_s, { 11, 2 } },
        { "LoneHyphenIsAWord", u"a - b"_s, { 3, 3 } },
        { "ChineseCharactersAreWords", u"中文字"_s, { 3, 3 } },
        { "LatinThenChinese", u"abc中"_s, { 4, 2 } },
        { "EmojiContinuesAWord", u"ab\U0001F600"_s, { 3, 1 } },
        { "SupplementaryIdeograph", u"\U00020000"_s, { 1, 1 } },
        { "TrailingHighSurrogateAfterSpace", u"a "_s + QChar(0xD83D), { 2, 2 } },
        { "LoneLowSurrogate", QString(QChar(0xDE00)) + u"x"_s, { 2, 1 } },
        { "LoneHighSurrogateBeforeALetter",
            QString(QChar(0xD83D)) + u"x"_s + QChar(0xDE00) + u" y"_s, { 4, 2 } },
        { "TabsAndLineBreaksSeparate", u"a\tb\nc\r\nd\u000Be\u000Cf"_s, { 6, 6 } },
        { "ControlCharactersJoinTheirWord", u"a\u0001b\u007F c"_s, { 5, 2 } },
        { "NoBreakAndIdeographicSpacesSeparate", u"a\u00A0b\u3000c"_s, { 3, 3 } },
        { "AttachmentCharacterSeparates", u"a\uFFFCb"_s, { 2, 2 } },
        { "Hangul", u"한국"_s, { 2, 2 } },
        { "Empty", QString(), { 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DocumentOutline::statistics(c.text), c.expected);
    }
}

TEST(EditorControllerStatistics, SurrogatePairAcrossAChunkBoundaryCountsOnce)
{
    // After 4095 letters the halves of the pair sit at indexes 4095 and 4096. The pair must still
    // add one character; the emoji continues the word, the ideograph starts a second one.
    const QString letters(4095, u'a');
    EXPECT_EQ(DocumentOutline::statistics(letters + u"\U0001F600"_s), (TextStatistics { 4096, 1 }));
    EXPECT_EQ(DocumentOutline::statistics(letters + u"\U00020000"_s), (TextStatistics { 4096, 2 }));
}

TEST(EditorControllerStatistics, RichTextSkipsDrawingsAndBreaksWordsBetweenRuns)
{
    const AttributedString drawing
        = MarkdownImporter()
              .importDocument(
                  u"```drawio\n<mxfile><diagram/></mxfile>\n```\n\n# Head\n\nsome words\n"_s)
              .content;
    // Head and some words give 4 + 9 characters in 3 words; the drawio source adds nothing.
    EXPECT_EQ(DocumentOutline::statistics(drawing), (TextStatistics { 13, 3 }));

    // Two blocks with no separator between them still make two words.
    AttributedString joined = MarkdownImporter().importDocument(u"# ab\n\ncd\n"_s).content;
    // Removes the line feed after ab, so the text reads abcd and only the change of block can part
    // the words.
    joined.deleteCharacters(TextRange { 2, 1 });
    EXPECT_EQ(DocumentOutline::statistics(joined), (TextStatistics { 4, 2 }));
    EXPECT_EQ(DocumentOutline::statistics(AttributedString()), (TextStatistics {}));
}

TEST(EditorControllerScroll, LocationIsClampedAndItsLineStandsBelowTheTop)
{
    EditorController controller;
    QString markdown;
    for (int i = 0; i < 200; ++i)
        markdown += QStringLiteral("Line %1\n\n").arg(i);
    controller.load(markdown);
    TextView& view = *controller.textView();
    view.resize(600, 400);

    controller.scroll(-5);
    EXPECT_EQ(view.selectedRange(), (TextRange { 0, 0 }));
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);

    const int length = controller.storage().length();
    controller.scroll(length + 10);
    // The furthest caret place is before the final line feed, not after it.
    EXPECT_EQ(view.selectedRange(), (TextRange { length - 1, 0 }));

    const int middle = int(controller.storage().string().indexOf(u"Line 100"));
    controller.scroll(middle);
    // The line's rectangle is in container coordinates, so the container's origin is added to
    // reach view coordinates. The scroll bar holds whole pixels, hence the tolerance of 1.
    const qreal lineTop = controller.layoutManager().lineFragmentRect(middle).top()
        + view.textContainerOrigin().y();
    EXPECT_NEAR(view.verticalScrollBar()->value(), lineTop - EditorScrolling::kScrollTopMargin, 1);
}

} // namespace
} // namespace wendroft
