/*
 * Checks the functions that work out a block's vertical spacing from the block itself and, where
 * there is one, its neighbour. A block is a leaf (text, heading, code line, cell) plus the chain
 * of containers around it, outermost first. The builders below make such blocks with fixed ids,
 * and the tests compare them by leaf kind, id and chain position. Nothing is laid out or drawn, so
 * the expected numbers follow from the blocks and the theme alone.
 */
#include "Editor/Theme/BlockGeometry.h"

#include "Editor/Theme/EditorTheme.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace BlockGeometry;

Container container(Container::Kind kind, int id, QChar marker = u'-', bool loose = false)
{
    Container c;
    c.id = id;
    c.kind = kind;
    c.marker = marker;
    c.loose = loose;
    return c;
}

// A and B differ only in id, as two items of one list do, while the star item has another marker
// and so counts as a separate list: 8 before it instead of 4.
const Container kBulletA = container(Container::Kind::item(ItemKind::bullet()), 10);
const Container kBulletB = container(Container::Kind::item(ItemKind::bullet()), 11);
const Container kStarItem = container(Container::Kind::item(ItemKind::bullet()), 12, u'*');
const Container kLooseA = container(Container::Kind::item(ItemKind::ordered()), 13, u'.', true);
const Container kLooseB = container(Container::Kind::item(ItemKind::ordered()), 14, u'.', true);
const Container kOuter = container(Container::Kind::callout(CalloutKind::Note), 20);
const Container kInner = container(Container::Kind::callout(CalloutKind::Tip), 21);
const Container kQuote = container(Container::Kind::quote(), 22);

BlockInfo info(Leaf leaf, QList<Container> chain = {})
{
    return BlockInfo(std::move(leaf), std::move(chain));
}

const BlockInfo kPlain = info(Leaf());
Leaf code(int id)
{
    return Leaf(Leaf::Code { id, {} });
}
Leaf heading(int level)
{
    return Leaf(Leaf::Heading { level });
}
Leaf cell(int table)
{
    return Leaf(Leaf::Cell { table, 1, 0, 2, ColumnAlign::None });
}

TEST(BlockGeometry, MarginBeforeFollowsTheRulesInOrder)
{
    const EditorTheme theme;
    struct Case
    {
        const char* name;
        BlockInfo current;
        std::optional<BlockInfo> prev;
        qreal margin;
    };
    // A missing previous block means the top of the text, where even a heading gets 0. Heading
    // levels are clamped to 1 to 6, so level 0 gets the 28 of level 1.
    const Case cases[] = {
        { "FirstParagraph", info(heading(1)), std::nullopt, 0 },
        { "SecondCodeLine", info(code(1)), info(code(1)), 0 },
        { "CodeLineMovedIntoQuote", info(code(1), { kQuote }), info(code(1)), 16 },
        { "TightBulletItems", info(Leaf(), { kBulletB }), info(Leaf(), { kBulletA }), 4 },
        { "LooseOrderedItems", info(Leaf(), { kLooseB }), info(Leaf(), { kLooseA }), 8 },
        { "DifferentMarkers", info(Leaf(), { kStarItem }), info(Leaf(), { kBulletA }), 8 },
        { "ParagraphAfterHeading", kPlain, info(heading(1)), 8 },
        { "CodeAfterHeading", info(code(2)), info(heading(1)), 8 },
        { "HeadingAfterHeading", info(heading(1)), info(heading(2)), 28 },
        { "ParagraphAfterTable", kPlain, info(cell(3)), 16 },
        { "ParagraphAfterCallout", kPlain, info(Leaf(), { kOuter }), 16 },
        { "CodeAfterParagraph", info(code(2)), kPlain, 14 },
        { "LevelNineIsSix", info(heading(9)), kPlain, 16 },
        { "LevelZeroIsOne", info(heading(0)), kPlain, 28 },
        { "TableCell", info(cell(3)), kPlain, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(marginBefore(c.current, c.prev ? &*c.prev : nullptr, theme), c.margin);
    }
    // A base margin of 8 at body size 20 becomes 8 * 20 / 16 = 10.
    EXPECT_EQ(marginBefore(kPlain, &kPlain, EditorTheme { 20, 760 }), 10) << "scaled by body / 16";
}

TEST(BlockGeometry, ContainersStartAndEndByPosition)
{
    const BlockInfo a = info(Leaf(), { kQuote, kBulletA });
    const BlockInfo b = info(Leaf(), { kQuote, kBulletB, kOuter });
    // Position 0 holds the same quote in both chains; position 1 holds item 11 against item 10, so
    // everything from there on starts anew. Swapping the arguments gives the containers that end.
    EXPECT_EQ(startingContainers(b, &a), (ContainerPositions { 1, 2 }));
    EXPECT_EQ(startingContainers(b, nullptr), (ContainerPositions { 0, 1, 2 }));
    EXPECT_EQ(startingContainers(a, &b), (ContainerPositions { 1 })) << "ending at a";
}

TEST(BlockGeometry, PaddingsAndInsetsStackForNestedCallouts)
{
    const BlockInfo last = info(code(5), { kOuter, kInner });
    // The code block's own 12 plus 12 for each of the two callouts. The leaf's inset leaves out
    // its own padding (24), and the inner callout's leaves only the outer one's 12.
    EXPECT_EQ(bottomPadding(last, nullptr), 36);
    EXPECT_EQ(bottomInsetLeaf(last, nullptr), 24);
    EXPECT_EQ(bottomInset(1, last, nullptr), 12);
    EXPECT_EQ(bottomInset(0, last, nullptr), 0);
    EXPECT_EQ(bottomPadding(info(code(5)), nullptr), 12) << "code block at the end";
    const BlockInfo next = info(code(5));
    EXPECT_EQ(bottomPadding(info(code(5)), &next), 0) << "the block goes on";
}

TEST(BlockGeometry, LeafGroupsNeedSameKindIdAndChain)
{
    EXPECT_TRUE(sameLeafGroup(info(code(1)), info(code(1))));
    EXPECT_FALSE(sameLeafGroup(info(code(1)), info(code(2))));
    EXPECT_FALSE(sameLeafGroup(info(code(1), { kQuote }), info(code(1))));
    // Row and column do not matter, only the table id.
    EXPECT_TRUE(
        sameLeafGroup(info(cell(3)), info(Leaf(Leaf::Cell { 3, 0, 1, 2, ColumnAlign::Left }))));
    EXPECT_FALSE(sameLeafGroup(info(Leaf::Raw { 1, RawKind::Html }), info(code(1))));
    // Plain text and headings carry no id, so even equal ones never form a group.
    EXPECT_FALSE(sameLeafGroup(kPlain, kPlain));
    EXPECT_FALSE(sameLeafGroup(info(heading(1)), info(heading(1))));
}

} // namespace
} // namespace wendroft
