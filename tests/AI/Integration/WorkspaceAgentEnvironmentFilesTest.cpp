/*
 * Checks how the agent environment moves and trashes documents, by looking at the files on disk,
 * the open tabs and the turn journal afterwards. The dry-run calls checkMove and checkTrash are
 * held against the calls that act, so a path or refusal announced beforehand is the one the action
 * gives. A change that succeeds becomes a journal step, from which endTurn derives the list of
 * touched paths. A refused move must leave the files and the journal as they were.
 */
#include "AI/Integration/WorkspaceAgentEnvironment.h"

#include "WorkspaceFixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::messageOf;

class WorkspaceAgentEnvironmentFilesTest : public test::WorkspaceFixture
{
};

TEST_F(WorkspaceAgentEnvironmentFilesTest, MovingGivesTheSourceExtensionAndTheTabFollows)
{
    put(u"notes/a.md"_s, "on disk\n");
    const AgentWindow::TabId tab = open(u"notes/a.md"_s);
    // The unsaved text differs from the file, so the checks below can tell the moved bytes from
    // the text the tab has to keep.
    m_window->testEditor(tab).richEditor().markdownApplier().applyMarkdown(u"unsaved\n"_s);
    // The destination has no extension, so it takes the one of the source: archive/a becomes
    // archive/a.md.
    const auto plan = m_env->checkMove(u"notes/a.md"_s, u"archive/a"_s);
    ASSERT_TRUE(plan) << qPrintable(messageOf(plan.error()));
    EXPECT_EQ(*plan, (AgentMovePlan { u"notes/a.md"_s, u"archive/a.md"_s }));

    ASSERT_TRUE(m_env->move(u"notes/a.md"_s, u"archive/a"_s));
    EXPECT_EQ(bytes(u"archive/a.md"_s), "on disk\n");
    EXPECT_FALSE(FileSystem::itemExists(inside(u"notes/a.md"_s)));
    EXPECT_EQ(m_window->fileLocation(tab), inside(u"archive/a.md"_s));
    EXPECT_EQ(text(tab), u"unsaved\n"_s);
    // A move is reported under its new path only; the old one is not listed.
    EXPECT_EQ(m_env->endTurn(), QStringList { u"archive/a.md"_s });
}

TEST_F(WorkspaceAgentEnvironmentFilesTest, MovingRefusesBeforeTouchingAnything)
{
    put(u"a.md"_s, "a\n");
    put(u"b.md"_s, "b\n");
    // A folder named like a document: the refusal must come from what the item is, not from its
    // extension.
    put(u"folder.md/inner.md"_s, "");
    put(outside(u"x.md"_s), "");
    // By its text linkOut/new/a.md lies inside the workspace, but the link leads it outside.
    link(outside(QString()), u"linkOut"_s);
    struct Case
    {
        const char* name;
        QString from;
        QString to;
        QString message;
    };
    // The Taken case asks for b, which becomes b.md and collides with the existing file, while the
    // message still names the path as it was given.
    const Case cases[] = {
        { "Missing", u"missing.md"_s, u"c.md"_s, u"File not found: missing.md"_s },
        { "Folder", u"folder.md"_s, u"c.md"_s, u"Only documents can be moved, not folders."_s },
        { "Taken", u"a.md"_s, u"b"_s, u"A file already exists at b."_s },
        { "HiddenDestination", u"a.md"_s, u".git/a.md"_s, u"Hidden files are not allowed."_s },
        { "NotADocument", u"a.md"_s, u"a.sh"_s,
            u"“a.sh” is not a Markdown or text document (.md, .markdown, .txt)."_s },
        { "OutThroughALink", u"a.md"_s, u"linkOut/new/a.md"_s,
            u"“linkOut/new/a.md” is outside the workspace folder. Only files inside the "
            u"workspace can be used."_s },
        { "AbsoluteOutside", outside(u"x.md"_s), u"x.md"_s,
            u"“"_s + outside(u"x.md"_s)
                + u"” is outside the workspace folder. Only files inside the workspace can be "
                  u"used."_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = m_env->checkMove(c.from, c.to);
        ASSERT_FALSE(checked);
        EXPECT_EQ(messageOf(checked.error()), c.message);
        const auto moved = m_env->move(c.from, c.to);
        ASSERT_FALSE(moved);
        EXPECT_EQ(messageOf(moved.error()), c.message);
    }
    EXPECT_EQ(bytes(u"a.md"_s), "a\n");
    EXPECT_EQ(bytes(u"b.md"_s), "b\n");
    // Parent folders must not be created before the destination has been accepted.
    EXPECT_FALSE(FileSystem::itemExists(outside(u"new"_s)));
    EXPECT_FALSE(FileSystem::itemExists(inside(u".git"_s)));
    EXPECT_TRUE(m_env->journal().isEmpty());
}

TEST_F(WorkspaceAgentEnvironmentFilesTest, TrashingMovesTheFileIntoTheUsersTrash)
{
    put(u"notes/a.md"_s, "to trash\n");
    EXPECT_EQ(m_env->checkTrash(u"notes/a.md"_s), u"notes/a.md"_s);
    ASSERT_TRUE(m_env->trash(u"notes/a.md"_s));
    EXPECT_FALSE(FileSystem::itemExists(inside(u"notes/a.md"_s)));
    // The trash stores the file under its bare name, without notes/, and pairs it with a
    // .trashinfo entry.
    EXPECT_EQ(bytes(trashFolder() + u"/files/a.md"_s), "to trash\n");
    EXPECT_TRUE(FileSystem::itemExists(trashFolder() + u"/info/a.md.trashinfo"_s));
    ASSERT_EQ(m_env->journal().steps().size(), 1);
    const auto& step = std::get<TrashStep>(m_env->journal().steps().first());
    EXPECT_EQ(step.trashed, trashFolder() + u"/files/a.md"_s);
    EXPECT_EQ(m_env->endTurn(), QStringList { u"notes/a.md"_s });
}

TEST_F(WorkspaceAgentEnvironmentFilesTest, TrashingAnEditedOpenDocumentKeepsItsText)
{
    put(u"a.md"_s, "old\n");
    put(u"clean.md"_s, "clean\n");
    const AgentWindow::TabId edited = open(u"a.md"_s);
    m_window->testEditor(edited).richEditor().markdownApplier().applyMarkdown(u"edited\n"_s);
    open(u"clean.md"_s);
    ASSERT_TRUE(m_env->trash(u"a.md"_s));
    ASSERT_TRUE(m_env->trash(u"clean.md"_s));
    // The unedited tab closes along with its file. The edited one stays, because its text exists
    // nowhere else.
    EXPECT_EQ(m_window->tabs(), QList { edited });
    EXPECT_EQ(text(edited), u"edited\n"_s);

    const auto folder = m_env->trash(u"."_s);
    ASSERT_FALSE(folder);
    EXPECT_EQ(messageOf(folder.error()), u"Only documents can be deleted, not folders."_s);
}

} // namespace
} // namespace wendroft
