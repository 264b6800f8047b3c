#include "AI/Tools/SearchFilesTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class SearchFilesToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useEnglish();
        env.setWorkspaceName(u"ws"_s);
    }
    QString search(const char* json) { return modelText(runTool(*tool, json, env)); }

    InMemoryAgentEnvironment env;
    std::shared_ptr<const AgentTool> tool = standardTool(u"search_files"_s);
};

TEST_F(SearchFilesToolTest, ReportsPathLineAndTextOfEachMatchingLine)
{
    env.setDocument(u"a.md"_s, Document { u"Alpha\nbeta\n  alpha again\n"_s, false });
    env.setDocument(u"notes/b.md"_s, Document { u"no\nALPHA\n"_s, true, true });
    EXPECT_EQ(search(R"({"query": "alpha"})"),
        u"a.md:1: Alpha\na.md:3: alpha again\nnotes/b.md:2: ALPHA"_s);
    EXPECT_EQ(search(R"({"query": "alpha", "case_sensitive": true})"), u"a.md:3: alpha again"_s);
    EXPECT_EQ(search(R"({"query": "^al", "regex": true, "path": "a.md"})"), u"a.md:1: Alpha"_s);
    EXPECT_EQ(search(R"({"query": "alpha", "path": "notes"})"), u"notes/b.md:2: ALPHA"_s);
    const auto outcome = runTool(*tool, R"({"query": "beta"})", env);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->detail, u"1 matching line"_s);
    EXPECT_EQ(tool->summary(arguments(R"({"query": "beta"})")).title, u"Search for “beta”"_s);
}

TEST_F(SearchFilesToolTest, ResultLimitIsClampedAndNoted)
{
    env.setDocument(u"a.md"_s, Document { QString(u"x\n"_s).repeated(300), false });
    const struct
    {
        const char* args;
        int lines;
        const char* note;
    } cases[] = {
        { R"({"query": "x", "max_results": 0})", 1,
            "…(stopped at 1 results; narrow the query or "
            "pass `path`)" },
        { R"({"query": "x", "max_results": 500})", 200,
            "…(stopped at 200 results; narrow the "
            "query or pass `path`)" },
        { R"({"query": "x"})", 50, "…(stopped at 50 results; narrow the query or pass `path`)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const QStringList lines = search(c.args).split(u'\n');
        EXPECT_EQ(lines.size(), c.lines + 1);
        EXPECT_EQ(lines.last(), QString::fromUtf8(c.note));
    }
    env.setDocument(u"a.md"_s, Document { u"x\nx\n"_s, false });
    EXPECT_EQ(search(R"({"query": "x", "max_results": 2})"),
        u"a.md:1: x\na.md:2: x\n…(stopped at 2 results; narrow the query or pass `path`)"_s);
}

TEST_F(SearchFilesToolTest, NoMatchesNamesTheQueryAndTheDocumentsSearched)
{
    for (const QString& path : { u"a.md"_s, u"b.md"_s, u"c.md"_s })
        env.setDocument(path, Document { u"text\n"_s, false });
    const auto outcome = runTool(*tool, R"({"query": "zeta"})", env);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->text, u"No matches for “zeta” in 3 documents."_s);
    EXPECT_EQ(outcome->detail, u"0 matching lines"_s);
    EXPECT_EQ(search(R"({"query": "  "})"), u"Error: query is required."_s);
    EXPECT_EQ(search(R"({"query": "(", "regex": true})").left(7), u"Error: "_s);
}

TEST_F(SearchFilesToolTest, LongLinesAreCutThenTrimmed)
{
    const QString line = u"\t  "_s + QString(250, u'y');
    env.setDocument(u"a.md"_s, Document { line + u'\n', false });
    EXPECT_EQ(search(R"({"query": "y"})"), u"a.md:1: "_s + QString(197, u'y') + u"…"_s);
}

TEST_F(SearchFilesToolTest, SearchPastItsTimeSaysHowFarItGot)
{
    env.setDocument(u"a.md"_s, Document { u"x\n"_s, false });
    env.setDocument(u"b.md"_s, Document { u"x\n"_s, false });
    const SearchFilesTool expired(
        AgentToolbox::definition(u"search_files"), std::chrono::seconds(0));
    EXPECT_EQ(modelText(runTool(expired, R"({"query": "x"})", env)),
        u"No matches for “x” in 0 documents.\n…(stopped after 0 seconds; searched 0 of 2 "
        u"documents. Pass `path` to narrow the search)"_s);
}

TEST_F(SearchFilesToolTest, CancelledTurnStopsTheSearch)
{
    env.setDocument(u"a.md"_s, Document { u"x\n"_s, false });
    CancellationToken cancel;
    cancel.cancel();
    const auto outcome = runTool(*tool, R"({"query": "x"})", env, cancel);
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(std::holds_alternative<ToolCancellation>(outcome.error()));
}

} // namespace
} // namespace wendroft
