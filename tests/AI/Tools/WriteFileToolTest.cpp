/*
 * Runs the write_file tool from JSON input to its result against an in-memory set of documents,
 * and checks both the message reported back and the text the documents end up with. Every test
 * starts with a.md holding one line and being the active document, so input without a path goes
 * there. Tests that need another situation change the environment before they call write.
 */
#include "AI/Tools/WriteFileTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class WriteFileToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The messages expected below are English literals, so the language is set before a tool
        // runs.
        useEnglish();
        env.setDocument(u"a.md"_s, Document { u"old\n"_s });
        env.setActivePath(u"a.md"_s);
    }
    std::expected<ToolResult, ToolError> write(const char* json)
    {
        return runTool(*tool, json, env);
    }

    InMemoryAgentEnvironment env;
    std::shared_ptr<const AgentTool> tool = standardTool(u"write_file"_s);
};

TEST_F(WriteFileToolTest, RewriteAddsTheFinalLineFeedAndCountsLinesOnTheSameLine)
{
    const auto outcome = write(R"({"content": "abc"})");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, u"OK: rewrote the document in a.md. The document now has 1 lines."_s);
    // "abc" is stored as "abc\n" in place of "old\n": one line added, one removed.
    EXPECT_EQ(outcome->detail, u"+1 −1"_s);
    EXPECT_EQ(outcome->target, (OpenTarget { u"a.md"_s, std::nullopt }));
    EXPECT_EQ(env.document(u"a.md"_s)->text, u"abc\n"_s);

    // A new turn starts here, so the empty list from endTurn speaks for the repeated write and not
    // for the rewrite above.
    env.beginTurn();
    // The comparison allows for the final line feed: the input "abc" counts as equal to the stored
    // "abc\n".
    EXPECT_EQ(modelText(write(R"({"content": "abc", "path": "a.md"})")),
        u"No change: the document already has this content."_s);
    EXPECT_TRUE(env.endTurn().isEmpty());

    // Empty content is stored as it is, without a line feed.
    ASSERT_TRUE(write(R"({"content": ""})"));
    EXPECT_EQ(env.document(u"a.md"_s)->text, QString());
}

TEST_F(WriteFileToolTest, RewriteKeepsAnOpenFenceWarningOnItsOwnLine)
{
    EXPECT_EQ(modelText(write(R"({"content": "```\ncode"})")),
        u"OK: rewrote the document in a.md. The document now has 2 lines.\nWarning: a fenced "
        u"code block (```) is not closed. Fix it with another edit."_s);
}

TEST_F(WriteFileToolTest, MissingDocumentIsCreatedAndOpened)
{
    const auto outcome = write(R"({"content": "# New", "path": "notes/new.md"})");
    ASSERT_TRUE(outcome);
    EXPECT_EQ(
        outcome->text, u"OK: created notes/new.md with 1 lines and opened it in the editor."_s);
    EXPECT_EQ(outcome->detail, u"Created with 1 line"_s);
    EXPECT_EQ(outcome->target, (OpenTarget { u"notes/new.md"_s, 1 }));
    ASSERT_TRUE(outcome->diff);
    EXPECT_EQ(outcome->diff->added, 1);
    EXPECT_EQ(env.document(u"notes/new.md"_s)->text, u"# New\n"_s);
}

TEST_F(WriteFileToolTest, NothingOpenAndNoPathIsRefused)
{
    env.setActivePath(std::nullopt);
    EXPECT_EQ(modelText(write(R"({"content": "x"})")),
        u"Error: No document is open. Pass `path` (e.g. notes/ideas.md) to create a new file."_s);
    EXPECT_EQ(modelText(write(R"({"path": "b.md"})")), u"Error: content is required."_s);
}

// A document that exists but could not be read must not be replaced by one the model never saw.
TEST_F(WriteFileToolTest, ExistingDocumentThatCannotBeReadIsNotReplaced)
{
    env.setDocument(u"big.md"_s, Document { u"precious\n"_s, false });
    env.setActivePath(u"big.md"_s);
    env.setActiveReadFailure(
        ToolError(ToolFailure { u"The file is too large to read (6000 KB)."_s }));
    EXPECT_EQ(modelText(write(R"({"content": "x", "path": "big.md"})")),
        u"Error: The file is too large to read (6000 KB)."_s);
    // big.md is also the active document, so leaving the path out must end in the same refusal.
    EXPECT_EQ(modelText(write(R"({"content": "x"})")),
        u"Error: The file is too large to read (6000 KB)."_s);
    EXPECT_EQ(env.document(u"big.md"_s)->text, u"precious\n"_s);
    EXPECT_TRUE(env.endTurn().isEmpty());
}

} // namespace
} // namespace wendroft
