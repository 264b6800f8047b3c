/*
 * Drives the shell through real windows and checks that keystrokes land where the user expects
 * after a banner, the sidebar, a rename or a move to the Trash has taken or given up the focus.
 * SetUp() writes a folder of real files, and keys go to whatever widget holds the focus, so a lost
 * focus shows as text in the wrong place or as a file renamed or trashed. Reading, saving and
 * change checks use queues; tests hold a queue with a promise to fix the order of events, or drain
 * it before looking at the result.
 */
#include "App/CommandRouter.h"
#include "App/ShellFixture.h"
#include "Navigation/OutlineViewController.h"
#include "Navigation/SidebarViewController.h"
#include "Platform/Text/TextView.h"
#include "Support/Dispatch.h"
#include "Support/Localization.h"
#include "Support/TestOutput.h"
#include "Support/UserDefaults.h"
#include "Support/WindowActivation.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/NoticeBanner.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WorkspaceWindowController.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTest>

#include <future>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

using namespace Qt::StringLiterals;

// Stands in for the desktop's file manager on the test's private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Grows with each call, so comparing it with a one-element list also proves that the request
    // came once.
    QStringList shown;

public slots:
    // Qt exports the slot under its own name and builds the D-Bus signature from the parameter
    // types, so renaming it or dropping the unused second string would make the caller's request
    // miss it.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

// Takes what the desktop would open for a file address.
class OpenedAddresses : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot by the name given to setUrlHandler(), so the two must stay
    // the same.
    void open(const QUrl& url) { opened.append(url); }
};

// The program's shell with a workspace folder of real files, its windows on the test display,
// driven by the mouse and the keys that go wherever the focus is.
class WindowFocus : public test::ShellFixture
{
protected:
    void SetUp() override
    {
        // Qt's own dialogs are widgets of this process, so a test can find a QFileDialog among a
        // window's children and reject it.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ShellFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
        ASSERT_TRUE(QDir(m_home.path()).mkdir(u"project"_s));
        write(u"project/README.md"_s, "# Read me\n\nThe project.\n");
        notes = write(u"project/notes.md"_s, "# Notes\n\nFirst line.\n");
        other = write(u"project/other.md"_s, "# Other\n");
    }

    // The workspace window with notes.md open, ready for typing.
    WorkspaceWindowController* openNotes()
    {
        // The cast keeps a null pointer null, so a failed open comes back as nullptr and callers
        // assert on it before going on.
        auto* window
            = static_cast<WorkspaceWindowController*>(m_delegate->open(path(u"project"_s)));
        if (!window)
            return nullptr;
        // The file lies in the folder just opened and is expected in that same window; the wait
        // below looks nowhere else.
        m_delegate->open(notes);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window->window()));
        // Loading, focus and editability may arrive in different turns of the event loop, so all
        // three are polled together. The text view is fetched on each try, and the window's own
        // focus widget is used because the window need not be active yet.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            TextView* text = window->current().editorVC().activeTextView();
            return window->current().file && window->window()->focusWidget() == text
                && text->isEditable();
        }));
        EXPECT_TRUE(window->panes().isSidebarShown());
        EXPECT_TRUE(takeActivation(window->window()));
        return window;
    }

    // Keys as the user types them: to whatever has the focus.
    static void type(WorkspaceWindowController* window, const QString& text)
    {
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // line. Activation comes first because QApplication::focusWidget() is null while none of
        // the program's windows has the focus.
        ASSERT_TRUE(takeActivation(window->window()));
        QTest::keyClicks(QApplication::focusWidget(), text);
    }

    // Like type(), this aims at the focused widget, so a shortcut is tested along the path it
    // takes from there and not by calling its command.
    static void key(WorkspaceWindowController* window, Qt::Key key, Qt::KeyboardModifiers mods = {})
    {
        ASSERT_TRUE(takeActivation(window->window()));
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }

    // Compares the displayed text of the top-level rows only, so a file inside a subfolder is not
    // found. A missing name gives an invalid index, which clickRow() turns into a failure.
    static QModelIndex row(WorkspaceWindowController* window, const QString& name)
    {
        QAbstractItemModel* model = window->sidebar()->outline()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            if (index.data().toString() == name)
                return index;
        }
        return {};
    }

    static void clickRow(WorkspaceWindowController* window, const QString& name)
    {
        SidebarOutlineView* tree = window->sidebar()->outline();
        const QModelIndex index = row(window, name);
        ASSERT_TRUE(index.isValid()) << name.toStdString();
        // Item views receive mouse events on their viewport, and visualRect() is in viewport
        // coordinates, so the click has to be sent there and not to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
    }

    // A click on the open document's row: the tree takes the keys, nothing else opens.
    static void focusTree(WorkspaceWindowController* window, const QString& name)
    {
        clickRow(window, name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->sidebar()->outline()->hasFocus(); }));
    }

    // The first selected row's text, or an empty string with nothing selected, so a lost selection
    // fails a comparison instead of crashing.
    static QString selectedRow(WorkspaceWindowController* window)
    {
        const QModelIndexList rows = window->sidebar()->outline()->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : rows.front().data().toString();
    }

    // The button of the banner on screen.
    static QPushButton* bannerButton(EditorViewController& pane, const QString& key)
    {
        for (QPushButton* button : pane.banner()->buttons()) {
            // Buttons are told apart by their localized title, and hidden ones are passed over. A
            // banner that is not on screen thus gives nullptr, which lets tests poll this method
            // until the banner appears.
            if (button->text() == L(key) && button->isVisible())
                return button;
        }
        return nullptr;
    }

    static bool typesIntoDocument(WorkspaceWindowController* window)
    {
        // Compares with the application's focus widget, so it also fails when the window has lost
        // its activation, not just when another widget inside it has the keys.
        return QApplication::focusWidget() == window->current().editorVC().activeTextView();
    }

    // The window's menu item for the action, validated as when its menu opens.
    static QAction* menuItem(WorkspaceWindowController* window, CommandName action)
    {
        for (QAction* top : window->window()->menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (!menu)
                continue;
            for (QAction* item : menu->actions()) {
                if (CommandRouter::command(*item).is(action)) {
                    // Signalled by hand, since the menu is never really opened here; the enabled
                    // state the caller reads is the one from this moment. Items in submenus are
                    // not searched.
                    emit menu->aboutToShow();
                    return item;
                }
            }
        }
        return nullptr;
    }

    // Another program saving the whole file at once, so that the window never reads it half
    // written (an empty file offered for reloading).
    void saveAsAnotherProgram(const QString& name, const QByteArray& bytes)
    {
        QSaveFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The commit renames a finished temporary file over the old one, so the path then names a
        // different file, and the window has to notice that and not just a change of contents.
        ASSERT_TRUE(file.commit());
    }

    // Full paths as write() returned them, compared directly with tab locations and looked up on
    // disk.
    QString notes;
    QString other;
};

TEST_F(WindowFocus, AfterKeepMineAndReloadTheNextKeysLandInTheDocument)
{
    // With autosave on, the typed text could reach the disk before the other program saves, and
    // there would be no conflict to ask about.
    UserDefaults::standard().setValue(Settings::kAutosave.key, false);
    WorkspaceWindowController* window = openNotes();
    ASSERT_NE(window, nullptr);
    EditorViewController& pane = window->current().editorVC();
    type(window, u"Mine. "_s);
    saveAsAnotherProgram(u"project/notes.md"_s, "# Notes\n\nTheirs.\n");
    // Noticing the change depends on file watching, so this waits up to ten seconds, twice the
    // default of qWaitFor().
    ASSERT_TRUE(QTest::qWaitFor([&] { return bannerButton(pane, u"banner.keepMine"_s); }, 10000));

    QPushButton* keepMine = bannerButton(pane, u"banner.keepMine"_s);
    QTest::mouseClick(keepMine, Qt::LeftButton);
    // Keeping the tab's version writes it over the other program's, even though autosave is off.
    ASSERT_TRUE(QTest::qWaitFor([&] { return read(notes).contains("Mine."); }));
    EXPECT_FALSE(pane.isBannerShown());
    EXPECT_TRUE(typesIntoDocument(window));
    // These are the first letters of README.md: in the sidebar tree they could select or open that
    // file. The tab count, the document's text and the untouched README.md together show that they
    // went into the document.
    type(window, u"rea"_s);
    EXPECT_EQ(window->tabs().size(), 1u);
    EXPECT_TRUE(window->current().editorVC().markdownSnapshot()().contains(u"rea"_s));
    EXPECT_EQ(read(path(u"project/README.md"_s)), "# Read me\n\nThe project.\n");

    saveAsAnotherProgram(u"project/notes.md"_s, "# Notes\n\nTheirs again.\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bannerButton(pane, u"banner.reload"_s); }, 10000));
    QTest::mouseClick(bannerButton(pane, u"banner.reload"_s), Qt::LeftButton);
    // Read straight after the click with no waiting, so the reload must be complete when the click
    // returns. The exact comparison also shows that "rea", typed before, is gone.
    EXPECT_EQ(pane.markdownSnapshot()(), u"# Notes\n\nTheirs again.\n"_s);
    EXPECT_TRUE(typesIntoDocument(window));
    type(window, u"Z"_s);
    EXPECT_TRUE(pane.markdownSnapshot()().contains(u"Z"_s));
    EXPECT_EQ(window->tabs().size(), 1u);
    QCoreApplication::processEvents(); // the layout follows the hidden banner
    wendroft::test::savePictureToLookAt(window->window()->grab(), u"focus-after-reload.png"_s);
}

TEST_F(WindowFocus, HidingTheFocusedSidebarGivesTheKeysToTheDocumentNotToTheHiddenTree)
{
    WorkspaceWindowController* window = openNotes();
    ASSERT_NE(window, nullptr);
    focusTree(window, u"notes.md"_s);
    EXPECT_EQ(window->tabs().size(), 1u);

    // The same shortcut hides and shows the sidebar. It is sent while the tree has the focus,
    // which is the case where hiding could leave the keys with an invisible widget.
    key(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_FALSE(window->panes().isSidebarShown());
    EXPECT_TRUE(typesIntoDocument(window));
    // In the tree these would open other.md by its initial, rename notes.md and trash it.
    type(window, u"o"_s);
    key(window, Qt::Key_Return);
    key(window, Qt::Key_Delete, Qt::ControlModifier);
    // The file as written has no "k", so finding one afterwards shows that keys still reached the
    // document after Return and Ctrl+Delete.
    type(window, u"k"_s);

    EXPECT_EQ(window->sidebar()->renameField(), nullptr);
    EXPECT_TRUE(QFile::exists(notes));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(window->tabTitles(), QStringList { u"notes.md"_s });
    const QString text = window->current().editorVC().markdownSnapshot()();
    EXPECT_TRUE(text.contains(u'o') && text.contains(u'k')) << text.toStdString();
    wendroft::test::savePictureToLookAt(window->window()->grab(), u"focus-sidebar-hidden.png"_s);

    // Shown again, the tree takes clicks and keys as before.
    key(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(window->panes().isSidebarShown());
    focusTree(window, u"notes.md"_s);
}

TEST_F(WindowFocus, RenamingWhileTheAutosaveRunsFollowsTheFileWithoutAGoneBanner)
{
    WorkspaceWindowController* window = openNotes();
    ASSERT_NE(window, nullptr);
    DocumentTab& tab = window->current();
    // The write waits behind this until the rename is done.
    auto gate = std::make_shared<std::promise<void>>();
    TabSaver::fileQueue().async([opened = gate->get_future().share()] { opened.wait(); });
    type(window, u"Edited. "_s);
    // The save has been started but cannot finish while the gate is shut, so from here on the
    // rename surely falls in the middle of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.pendingSave != nullptr; }));
    // Taken before the rename, so that a higher count later means a check that started after this
    // point.
    const int checks = window->outsideChanges().checksStarted();

    focusTree(window, u"notes.md"_s);
    key(window, Qt::Key_Return);
    ASSERT_NE(window->sidebar()->renameField(), nullptr);
    // Only "journal" is typed, yet journal.md is expected: the extension has to survive the
    // rename.
    QTest::keyClicks(window->sidebar()->renameField(), u"journal"_s);
    QTest::keyClick(window->sidebar()->renameField(), Qt::Key_Return);
    const QString renamed = path(u"project/journal.md"_s);
    // Checked without waiting while the file queue is still held, so the rename must not queue up
    // behind the pending write.
    ASSERT_TRUE(QFile::exists(renamed));
    gate->set_value();

    // The save began when the file was notes.md. It must end in journal.md and leave the tab
    // clean, and a write to the old path would bring notes.md back, which the check after next
    // would catch.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }, 10000));
    EXPECT_TRUE(read(renamed).contains("Edited."));
    EXPECT_FALSE(QFile::exists(notes));
    // The watchers report the rename and the write; their checks find nothing to show.
    (void)QTest::qWaitFor([&] { return window->outsideChanges().checksStarted() > checks; }, 3000);
    // Draining comes before processEvents(): the queued checks must finish first, or their answers
    // would be delivered after the banner has been looked at.
    TabSaver::fileQueue().drain();
    QCoreApplication::processEvents(); // the checks' answers, posted to the main thread
    EXPECT_FALSE(tab.editorVC().isBannerShown())
        << tab.editorVC().banner()->message().toStdString();
    EXPECT_EQ(window->tabTitles(), QStringList { u"journal.md"_s });
    EXPECT_EQ(selectedRow(window), u"journal.md"_s);
}

TEST_F(WindowFocus, TrashingAnEditedOpenFileFromTheSidebarSaysItWentToTheTrash)
{
    UserDefaults::standard().setValue(Settings::kAutosave.key, false);
    WorkspaceWindowController* window = openNotes();
    ASSERT_NE(window, nullptr);
    DocumentTab& tab = window->current();
    type(window, u"Unsaved. "_s);
    // The baseline for the wait below, taken before the file goes so that the watcher's own check
    // is the one that raises it.
    const int checks = window->outsideChanges().checksStarted();

    focusTree(window, u"notes.md"_s);
    key(window, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_FALSE(QFile::exists(notes));
    // Checked twice: here for the message set by the command itself, and again after the watcher's
    // check, which could replace it with a message about a file that vanished.
    EXPECT_EQ(tab.editorVC().banner()->message(), L(u"banner.trashed"_s));
    // The watcher finds the file gone; the banner keeps saying what happened here.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->outsideChanges().checksStarted() > checks; }, 10000));
    TabSaver::fileQueue().drain();
    QCoreApplication::processEvents(); // the checks' answers, posted to the main thread
    EXPECT_EQ(tab.editorVC().banner()->message(), L(u"banner.trashed"_s));
    EXPECT_TRUE(tab.editorVC().markdownSnapshot()().contains(u"Unsaved."_s));
    EXPECT_NE(bannerButton(tab.editorVC(), u"banner.saveAs"_s), nullptr);
    wendroft::test::savePictureToLookAt(window->window()->grab(), u"trashed-banner.png"_s);
}

// A file put in the Trash from the sidebar while it is still opening: the tab it was opening in
// becomes an empty document that takes the keys, and says where the file went.
TEST_F(WindowFocus, TrashingAFileStillOpeningLeavesAnEmptyDocumentThatTakesTheTyping)
{
    // openNotes() is no use here, as it waits for the file to be loaded, and this test needs the
    // load to be held back.
    auto* window = static_cast<WorkspaceWindowController*>(m_delegate->open(path(u"project"_s)));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    ASSERT_TRUE(takeActivation(window->window()));
    // Files are read only once the one being opened is in the Trash; let go whatever happens.
    std::promise<void> gate;
    // Declared after the promise, so it runs before the promise is destroyed when an assertion
    // leaves the test early.
    auto release = qScopeGuard([&] { gate.set_value(); });
    TabLoader::queue().async([held = gate.get_future().share()] { held.wait(); });

    clickRow(window, u"notes.md"_s);
    DocumentTab& tab = window->current();
    // The tab knows its file before anything has been read, since the loading queue is still held.
    ASSERT_EQ(tab.fileURL(), notes);
    EXPECT_EQ(tab.editorVC().banner()->message(), L(u"banner.opening"_s));
    focusTree(window, u"notes.md"_s);
    key(window, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_FALSE(QFile::exists(notes));
    // The guard must be dismissed before the value is set by hand; setting a promise twice throws.
    release.dismiss();
    gate.set_value();
    TabLoader::queue().drain();
    QCoreApplication::processEvents(); // a read that finished anyway, posted to the main thread

    ASSERT_EQ(window->tabs().size(), 1u);
    // The current tab is asked for again instead of using the earlier reference, so the checks
    // hold whether the tab was emptied or replaced.
    EditorViewController& pane = window->current().editorVC();
    EXPECT_FALSE(window->current().fileURL());
    EXPECT_EQ(pane.banner()->message(), L(u"banner.trashedUnopened"_s, false, u"notes.md"_s));
    TextView* text = pane.activeTextView();
    // The tree had the focus for the delete key, so a click into the text moves it, as a user
    // would.
    QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(40, 20));
    type(window, u"Typed after all"_s);
    // The snapshot ends in a newline that nobody typed: "Typed after all" comes back as "Typed
    // after all\n".
    EXPECT_EQ(pane.markdownSnapshot()(), u"Typed after all\n"_s);
    wendroft::test::savePictureToLookAt(window->window()->grab(), u"trashed-while-opening.png"_s);
}

TEST_F(WindowFocus, AFileOpenInOneWindowKeepsItsOneTabWhenAnotherWindowAsksForIt)
{
    auto* first = static_cast<WorkspaceWindowController*>(m_delegate->open(notes));
    ASSERT_NE(first, nullptr);
    // The first window must really hold the file before the second one asks for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->current().file != nullptr; }));
    auto* second = static_cast<WorkspaceWindowController*>(m_delegate->open(path(u"project"_s)));
    ASSERT_NE(second, first);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second->window()));
    ASSERT_TRUE(takeActivation(second->window()));

    clickRow(second, u"notes.md"_s);
    EXPECT_EQ(first->tabTitles(), QStringList { u"notes.md"_s });
    EXPECT_FALSE(second->tabLocations().contains(notes));
    EXPECT_TRUE(QTest::qWaitFor([&] { return first->window()->isActiveWindow(); }));

    // A restored session and a synchronous request (the assistant's) add no second editor.
    second->restoreFiles({ notes, other }, notes);
    EXPECT_EQ(second->tabLocations(), QStringList { other });
    EXPECT_FALSE(second->openFile(notes, Loading::AtOnce));
    EXPECT_EQ(second->tabLocations(), QStringList { other });
    EXPECT_EQ(first->tabLocations(), QStringList { notes });
}

TEST_F(WindowFocus, RevealAsksTheFileManagerToSelectTheFileElseOpensItsFolder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus";
    WorkspaceWindowController* window = openNotes();
    ASSERT_NE(window, nullptr);
    FakeFileManager fileManager;
    // The object is registered before the service name, so a caller that finds the name on the bus
    // also finds the object behind it.
    ASSERT_TRUE(bus.registerObject(
        u"/org/freedesktop/FileManager1"_s, &fileManager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u"org.freedesktop.FileManager1"_s));
    OpenedAddresses desktop;
    // Catches the fallback for file addresses, so that no real file manager opens during the test.
    QDesktopServices::setUrlHandler(u"file"_s, &desktop, "open");

    QAction* reveal = menuItem(window, CommandName::RevealInFinder);
    ASSERT_NE(reveal, nullptr);
    ASSERT_TRUE(reveal->isEnabled());
    reveal->trigger();
    // The request travels over the bus and is delivered by the event loop, so it cannot be seen
    // right after trigger().
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, QStringList { QUrl::fromLocalFile(notes).toString() });
    EXPECT_TRUE(desktop.opened.isEmpty());

    // Without a file manager on the bus the folder opens.
    bus.unregisterService(u"org.freedesktop.FileManager1"_s);
    bus.unregisterObject(u"/org/freedesktop/FileManager1"_s);
    reveal->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !desktop.opened.isEmpty(); }));
    // The address is the folder's, not the file's. value(0) gives an empty address for an empty
    // list, so a missing request fails here without a crash.
    EXPECT_EQ(desktop.opened.value(0), QUrl::fromLocalFile(path(u"project"_s)));
    // The handler is set for the whole process and points to a local object, so it has to go
    // before that object does.
    QDesktopServices::unsetUrlHandler(u"file"_s);
}

TEST_F(WindowFocus, CancelExportIsOffWithNothingExportingAndTheFolderChooserHasATitle)
{
    WorkspaceWindowController* window = openNotes();
    ASSERT_NE(window, nullptr);
    QAction* cancel = menuItem(window, CommandName::CancelExport);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());

    // Quick open in a folderless, untitled window asks for a folder.
    m_delegate->newWindow();
    // The new window is expected at the end of the delegate's list.
    auto* bare = static_cast<WorkspaceWindowController*>(m_delegate->windows().last());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bare->window()));
    key(bare, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    QFileDialog* chooser = nullptr;
    // Each try looks the dialog up again and leaves it in chooser, which is therefore non-null
    // once the assertion has passed.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        chooser = bare->window()->findChild<QFileDialog*>();
        return chooser && chooser->isVisible();
    }));
    EXPECT_EQ(chooser->windowTitle(), L(u"panel.openFolder"_s));
    chooser->reject();
}

TEST_F(WindowFocus, TheOutlineOpensWideEnoughForHeadingsOfSomeThirtyCharacters)
{
    // Replaces the fixture's notes.md before it is opened. The headings are 28, 27 and 20
    // characters long, the first on level one and the others on level two.
    write(u"project/notes.md"_s,
        "# Plans for the spring release\n\nText.\n\n## Milestones and their owners\n\n"
        "## Questions still open\n");
    WorkspaceWindowController* window = openNotes();
    ASSERT_NE(window, nullptr);
    key(window, Qt::Key_U, Qt::ControlModifier | Qt::AltModifier);
    ASSERT_EQ(window->panes().shownInspector(), InspectorKind::Outline);
    auto* list = window->outline()->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 3 && list->isVisible(); }));
    QCoreApplication::processEvents();
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        // The row's width less the inset on both sides and one indent step. The step is taken off
        // for the top heading too, so all three rows are measured alike.
        const int room = list->visualItemRect(item).width() - OutlineViewController::kInset * 2
            - OutlineViewController::kIndentPerLevel;
        EXPECT_LE(QFontMetrics(item->font()).horizontalAdvance(item->text()), room)
            << item->text().toStdString();
    }
    wendroft::test::savePictureToLookAt(window->window()->grab(), u"outline-pane.png"_s);
}

} // namespace
} // namespace wendroft

#include "WindowFocusTest.moc"
