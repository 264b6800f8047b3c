/*
 * Checks how the agent changes and shows documents in the editor. Writing to an existing document
 * edits it in a tab, opened if needed, and leaves the file on disk alone, while creating one
 * writes the file at once and opens it. Receipts carry the resulting text with LF line ends, and a
 * real change is recorded as a journal step. Replacing the selection depends on beginTurn, which
 * records the selection and is outdated by any later change to the document.
 */
#include "AI/Integration/WorkspaceAgentEnvironment.h"

#include "Editor/EditorController.h"
#include "Platform/Text/TextView.h"
#include "WorkspaceFixture.h"

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::messageOf;

class WorkspaceAgentEnvironmentWritingTest : public test::WorkspaceFixture
{
};

TEST_F(WorkspaceAgentEnvironmentWritingTest, WritingAClosedDocumentEditsItInATabNotOnDisk)
{
    put(u"a.md"_s, "# Title\n\nOld text\n");
    // The text arrives with CR LF line ends but is compared and returned with LF, so the line ends
    // alone do not count as a change.
    const auto receipt
        = m_env->write(AgentWrite { u"a.md"_s, u"# Title\r\n\r\nNew text\r\n"_s, {}, false });
    ASSERT_TRUE(receipt) << qPrintable(messageOf(receipt.error()));
    EXPECT_EQ(*receipt, (AgentWriteReceipt { u"a.md"_s, false, u"# Title\n\nNew text\n"_s }));
    const AgentWindow::TabId tab = *m_window->currentTab();
    EXPECT_EQ(m_window->fileLocation(tab), inside(u"a.md"_s));
    EXPECT_TRUE(m_window->isDirty(tab));
    // The file keeps its old text until the user saves the tab.
    EXPECT_EQ(bytes(u"a.md"_s), "# Title\n\nOld text\n");

    EditorController& editor = m_window->testEditor(tab).richEditor();
    // A single undo must take back the whole write.
    editor.textView()->undo();
    EXPECT_EQ(text(tab), u"# Title\n\nOld text\n"_s);
    // Undoing in the editor does not remove the journal step, so the turn still lists the
    // document.
    EXPECT_EQ(m_env->endTurn(), QStringList { u"a.md"_s });
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, WritingTheSameTextRecordsNothing)
{
    put(u"a.md"_s, "same\n");
    open(u"a.md"_s);
    const auto receipt = m_env->write(AgentWrite { u"a.md"_s, u"same\n"_s, {}, false });
    ASSERT_TRUE(receipt) << qPrintable(messageOf(receipt.error()));
    EXPECT_EQ(receipt->text, u"same\n"_s);
    // Without a step, a revert has nothing to undo and the turn does not list the document.
    EXPECT_TRUE(m_env->journal().isEmpty());
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, WritingInSourceModeReplacesTheSourceText)
{
    put(u"a.md"_s, "old\n");
    const AgentWindow::TabId tab = open(u"a.md"_s);
    m_window->testEditor(tab).setSourceMode(true);
    // With no path given, the write goes to the current document. In source mode the Markdown is
    // kept as typed, asterisks included.
    const auto receipt = m_env->write(AgentWrite { std::nullopt, u"*new*\n"_s, {}, false });
    ASSERT_TRUE(receipt) << qPrintable(messageOf(receipt.error()));
    EXPECT_EQ(m_window->testEditor(tab).sourceText(), u"*new*\n"_s);
    EXPECT_EQ(receipt->text, u"*new*\n"_s);
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, CreatingWritesANewDocumentAndOpensIt)
{
    // The name gets the extension .md, and the missing notes folder is created along with the
    // file.
    const auto receipt
        = m_env->write(AgentWrite { u"notes/idea"_s, u"Idea\r\nline\r\n"_s, {}, true });
    ASSERT_TRUE(receipt) << qPrintable(messageOf(receipt.error()));
    EXPECT_EQ(*receipt, (AgentWriteReceipt { u"notes/idea.md"_s, true, u"Idea\nline\n"_s }));
    EXPECT_EQ(bytes(u"notes/idea.md"_s), "Idea\nline\n");
    EXPECT_EQ(m_window->fileLocation(*m_window->currentTab()), inside(u"notes/idea.md"_s));
    ASSERT_EQ(m_env->journal().steps().size(), 1);
    EXPECT_TRUE(std::holds_alternative<CreateStep>(m_env->journal().steps().first()));
    EXPECT_EQ(m_env->endTurn(), QStringList { u"notes/idea.md"_s });
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, CreatingRefusesTakenHiddenAndUncreatablePlaces)
{
    put(u"notes/idea.md"_s, "taken\n");
    // Creating a file through this link would place it outside the workspace, so the link's target
    // decides, although nothing exists there yet.
    link(outside(u"new.md"_s), u"dangling.md"_s);
    struct Case
    {
        const char* path;
        bool create;
        QString message;
    };
    // The first case is taken because notes/idea becomes notes/idea.md, but the message repeats
    // the path as given. The third does not ask for creation, so its message points to the tool
    // that creates files.
    const Case cases[] = {
        { "notes/idea", true, u"A file already exists at notes/idea."_s },
        { ".drafts/a.md", true, u"Hidden files are not allowed."_s },
        { "missing.md", false, u"File not found: missing.md. Use write_file to create it."_s },
        { "dangling.md", true,
            u"“dangling.md” is outside the workspace folder. Only files inside the workspace "
            u"can be used."_s },
        { "image.png", true,
            u"“image.png” is not a Markdown or text document (.md, .markdown, .txt)."_s },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto receipt
            = m_env->write(AgentWrite { QString::fromUtf8(c.path), u"x\n"_s, {}, c.create });
        ASSERT_FALSE(receipt);
        EXPECT_EQ(messageOf(receipt.error()), c.message);
    }
    EXPECT_EQ(bytes(u"notes/idea.md"_s), "taken\n");
    // A refusal must come before any side effect: no parent folder, file, journal step or tab may
    // be left behind.
    EXPECT_FALSE(FileSystem::itemExists(inside(u".drafts"_s)));
    EXPECT_FALSE(FileSystem::itemExists(inside(u"missing.md"_s)));
    EXPECT_FALSE(FileSystem::itemExists(outside(u"new.md"_s)));
    EXPECT_TRUE(m_env->journal().isEmpty());
    EXPECT_TRUE(m_window->tabs().isEmpty());
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, ReplacingTheSelectionNeedsTheDocumentUnchanged)
{
    put(u"a.md"_s, "one two three\n");
    const AgentWindow::TabId tab = open(u"a.md"_s);
    test::TestTabEditor& editor = m_window->testEditor(tab);
    editor.setSourceMode(true);
    // Offset 4 and length 3 pick "two" out of "one two three", so replacing it with 2 gives "one 2
    // three".
    editor.select(TextRange { 4, 3 });
    // Has to follow the selection, since the turn works with the selection found when it begins.
    m_env->beginTurn();
    const auto receipt = m_env->replaceSelection(u"2"_s);
    ASSERT_TRUE(receipt) << qPrintable(messageOf(receipt.error()));
    EXPECT_EQ(receipt->text, u"one 2 three\n"_s);

    // The first replacement has itself changed the document, so the recorded range no longer fits
    // and cannot be used twice.
    const auto again = m_env->replaceSelection(u"again"_s);
    ASSERT_FALSE(again);
    EXPECT_EQ(messageOf(again.error()),
        u"The document has changed since the user sent the message, so the selection is no "
        u"longer reliable. Use str_replace or replace_lines instead."_s);

    m_env->beginTurn();
    // Leaving source mode counts as a change too, even though nobody edited the text: the recorded
    // range belongs to the source text.
    editor.setSourceMode(false);
    const auto switched = m_env->replaceSelection(u"x"_s);
    ASSERT_FALSE(switched);
    EXPECT_EQ(messageOf(again.error()), messageOf(switched.error()));
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, WithoutAWindowATurnHasNoSelection)
{
    // The window is gone before the turn begins, so no selection is recorded, and the closed
    // window is reported instead of a changed document.
    m_window.reset();
    m_env->beginTurn();
    const auto replaced = m_env->replaceSelection(u"x"_s);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(messageOf(replaced.error()), u"The editor window was closed."_s);
    EXPECT_FALSE(m_env->journal().selection());
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, OpeningShowsDocumentsOnlyAtTheLine)
{
    put(u"notes/a.md"_s, "a\n");
    put(u"tool.sh"_s, "echo\n");
    // The line is handed to the editor as given, even though the document has only one line.
    ASSERT_TRUE(m_env->open(u"notes/a.md"_s, 12));
    const AgentWindow::TabId tab = *m_window->currentTab();
    EXPECT_EQ(m_window->testEditor(tab).scrolledTo(), 12);

    // A file that is no document is not opened in the editor, unless it already is.
    const auto script = m_env->open(u"tool.sh"_s, std::nullopt);
    ASSERT_FALSE(script);
    EXPECT_EQ(messageOf(script.error()),
        u"“tool.sh” is not a Markdown or text document (.md, .markdown, .txt)."_s);
    // Opened through the window, not the agent. Selecting the other tab afterwards makes the next
    // call find this one again, and the count of 2 shows that no second tab was added.
    ASSERT_TRUE(m_window->openFile(inside(u"tool.sh"_s)));
    m_window->select(tab);
    EXPECT_TRUE(m_env->open(u"tool.sh"_s, std::nullopt));
    EXPECT_EQ(m_window->tabs().size(), 2);
}

TEST_F(WorkspaceAgentEnvironmentWritingTest, FocusInTheAssistantPanelComesBack)
{
    put(u"a.md"_s, "a\n");
    put(u"b.md"_s, "b\n");
    QObject panel;
    // The composer is a child of the panel: focus anywhere below the panel counts as being in it.
    QObject composer(&panel);
    m_env->setPanel(&panel);
    m_window->setFocusOwner(&composer);
    // b.md is not open yet, so the write opens a tab for it. The focus must return to the
    // composer, so that the user can go on typing there.
    ASSERT_TRUE(m_env->write(AgentWrite { u"b.md"_s, u"changed\n"_s, {}, false }));
    EXPECT_EQ(m_window->focusOwner(), &composer);

    // This object is not part of the panel, so the focus is not given back and goes to the editor
    // that was opened.
    QObject elsewhere;
    m_window->setFocusOwner(&elsewhere);
    ASSERT_TRUE(m_env->open(u"a.md"_s, std::nullopt));
    EXPECT_EQ(m_window->focusOwner(), m_window->editor(*m_window->currentTab()));
}

} // namespace
} // namespace wendroft
