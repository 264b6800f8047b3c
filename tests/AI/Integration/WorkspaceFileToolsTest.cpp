#include "AI/Tools/AgentToolbox.h"

#include "WorkspaceFixture.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::messageOf;

// The file tools against real folders, with the workspace changing while the user is asked.
class WorkspaceFileToolsTest : public test::WorkspaceFixture
{
protected:
    std::expected<ToolResult, ToolError> run(const QString& name, const QJsonObject& args)
    {
        for (const auto& tool : AgentToolbox::standard()) {
            if (tool->definition().name == name)
                return QCoro::waitFor(tool->run(ToolArgs(args), *m_env, {}));
        }
        ADD_FAILURE() << "no tool " << name.toStdString();
        return std::unexpected(ToolError(ToolCancellation {}));
    }
};

TEST_F(WorkspaceFileToolsTest, FileAppearingAtTheDestinationWhileAskingIsNeverReplaced)
{
    put(u"a.md"_s, "moving\n");
    m_window->whileAsking([this] { put(u"b.md"_s, "arrived meanwhile\n"); });
    const auto moved = run(u"move_file"_s, { { u"from"_s, u"a.md"_s }, { u"to"_s, u"b.md"_s } });
    ASSERT_FALSE(moved);
    EXPECT_EQ(messageOf(moved.error()), u"A file already exists at b.md."_s);
    EXPECT_EQ(bytes(u"a.md"_s), "moving\n");
    EXPECT_EQ(bytes(u"b.md"_s), "arrived meanwhile\n");
    EXPECT_TRUE(m_env->journal().isEmpty());
}

TEST_F(WorkspaceFileToolsTest, FolderSwappedForALinkOutWhileAskingIsRefused)
{
    put(u"a.md"_s, "moving\n");
    m_window->whileAsking([this] { link(outside(QString()), u"archive"_s); });
    const auto moved
        = run(u"move_file"_s, { { u"from"_s, u"a.md"_s }, { u"to"_s, u"archive/a.md"_s } });
    ASSERT_FALSE(moved);
    EXPECT_EQ(messageOf(moved.error()),
        u"“archive/a.md” is outside the workspace folder. Only files inside the workspace can be "
        u"used."_s);
    ASSERT_EQ(m_window->questions().size(), 1);
    EXPECT_EQ(m_window->questions().first().message, u"a.md  →  archive/a.md"_s);
    EXPECT_EQ(bytes(u"a.md"_s), "moving\n");
    EXPECT_FALSE(FileSystem::itemExists(outside(u"a.md"_s)));
}

TEST_F(WorkspaceFileToolsTest, QuestionsNameTheResolvedPlaces)
{
    put(u"notes/a.md"_s, "a\n");
    m_window->setAnswers({ false, false });
    ASSERT_TRUE(run(u"move_file"_s,
        { { u"from"_s, u"./notes/../notes/a.md"_s }, { u"to"_s, u"archive//b"_s } }));
    ASSERT_TRUE(run(u"delete_file"_s, { { u"path"_s, u"notes/./a.md"_s } }));
    ASSERT_EQ(m_window->questions().size(), 2);
    EXPECT_EQ(m_window->questions()[0].message, u"notes/a.md  →  archive/b.md"_s);
    EXPECT_EQ(m_window->questions()[1].message, u"notes/a.md"_s);
    EXPECT_EQ(bytes(u"notes/a.md"_s), "a\n");
}

} // namespace
} // namespace wendroft
