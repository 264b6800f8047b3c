/*
 * Pins the state a newly built chat item starts in: its own non-null id, the kind it was given,
 * empty texts and unset optional fields.
 */
#include "AI/Core/ChatItem.h"

#include "AI/Core/AITestSupport.h"

namespace wendroft {
namespace {

TEST(ChatItem, NewItemsStartEmptyWithFreshIds)
{
    const ChatItem first(ChatItem::Kind::Tool);
    const ChatItem second(ChatItem::Kind::Tool);
    EXPECT_NE(first.id, second.id);
    EXPECT_FALSE(first.id.isNull());
    EXPECT_EQ(first.kind, ChatItem::Kind::Tool);
    EXPECT_TRUE(first.text.isEmpty());
    EXPECT_TRUE(first.reasoning.isEmpty());
    EXPECT_FALSE(first.isStreaming || first.isError || first.canRetry);
    EXPECT_EQ(first.tool, std::nullopt);
    // Even with no tool set the state reads as Running, so it does not tell whether a tool exists.
    EXPECT_EQ(first.toolState, ChatItem::ToolState::Running);
    EXPECT_EQ(first.detail, std::nullopt);
    EXPECT_EQ(first.reason, std::nullopt);
    EXPECT_EQ(first.diff, std::nullopt);
    EXPECT_EQ(first.target, std::nullopt);
    EXPECT_TRUE(first.paths.isEmpty());
}

} // namespace
} // namespace wendroft
