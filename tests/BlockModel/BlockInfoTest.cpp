/*
 * Checks the block description that a paragraph carries as an attribute: a leaf plus the chain of
 * containers around it, outermost first. Equality and hash go by content, which lets separately
 * made values on neighbouring paragraphs merge into one attribute run. Further tests cover finding
 * the innermost list item, looking a block up by position in a text, and the printed description.
 */
#include "BlockModel/BlockInfo.h"

#include "BlockModel/AttributeKeys.h"
#include "Platform/Text/AttributedString.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

// The defaults describe a tight bullet item, so a test names only the fields it is about.
Container item(int id, ItemKind kind, QChar marker = u'-', int start = 1, bool loose = false)
{
    return { id, Container::Kind::item(kind), marker, start, loose };
}

Container quote(int id)
{
    return { id, Container::Kind::quote() };
}

TEST(BlockInfo, SeparatelyMadeValuesCompareByLeafAndEveryContainerField)
{
    // Both a quote and an ordered item are in the chain, and the item's marker, start and
    // looseness differ from the defaults of item(). Each unequal case below then changes one thing
    // against this base.
    const QList<Container> chain { quote(5), item(6, ItemKind::ordered(), u'.', 3, true) };
    const BlockInfo base(Leaf::Paragraph {}, chain);
    struct Case
    {
        const char* name;
        BlockInfo other;
        bool equal;
    };
    const Case cases[] = {
        { "SameLeafAndChain", BlockInfo(Leaf::Paragraph {}, chain), true },
        { "OtherLeaf", BlockInfo(Leaf::Heading { 1 }, chain), false },
        { "ShorterChain", BlockInfo(Leaf::Paragraph {}, { quote(5) }), false },
        { "ContainerId",
            BlockInfo(
                Leaf::Paragraph {}, { quote(5), item(7, ItemKind::ordered(), u'.', 3, true) }),
            false },
        { "ContainerMarker",
            BlockInfo(
                Leaf::Paragraph {}, { quote(5), item(6, ItemKind::ordered(), u')', 3, true) }),
            false },
        { "ContainerStart",
            BlockInfo(
                Leaf::Paragraph {}, { quote(5), item(6, ItemKind::ordered(), u'.', 1, true) }),
            false },
        { "ContainerLoose",
            BlockInfo(
                Leaf::Paragraph {}, { quote(5), item(6, ItemKind::ordered(), u'.', 3, false) }),
            false },
        { "ContainerKind",
            BlockInfo(Leaf::Paragraph {}, { quote(5), item(6, ItemKind::bullet(), u'.', 3, true) }),
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared in both directions, because a comparison that looked only at its own chain's
        // length could accept a shorter chain one way round.
        EXPECT_EQ(base.isEqual(c.other), c.equal);
        EXPECT_EQ(c.other.isEqual(base), c.equal);
        // Hashes are compared only for equal values; unequal ones are allowed to collide.
        if (c.equal) {
            EXPECT_EQ(base.hash(), c.other.hash());
        }
    }
}

TEST(BlockInfo, EqualValuesOnNeighbouringParagraphsFormOneRun)
{
    const QList<Container> chain { quote(1) };
    // Each paragraph gets a BlockInfo object of its own. Were they compared by identity, the run
    // found at 0 would stop after "a\n" with length 2 instead of covering all 4 characters.
    AttributedString text(QStringLiteral("a\n"),
        { { kBlockAttribute, std::make_shared<BlockInfo>(Leaf::Paragraph {}, chain) } });
    text.append(AttributedString(QStringLiteral("b\n"),
        { { kBlockAttribute, std::make_shared<BlockInfo>(Leaf::Paragraph {}, chain) } }));
    TextRange run;
    text.attributes(0, &run);
    EXPECT_EQ(run, (TextRange { 0, 4 }));
}

TEST(BlockInfo, InnermostItemIsLastListItemOfChain)
{
    // The chain positions are 0 for item 4, 1 for quote 5 and 2 for item 6, so the search must
    // skip neither the quote nor settle for the first item.
    const BlockInfo nested(Leaf::Paragraph {},
        { item(4, ItemKind::bullet()), quote(5), item(6, ItemKind::ordered(), u'.') });
    const auto found = nested.innermostItem();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->index, 2);
    EXPECT_EQ(found->container, item(6, ItemKind::ordered(), u'.'));
    EXPECT_EQ(BlockInfo(Leaf::Paragraph {}, { quote(1) }).innermostItem(), std::nullopt);
}

TEST(BlockInfo, BlockInfoAtClampsAndFallsBackToPlain)
{
    const auto heading = std::make_shared<BlockInfo>(Leaf::Heading { 1 }, QList<Container>());
    const auto code = std::make_shared<BlockInfo>(Leaf::Code { 1, {} }, QList<Container>());
    AttributedString text(QStringLiteral("h\n"), { { kBlockAttribute, heading } });
    text.append(AttributedString(QStringLiteral("x\n")));
    text.append(AttributedString(QStringLiteral("c\n"), { { kBlockAttribute, code } }));
    // The text is now "h\nx\nc\n", 6 characters long. Position 2 holds an integer under the block
    // key, while position 3 still has no such attribute, which gives the two fallback cases below.
    text.addAttribute(kBlockAttribute, 7, { 2, 1 }); // not a BlockInfo
    struct Case
    {
        const char* name;
        int at;
        BlockInfoPtr expected;
    };
    // Positions are clamped to 0 through 5: -3 reads the heading at 0, and both 6 and 60 read the
    // code block at 5.
    const Case cases[] = {
        { "Negative", -3, heading },
        { "First", 0, heading },
        { "NoAttribute", 3, BlockInfo::plain() },
        { "OtherValueType", 2, BlockInfo::plain() },
        { "Last", 5, code },
        { "AtLength", 6, code },
        { "BeyondLength", 60, code },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blockInfo(text, c.at), c.expected);
    }
    // With no character to clamp to, an empty text also gives the plain block.
    EXPECT_EQ(blockInfo(AttributedString(), 0), BlockInfo::plain());
    EXPECT_TRUE(BlockInfo::plain()->leaf().is<Leaf::Paragraph>());
    EXPECT_TRUE(BlockInfo::plain()->chain().isEmpty());
}

TEST(BlockInfo, DescriptionNamesLeafAndContainerKinds)
{
    const BlockInfo info(Leaf::Heading { 2 },
        { Container { 3, Container::Kind::callout(CalloutKind::Warning) },
            item(4, ItemKind::task(true)) });
    // Ids, markers, start numbers and looseness are left out of the description.
    EXPECT_EQ(info.description(),
        QStringLiteral(
            "BlockInfo(heading(2), chain: [callout(warning), item(task(checked: true))])"));
}

} // namespace
} // namespace wendroft
