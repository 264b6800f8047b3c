/*
 * Checks how a text is split into paragraph entries, each with its full range, its content without
 * the terminator and the block found at its first character. A table of texts and optional ranges
 * covers which paragraphs a range touches and which characters end one. The last test covers the
 * block lookup, including the plain fallback.
 */
#include "BlockModel/ParagraphEntry.h"

#include "BlockModel/AttributeKeys.h"
#include "Platform/Text/AttributedString.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

struct Expected
{
    TextRange range;
    TextRange content;
};

// The size check returns from this helper on a mismatch, so the loop never indexes past the end of
// actual.
void expectEntries(const std::vector<ParagraphEntry>& actual, const std::vector<Expected>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].range, expected[i].range);
        EXPECT_EQ(actual[i].content, expected[i].content);
    }
}

TEST(ParagraphEntry, EntriesCoverTheParagraphsARangeTouches)
{
    struct Case
    {
        const char* name;
        const char16_t* text;
        // No value asks for the entries of the whole text.
        std::optional<TextRange> range;
        std::vector<Expected> expected;
    };
    // In "a\nb\n" the paragraphs start at 0 and 2. The range { 0, 2 } ends where the second starts
    // and leaves it out, while { 1, 2 } covers characters 1 and 2 and so touches both. No empty
    // entry follows the final terminator, so positions 4 and 9 give the last paragraph. U+2028
    // stays inside a paragraph; U+2029 and a carriage return end one.
    const Case cases[] = {
        { "WholeText", u"a\nb\n", std::nullopt,
            { { { 0, 2 }, { 0, 1 } }, { { 2, 2 }, { 2, 1 } } } },
        { "EmptyRangeAtSecond", u"a\nb\n", TextRange { 2, 0 }, { { { 2, 2 }, { 2, 1 } } } },
        { "EmptyRangeAtEndIsLastParagraph", u"a\nb\n", TextRange { 4, 0 },
            { { { 2, 2 }, { 2, 1 } } } },
        { "PastEndIsLastParagraph", u"a\nb\n", TextRange { 9, 0 }, { { { 2, 2 }, { 2, 1 } } } },
        { "RangeEndingAtParagraphStartLeavesItOut", u"a\nb\n", TextRange { 0, 2 },
            { { { 0, 2 }, { 0, 1 } } } },
        { "RangeIntoSecond", u"a\nb\n", TextRange { 1, 2 },
            { { { 0, 2 }, { 0, 1 } }, { { 2, 2 }, { 2, 1 } } } },
        { "LastWithoutTerminator", u"a\nbc", std::nullopt,
            { { { 0, 2 }, { 0, 1 } }, { { 2, 2 }, { 2, 2 } } } },
        { "HardBreakStaysInOneParagraph", u"a\u2028b\n", std::nullopt, { { { 0, 4 }, { 0, 3 } } } },
        { "ParagraphSeparatorEnds", u"a\u2029b", std::nullopt,
            { { { 0, 2 }, { 0, 1 } }, { { 2, 1 }, { 2, 1 } } } },
        { "CarriageReturnEnds", u"a\rb", std::nullopt,
            { { { 0, 2 }, { 0, 1 } }, { { 2, 1 }, { 2, 1 } } } },
        { "EmptyText", u"", std::nullopt, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectEntries(
            paragraphEntries(AttributedString(QString::fromUtf16(c.text)), c.range), c.expected);
    }
}

TEST(ParagraphEntry, EntryTakesBlockOfItsFirstCharacter)
{
    const auto heading = std::make_shared<BlockInfo>(Leaf::Heading { 1 }, QList<Container>());
    AttributedString text(QStringLiteral("h\n"), { { kBlockAttribute, heading } });
    // Appended without a block attribute, so the second entry has to fall back to the plain block.
    text.append(AttributedString(QStringLiteral("p\n")));
    const std::vector<ParagraphEntry> entries = paragraphEntries(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].info, heading);
    EXPECT_EQ(entries[1].info, BlockInfo::plain());
}

} // namespace
} // namespace wendroft
