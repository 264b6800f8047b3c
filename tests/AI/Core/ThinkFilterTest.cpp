/*
 * Checks how streamed model text is divided into reasoning and answer. feed takes the next piece
 * and returns the parts that are settled so far; finish ends the stream and returns what was still
 * held back. A think block counts as reasoning only at the start of the text, with white space
 * allowed before it. run drives a filter through a whole stream, while the later tests call feed
 * and finish themselves to see when characters are released.
 */
#include "AI/Core/ThinkFilter.h"

#include "AI/Core/LLMTestSupport.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

struct Released
{
    QString reasoning;
    QString text;
    QList<ThinkFilter::Part> parts;
};

// Feeds the pieces, then ends the stream; returns everything released, joined by kind.
Released run(const QStringList& pieces)
{
    ThinkFilter filter;
    Released released;
    for (const QString& piece : pieces)
        released.parts += filter.feed(piece);
    // Without this step, characters held back as the possible start of a tag would be lost from
    // the result.
    if (auto held = filter.finish())
        released.parts.append(*held);
    for (const ThinkFilter::Part& part : released.parts)
        (part.isReasoning ? released.reasoning : released.text) += part.text;
    return released;
}

TEST(ThinkFilter, LeadingThinkBlockBecomesReasoning)
{
    struct Case
    {
        const char* name;
        QStringList pieces;
        QString reasoning;
        QString text;
    };
    // In the first case the opening piece may still become a tag, so it must be held until the
    // next one arrives. White space at the start is held likewise: dropped before a tag, shown if
    // text or the end follows. After the closing tag, line breaks are dropped up to the first
    // other character, here a space, so the line feed behind it stays.
    const Case cases[] = {
        { "TagsSplitAcrossPieces", { "<thi", "nk>Let me think.</thi", "nk>\n\nHello!" },
            QStringLiteral("Let me think."), QStringLiteral("Hello!") },
        { "WhiteSpaceBeforeTagDropped", { "\n  <think>r</think>", "t" }, QStringLiteral("r"),
            QStringLiteral("t") },
        { "UnclosedBlockIsAllReasoning", { "<think>abcdefghij" }, QStringLiteral("abcdefghij"),
            QString() },
        { "BlockAfterTextIsText", { "Hello <think>x</think> there" }, QString(),
            QStringLiteral("Hello <think>x</think> there") },
        { "OtherTagIsText", { "<thing>" }, QString(), QStringLiteral("<thing>") },
        { "LeadingBlanksShownWithTheText", { "  ", "Hi" }, QString(), QStringLiteral("  Hi") },
        { "BlanksOnlyShownAtTheEnd", { " \n " }, QString(), QStringLiteral(" \n ") },
        { "OnlyLineBreaksAfterCloseAreDropped", { "<think>r</think>\r\n\u2028 \ntext" },
            QStringLiteral("r"), QStringLiteral(" \ntext") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Released released = run(c.pieces);
        EXPECT_EQ(released.reasoning, c.reasoning);
        EXPECT_EQ(released.text, c.text);
    }
}

TEST(ThinkFilter, HoldsBackOnlyTheLastSevenCharacters)
{
    ThinkFilter filter;
    // The closing tag has 8 characters, so up to 7 at the end may be its beginning. Of ten
    // letters, 10 - 7 = 3 go out.
    EXPECT_EQ(filter.feed(QStringLiteral("<think>abcdefghij")),
        (QList<ThinkFilter::Part> { { true, QStringLiteral("abc") } }));
    EXPECT_EQ(filter.feed(QStringLiteral("k")),
        (QList<ThinkFilter::Part> { { true, QStringLiteral("d") } }));
    EXPECT_EQ(filter.finish(), (ThinkFilter::Part { true, QStringLiteral("efghijk") }));
}

TEST(ThinkFilter, HeldCharactersAreUserPerceivedCharacters)
{
    // One visible character of 8 UTF-16 units: three surrogate pairs and two joiners. Eight of
    // them release 8 - 7 = 1; counting units would cut inside an emoji.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    ThinkFilter filter;
    EXPECT_EQ(filter.feed(QStringLiteral("<think>") + family.repeated(8)),
        (QList<ThinkFilter::Part> { { true, family } }));
    EXPECT_EQ(filter.finish(), (ThinkFilter::Part { true, family.repeated(7) }));
}

TEST(ThinkFilter, TextWithoutBlockPassesAtOnce)
{
    ThinkFilter filter;
    // Hello cannot begin a think tag, which settles the stream as text. The later tag then passes
    // unheld, and nothing remains for finish.
    EXPECT_EQ(filter.feed(QStringLiteral("Hello")),
        (QList<ThinkFilter::Part> { { false, QStringLiteral("Hello") } }));
    EXPECT_EQ(filter.feed(QStringLiteral("<think>")),
        (QList<ThinkFilter::Part> { { false, QStringLiteral("<think>") } }));
    EXPECT_EQ(filter.finish(), std::nullopt);
}

} // namespace
} // namespace wendroft
