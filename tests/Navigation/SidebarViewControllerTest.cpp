/*
 * Tests the file sidebar on a real temporary project: listing, revealing, creating, renaming,
 * trashing and following changes made by others. The fixture records the sidebar's callbacks in
 * lists and a counter, so a test acts through clicks, keys or menus and then compares disk, tree
 * and recorded calls. Tests that depend on changes arriving from outside call startWatching() in
 * place of setRoot(), since a change made before the watcher runs could be missed. Each test sets
 * the root itself, which leaves the case without a folder testable.
 */
#include "Navigation/SidebarViewController.h"

#include "Navigation/FileTreeModel.h"
#include "NavigationTestSupport.h"
#include "Platform/FileEvents/FileEventQueue.h"
#include "Platform/FileEvents/WatcherReports.h"
#include "Support/QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <future>

namespace wendroft {
namespace {

// Milliseconds allowed for a change on disk to reach the tree. Waiting stops as soon as the
// condition holds.
constexpr int kWaitMs = 5000;

// A sidebar beside a document in a plain window, over a real folder, with the Trash in a
// temporary data folder.
class SidebarViewControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_data.isValid());
        m_oldData = qgetenv("XDG_DATA_HOME");
        // The Trash is looked up below this folder on Linux, so the redirection must be in place
        // before anything is deleted. Otherwise test files would land in the user's own Trash.
        qputenv("XDG_DATA_HOME", m_data.path().toUtf8());
        // A named subfolder gives the title label a known text, and resolving links first keeps
        // string comparisons of paths valid.
        root = QDir(m_dir.path()).canonicalPath() + "/project";
        // The image and the file in the hidden folder are there to be left out of the tree; the
        // others are documents at several depths.
        for (const char* name : { "docs/readme.md", "docs/guide.md", "docs/2024/plan.md",
                 "notes.md", "ideas.md", "archive/old.md", "image.png", ".git/config" })
            testing::writeFile(at(name));

        window.resize(760, 500);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        sidebar = new SidebarViewController(&window);
        sidebar->setFixedWidth(260);
        layout->addWidget(sidebar);
        layout->addWidget(new QPlainTextEdit(&window));
        sidebar->onOpenFile = [this](const QString& path) { opened.append(path); };
        sidebar->onRenamed
            = [this](const QString& from, const QString& to) { renamed.append(from + " > " + to); };
        sidebar->onTrashed = [this](const QString& path) { trashed.append(path); };
        // Only counted, as the callback has no path. Tests compare the count before and after,
        // because one change on disk may be reported more than once.
        sidebar->onFilesChanged = [this] { ++filesChanged; };
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldData); }

    QString at(const QString& relative) const { return root + u'/' + relative; }
    FileTreeModel* model() const
    {
        // Relies on the sidebar giving its tree view a FileTreeModel directly. A proxy model in
        // between would make this cast invalid.
        return static_cast<FileTreeModel*>(sidebar->outline()->model());
    }
    QModelIndex indexOf(const QString& relative) const
    {
        // Gives an invalid index when the tree has no node for the path, which tests use to wait
        // for rows to appear or go away.
        const auto node = sidebar->root()->find(at(relative));
        return node ? model()->indexFor(node.get()) : QModelIndex();
    }
    QString selected() const
    {
        // An empty string means that no row is selected.
        const auto rows = sidebar->outline()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : model()->node(rows.first())->path();
    }
    void clickRow(const QString& relative)
    {
        auto* view = sidebar->outline();
        const QModelIndex index = indexOf(relative);
        // Stops this helper, not the test, when the row is missing.
        ASSERT_TRUE(index.isValid()) << relative.toStdString();
        // Rows outside the visible part have to be scrolled in first, or the click would miss the
        // viewport.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    // The name field, which also holds the window's keyboard.
    QLineEdit* nameEditor() const
    {
        // Null when no rename is under way. Tests that end one check for that, so a missing field
        // is not a failure here.
        QLineEdit* field = sidebar->renameField();
        EXPECT_TRUE(field == nullptr || window.focusWidget() == field);
        return field;
    }
    void startWatching()
    {
        sidebar->setRoot(root);
        // The watcher starts on its queue; a job queued after the start runs after it.
        std::promise<void> started;
        FileEventQueue::shared().async([&] { started.set_value(); });
        // Blocks until the queue has passed the start, so files written by a test from here on
        // fall into the watched period.
        started.get_future().wait();
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_data;
    QByteArray m_oldData;
    QString root;
    QWidget window;
    SidebarViewController* sidebar = nullptr;
    QStringList opened;
    QStringList renamed;
    QStringList trashed;
    int filesChanged = 0;
};

TEST_F(SidebarViewControllerTest, ListsFoldersFirstAndOnlyDocuments)
{
    sidebar->setRoot(root);
    EXPECT_EQ(sidebar->titleLabel()->text(), "project");
    EXPECT_EQ(sidebar->titleLabel()->toolTip(), root);
    QStringList rows;
    for (int row = 0; row < model()->rowCount(); ++row)
        rows.append(model()->index(row, 0).data().toString());
    // Folders come before files, each group by name. "image.png" and ".git" exist on disk but are
    // missing here.
    EXPECT_EQ(rows, (QStringList { "archive", "docs", "ideas.md", "notes.md" }));
    EXPECT_FALSE(sidebar->emptyView()->isVisible());
    sidebar->reveal(at("docs/readme.md"));
    testing::saveScreenshot(window, "sidebar");
}

TEST_F(SidebarViewControllerTest, WithoutAFolderOffersToChooseOne)
{
    int chooses = 0;
    sidebar->onChooseFolder = [&] { ++chooses; };
    // The fixture has not set a root, so this is the sidebar's first state.
    EXPECT_TRUE(sidebar->emptyView()->isVisible());
    EXPECT_FALSE(sidebar->outline()->isVisible());
    auto* button = sidebar->emptyView()->findChild<QPushButton*>();
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(chooses, 1);
    // Without a folder there is no place for new items, so the menu is empty even for a click
    // beside the rows.
    EXPECT_TRUE(sidebar->contextMenu({})->isEmpty());
    testing::saveScreenshot(window, "sidebar-empty");
}

TEST_F(SidebarViewControllerTest, SameRootAgainKeepsTreeAndExpansion)
{
    sidebar->setRoot(root);
    sidebar->outline()->expand(indexOf("docs"));
    const auto node = sidebar->root();
    // The same folder spelled with a final slash must not count as a new root. A rebuilt tree
    // would have another root node and lose what was expanded.
    sidebar->setRoot(root + "/");
    EXPECT_EQ(sidebar->root(), node);
    EXPECT_TRUE(sidebar->outline()->isExpanded(indexOf("docs")));
}

TEST_F(SidebarViewControllerTest, OutsideChangesKeepExpansionAndSelection)
{
    startWatching();
    // Revealing a nested file loads and expands the folders on its way, which is what the reload
    // below has to keep.
    sidebar->reveal(at("docs/2024/plan.md"));
    ASSERT_EQ(selected(), at("docs/2024/plan.md"));
    ASSERT_TRUE(sidebar->outline()->isExpanded(indexOf("docs/2024")));
    const int changesBefore = filesChanged;

    testing::writeFile(at("docs/2024/new.md"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return indexOf("docs/2024/new.md").isValid(); }, kWaitMs));
    EXPECT_TRUE(sidebar->outline()->isExpanded(indexOf("docs")));
    EXPECT_TRUE(sidebar->outline()->isExpanded(indexOf("docs/2024")));
    EXPECT_EQ(selected(), at("docs/2024/plan.md"));
    // One write can cause several reports, so the test asks for more than before instead of an
    // exact number.
    EXPECT_GT(filesChanged, changesBefore);
    EXPECT_TRUE(opened.isEmpty()) << "a reload selects the open document without opening it";

    testing::writeFile(at("archive/never-loaded.md"));
    // Nothing in the tree is meant to change here, so there is no row to wait for. The test waits
    // until the watchers have reported, and the check then has meaning.
    ASSERT_TRUE(test::waitUntilWatchersReported());
    // A folder's children have no value until they are read, which differs from a folder read and
    // found empty.
    EXPECT_FALSE(sidebar->root()->find(at("archive"))->children().has_value())
        << "a folder never shown is not read";

    ASSERT_TRUE(QFile::remove(at("docs/2024/plan.md")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !indexOf("docs/2024/plan.md").isValid(); }, kWaitMs));
    // The selection is not passed to a neighbouring row when its file disappears, since selecting
    // a document could open it.
    EXPECT_EQ(selected(), QString());
}

TEST_F(SidebarViewControllerTest, NewDocumentsStartInRenameModeAndOpenWhenItEnds)
{
    sidebar->setRoot(root);
    // Entry 0 of this menu makes a document and entry 1 a folder.
    sidebar->newMenu()->actions().at(0)->trigger();
    ASSERT_TRUE(QFileInfo::exists(at("Untitled.md")));
    auto* editor = nameEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "Untitled.md");
    // Only the part before the extension is selected, so typing replaces the name and leaves ".md"
    // in place: "Plan" becomes "Plan.md" below.
    EXPECT_EQ(editor->selectedText(), "Untitled");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(opened, QStringList { at("Untitled.md") }) << "cancelled, still opened";

    // "Untitled.md" is still there from the cancelled rename, so the next free name is "Untitled
    // 2.md".
    sidebar->newMenu()->actions().at(0)->trigger();
    ASSERT_TRUE(QFileInfo::exists(at("Untitled 2.md")));
    editor = nameEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedText(), "Untitled 2");
    QTest::keyClicks(editor, "Plan");
    QTest::keyClick(editor, Qt::Key_Return);
    // The document is opened when the rename ends, under its final name, so the path "Untitled
    // 2.md" never reaches the callback.
    EXPECT_EQ(opened.last(), at("Plan.md"));
    EXPECT_TRUE(QFileInfo::exists(at("Plan.md")));
    EXPECT_FALSE(QFileInfo::exists(at("Untitled 2.md")));
}

TEST_F(SidebarViewControllerTest, NewFolderGoesIntoTheSelectedFolder)
{
    sidebar->setRoot(root);
    // A click both selects and expands the folder; the selection decides where the new one goes.
    clickRow("docs");
    sidebar->newMenu()->actions().at(1)->trigger();
    EXPECT_TRUE(QFileInfo(at("docs/New Folder")).isDir());
    auto* editor = nameEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedText(), "New Folder");
    QTest::keyClick(editor, Qt::Key_Escape);
    // Ending the rename opens new documents but not new folders.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(sidebar->outline()->isExpanded(indexOf("docs")));
}

TEST_F(SidebarViewControllerTest, RenamingCleansTheNameAndKeepsTheExtension)
{
    // Watching is needed because the loop writes notes.md again from outside the sidebar and waits
    // for its row.
    startWatching();
    const struct
    {
        const char* typed;
        const char* result; // empty: unchanged
    } cases[] = {
        { "a/b", "a-b.md" }, { "  c:d.txt ", "c-d.txt" }, { "   ", "" },
        { "ideas", "" }, // onto an existing name: a beep, nothing else
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The first two cases rename the file away. The row must be back before it can be clicked.
        if (!QFileInfo::exists(at("notes.md"))) {
            testing::writeFile(at("notes.md"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return indexOf("notes.md").isValid(); }, kWaitMs));
        }
        clickRow("notes.md");
        QTest::keyClick(sidebar->outline(), Qt::Key_Return);
        auto* editor = nameEditor();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->selectedText(), "notes");
        // Replaces the whole text, extension included, so an ".md" in the result was added by the
        // rename.
        editor->setText(c.typed);
        QTest::keyClick(editor, Qt::Key_Return);
        if (*c.result) {
            EXPECT_TRUE(QFileInfo::exists(at(c.result)));
            EXPECT_FALSE(QFileInfo::exists(at("notes.md")));
            EXPECT_EQ(renamed.last(), at("notes.md") + " > " + at(c.result));
        } else {
            EXPECT_TRUE(QFileInfo::exists(at("notes.md")));
            EXPECT_TRUE(indexOf("notes.md").isValid());
        }
    }
    // Only the first two cases report a rename. The blank name and the one already taken leave the
    // file alone and call nothing.
    EXPECT_EQ(renamed.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(at("ideas.md")));
}

TEST_F(SidebarViewControllerTest, EscapeCancelsARename)
{
    sidebar->setRoot(root);
    clickRow("docs");
    QTest::keyClick(sidebar->outline(), Qt::Key_Return);
    auto* editor = nameEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->selectedText(), "docs") << "a folder's whole name";
    editor->setText("other");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(QFileInfo(at("docs")).isDir());
    EXPECT_TRUE(renamed.isEmpty());
    EXPECT_EQ(indexOf("docs").data().toString(), "docs");
}

TEST_F(SidebarViewControllerTest, ARenameOutlivesTheWindowLosingTheKeyboard)
{
    sidebar->setRoot(root);
    clickRow("ideas.md");
    QTest::keyClick(sidebar->outline(), Qt::Key_Return);
    auto* editor = nameEditor();
    ASSERT_TRUE(editor);
    // Sent by hand to imitate another window becoming active. The focus reason is what tells this
    // from the user moving to another field.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(editor, &away);
    ASSERT_EQ(sidebar->renameField(), editor) << "another application took the keyboard";
    editor->setText("plans");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(sidebar->renameField(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(at("plans.md")));
    EXPECT_EQ(renamed, QStringList { at("ideas.md") + " > " + at("plans.md") });
}

TEST_F(SidebarViewControllerTest, ControlDeleteMovesToTheTrashWithoutAsking)
{
    sidebar->setRoot(root);
    clickRow("archive");
    // Only plain Return starts a rename. This must be tried before the delete, while the row is
    // still there.
    QTest::keyClick(sidebar->outline(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(nameEditor(), nullptr) << "Shift-Return is the tree's own";
    QTest::keyClick(sidebar->outline(), Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_FALSE(QFileInfo::exists(at("archive")));
    // Deleted items lie in Trash/files below the data folder, as in the freedesktop.org layout, so
    // this also shows that the redirection took effect.
    EXPECT_TRUE(QFileInfo(m_data.path() + "/Trash/files/archive").isDir());
    EXPECT_EQ(trashed, QStringList { at("archive") });
    EXPECT_FALSE(indexOf("archive").isValid());
}

TEST_F(SidebarViewControllerTest, SelectingADocumentOpensItUnlessItIsOpen)
{
    sidebar->setRoot(root);
    // Revealing a path marks it as the document already open, so clicking its row afterwards must
    // not open it again.
    sidebar->reveal(at("ideas.md"));
    clickRow("ideas.md");
    EXPECT_TRUE(opened.isEmpty());
    // The row below "ideas.md" is "notes.md". Moving by key opens a document just as a click does.
    QTest::keyClick(sidebar->outline(), Qt::Key_Down);
    EXPECT_EQ(opened, QStringList { at("notes.md") });
    clickRow("docs");
    EXPECT_EQ(opened.size(), 1) << "a folder is not opened";
    EXPECT_TRUE(sidebar->outline()->isExpanded(indexOf("docs"))) << "a click expands it";
    // A second click on the same folder folds it up again.
    clickRow("docs");
    EXPECT_FALSE(sidebar->outline()->isExpanded(indexOf("docs")));
}

TEST_F(SidebarViewControllerTest, RevealSelectsInsideAndClearsOutside)
{
    sidebar->setRoot(root);
    sidebar->reveal(at("docs/2024/plan.md"));
    EXPECT_EQ(selected(), at("docs/2024/plan.md"));
    EXPECT_TRUE(sidebar->outline()->isExpanded(indexOf("docs/2024")));
    // A path outside the root has no row, so the earlier selection must go instead of pointing at
    // a document that is no longer the open one.
    sidebar->reveal("/elsewhere/x.md");
    EXPECT_EQ(selected(), QString());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SidebarViewControllerTest, ContextMenuCopiesThePath)
{
    sidebar->setRoot(root);
    const auto menu = sidebar->contextMenu(indexOf("notes.md"));
    QStringList titles;
    for (const auto* action : menu->actions())
        titles.append(action->isSeparator() ? "-" : action->text());
    // Separators count as entries, so adding one changes this number too.
    EXPECT_EQ(titles.size(), 8);
    // Copying the path is found by its place at the end, so an entry added after it would be
    // triggered instead.
    menu->actions().last()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), at("notes.md"));
    // An invalid index stands for the space below the rows. With a folder set it offers the two
    // entries for new items, unlike the empty menu without one.
    EXPECT_EQ(sidebar->contextMenu({})->actions().size(), 2) << "below the rows: new items";
}

} // namespace
} // namespace wendroft
