#include "AI/Tools/ListFilesTool.h"

#include "AI/Tools/ToolTestSupport.h"

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using namespace testing;
using Document = InMemoryAgentEnvironment::Document;

class ListFilesToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useEnglish();
        env.setWorkspaceName(u"ws"_s);
    }
    void add(const QString& path) { env.setDocument(path, Document { u"x\n"_s, false }); }

    InMemoryAgentEnvironment env;
    std::shared_ptr<const AgentTool> tool = standardTool(u"list_files"_s);
};

TEST_F(ListFilesToolTest, ListsFoldersWithASlashAndSubFoldersUnlessAskedNotTo)
{
    add(u"a.md"_s);
    add(u"notes/b.md"_s);
    const auto all = runTool(*tool, "{}", env);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->text, u"a.md\nnotes/\nnotes/b.md"_s);
    EXPECT_EQ(all->detail, u"2 documents"_s);
    const auto flat = runTool(*tool, R"({"recursive": false})", env);
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->text, u"a.md\nnotes/"_s);
    EXPECT_EQ(flat->detail, u"1 document"_s);
    EXPECT_EQ(tool->summary(arguments("{}")).title, u"List workspace"_s);
    EXPECT_EQ(tool->summary(arguments(R"({"path": "notes"})")).title, u"List notes"_s);
}

TEST_F(ListFilesToolTest, LongListingsStopAt300EntriesButCountEveryDocument)
{
    for (int i = 0; i < 305; ++i)
        add(u"d"_s + QString::number(1000 + i) + u".md"_s);
    const auto outcome = runTool(*tool, "{}", env);
    ASSERT_TRUE(outcome);
    const QStringList lines = outcome->text.split(u'\n');
    ASSERT_EQ(lines.size(), 301);
    EXPECT_EQ(lines[299], u"d1299.md"_s);
    EXPECT_EQ(lines[300], u"…(5 more; pass `path` to narrow down)"_s);
    EXPECT_EQ(outcome->detail, u"305 documents"_s);
}

TEST_F(ListFilesToolTest, EmptyWorkspaceAndEnvironmentFailures)
{
    const auto empty = runTool(*tool, "{}", env);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text, u"(no documents found)"_s);
    EXPECT_EQ(empty->detail, u"0 documents"_s);
    EXPECT_EQ(
        modelText(runTool(*tool, R"({"path": "nope"})", env)), u"Error: Folder not found: nope"_s);
}

} // namespace
} // namespace wendroft
