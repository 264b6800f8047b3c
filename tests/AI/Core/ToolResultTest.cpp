/*
 * Checks the fields of a declined tool result and the equality of open targets.
 */
#include "AI/Core/ToolResult.h"

#include "AI/Core/AITestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

TEST(ToolResult, DeclinedResultIsAnErrorMarkedDeclined)
{
    // The detail is compared in English, so the language is set before the result is built.
    testing::useEnglish();
    const ToolResult result = ToolResult::declined(u"The user declined moving a.md."_s);
    EXPECT_EQ(result.text, u"The user declined moving a.md."_s);
    EXPECT_EQ(result.detail, u"Declined"_s);
    EXPECT_TRUE(result.isError);
    EXPECT_TRUE(result.isDeclined);
    EXPECT_EQ(result.diff, std::nullopt);
    EXPECT_EQ(result.target, std::nullopt);
    EXPECT_EQ(result.reason, std::nullopt);
}

TEST(ToolResult, TargetsDifferByLinePresence)
{
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_NE((OpenTarget { u"a.md"_s, 3 }), (OpenTarget { u"a.md"_s, std::nullopt }));
    EXPECT_EQ((OpenTarget { u"a.md"_s, 3 }), (OpenTarget { u"a.md"_s, 3 }));
}

} // namespace
} // namespace wendroft
