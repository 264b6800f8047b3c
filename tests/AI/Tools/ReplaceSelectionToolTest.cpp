#include "AI/Tools/ReplaceSelectionTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class ReplaceSelectionToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useEnglish();
        env.setDocument(u"a.md"_s, Document { u"one two three\n"_s });
        env.setActivePath(u"a.md"_s);
        env.setSelection(AgentSelectionState { u"two "_s, 1, 1 });
    }

    InMemoryAgentEnvironment env;
    std::shared_ptr<const AgentTool> tool = standardTool(u"replace_selection"_s);
};

TEST_F(ReplaceSelectionToolTest, ReplacesTheSelectionAndSaysHowToSeeIt)
{
    const auto outcome = runTool(*tool, R"({"markdown": "2 "})", env);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text,
        u"OK: replaced the selection in a.md.\nThe document now has 1 lines.\n"
        u"Call read_file if you need to see the result."_s);
    EXPECT_EQ(outcome->target, (OpenTarget { u"a.md"_s, std::nullopt }));
    EXPECT_EQ(env.document(u"a.md"_s)->text, u"one 2 three\n"_s);
}

TEST_F(ReplaceSelectionToolTest, EmptyMarkdownDeletesTheSelection)
{
    const auto outcome = runTool(*tool, R"({"markdown": ""})", env);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(env.document(u"a.md"_s)->text, u"one three\n"_s);
    EXPECT_EQ(modelText(runTool(*tool, "{}", env)), u"Error: markdown is required."_s);
}

} // namespace
} // namespace wendroft
