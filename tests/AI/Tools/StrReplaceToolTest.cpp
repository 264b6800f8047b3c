#include "AI/Tools/StrReplaceTool.h"

#include "AI/Core/MarkdownText.h"
#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class StrReplaceToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useEnglish();
        env.setDocument(u"a.md"_s, Document { u"alpha\nbeta\nalpha\n"_s });
        env.setActivePath(u"a.md"_s);
    }
    QString replace(const char* json) { return modelText(runTool(*tool, json, env)); }
    QString text() const { return env.document(u"a.md"_s)->text; }

    InMemoryAgentEnvironment env;
    std::shared_ptr<const AgentTool> tool = standardTool(u"str_replace"_s);
};

TEST_F(StrReplaceToolTest, ReplacesAUniquePassageAndShowsTheLinesAround)
{
    EXPECT_EQ(replace(R"({"old_string": "beta", "new_string": "gamma"})"),
        u"OK: replaced 1 occurrence in a.md. Lines 2–2 now read:\n1| alpha\n2| gamma\n3| alpha\n"
        u"The document now has 3 lines."_s);
    EXPECT_EQ(text(), u"alpha\ngamma\nalpha\n"_s);
    EXPECT_EQ(env.endTurn(), QStringList { u"a.md"_s });
}

TEST_F(StrReplaceToolTest, RepeatedPassageNeedsReplaceAll)
{
    EXPECT_TRUE(replace(R"({"old_string": "alpha", "new_string": "A"})").startsWith(u"Error: "_s));
    EXPECT_EQ(text(), u"alpha\nbeta\nalpha\n"_s);
    EXPECT_TRUE(replace(R"({"old_string": "alpha", "new_string": "A", "replace_all": true})")
                    .startsWith(u"OK: replaced 2 occurrences in a.md."_s));
    EXPECT_EQ(text(), u"A\nbeta\nA\n"_s);
}

TEST_F(StrReplaceToolTest, WrittenOutLineBreaksAreRetriedAsRealOnes)
{
    const auto outcome
        = runTool(*tool, R"({"old_string": "alpha\\nbeta", "new_string": "one\\ntwo"})", env);
    ASSERT_TRUE(outcome) << modelText(outcome).toStdString();
    EXPECT_EQ(text(), u"one\ntwo\nalpha\n"_s);
    EXPECT_EQ(outcome->detail, u"+2 −2"_s);
}

TEST_F(StrReplaceToolTest, FailedRetryReportsTheFirstFailureForTheTextAsSent)
{
    const auto literal = MarkdownText::replace(
        text(), u"alpha\\nzeta"_s, u"x"_s, MarkdownText::Occurrences::MustBeUnique);
    ASSERT_FALSE(literal);
    EXPECT_EQ(replace(R"({"old_string": "alpha\\nzeta", "new_string": "x"})"),
        u"Error: "_s + literal.error().message);
    EXPECT_EQ(text(), u"alpha\nbeta\nalpha\n"_s);
}

TEST_F(StrReplaceToolTest, MissingArgumentsAreReportedAfterTheDocument)
{
    EXPECT_EQ(replace(R"({"new_string": "x"})"), u"Error: old_string is required."_s);
    EXPECT_EQ(replace(R"({"old_string": "x"})"),
        u"Error: new_string is required. Pass an empty string to delete the text."_s);
    EXPECT_EQ(replace(R"({"path": "gone.md"})"), u"Error: File not found: gone.md"_s);
}

TEST_F(StrReplaceToolTest, SameTextIsNoChangeAndWritesNothing)
{
    // Found ignoring the blanks around the line, and replaced by what is already there.
    const auto outcome = runTool(*tool, R"({"old_string": "  beta", "new_string": "beta"})", env);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, u"No change: the document already has this content."_s);
    EXPECT_EQ(outcome->detail, u"No change"_s);
    EXPECT_FALSE(outcome->isError);
    EXPECT_TRUE(env.endTurn().isEmpty());
}

} // namespace
} // namespace wendroft
