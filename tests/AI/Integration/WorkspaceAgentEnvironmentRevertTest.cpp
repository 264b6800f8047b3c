/*
 * Checks that the changes of one agent turn can be taken back together. A test begins a turn, lets
 * the environment write, move or trash, may then interfere as a user would, and reverts. Steps are
 * undone from the last to the first; an undone step leaves the journal, while a failing one stops
 * the run and stays, so the next revert resumes there. Text edited since the turn is asked about
 * before the first step is undone, and declining leaves everything in place.
 */
#include "AI/Integration/WorkspaceAgentEnvironment.h"

#include "Editor/EditorController.h"
#include "Support/Localization.h"
#include "WorkspaceFixture.h"

#include <QCoro/QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::messageOf;

class WorkspaceAgentEnvironmentRevertTest : public test::WorkspaceFixture
{
protected:
    // revertTurn is a coroutine that may pause for a question; waitFor blocks until it has
    // finished, so a test gets the result directly.
    std::expected<QStringList, ToolError> revert() { return QCoro::waitFor(m_env->revertTurn()); }

    // Plays the user's typing: it changes the editor without going through m_env, so no journal
    // step is recorded for it.
    void edit(AgentWindow::TabId tab, const QString& markdown)
    {
        m_window->testEditor(tab).richEditor().markdownApplier().applyMarkdown(markdown);
    }
};

TEST_F(WorkspaceAgentEnvironmentRevertTest, EmptyTurnRevertsToNothingWithoutAsking)
{
    m_env->beginTurn();
    EXPECT_EQ(m_env->endTurn(), QStringList());
    EXPECT_EQ(revert(), QStringList());
    EXPECT_TRUE(m_window->questions().isEmpty());
}

TEST_F(WorkspaceAgentEnvironmentRevertTest, WholeTurnComesBackByteForByte)
{
    // The editor shows plain LF line ends, so getting these bytes back on saving needs the CR LF
    // style to survive both the writes and the revert.
    const QByteArray edited = "# Edited\r\n\r\nKeeps its CR LF line ends\r\n";
    put(u"edited.md"_s, edited);
    put(u"notes/moved.md"_s, "moved \xe2\x80\x94 bytes\n");
    put(u"gone.md"_s, "trashed\n\n\n");
    m_env->beginTurn();
    ASSERT_TRUE(m_env->write(AgentWrite { u"edited.md"_s, u"# Rewritten\n"_s, {}, false }));
    ASSERT_TRUE(m_env->write(AgentWrite { u"edited.md"_s, u"# Again\n"_s, {}, false }));
    // Created without an extension, the document becomes new/created.md, and the next write has to
    // use that name.
    ASSERT_TRUE(m_env->write(AgentWrite { u"new/created"_s, u"fresh\n"_s, {}, true }));
    ASSERT_TRUE(m_env->write(AgentWrite { u"new/created.md"_s, u"fresh, edited\n"_s, {}, false }));
    ASSERT_TRUE(m_env->move(u"notes/moved.md"_s, u"archive/moved.md"_s));
    ASSERT_TRUE(m_env->trash(u"gone.md"_s));
    // Each path appears once, in the order of first change, under the name it has when the turn
    // ends. The two writes to edited.md therefore give one entry, and the moved file is listed in
    // archive/.
    EXPECT_EQ(m_env->endTurn(),
        (QStringList { u"edited.md"_s, u"new/created.md"_s, u"archive/moved.md"_s, u"gone.md"_s }));

    const auto reverted = revert();
    ASSERT_TRUE(reverted) << qPrintable(messageOf(reverted.error()));
    // The order is reversed because the last step is undone first, and the moved file is named by
    // the path it has returned to.
    EXPECT_EQ(*reverted,
        (QStringList { u"gone.md"_s, u"notes/moved.md"_s, u"new/created.md"_s, u"edited.md"_s }));
    EXPECT_TRUE(m_window->questions().isEmpty());
    EXPECT_EQ(bytes(u"gone.md"_s), "trashed\n\n\n");
    EXPECT_EQ(bytes(u"notes/moved.md"_s), "moved \xe2\x80\x94 bytes\n");
    EXPECT_FALSE(FileSystem::itemExists(inside(u"archive/moved.md"_s)));
    EXPECT_FALSE(FileSystem::itemExists(inside(u"new/created.md"_s)));
    // Restoring takes both the file and its info entry out of the trash.
    EXPECT_FALSE(FileSystem::itemExists(trashFolder() + u"/files/gone.md"_s));
    EXPECT_FALSE(FileSystem::itemExists(trashFolder() + u"/info/gone.md.trashinfo"_s));
    // Undoing a creation puts the file in the trash instead of deleting it, so its text can still
    // be recovered.
    EXPECT_TRUE(FileSystem::itemExists(trashFolder() + u"/files/created.md"_s));

    // The edited document is back in its editor; saving writes the very bytes it had.
    const AgentWindow::TabId tab = *m_window->currentTab();
    EXPECT_EQ(m_window->fileLocation(tab), inside(u"edited.md"_s));
    EXPECT_EQ(text(tab), u"# Edited\n\nKeeps its CR LF line ends\n"_s);
    ASSERT_TRUE(m_window->save(tab));
    EXPECT_EQ(bytes(u"edited.md"_s), edited);

    // Reverted steps are used up: a second revert has nothing to do and succeeds with an empty
    // list.
    EXPECT_TRUE(m_env->journal().isEmpty());
    EXPECT_EQ(revert(), QStringList());
}

TEST_F(WorkspaceAgentEnvironmentRevertTest, ChangesAfterTheTurnAreAskedAboutAndDecliningKeepsAll)
{
    put(u"a.md"_s, "start\n");
    const AgentWindow::TabId tab = open(u"a.md"_s);
    m_env->beginTurn();
    ASSERT_TRUE(m_env->write(AgentWrite { u"a.md"_s, u"assistant\n"_s, {}, false }));
    // The text is now neither what the assistant wrote nor what the turn began with, so a revert
    // would lose the user's work and must ask.
    edit(tab, u"user\n"_s);
    m_window->setAnswers({ false });

    const auto declined = revert();
    ASSERT_FALSE(declined);
    // Declining is reported as a cancellation, which callers can tell from a failure.
    EXPECT_TRUE(std::holds_alternative<ToolCancellation>(declined.error()));
    ASSERT_EQ(m_window->questions().size(), 1);
    EXPECT_EQ(m_window->questions().first().kind, ApprovalRequest::Kind::Revert);
    EXPECT_TRUE(m_window->questions().first().message.contains(u"a.md"_s));
    EXPECT_EQ(text(tab), u"user\n"_s);
    // The step stays in the journal, so the revert can be tried again below.
    EXPECT_EQ(m_env->journal().steps().size(), 1);

    edit(tab, u"start\n"_s); // already back where the turn began: no question
    const auto reverted = revert();
    ASSERT_TRUE(reverted) << qPrintable(messageOf(reverted.error()));
    EXPECT_EQ(*reverted, QStringList { u"a.md"_s });
    // The window keeps its questions across both reverts, so a count of 1 means that the second
    // one asked nothing.
    EXPECT_EQ(m_window->questions().size(), 1);
}

// The user may go on typing while the question is up; what changed meanwhile is asked about too.
TEST_F(WorkspaceAgentEnvironmentRevertTest, EditsMadeWhileAskingAreAskedAboutAgain)
{
    put(u"a.md"_s, "a\n");
    put(u"b.md"_s, "b\n");
    const AgentWindow::TabId a = open(u"a.md"_s);
    const AgentWindow::TabId b = open(u"b.md"_s);
    m_env->beginTurn();
    ASSERT_TRUE(m_env->write(AgentWrite { u"a.md"_s, u"a by assistant\n"_s, {}, false }));
    ASSERT_TRUE(m_env->write(AgentWrite { u"b.md"_s, u"b by assistant\n"_s, {}, false }));
    edit(a, u"a by user\n"_s);
    // When the first question goes up only a.md differs from what the assistant left. This hook
    // changes b.md while that question is open, so the first answer cannot cover it.
    m_window->whileAsking([&] { edit(b, u"b by user meanwhile\n"_s); });
    // Yes to the question about a.md, no to the one about b.md that follows.
    m_window->setAnswers({ true, false });

    const auto reverted = revert();
    ASSERT_FALSE(reverted);
    EXPECT_TRUE(std::holds_alternative<ToolCancellation>(reverted.error()));
    ASSERT_EQ(m_window->questions().size(), 2);
    EXPECT_TRUE(m_window->questions()[1].message.contains(u"b.md"_s));
    // Although its question was answered with yes, a.md is not reverted either: no step is undone
    // until all questions are settled.
    EXPECT_EQ(text(a), u"a by user\n"_s);
    EXPECT_EQ(text(b), u"b by user meanwhile\n"_s);
}

TEST_F(WorkspaceAgentEnvironmentRevertTest, ClosedTabStopsTheRevertNamingWhatWasReverted)
{
    put(u"a.md"_s, "a\n");
    put(u"b.md"_s, "b\n");
    const AgentWindow::TabId a = open(u"a.md"_s);
    m_env->beginTurn();
    ASSERT_TRUE(m_env->write(AgentWrite { u"a.md"_s, u"a changed\n"_s, {}, false }));
    ASSERT_TRUE(m_env->write(AgentWrite { u"b.md"_s, u"b changed\n"_s, {}, false }));
    // The edit of a.md is undone in its tab, so closing the tab blocks that step. The tab that the
    // write opened for b.md remains.
    m_window->closeTab(a);

    const auto reverted = revert();
    ASSERT_FALSE(reverted);
    // b.md was changed last and is undone first; then a.md stops the run. The partial message
    // names what is already reverted and the reason for stopping.
    EXPECT_EQ(messageOf(reverted.error()),
        L(u"ai.revert.partial"_s).arg(u"b.md"_s, u"Reopen “a.md” before undoing this edit."_s));
    EXPECT_EQ(m_env->journal().steps().size(), 1);

    // Nothing is reverted this time, so the reason comes without the partial wrapper.
    const auto alone = revert();
    ASSERT_FALSE(alone);
    EXPECT_EQ(messageOf(alone.error()), u"Reopen “a.md” before undoing this edit."_s);
}

TEST_F(WorkspaceAgentEnvironmentRevertTest, FilesChangedSinceTheTurnAreNotTouched)
{
    put(u"a.md"_s, "a\n");
    put(u"b.md"_s, "b\n");
    m_env->beginTurn();
    ASSERT_TRUE(m_env->move(u"a.md"_s, u"moved.md"_s));
    ASSERT_TRUE(m_env->trash(u"b.md"_s));
    // New files now occupy both original paths, and putting the old ones back would overwrite
    // them.
    put(u"a.md"_s, "new a\n");
    put(u"b.md"_s, "new b\n");

    const auto trash = revert();
    ASSERT_FALSE(trash);
    EXPECT_EQ(messageOf(trash.error()), u"The trashed file or its original path has changed."_s);
    // With the path free again the trash step can be undone, and the revert gets as far as the
    // move, which the new a.md still blocks.
    ASSERT_TRUE(QFile::remove(inside(u"b.md"_s)));
    const auto move = revert();
    ASSERT_FALSE(move);
    EXPECT_EQ(messageOf(move.error()),
        L(u"ai.revert.partial"_s)
            .arg(u"b.md"_s, u"The moved file or its original path has changed."_s));
    EXPECT_EQ(bytes(u"a.md"_s), "new a\n");
    EXPECT_EQ(bytes(u"moved.md"_s), "a\n");
    EXPECT_EQ(bytes(u"b.md"_s), "b\n");
}

TEST_F(WorkspaceAgentEnvironmentRevertTest, CreatedFileIsTrashedOnlyAsTheTurnLeftIt)
{
    struct Case
    {
        const char* name;
        // Runs between the turn and the revert, with the window, the tab of the created document
        // and its absolute path.
        std::function<void(test::TestAgentWindow&, AgentWindow::TabId, const QString&)> after;
        bool isTrashed;
    };
    const Case cases[] = {
        { "Untouched", [](auto&, auto, const QString&) {}, true },
        { "SavedByItsTab",
            [](test::TestAgentWindow& window, AgentWindow::TabId tab, const QString&) {
                ASSERT_TRUE(window.save(tab));
            },
            true },
        { "EditedByTheUser",
            [](test::TestAgentWindow& window, AgentWindow::TabId tab, const QString&) {
                window.testEditor(tab).richEditor().markdownApplier().applyMarkdown(u"user\n"_s);
            },
            false },
        { "ChangedOnDisk",
            [](test::TestAgentWindow&, AgentWindow::TabId, const QString& path) {
                // Changes the file behind the editor's back. The QFile closes when the lambda
                // returns, so the added bytes are on disk before the revert looks at them.
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write("more\n");
            },
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case creates its own file, since a document left by a refused revert would make the
        // next creation fail as already taken.
        const QString name = QString::fromUtf8(c.name) + u".md"_s;
        m_env->beginTurn();
        ASSERT_TRUE(m_env->write(AgentWrite { name, u"made\n"_s, {}, true }));
        // This second write stays in the tab until the save puts it on disk. The file then differs
        // from the one first created but matches what the turn left, so it may still be trashed.
        if (QByteArrayView(c.name) == "SavedByItsTab") {
            ASSERT_TRUE(m_env->write(AgentWrite { name, u"made, edited\n"_s, {}, false }));
        }
        c.after(*m_window, *m_window->currentTab(), inside(name));
        const auto reverted = revert();
        EXPECT_EQ(reverted.has_value(), c.isTrashed);
        EXPECT_EQ(FileSystem::itemExists(inside(name)), !c.isTrashed);
        if (!reverted) {
            EXPECT_EQ(messageOf(reverted.error()),
                u"“"_s + name + u"” has changed since it was created."_s);
        }
    }
}

} // namespace
} // namespace wendroft
