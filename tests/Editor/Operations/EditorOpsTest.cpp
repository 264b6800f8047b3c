/*
 * Checks the building blocks under the editor operations: how a Doc divides text into paragraphs
 * and windows, how line feeds carry block information, and how changed block information becomes
 * an edit. An operation reads paragraph infos from a Doc, changes the list, lets fixGroups repair
 * the group ids and passes the list to retag. Each test takes up one of these steps by itself,
 * with offsets small enough to count by hand.
 */
#include "Editor/Operations/EditorOpsInternal.h"

#include "BlockModel/AttributeKeys.h"
#include "BlockModel/BlockID.h"
#include "OpsTestSupport.h"
#include "Platform/Text/TextAttachment.h"
#include "Support/TextPrinters.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using EditorOps::Doc;

// Only the line feed carries the heading, not the letters before it, so the test shows that a
// paragraph's info is read at its end. The last paragraph has no line feed: its range equals its
// content and its info falls back to plain.
TEST(EditorOps, ParagraphsFollowLineFeedsAndReadTheirInfoThere)
{
    const auto heading = EditorOps::makeInfo(Leaf::Heading { 1 }, {});
    AttributedString text(QStringLiteral("ab"));
    text.append(
        AttributedString(QStringLiteral("\n"), { { kBlockAttribute, AttributeValue(heading) } }));
    text.append(AttributedString(QStringLiteral("cd")));
    const Doc doc(text);
    EXPECT_EQ(doc.para(3).range, (TextRange { 3, 2 }));
    EXPECT_EQ(doc.para(4).content, (TextRange { 3, 2 }));
    // A position beyond the text resolves to the last paragraph instead of failing.
    EXPECT_EQ(doc.para(99).range, (TextRange { 3, 2 }));
    const ParagraphEntry first = doc.para(0);
    EXPECT_EQ(first.content, (TextRange { 0, 2 }));
    EXPECT_EQ(first.info, heading);
    EXPECT_EQ(doc.para(4).info, BlockInfo::plain());
    EXPECT_FALSE(doc.prev(first));
    EXPECT_FALSE(doc.next(doc.para(4)));
    EXPECT_TRUE(Doc(AttributedString()).paragraphs(TextRange { 0, 0 }).empty());
}

TEST(EditorOps, ParagraphsOfARangeStopAtItsEnd)
{
    const AttributedString text(QStringLiteral("ab\ncd\n"));
    const Doc doc(text);
    // The paragraphs cover 0 to 3 and 3 to 6. A range ending at 3 only touches the start of the
    // second and leaves it out; one more character brings it in. An empty range still yields the
    // paragraph it lies in.
    EXPECT_EQ(doc.paragraphs(TextRange { 0, 3 }).size(), 1u);
    EXPECT_EQ(doc.paragraphs(TextRange { 0, 4 }).size(), 2u);
    EXPECT_EQ(doc.paragraphs(TextRange { 2, 0 }).size(), 1u);
    EXPECT_EQ(doc.paragraphs(TextRange { 2, 0 }).front().range, (TextRange { 0, 3 }));
}

TEST(EditorOps, OutermostWindowEndsWhereTheOutermostContainerChanges)
{
    const auto fixture = opstest::build({ "b#1 p:a", "q#2 p:b", "q#2 b#3 p:|c", "q#2 p:d", "p:e" });
    const Doc doc(fixture.text);
    // Seen from c, inside a list in the quote, the window is the whole of quote 2: b, c and d. The
    // nested list does not narrow it, and it starts at 2, after a and its line feed.
    const auto window = doc.outermostWindow(doc.para(fixture.selection.location));
    ASSERT_EQ(window.size(), 3u);
    EXPECT_EQ(window.front().range.location, 2);
}

TEST(EditorOps, NewlineDropsInlineAttributesOfItsTemplate)
{
    class Picture final : public TextAttachment
    {
    };
    // Holds one value for each attribute that belongs to particular characters, plus the emoji
    // attribute, the one template entry that passes to the line feed.
    const Attributes templ { { kInlineAttribute, 1 },
        { kLinkAttribute, QStringLiteral("https://example.org") },
        { kLinkTitleAttribute, QStringLiteral("t") }, { kRawAttribute, 1 },
        { kAttachmentAttribute, AttributeValue(std::make_shared<Picture>()) },
        { kEmojiAttribute, QStringLiteral("smile") } };
    const AttributedString lf = EditorOps::newlineString(BlockInfo::plain(), templ);
    ASSERT_EQ(lf.string(), QStringLiteral("\n"));
    const Attributes attributes = lf.attributes(0);
    EXPECT_TRUE(attributes.contains(kEmojiAttribute));
    EXPECT_TRUE(attributes.contains(kBlockAttribute));
    // The count proves that the other five template entries are gone: only the emoji and the added
    // block attribute remain. Without a template the block attribute stands alone.
    EXPECT_EQ(attributes.size(), 2);
    EXPECT_EQ(EditorOps::newlineString(BlockInfo::plain(), std::nullopt).attributes(0).size(), 1);
    EXPECT_EQ(EditorOps::paragraph(AttributedString(), BlockInfo::plain(), templ).string(),
        QStringLiteral("\n"));
}

TEST(EditorOps, RetagReplacesOnlyTheChangedSpan)
{
    const auto fixture = opstest::build({ "p:a", "p:|b", "p:c" });
    const Doc doc(fixture.text);
    const auto window = doc.paragraphs(TextRange { 0, fixture.text.length() });
    // Infos match the window by index, one for each paragraph. Handing them back unchanged must
    // give a noop, not an edit that replaces text with itself.
    EditorOps::Infos infos { window[0].info, window[1].info, window[2].info };
    EXPECT_EQ(EditorOps::retag(doc, window, infos, fixture.selection).kind(), OpResult::Kind::Noop);
    infos[1] = EditorOps::makeInfo(Leaf::Heading { 3 }, {});
    const OpResult result = EditorOps::retag(doc, window, infos, TextRange { 1, 0 });
    ASSERT_TRUE(result.isEdit());
    // Only the second paragraph differs, so the edit covers just b and its line feed. The
    // selection is the one passed in, 1, and not the fixture's caret at 2.
    EXPECT_EQ(result.edit().range, (TextRange { 2, 2 }));
    EXPECT_EQ(result.edit().selection, (TextRange { 1, 0 }));
    EXPECT_EQ(opstest::describe(opstest::apply(fixture.text, result.edit())),
        (QStringList { "p:a", "h3:b", "p:c" }));
}

TEST(EditorOps, FixGroupsGivesSeparatedPiecesFreshIds)
{
    const auto code = EditorOps::makeInfo(Leaf::Code { 7, QStringLiteral("c") }, {});
    const Container quote { BlockID::next(), Container::Kind::quote() };
    // The first two entries are neighbours and stay one code block with id 7. The plain paragraph
    // cuts off the last, which needs an id of its own or it would still count as part of that
    // block; its language stays.
    EditorOps::Infos infos { code, code, BlockInfo::plain(), code };
    EditorOps::fixGroups(infos);
    EXPECT_EQ(infos[1]->leaf(), (Leaf(Leaf::Code { 7, QStringLiteral("c") })));
    const int fresh = infos[3]->leaf().as<Leaf::Code>()->id;
    EXPECT_NE(fresh, 7);
    EXPECT_EQ(infos[3]->leaf().as<Leaf::Code>()->info, QStringLiteral("c"));

    // Neighbours with the same id are also separate pieces when their containers differ: the
    // second is inside a quote, so it gets a new id.
    EditorOps::Infos chains { code, EditorOps::makeInfo(code->leaf(), { quote }) };
    EditorOps::fixGroups(chains);
    EXPECT_EQ(chains[0]->leaf().as<Leaf::Code>()->id, 7);
    EXPECT_NE(chains[1]->leaf().as<Leaf::Code>()->id, 7);
}

} // namespace
} // namespace wendroft
