/*
 * Checks what the agent can see: which paths may be read, what a folder listing contains and how
 * the editor state is described. A path is resolved against the workspace folder first, links
 * included, and refused if it leads outside, unless it names a document that is already open.
 * Reading takes the text of an open tab before the file on disk and opens no tab of its own.
 * Refusals are compared by their full message.
 */
#include "AI/Integration/WorkspaceAgentEnvironment.h"

#include "AI/Integration/WorkspaceListing.h"
#include "WorkspaceFixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;
using test::messageOf;

class WorkspaceAgentEnvironmentTest : public test::WorkspaceFixture
{
};

QString outsideRefusal(const QString& path)
{
    return u"“"_s + path
        + u"” is outside the workspace folder. Only files inside the workspace can be used."_s;
}

TEST_F(WorkspaceAgentEnvironmentTest, PathsResolveInsideTheWorkspaceAndNowhereElse)
{
    put(u"notes/a.md"_s, "# A\n");
    // The file exists, so these cases can only be refused for where it lies, not because it is
    // missing.
    put(outside(u"secret.md"_s), "secret\n");
    link(outside(QString()), u"linkOut"_s);
    // Nothing exists at the target. The link must be followed all the same, or the path would pass
    // as a missing file inside the workspace.
    link(outside(u"new.md"_s), u"dangling.md"_s);
    struct Case
    {
        const char* name;
        QString path;
        QString refusal; // empty: reads notes/a.md
    };
    // The accepted spellings must all come back as notes/a.md, so one document has one path.
    // Through linkOut the refusal is the same whether or not the target exists.
    const Case cases[] = {
        { "Plain", u"notes/a.md"_s, {} },
        { "DotSlash", u"./notes/a.md"_s, {} },
        { "DotDotBackIn", u"notes/../notes/a.md"_s, {} },
        { "SurroundingWhiteSpace", u"  notes/a.md \n"_s, {} },
        { "DotDotOut", u"../outside/secret.md"_s, outsideRefusal(u"../outside/secret.md"_s) },
        { "LinkOutExisting", u"linkOut/secret.md"_s, outsideRefusal(u"linkOut/secret.md"_s) },
        { "LinkOutMissing", u"linkOut/new.md"_s, outsideRefusal(u"linkOut/new.md"_s) },
        { "DanglingLinkOut", u"dangling.md"_s, outsideRefusal(u"dangling.md"_s) },
        { "AbsoluteOutside", outside(u"secret.md"_s), outsideRefusal(outside(u"secret.md"_s)) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = m_env->read(c.path);
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(document) << qPrintable(messageOf(document.error()));
            EXPECT_EQ(*document, (AgentDocument { u"notes/a.md"_s, u"# A\n"_s, false, false }));
        } else {
            ASSERT_FALSE(document);
            EXPECT_EQ(messageOf(document.error()), c.refusal);
        }
    }
    EXPECT_TRUE(m_window->tabs().isEmpty()); // reading opens nothing
}

TEST_F(WorkspaceAgentEnvironmentTest, AnOpenFileOutsideIsUsableByItsAbsolutePath)
{
    const QString secret = put(outside(u"open.md"_s), "open outside\n");
    // Being open in a tab is what makes this path usable; an absolute path outside is refused
    // otherwise.
    ASSERT_TRUE(m_window->openFile(secret));
    const auto document = m_env->read(secret);
    ASSERT_TRUE(document) << qPrintable(messageOf(document.error()));
    // The document has no path relative to the workspace, so the absolute one identifies it here
    // and in openPaths.
    EXPECT_EQ(document->path, secret);
    EXPECT_TRUE(document->isOpen);
    EXPECT_EQ(m_env->editorState().openPaths, QStringList { secret });
}

TEST_F(WorkspaceAgentEnvironmentTest, WithoutAFolderOnlyOpenDocumentsAreUsable)
{
    withoutFolder();
    const QString file = put(outside(u"open.md"_s), "open\n");
    ASSERT_TRUE(m_window->openFile(file));
    // An untitled document has no file, so its title takes the place of a path, both for reading
    // and in openPaths.
    m_window->addUntitled(u"Untitled 2"_s, u"draft\n"_s);
    const QString noFolder = WorkspaceAgentEnvironment::noFolderMessage();

    // A relative path has no folder to start from, and it is not matched against the names of open
    // files.
    const auto relative = m_env->read(u"open.md"_s);
    ASSERT_FALSE(relative);
    EXPECT_EQ(messageOf(relative.error()), noFolder);
    const auto listing = m_env->listFiles(std::nullopt, AgentEnvironment::Depth::Recursive);
    ASSERT_FALSE(listing);
    EXPECT_EQ(messageOf(listing.error()), noFolder);
    const auto untitled = m_env->read(u"Untitled 2"_s);
    ASSERT_TRUE(untitled) << qPrintable(messageOf(untitled.error()));
    EXPECT_EQ(untitled->text, u"draft\n"_s);
    const auto absolute = m_env->read(file);
    ASSERT_TRUE(absolute) << qPrintable(messageOf(absolute.error()));
    EXPECT_EQ(absolute->text, u"open\n"_s);
    EXPECT_EQ(m_env->editorState().openPaths, (QStringList { file, u"Untitled 2"_s }));
}

TEST_F(WorkspaceAgentEnvironmentTest, ListingSortsByNameWithFolderContentsAfterTheirFolder)
{
    put(u"File10.md"_s, "");
    put(u"file2.md"_s, "");
    put(u"Docs/b.md"_s, "");
    put(u"Docs/a.txt"_s, "");
    put(u"picture.png"_s, "");
    put(u".hidden/c.md"_s, "");
    put(u"node_modules/d.md"_s, "");
    // Names are compared without regard to case and with digits as numbers, which puts file2.md
    // before File10.md. The picture, the hidden folder and node_modules are left out.
    const QList<AgentFileEntry> all {
        { u"Docs"_s, true },
        { u"Docs/a.txt"_s, false },
        { u"Docs/b.md"_s, false },
        { u"file2.md"_s, false },
        { u"File10.md"_s, false },
    };
    // The workspace folder's own name is also accepted as a way to say its root.
    const QString name = QDir(inside(QString())).dirName();
    for (const QString& base : { u"."_s, u"/"_s, u" "_s, name, name + u"/"_s }) {
        SCOPED_TRACE(base.toStdString());
        const auto listed = m_env->listFiles(base, AgentEnvironment::Depth::Recursive);
        ASSERT_TRUE(listed) << qPrintable(messageOf(listed.error()));
        EXPECT_EQ(*listed, all);
    }
    const auto flat = m_env->listFiles(std::nullopt, AgentEnvironment::Depth::TopLevel);
    ASSERT_TRUE(flat);
    // Entries 0, 3 and 4 are Docs, file2.md and File10.md: the folder itself is listed, its
    // contents are not.
    EXPECT_EQ(*flat, (QList<AgentFileEntry> { all[0], all[3], all[4] }));
    const auto folder = m_env->listFiles(u"Docs"_s, AgentEnvironment::Depth::Recursive);
    ASSERT_TRUE(folder);
    // Entries 1 and 2 are the files in Docs. Their paths stay relative to the workspace, so they
    // can be passed on to read, and the listed folder is not an entry itself.
    EXPECT_EQ(*folder, all.mid(1, 2));
    // The file exists but is no folder, so it is reported as a folder that was not found.
    const auto file = m_env->listFiles(u"file2.md"_s, AgentEnvironment::Depth::Recursive);
    ASSERT_FALSE(file);
    EXPECT_EQ(messageOf(file.error()), u"Folder not found: file2.md"_s);
}

TEST_F(WorkspaceAgentEnvironmentTest, ListingStopsAtTheEntryCapAndTheDepthLimit)
{
    QString deep;
    // With kMaxDepth at 8 this nests ten folders, d0 to d9, one more than a listing may show.
    for (int depth = 0; depth <= WorkspaceListing::kMaxDepth + 1; ++depth)
        deep += u"d"_s + QString::number(depth) + u'/';
    put(deep + u"bottom.md"_s, "");
    const auto nested = m_env->listFiles(std::nullopt, AgentEnvironment::Depth::Recursive);
    ASSERT_TRUE(nested);
    // Folders d0 to d8 are listed; d8 is not walked into, so d9 and the file are not.
    ASSERT_EQ(nested->size(), WorkspaceListing::kMaxDepth + 1);
    // The literal name ties this check to a kMaxDepth of 8; changing the constant means changing
    // it too.
    EXPECT_TRUE(nested->last().path.endsWith(u"/d8"_s));

    // Fifty files more than the cap. The listing is cut off at the cap and still succeeds, so its
    // size is the only sign that entries are left out.
    for (int i = 0; i < WorkspaceListing::kMaxEntries + 50; ++i)
        put(u"many/n"_s + QString::number(i) + u".md"_s, "");
    const auto many = m_env->listFiles(std::nullopt, AgentEnvironment::Depth::Recursive);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), WorkspaceListing::kMaxEntries);
}

TEST_F(WorkspaceAgentEnvironmentTest, ListingNeverWalksThroughLinksOrLoops)
{
    put(outside(u"private/secret.md"_s), "");
    link(outside(u"private"_s), u"linkOut"_s);
    put(u"notes/a.md"_s, "");
    // The link leads back to the root, so a walk that followed it would find notes/loop/notes/loop
    // and so on.
    link(inside(QString()), u"notes/loop"_s);
    const auto listed = m_env->listFiles(std::nullopt, AgentEnvironment::Depth::Recursive);
    ASSERT_TRUE(listed);
    // The links are not even listed as entries, so neither linkOut nor notes/loop appears.
    EXPECT_EQ(
        *listed, (QList<AgentFileEntry> { { u"notes"_s, true }, { u"notes/a.md"_s, false } }));
    // Naming the link directly is refused as well, because the folder to list is resolved before
    // the walk starts.
    const auto out = m_env->listFiles(u"linkOut"_s, AgentEnvironment::Depth::Recursive);
    ASSERT_FALSE(out);
    EXPECT_EQ(messageOf(out.error()), outsideRefusal(u"linkOut"_s));
}

TEST_F(WorkspaceAgentEnvironmentTest, ReadingTellsOpenEditedDocumentsFromFilesOnDisk)
{
    put(u"open.md"_s, "on disk\n");
    put(u"closed.md"_s, "closed text\n");
    const AgentWindow::TabId tab = open(u"open.md"_s);
    m_window->testEditor(tab).richEditor().markdownApplier().applyMarkdown(u"edited\n"_s);

    const auto edited = m_env->read(u"open.md"_s);
    ASSERT_TRUE(edited) << qPrintable(messageOf(edited.error()));
    // The two flags tell that the document is open in a tab and that it has unsaved edits. The
    // text is the tab's, not the one on disk.
    EXPECT_EQ(*edited, (AgentDocument { u"open.md"_s, u"edited\n"_s, true, true }));
    const auto closed = m_env->read(u"closed.md"_s);
    ASSERT_TRUE(closed) << qPrintable(messageOf(closed.error()));
    EXPECT_EQ(*closed, (AgentDocument { u"closed.md"_s, u"closed text\n"_s, false, false }));
    // A blank path means the current document. That is still open.md, since reading closed.md
    // opened no tab.
    const auto current = m_env->read(u"  "_s);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->path, u"open.md"_s);
    EXPECT_EQ(m_window->tabs().size(), 1);
}

TEST_F(WorkspaceAgentEnvironmentTest, ReadingRefusesWhatIsNoDocument)
{
    // The extension is matched without regard to case.
    put(u"NOTES.MD"_s, "upper\n");
    // A hidden document can be read by its path, although listings skip hidden folders.
    put(u".drafts/hidden.md"_s, "hidden\n");
    put(u"picture.png"_s, "png");
    // 6,000,000 bytes are reported as 6000 KB, so the message counts 1000 bytes to a KB.
    put(u"big.md"_s, QByteArray(6'000'000, 'x'));
    struct Case
    {
        const char* path;
        QString message; // empty: readable
        bool isNotFound = false;
    };
    const Case cases[] = {
        { "NOTES.MD", {} },
        { ".drafts/hidden.md", {} },
        { "picture.png",
            u"“picture.png” is not a Markdown or text document (.md, .markdown, .txt)."_s },
        { "big.md", u"The file is too large to read (6000 KB)."_s },
        { "missing.md", u"File not found: missing.md"_s, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto read = m_env->read(QString::fromUtf8(c.path));
        EXPECT_EQ(read.has_value(), c.message.isEmpty());
        if (!read) {
            EXPECT_EQ(messageOf(read.error()), c.message);
            // The error must be a failure with a kind, not a cancellation. Only the missing file
            // has the kind NotFound, which lets callers tell it from a refusal.
            const auto* failure = std::get_if<ToolFailure>(&read.error());
            ASSERT_NE(failure, nullptr);
            EXPECT_EQ(failure->kind == ToolFailure::Kind::NotFound, c.isNotFound);
        }
    }
}

TEST_F(WorkspaceAgentEnvironmentTest, RestoredTabIsLoadedWhenRead)
{
    put(u"later.md"_s, "restored\n");
    const AgentWindow::TabId tab = m_window->addRestored(inside(u"later.md"_s));
    const auto read = m_env->read(u"later.md"_s);
    ASSERT_TRUE(read) << qPrintable(messageOf(read.error()));
    EXPECT_EQ(*read, (AgentDocument { u"later.md"_s, u"restored\n"_s, true, false }));
    // The read must have loaded the restored tab, so there is now a file behind it.
    EXPECT_NE(m_window->file(tab), nullptr);
}

TEST_F(WorkspaceAgentEnvironmentTest, EditorStateDescribesTheCurrentDocument)
{
    // Three lines: one, an empty one and two. The final line end does not count as a fourth.
    put(u"notes/a.md"_s, "one\n\ntwo\n");
    const AgentWindow::TabId tab = open(u"notes/a.md"_s);
    m_window->testEditor(tab).setCaretLine(3);
    m_window->addUntitled(u"Untitled"_s, QString());
    // Makes notes/a.md the current document, whichever tab was current after adding the untitled
    // one.
    m_window->select(tab);
    AgentEditorState expected;
    expected.workspaceName = u"workspace"_s;
    expected.activePath = u"notes/a.md"_s;
    expected.lineCount = 3;
    expected.caretLine = 3;
    expected.openPaths = { u"notes/a.md"_s, u"Untitled"_s };
    EXPECT_EQ(m_env->editorState(), expected);

    // The environment outlives the window and has to notice that it is gone. The state then falls
    // back to its defaults with isUntitled set, and even a file that is still on disk cannot be
    // read.
    m_window.reset();
    AgentEditorState gone;
    gone.isUntitled = true;
    EXPECT_EQ(m_env->editorState(), gone);
    const auto read = m_env->read(u"notes/a.md"_s);
    ASSERT_FALSE(read);
    EXPECT_EQ(messageOf(read.error()), u"The editor window was closed."_s);
}

} // namespace
} // namespace wendroft
