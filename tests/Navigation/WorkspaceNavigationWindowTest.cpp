/*
 * Drives whole workspace windows over a real project folder and checks that the sidebar, the
 * outline, the quick open panel and the editor stay in step. Each test opens a folder or a file
 * through the delegate, sends keys or clicks to the widgets, and reads the state back from the
 * window's controllers. Loading, parsing, searching and saving may finish later than the input
 * that starts them, so their effects are polled with a time limit. Tests wait for one document to
 * show before they send the next input, since that input acts on the current tab.
 */
#include "Workspace/WorkspaceFolder.h"
#include "Workspace/WorkspaceSearch.h"
#include "Workspace/WorkspaceWindowController.h"

#include "App/ShellFixture.h"
#include "Navigation/FileTreeModel.h"
#include "Navigation/OutlineViewController.h"
#include "Navigation/QuickOpenController.h"
#include "Navigation/SidebarViewController.h"
#include "NavigationTestSupport.h"
#include "Platform/Text/TextView.h"
#include "Support/NativePath.h"
#include "Support/QtPrinters.h"
#include "Support/UserDefaults.h"
#include "Support/WindowActivation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/StatusBarView.h"
#include "Workspace/StatusIconButton.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

constexpr int kWaitMs = 10000;

// The program's shell with workspace windows over a real folder, in a home of its own; the
// window is driven by keys and the mouse.
class WorkspaceNavigation : public test::ShellFixture
{
protected:
    // The base set-up is called explicitly because an override replaces it. The headings written
    // here are the titles the outline tests expect.
    void SetUp() override
    {
        ShellFixture::SetUp();
        root = QDir(m_home.path()).canonicalPath() + QStringLiteral("/project");
        testing::writeFile(at("docs/readme.md"), "# Readme\n\nText.\n\n## Install\n\n### Linux\n");
        testing::writeFile(at("notes.md"), "# Notes\n\nFirst.\n\n## Later\n");
        testing::writeFile(at("中文笔记.md"), "# 笔记\n");
    }

    QString at(const QString& relative) const { return root + u'/' + relative; }

    // Opens a path and waits until its window is exposed, so that input can reach it. The checks
    // are EXPECTs because the function returns a value; callers must assert the pointer before
    // they use it.
    WorkspaceWindowController* open(const QString& path)
    {
        auto* window = static_cast<WorkspaceWindowController*>(m_delegate->open(path));
        EXPECT_NE(window, nullptr);
        if (window != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        }
        return window;
    }

    // Polls until the current tab holds this file. A tab may have no file yet, so the pointer is
    // tested before its url is read.
    static bool showsFile(const WorkspaceWindowController* window, const QString& path)
    {
        return QTest::qWaitFor(
            [&] { return window->current().file && window->current().file->url() == path; },
            kWaitMs);
    }

    // Returns the path of the first selected row, or an empty string when nothing is selected. The
    // cast is unchecked and relies on the view using FileTreeModel directly, with no proxy between
    // them.
    static QString selectedInSidebar(const WorkspaceWindowController* window)
    {
        const auto* view = window->sidebar()->outline();
        const auto rows = view->selectionModel()->selectedRows();
        const auto* model = static_cast<const FileTreeModel*>(view->model());
        return rows.isEmpty() ? QString() : model->node(rows.first())->path();
    }

    static QStringList outlineTitles(const WorkspaceWindowController* window)
    {
        QStringList titles;
        for (const auto& item : window->outline()->items())
            titles.append(item.title);
        return titles;
    }

    static void clickSidebarRow(WorkspaceWindowController* window, const QString& path)
    {
        auto* view = window->sidebar()->outline();
        const auto node = window->sidebar()->root()->find(path);
        // Leaves only this helper when the path is not in the tree, so the caller carries on and
        // fails at its own next check.
        ASSERT_TRUE(node) << path.toStdString();
        const auto* model = static_cast<const FileTreeModel*>(view->model());
        const QModelIndex index = model->indexFor(node.get());
        // Scrolling comes first because visualRect is in viewport coordinates: the centre of a row
        // out of sight would lie outside the area that takes the click. For the same reason the
        // click goes to the viewport and not to the view.
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    QString root;
};

TEST_F(WorkspaceNavigation, SidebarOpensDocumentsAndFollowsTheCurrentTab)
{
    WorkspaceWindowController* window = open(root);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->panes().isSidebarShown());
    ASSERT_TRUE(window->sidebar()->root());
    EXPECT_EQ(window->sidebar()->root()->path(), root);

    clickSidebarRow(window, at("notes.md"));
    ASSERT_TRUE(showsFile(window, at("notes.md")));
    EXPECT_EQ(selectedInSidebar(window), at("notes.md"));

    // The folder is clicked first so that the row of the file inside it can be clicked next. It
    // opens no tab of its own: notes and readme make the two counted below.
    clickSidebarRow(window, at("docs"));
    clickSidebarRow(window, at("docs/readme.md"));
    ASSERT_TRUE(showsFile(window, at("docs/readme.md")));
    EXPECT_EQ(window->tabs().size(), 2u);
    clickSidebarRow(window, at("notes.md"));
    ASSERT_TRUE(showsFile(window, at("notes.md")));
    EXPECT_EQ(window->tabs().size(), 2u) << "the tab showing it comes forward, no second one";

    // Tabs count from 0 in the order they were opened, so 1 is the readme. This changes the tab
    // without touching the sidebar, whose selection has to follow by itself.
    window->selectTab(1);
    ASSERT_TRUE(showsFile(window, at("docs/readme.md")));
    EXPECT_EQ(selectedInSidebar(window), at("docs/readme.md")) << "the sidebar follows the tab";
}

TEST_F(WorkspaceNavigation, OpeningTheSidebarRootsAFolderlessWindowAtItsDocument)
{
    WorkspaceWindowController* window = open(at("docs/readme.md"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(showsFile(window, at("docs/readme.md")));
    // Opening a single file gives the window no root, so there is no tree until the sidebar is
    // asked for.
    EXPECT_FALSE(window->workspaceRoot());
    EXPECT_FALSE(window->sidebar()->root());

    // The root becomes the folder that holds the document, "docs", and not the project above it.
    QTest::mouseClick(window->editorVC().statusBar()->sidebarButton(), Qt::LeftButton);
    EXPECT_TRUE(window->panes().isSidebarShown());
    EXPECT_EQ(window->workspaceRoot(), at("docs"));
    ASSERT_TRUE(window->sidebar()->root());
    EXPECT_EQ(window->sidebar()->root()->path(), at("docs"));
    EXPECT_EQ(selectedInSidebar(window), at("docs/readme.md"));
}

// An old Latin-1 name is not UTF-8: the sidebar shows its stray byte, and the file it opens and
// saves is the one under those bytes.
TEST_F(WorkspaceNavigation, SidebarShowsOpensAndSavesAFileWhoseNameIsNotUtf8)
{
    // 0xE9 would start a three-byte sequence in UTF-8, but a dot follows, so the name is invalid
    // there. The dot also ends the hex escape, which would otherwise take in further hex digits.
    const QByteArray file = NativePath::encode(root) + "/caf\xe9.md";
    // The system call takes the name as raw bytes, with no conversion from a QString on the way.
    // O_EXCL makes it fail if the file already exists.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "# Menu\n", 7), 7);
    ::close(fd);
    // Two forms of one name: path is what the tree and the tabs are asked for, while shown has
    // U+FFFD where the stray byte was. The shown form cannot lead back to the file, since that
    // character no longer tells which byte it replaced.
    const QString path = NativePath::decode(file);
    const QString shown = QStringLiteral("caf\uFFFD.md");

    WorkspaceWindowController* window = open(root);
    ASSERT_TRUE(window);
    auto* view = window->sidebar()->outline();
    const auto node = window->sidebar()->root()->find(path);
    ASSERT_TRUE(node);
    const auto* model = static_cast<const FileTreeModel*>(view->model());
    EXPECT_EQ(model->indexFor(node.get()).data().toString(), shown);

    clickSidebarRow(window, path);
    ASSERT_TRUE(showsFile(window, path));
    // Keys are sent to whichever widget has the focus, so typing must wait until that is the text
    // view and it accepts edits.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        TextView* text = window->editorVC().activeTextView();
        return window->window()->focusWidget() == text && text->isEditable();
    }));
    // Qt keeps the "[*]" in windowTitle() as the place for its modified mark, so it belongs to the
    // expected string.
    EXPECT_EQ(window->window()->windowTitle(), shown + QStringLiteral("[*]"));
    QTest::keyClick(window->window()->focusWidget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(window->window()->focusWidget(), QStringLiteral(" list"));
    ASSERT_TRUE(test::flushPostedEvents());
    testing::saveScreenshot(*window->window(), QStringLiteral("window-sidebar-raw-name"));
    QTest::keyClick(window->window()->focusWidget(), Qt::Key_S, Qt::ControlModifier);

    // Reads the file anew by its raw name on every poll. If it cannot be opened the result is
    // empty, which differs from the expected text, so the wait goes on. AutoCloseHandle makes the
    // QFile close the descriptor.
    const auto bytes = [&file] {
        QFile saved;
        const int in = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        return in >= 0 && saved.open(in, QIODevice::ReadOnly, QFile::AutoCloseHandle)
            ? saved.readAll()
            : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return bytes() == "# Menu list\n"; }, kWaitMs))
        << bytes().toStdString();
    // Lists the folder with readdir to get the names as bytes. A save under a converted name would
    // show up here as an extra entry.
    QList<QByteArray> names;
    DIR* folder = ::opendir(NativePath::encode(root).constData());
    ASSERT_NE(folder, nullptr);
    while (const dirent* entry = ::readdir(folder))
        names.append(entry->d_name);
    ::closedir(folder);
    // readdir promises no order. Sorting is by byte value, so the Chinese name, which starts with
    // 0xE4, comes last.
    std::ranges::sort(names);
    EXPECT_EQ(
        names, (QList<QByteArray> { ".", "..", "caf\xe9.md", "docs", "notes.md", "中文笔记.md" }))
        << "no second file beside it";
}

TEST_F(WorkspaceNavigation, OutlineListsTheCurrentDocumentAndMovesTheCaret)
{
    WorkspaceWindowController* window = open(at("docs/readme.md"));
    ASSERT_TRUE(window);
    ASSERT_TRUE(showsFile(window, at("docs/readme.md")));
    QTest::mouseClick(window->editorVC().statusBar()->outlineButton(), Qt::LeftButton);
    ASSERT_EQ(window->panes().shownInspector(), InspectorKind::Outline);
    // The headings are listed flat in document order, whatever their level, and may arrive after
    // the panel is shown.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return outlineTitles(window) == QStringList { "Readme", "Install", "Linux" };
        },
        kWaitMs));

    QListWidget* rows = window->outline()->table();
    // The target is read before the click, so the caret is compared with the position the outline
    // gave for "Install", the second item.
    const int install = window->outline()->items()[1].location;
    QTest::mouseClick(
        rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(1)).center());
    EXPECT_EQ(window->editorVC().activeTextView()->selectedRange().location, install);
    EXPECT_EQ(rows->currentRow(), 1) << "the caret's heading is marked";

    // Another document's headings replace them when its tab comes forward.
    m_delegate->open(at("notes.md"));
    // The file opens as a tab of this same window, although the window was opened for a single
    // document.
    ASSERT_TRUE(showsFile(window, at("notes.md")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return outlineTitles(window) == QStringList { "Notes", "Later" };
        },
        kWaitMs));
}

TEST_F(WorkspaceNavigation, QuickOpenFindsByPinyinAndOpensWithReturn)
{
    // Set before the window opens, so that the outline is there without a click on its button; the
    // last checks of this test read it.
    UserDefaults::standard().setValue(Settings::kOutlineVisible.key, true);
    WorkspaceWindowController* window = open(root);
    ASSERT_TRUE(window);
    m_delegate->open(at("notes.md"));
    ASSERT_TRUE(showsFile(window, at("notes.md")));
    // Qt runs a window's shortcuts only while that window is active, so activation has to come
    // before the key press.
    ASSERT_TRUE(takeActivation(window->window()));
    QTest::keyClick(window->window(), Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QuickOpenController* quickOpen = window->folder().search().panel();
    ASSERT_TRUE(quickOpen);
    ASSERT_TRUE(quickOpen->panel()->isVisible());

    // Results arrive after typing, so the first one is polled for, and the empty list is ruled out
    // before first() is called.
    const auto firstIs = [&](const QString& relative) {
        return QTest::qWaitFor(
            [&] {
                return !quickOpen->results().isEmpty()
                    && quickOpen->results().first().relative == relative;
            },
            kWaitMs);
    };
    for (const char* query : { "zwbj", "zhongwen" }) {
        SCOPED_TRACE(query);
        // keyClicks adds to what is in the field, so the previous query has to go first.
        quickOpen->field()->clear();
        QTest::keyClicks(quickOpen->field(), QString::fromLatin1(query));
        EXPECT_TRUE(firstIs(QStringLiteral("中文笔记.md")));
    }
    quickOpen->field()->clear();
    // The letters r, d and m occur in this order in "readme", with others between them.
    QTest::keyClicks(quickOpen->field(), QStringLiteral("rdm"));
    ASSERT_TRUE(firstIs(QStringLiteral("docs/readme.md")));
    testing::saveScreenshot(*window->window(), QStringLiteral("window-quick-open"));

    // Return opens the first result. The panel must be hidden at once, while the document may take
    // longer and is waited for.
    QTest::keyClick(quickOpen->field(), Qt::Key_Return);
    EXPECT_FALSE(quickOpen->panel()->isVisible());
    ASSERT_TRUE(showsFile(window, at("docs/readme.md")));
    EXPECT_EQ(selectedInSidebar(window), at("docs/readme.md"));
    // value(0) gives an empty string while there are no titles, so polling an outline that is not
    // filled yet is fine.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return outlineTitles(window).value(0) == QStringLiteral("Readme"); }, kWaitMs));
    ASSERT_TRUE(test::flushPostedEvents());
    testing::saveScreenshot(*window->window(), QStringLiteral("window-sidebar-outline"));
}

} // namespace
} // namespace wendroft
