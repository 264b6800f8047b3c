/*
 * Checks the life of a document tab: created without an editor, loaded by install, suspended to
 * save its editor, and installed again. Suspension keeps the path, selection and mode on the tab,
 * and the next install uses them up, so the tests follow those fields along with what the editor
 * shows. The dirty state rests on comparing revisions, which some tests set by hand.
 */
#include "Workspace/DocumentTab.h"

#include "Platform/Text/TextView.h"
#include "Workspace/EditorViewController.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

class DocumentTabFixture : public ::testing::Test
{
protected:
    // Each call overwrites the same doc.md, so files from one test share a path. The file is
    // closed before it is read, so that the bytes are on disk. A failed read records a test
    // failure and gives null.
    std::shared_ptr<MarkdownFile> file(const QByteArray& bytes)
    {
        const QString path = m_folder.filePath(QStringLiteral("doc.md"));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        auto read = MarkdownFile::read(path);
        EXPECT_TRUE(read);
        return read ? *read : nullptr;
    }

    QTemporaryDir m_folder;
};

TEST_F(DocumentTabFixture, ATabWithoutAPaneIsNeverDirtyAndAskingForItsEditorLoadsNothing)
{
    DocumentTab tab;
    // A saved revision of 7 matches no editor, yet the tab must not count as changed while it has
    // nothing to compare.
    tab.savedRevision = 7;
    tab.deferredURL = m_folder.filePath(QStringLiteral("doc.md"));
    EXPECT_FALSE(tab.isDirty());
    int configured = 0;
    tab.configureEditor = [&](EditorViewController&) { ++configured; };
    tab.editor();
    // The second request must reuse the first editor, so the hook runs once. The deferred path
    // stays pending, because creating an editor is not loading the file.
    tab.editor();
    EXPECT_EQ(configured, 1);
    EXPECT_TRUE(tab.needsLoad());
    EXPECT_FALSE(tab.file);
}

TEST_F(DocumentTabFixture, InstallIsCleanAndRestoresASelectionThatStillFits)
{
    struct Case
    {
        const char* name;
        TextRange saved;
        std::optional<TextRange> restored; // none: the caret stays at the start
    };
    // The text has six units. A selection of 50 from 4 is cut to the 2 that remain, while one that
    // starts at 40 has nothing left to keep.
    const Case cases[] = {
        { "InsideIsKept", { 2, 3 }, TextRange { 2, 3 } },
        { "RunningPastTheEndIsShortened", { 4, 50 }, TextRange { 4, 2 } },
        { "BeyondTheTextIsDropped", { 40, 1 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentTab tab;
        // Set before install, which applies it and clears it, so that a later load cannot restore
        // it again.
        tab.resumeSelection = c.saved;
        tab.install(file("abcde\n"), QStringLiteral("abcde\n"), std::nullopt, StartMode::Source);
        EXPECT_FALSE(tab.isDirty());
        EXPECT_EQ(tab.editorVC().activeTextView()->selectedRange(),
            c.restored.value_or(TextRange { 0, 0 }));
        EXPECT_FALSE(tab.resumeSelection);
    }
}

TEST_F(DocumentTabFixture, OnlyACleanTabWithNothingToUndoIsSuspended)
{
    DocumentTab tab;
    tab.install(
        file("# Doc\n\ntext\n"), QStringLiteral("# Doc\n\ntext\n"), std::nullopt, StartMode::Rich);
    TextView* view = tab.editorVC().editor().textView();
    view->setSelectedRange(TextRange { 2, 0 });
    view->insertText(QStringLiteral("x"));
    tab.suspendIfClean();
    EXPECT_TRUE(tab.residentEditor) << "dirty";

    view->undo();
    // Stands in for a save: the revision after the undo becomes the saved one, which leaves the
    // redo history as the only reason to keep the editor.
    tab.savedRevision = tab.editorVC().revision(); // clean again, but with redo history
    tab.suspendIfClean();
    EXPECT_TRUE(tab.residentEditor) << "redo history";

    DocumentTab fresh;
    fresh.install(file("# Doc\n\ntext\n"), QStringLiteral("# Doc\n\ntext\n"), std::nullopt,
        StartMode::Source);
    fresh.editorVC().activeTextView()->setSelectedRange(TextRange { 3, 2 });
    // Taken now, because suspending releases the file.
    const QString path = fresh.file->url();
    fresh.suspendIfClean();
    EXPECT_FALSE(fresh.residentEditor);
    EXPECT_FALSE(fresh.file);
    EXPECT_EQ(fresh.deferredURL, path);
    EXPECT_EQ(fresh.resumeSelection, (TextRange { 3, 2 }));
    EXPECT_TRUE(fresh.resumeSourceMode);

    // Shown again, it opens where the user was, in source mode, once.
    fresh.install(
        file("# Doc\n\ntext\n"), QStringLiteral("# Doc\n\ntext\n"), std::nullopt, StartMode::Rich);
    // install was asked for rich mode, but the mode remembered at suspension wins and is then
    // cleared.
    EXPECT_TRUE(fresh.editorVC().isSourceMode());
    EXPECT_EQ(fresh.editorVC().activeTextView()->selectedRange(), (TextRange { 3, 2 }));
    EXPECT_FALSE(fresh.resumeSourceMode);
}

TEST_F(DocumentTabFixture, BlankMeansWhiteSpaceOnly)
{
    struct Case
    {
        const char* name;
        QString text;
        StartMode start;
        bool blank;
    };
    // In source mode the markup itself is visible text, so three dashes are not blank, while
    // spaces, tabs and line ends are.
    const Case cases[] = {
        { "EmptyRich", QString(), StartMode::Rich, true },
        { "VisibleRich", QStringLiteral("a\n"), StartMode::Rich, false },
        { "SpacesInSource", QStringLiteral("  \n\n\t\n"), StartMode::Source, true },
        { "MarkupInSource", QStringLiteral("---\n"), StartMode::Source, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentTab tab;
        tab.editorVC().load(c.text, std::nullopt, std::nullopt, c.start);
        EXPECT_EQ(tab.isBlank(), c.blank);
    }
}

} // namespace
} // namespace wendroft
