/*
 * Checks how a Renderer splits attributed text into paragraphs and groups those into a tree of
 * nodes. The texts come mostly from ModelBuilder, which adds one paragraph per para call together
 * with its block. Paragraph tests read paras(); tree tests turn topLevel() into one line of text
 * through the two describe overloads, which call one another to go down into nested children.
 * Numbers after a kind are paragraph indexes, and a span's upper end is exclusive, so 0-2 covers
 * paragraphs 0 and 1.
 */
#include "Markdown/Renderer.h"

#include "ModelBuilder.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace test;
using Node = Renderer::Node;
using ListNode = Renderer::ListNode;

// A compact picture of a tree: kind, span and children, so a test states the whole shape.
std::string describe(const std::vector<Node>& nodes);

// Tries the kinds of node in turn and returns at the first match. What is left is taken to be a
// list and dereferenced without a test, so a new kind of node needs its own branch above that last
// step.
std::string describe(const Node& node)
{
    const std::string span
        = std::to_string(node.span.lower) + "-" + std::to_string(node.span.upper);
    // A leaf is named by its paragraph index, without a span.
    if (const auto* leaf = node.as<Node::LeafParagraph>())
        return "leaf" + std::to_string(leaf->index);
    if (const auto* code = node.as<Node::Code>())
        return "code(" + code->info.toStdString() + ")" + span;
    if (node.is<Node::Raw>())
        return "raw" + span;
    if (node.is<Node::Table>())
        return "table" + span;
    if (const auto* q = node.as<Node::Quote>())
        return "quote" + span + "[" + describe(q->children) + "]";
    if (const auto* c = node.as<Node::Callout>())
        return "callout" + std::to_string(int(c->kind)) + " " + span + "[" + describe(c->children)
            + "]";
    // An item node on its own prints no children; the items of a list are walked through
    // list.items below.
    if (node.is<Node::Item>())
        return "item";
    // Kind, marker, start number and looseness come before the span, then the items' children
    // parted by bars: a tight dash list over paragraphs 0 and 1 reads "ul-1 0-2[leaf0 | leaf1]".
    const ListNode& list = *node.as<Node::List>()->list;
    std::string text = std::string(list.ordered ? "ol" : "ul") + QString(list.marker).toStdString()
        + std::to_string(list.start) + (list.loose ? "loose" : " ") + span + "[";
    for (std::size_t i = 0; i < list.items.size(); ++i)
        text += (i ? " | " : "") + describe(list.items[i].children);
    return text + "]";
}

std::string describe(const std::vector<Node>& nodes)
{
    std::string text;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        text += (i ? " " : "") + describe(nodes[i]);
    return text;
}

TEST(Renderer, ParagraphsCarryContentRangeBlockAndOrigin)
{
    const auto origin = std::make_shared<const BlockOrigin>(0, QStringLiteral("# A"), QString());
    const auto heading = block(Leaf::Heading { 1 });
    const Renderer renderer(ModelBuilder()
                                .para(QStringLiteral("A"), heading, origin)
                                .para(QStringLiteral("bc"))
                                .text());
    ASSERT_EQ(renderer.paras().size(), 2u);
    EXPECT_EQ(renderer.paras()[0].content, (TextRange { 0, 1 }));
    // Blocks are compared by value through the dereference, origins as shared pointers: the
    // paragraph has to hold the very same origin object, not an equal copy.
    EXPECT_EQ(*renderer.paras()[0].info, *heading);
    EXPECT_EQ(renderer.paras()[0].origin, origin);
    // A TextRange is a start and a length. "A" and its line feed take offsets 0 and 1, so "bc"
    // starts at 2 and is 2 long, its own line feed left out.
    EXPECT_EQ(renderer.paras()[1].content, (TextRange { 2, 2 }));
    EXPECT_EQ(*renderer.paras()[1].info, *BlockInfo::plain());
    EXPECT_EQ(renderer.paras()[1].origin, nullptr);
}

// A paragraph takes its attributes from the character that ends it, so a heading set on the
// letters alone yields a plain block.
TEST(Renderer, OriginAndBlockAreReadAtTheLineFeed)
{
    const auto origin = std::make_shared<const BlockOrigin>(0, QStringLiteral("a"), QString());
    const auto heading = block(Leaf::Heading { 2 });
    // The characters carry an origin and a heading, the line feed neither.
    const Renderer renderer(
        ModelBuilder().run(QStringLiteral("a"), {}, heading, origin).end().text());
    ASSERT_EQ(renderer.paras().size(), 1u);
    EXPECT_EQ(renderer.paras()[0].origin, nullptr);
    EXPECT_EQ(*renderer.paras()[0].info, *BlockInfo::plain());
}

// Empty text gives no paragraph at all, rather than one empty paragraph.
TEST(Renderer, EmptyTextHasNoParagraphsAndNoNodes)
{
    const Renderer renderer { AttributedString() };
    EXPECT_TRUE(renderer.paras().empty());
    EXPECT_TRUE(renderer.topLevel().empty());
}

TEST(Renderer, LastParagraphWithoutLineFeedIsRead)
{
    const Renderer renderer { AttributedString(QStringLiteral("a\nb")) };
    ASSERT_EQ(renderer.paras().size(), 2u);
    // The end of the text closes the paragraph here: "b" stands at offset 2 and is 1 long.
    EXPECT_EQ(renderer.paras()[1].content, (TextRange { 2, 1 }));
}

TEST(Renderer, BlocksOfSeveralParagraphsGroupByTheirId)
{
    // Both code blocks have the same language, so the id, the first number, is all that parts z
    // from the two paragraphs before it.
    const auto code1 = block(Leaf::Code { 1, QStringLiteral("js") });
    const auto code2 = block(Leaf::Code { 2, QStringLiteral("js") });
    const auto raw = block(Leaf::Raw { 3, RawKind::Html });
    // Row and column may change within one table node; the table id may not. That is why c2 with
    // id 5 opens a second table right after c1 with id 4.
    const auto cell = [](int table, int row, int col) {
        return block(Leaf::Cell { table, row, col, 2, ColumnAlign::None });
    };
    ModelBuilder b;
    b.para(QStringLiteral("x"), code1).para(QStringLiteral("y"), code1);
    b.para(QStringLiteral("z"), code2);
    b.para(QStringLiteral("<p>"), raw).para(QStringLiteral("</p>"), raw);
    b.para(QStringLiteral("h1"), cell(4, 0, 0)).para(QStringLiteral("h2"), cell(4, 0, 1));
    b.para(QStringLiteral("c1"), cell(4, 1, 0)).para(QStringLiteral("c2"), cell(5, 0, 0));
    b.para(QStringLiteral("---"), block(Leaf::Divider {}));
    const Renderer renderer(b.text());
    EXPECT_EQ(
        describe(renderer.topLevel()), "code(js)0-2 code(js)2-3 raw3-5 table5-8 table8-9 leaf9");
}

TEST(Renderer, ContainersNestByChainDepth)
{
    const Container q = quote(10);
    const Container item1 = bullet(11);
    const Container item2 = bullet(12);
    // A chain runs from the outermost container inwards. Paragraphs that share q fall into one
    // quote, and inside it those that share item2 fall into one item, here the text "two" and the
    // code below it.
    const auto code = block(Leaf::Code { 13, QString() }, { q, item2 });
    ModelBuilder b;
    b.para(QStringLiteral("intro"));
    b.para(QStringLiteral("one"), block(Leaf::Paragraph {}, { q, item1 }));
    b.para(QStringLiteral("two"), block(Leaf::Paragraph {}, { q, item2 }));
    b.para(QStringLiteral("a"), code).para(QStringLiteral("b"), code);
    // With q alone in its chain, this paragraph ends the list at 5 but stays inside the quote,
    // which runs on to 6.
    b.para(QStringLiteral("after"), block(Leaf::Paragraph {}, { q }));
    b.para(QStringLiteral("note"), block(Leaf::Paragraph {}, { callout(14, CalloutKind::Tip) }));
    const Renderer renderer(b.text());
    // The 1 after "callout" is the numeric value of CalloutKind::Tip, not an index or a count.
    EXPECT_EQ(describe(renderer.topLevel()),
        "leaf0 quote1-6[ul-1 1-5[leaf1 | leaf2 code()3-5] leaf5] callout1 6-7[leaf6]");
}

TEST(Renderer, ItemsGroupIntoListsOfOneFamilyAndMarker)
{
    struct Case
    {
        const char* name;
        std::vector<Container> items;
        std::string expected;
    };
    // A list goes on while family and marker stay the same. In OrderedAfterBulletSplits both items
    // use a dot, so the family alone makes the split. The start comes from the first item, 3 and
    // not 7, while one loose item is enough to turn the whole list loose.
    const Case cases[] = {
        { "SameMarkerOneList", { bullet(1), bullet(2) }, "ul-1 0-2[leaf0 | leaf1]" },
        { "OtherMarkerSplits", { bullet(1), bullet(2, u'*') }, "ul-1 0-1[leaf0] ul*1 1-2[leaf1]" },
        { "TaskJoinsBullet", { bullet(1), task(2, true) }, "ul-1 0-2[leaf0 | leaf1]" },
        { "OrderedAfterBulletSplits", { bullet(1, u'.'), ordered(2) },
            "ul.1 0-1[leaf0] ol.1 1-2[leaf1]" },
        { "OrderedTakesFirstStart", { ordered(1, 3, u')'), ordered(2, 7, u')') },
            "ol)3 0-2[leaf0 | leaf1]" },
        { "AnyLooseItemMakesListLoose", { bullet(1), bullet(2, u'-', true) },
            "ul-1loose0-2[leaf0 | leaf1]" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelBuilder b;
        for (const Container& item : c.items)
            b.para(QStringLiteral("x"), block(Leaf::Paragraph {}, { item }));
        EXPECT_EQ(describe(Renderer(b.text()).topLevel()), c.expected);
    }
}

// The second item has the same family and marker as the first, yet the plain paragraph at index 1
// has closed that list, so a new one starts at 2.
TEST(Renderer, OtherNodeBetweenItemsClosesTheList)
{
    ModelBuilder b;
    b.para(QStringLiteral("a"), block(Leaf::Paragraph {}, { bullet(1) }));
    b.para(QStringLiteral("p"));
    b.para(QStringLiteral("b"), block(Leaf::Paragraph {}, { bullet(2) }));
    EXPECT_EQ(describe(Renderer(b.text()).topLevel()), "ul-1 0-1[leaf0] leaf1 ul-1 2-3[leaf2]");
}

// The heading gives way in just one place, the paragraph that opens a task item. "Later" in the
// same item and "Plain" at the start of an ordinary bullet keep theirs.
TEST(Renderer, HeadingOpeningATaskItemBecomesItsParagraph)
{
    const Container item = task(1, false);
    const auto heading = block(Leaf::Heading { 2 }, { item });
    ModelBuilder b;
    b.para(QStringLiteral("Title"), heading).para(QStringLiteral("Later"), heading);
    b.para(QStringLiteral("Plain"), block(Leaf::Heading { 2 }, { bullet(2) }));
    const Renderer renderer(b.text());
    EXPECT_TRUE(renderer.paras()[0].info->leaf().is<Leaf::Paragraph>());
    // Just the leaf is exchanged; the chain still places the paragraph in its task item.
    EXPECT_EQ(renderer.paras()[0].info->chain(), QList<Container> { item });
    EXPECT_TRUE(renderer.paras()[1].info->leaf().is<Leaf::Heading>());
    EXPECT_TRUE(renderer.paras()[2].info->leaf().is<Leaf::Heading>());
}

TEST(Renderer, LongestRunCountsConsecutiveCharacters)
{
    struct Case
    {
        const char16_t* text;
        int expected;
    };
    // Runs are not added up: the backticks in the fourth text stand in runs of 2, 3 and 1, which
    // gives 3.
    const Case cases[]
        = { { u"", 0 }, { u"abc", 0 }, { u"a`b", 1 }, { u"``x```y`", 3 }, { u"`````", 5 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(Renderer::longestRun(u'`', QString::fromUtf16(c.text)), c.expected);
    }
}

} // namespace
} // namespace wendroft
