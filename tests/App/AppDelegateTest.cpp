/*
 * Takes the application delegate through launching, opening files, quitting and starting again,
 * and checks what ends up in the windows, on disk and in the stored defaults. The suites are
 * aliases of one fixture and share its delegate and helpers. A later start is played by restart()
 * followed by didFinishLaunching(); session, recent files and the welcome flag pass from run to
 * run through UserDefaults. A quit may ask its questions one sheet at a time and end later, so the
 * spy on its signal is attached before terminate(). The current EditorTheme is shared by the whole
 * process, so tests that change it put a default one back.
 */
#include "App/CommandRouter.h"
#include "App/DesktopRecentFiles.h"
#include "App/Preferences.h"
#include "App/RecentFiles.h"
#include "App/Session.h"
#include "Appearance/Palette.h"
#include "DrawingEditor/DrawingEditorPlugin.h"
#include "Editor/Theme/EditorTheme.h"
#include "Markdown/MarkdownImporter.h"
#include "ShellFixture.h"
#include "Support/NativePath.h"

#include <QDomDocument>
#include <QMenu>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace wendroft::test {
namespace {

using AppDelegateRegistry = ShellFixture;
using AppDelegateStartUp = ShellFixture;
using AppDelegateQuit = ShellFixture;
using AppDelegateRecentFiles = ShellFixture;
using PreferencesStore = ShellFixture;

// A file is recognised by what it is, not by how its path is written. Resolving links and dots
// covers the first two spellings, but a hard link is a name of equal rank that resolves to itself,
// so it can be matched by the file's identity alone.
TEST_F(AppDelegateRegistry, FileOpenAgainUnderAnotherPathSelectsItsTab)
{
    const QString file = write(QStringLiteral("docs/notes.md"), "# Notes\n");
    ASSERT_TRUE(QFile::link(file, path(QStringLiteral("link.md"))));
    ASSERT_EQ(::link(qPrintable(file), qPrintable(path(QStringLiteral("hard.md")))), 0);
    m_delegate->didFinishLaunching({ file });
    ASSERT_EQ(m_delegate->windows().size(), 1);
    write(QStringLiteral("other.md"), "other\n");
    m_delegate->open(path(QStringLiteral("other.md")));
    ASSERT_EQ(tabCount(window()), 2);

    for (const QString& spelling : { path(QStringLiteral("link.md")),
             path(QStringLiteral("docs/../docs/./notes.md")), path(QStringLiteral("hard.md")) }) {
        SCOPED_TRACE(spelling.toStdString());
        // Moves to the other tab first, so that index 0 afterwards shows that open() switched
        // back. The command counts tabs from 1, currentIndex() from 0.
        window()->performCommand({ CommandName::SelectTabByNumber, 2, {} });
        EXPECT_EQ(m_delegate->open(spelling), window());
        EXPECT_EQ(m_delegate->windows().size(), 1);
        EXPECT_EQ(tabCount(window()), 2);
        EXPECT_EQ(window()->currentIndex(), 0);
    }
}

TEST_F(AppDelegateRegistry, FileOfARestoredTabNotYetLoadedSelectsThatTab)
{
    const QString first = write(QStringLiteral("a.md"), "a\n");
    const QString second = write(QStringLiteral("b.md"), "b\n");
    m_delegate->didFinishLaunching({ first });
    // The first file is open already and is named again here; the count of 2 shows that it does
    // not get a second tab.
    window()->restoreFiles({ first, second }, first);
    ASSERT_EQ(tabCount(window()), 2);

    // The tab of b.md exists but its text has not been read. Opening the path has to find that tab
    // by its location, select it and load it, where a search among loaded documents would add a
    // third.
    m_delegate->open(second);
    EXPECT_EQ(tabCount(window()), 2);
    EXPECT_EQ(window()->currentIndex(), 1);
    EXPECT_EQ(currentText(window()), QStringLiteral("b\n"));
}

TEST_F(AppDelegateRegistry, FolderOpensInTheEmptyWindowAndAgainOnlyRaisesIt)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("project"))));
    m_delegate->didFinishLaunching({});
    ASSERT_EQ(m_delegate->windows().size(), 1);
    ASSERT_TRUE(window()->isPristineUntitled());

    // The trailing slash is dropped from the root, so the second open without it finds the same
    // window. A path that does not exist gives nullptr and leaves the windows as they are.
    EXPECT_EQ(m_delegate->open(path(QStringLiteral("project/"))), window());
    EXPECT_EQ(window()->workspaceRoot(), path(QStringLiteral("project")));
    EXPECT_EQ(m_delegate->open(path(QStringLiteral("project"))), window());
    EXPECT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(m_delegate->open(path(QStringLiteral("missing"))), nullptr);
    EXPECT_EQ(m_delegate->windows().size(), 1);
}

// A first start in any of the interface languages greets in that language, with a page that is
// real Markdown: it imports into blocks and its first block is the heading.
TEST_F(AppDelegateStartUp, EveryInterfaceLanguageHasAWelcomeOfItsOwn)
{
    UserDefaults& defaults = UserDefaults::standard();
    QSet<QString> welcomes;
    for (const Localization::Language& language : Localization::languages()) {
        SCOPED_TRACE(language.code.toStdString());
        // The language is stored before Localization is set up, and both come before the new start
        // that picks the page. The welcome flag has to go as well, since the previous round set it
        // and the page would not be shown again.
        defaults.setValue(Settings::kLanguage.key, language.code);
        defaults.remove(Settings::kDidShowWelcome.key);
        Localization::setUpForTesting({});
        restart();
        m_delegate->didFinishLaunching({});
        ASSERT_EQ(m_delegate->windows().size(), 1);
        const QString welcome = currentText(window());
        EXPECT_TRUE(welcome.startsWith(QStringLiteral("# ")) && welcome.contains(u"Wendroft"));
        EXPECT_FALSE(welcomes.contains(welcome)) << "the same page as another language";
        welcomes.insert(welcome);

        const MarkdownImporter::Result imported = MarkdownImporter().importDocument(welcome);
        const QString shown = imported.content.string();
        // The importer turns the "# " mark into a heading, so the first shown line equals the
        // first source line without its first two characters.
        EXPECT_EQ(shown.section(u'\n', 0, 0), welcome.section(u'\n', 0, 0).mid(2));
        EXPECT_GT(shown.count(u'\n'), 20);
    }
    // The loop ends in the last language of the list; English is put back for what runs after this
    // test.
    defaults.setValue(Settings::kLanguage.key, QStringLiteral("en"));
    Localization::setUpForTesting({});
}

TEST_F(AppDelegateStartUp, FirstStartShowsTheWelcomeAndLaterStartsANewDocument)
{
    m_delegate->didFinishLaunching({});
    ASSERT_EQ(m_delegate->windows().size(), 1);
    const QString welcome = currentText(window());
    EXPECT_TRUE(
        welcome.startsWith(QStringLiteral("# ")) && welcome.contains(QStringLiteral("Wendroft")))
        << welcome.toStdString();
    // The window counts as untouched although it holds the welcome text, because nobody has typed
    // in it.
    EXPECT_TRUE(window()->isPristineUntitled());
    EXPECT_EQ(UserDefaults::standard().boolean(Settings::kDidShowWelcome.key), true);

    // The flag stored by the first start is still there, so the second one begins with a single
    // empty document.
    restart();
    m_delegate->didFinishLaunching({});
    ASSERT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(tabCount(window()), 1);
    EXPECT_EQ(currentText(window()), QString());
}

// Files given at launch take the place of the stored session, and a path that is missing among
// them is passed over. The welcome flag stays unset because no welcome was shown, so a later start
// without files can still show it.
TEST_F(AppDelegateStartUp, FileHandedOverAtLaunchOpensInsteadOfSessionAndWelcome)
{
    const QString restored = write(QStringLiteral("restored.md"), "r\n");
    const QString handed = write(QStringLiteral("handed.md"), "h\n");
    Session::save(UserDefaults::standard(), { { std::nullopt, { restored }, restored } });
    m_delegate->didFinishLaunching({ handed, path(QStringLiteral("gone.md")) });
    ASSERT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(window()->tabLocations(), QStringList { handed });
    EXPECT_FALSE(UserDefaults::standard().contains(Settings::kDidShowWelcome.key));
}

TEST_F(AppDelegateStartUp, SessionRestoresWhatStillExists)
{
    const QString kept = write(QStringLiteral("kept.md"), "k\n");
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString gone = path(QStringLiteral("gone.md"));
    const QString goneFolder = path(QStringLiteral("gone-folder"));
    struct Case
    {
        const char* name;
        // A stored window is its root folder, its files and its current file, in this order. A
        // missing root or current file is std::nullopt.
        QList<Session::Window> stored;
        // Per restored window: its root and its tabs.
        QList<std::pair<std::optional<QString>, QStringList>> expected;
    };
    // What is gone is dropped piece by piece, not window by window: a lost folder leaves its
    // surviving files in a window without a root, and a folder whose files are lost opens with no
    // tabs. A current file missing from the list of files still gets a tab.
    const Case cases[] = {
        { "FolderGoneFilesKept", { { goneFolder, { kept, gone }, kept } },
            { { std::nullopt, { kept } } } },
        { "FilesGoneFolderKept", { { folder, { gone }, gone } }, { { folder, {} } } },
        { "OnlyTheCurrentFile", { { std::nullopt, {}, kept } }, { { std::nullopt, { kept } } } },
        { "TwoWindows", { { folder, {}, std::nullopt }, { std::nullopt, { kept }, kept } },
            { { folder, {} }, { std::nullopt, { kept } } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
        Session::save(UserDefaults::standard(), c.stored);
        m_delegate->didFinishLaunching({});
        ASSERT_EQ(m_delegate->windows().size(), c.expected.size());
        for (qsizetype i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(window(int(i))->workspaceRoot(), c.expected[i].first);
            EXPECT_EQ(window(int(i))->tabLocations(), c.expected[i].second);
        }
    }

    // Nothing left to restore: a new document instead.
    restart();
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
    Session::save(UserDefaults::standard(), { { goneFolder, { gone }, gone } });
    m_delegate->didFinishLaunching({});
    ASSERT_EQ(m_delegate->windows().size(), 1);
    EXPECT_TRUE(window()->isPristineUntitled());
}

TEST_F(AppDelegateStartUp, MalformedSessionIsTreatedAsNone)
{
    const QString kept = write(QStringLiteral("kept.md"), "k\n");
    // A valid entry for a file that exists. It would be restored if the value around it were
    // accepted, so the cases that use it fail because of their form alone.
    const QString element = QStringLiteral("{\"file\":\"%1\"}").arg(kept);
    struct Case
    {
        const char* name;
        QVariant stored;
    };
    // The object lacks the array around it. In the third case one good entry stands beside a
    // number, and the whole session is refused, not just the number. The empty array is well
    // formed but names no window, so it ends in a new document too.
    const Case cases[] = {
        { "NotJson", QStringLiteral("[{") },
        { "Object", element },
        { "ElementNotAnObject", QStringLiteral("[%1,2]").arg(element) },
        { "Empty", QStringLiteral("[]") },
        { "NotText", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);
        UserDefaults::standard().setValue(Settings::kLastSession.key, c.stored);
        m_delegate->didFinishLaunching({});
        ASSERT_EQ(m_delegate->windows().size(), 1);
        EXPECT_TRUE(window()->isPristineUntitled());
    }
}

TEST_F(AppDelegateStartUp, DraftsLeftBehindComeBackAsUnsavedTabs)
{
    const QString file = write(QStringLiteral("notes.md"), "on disk\n");
    // One draft belongs to a file and the next to none. Each is drained before the test goes on,
    // and the tabs are expected in the order the drafts were stored.
    DraftStore::store(QUuid::createUuid(), file, [] { return QStringLiteral("edited\n"); });
    drainDrafts();
    DraftStore::store(
        QUuid::createUuid(), std::nullopt, [] { return QStringLiteral("untitled\n"); });
    drainDrafts();
    UserDefaults::standard().setValue(Settings::kDidShowWelcome.key, true);

    m_delegate->didFinishLaunching({});
    // The drafts may arrive after didFinishLaunching() has returned, so the test waits for both
    // tabs. The window itself may be missing at first, hence the check before its tabs are
    // counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window() && tabCount(window()) == 2; }));
    EXPECT_EQ(text(window(), 0), QStringLiteral("edited\n"));
    EXPECT_EQ(text(window(), 1), QStringLiteral("untitled\n"));
    EXPECT_TRUE(isDirty(window(), 0));
    EXPECT_TRUE(isDirty(window(), 1));
    // Recovered text is not a file's: the file itself is untouched.
    EXPECT_EQ(read(file), "on disk\n");
}

// With a file behind it an edit is written without a question, and an untitled tab of nothing but
// blanks is let go. The words typed land at the end of the first line, before its feed, which
// gives "# Notesmore" on disk.
TEST_F(AppDelegateQuit, EditedFilesAreSavedSilentlyAndBlankUntitledDropped)
{
    const QString file = write(QStringLiteral("notes.md"), "# Notes\n");
    m_delegate->didFinishLaunching({ file });
    type(window(), 0, QStringLiteral("more"));
    m_delegate->newDocument();
    // Two spaces and a line break: the tab has been edited, but holds no text worth asking about.
    type(window(), 1, QStringLiteral("  "));
    QTest::keyClick(editor(window(), 1), Qt::Key_Return);
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);

    m_delegate->terminate();
    // wait() counts a signal that comes while it is waiting, so this also shows that terminate()
    // returns before the quit is complete.
    ASSERT_TRUE(terminated.wait());
    EXPECT_EQ(read(file), "# Notesmore\n");
    EXPECT_EQ(window()->window()->findChild<QMessageBox*>(), nullptr);
    // No drawing was opened: quitting leaves the drawing editor, and its web engine, unloaded.
    EXPECT_FALSE(DrawingEditorPlugin::isLoaded());
    // The current tab was the untitled one, which has no path to store, so the session has the
    // file but no current file.
    EXPECT_EQ(Session::load(UserDefaults::standard()),
        (QList<Session::Window> { { std::nullopt, { file }, std::nullopt } }));
}

TEST_F(AppDelegateQuit, UntitledTextIsAskedAboutAndDiscardingItEndsWithoutADraft)
{
    m_delegate->didFinishLaunching({});
    m_delegate->newDocument();
    type(window(), 1, QStringLiteral("keep me?"));
    // The edit leaves a draft once typing pauses.
    const QDir drafts(path(QStringLiteral("data/Wendroft/Drafts")));
    // Waits until the draft is on disk. Without this the empty folder at the end would prove
    // nothing, as there might never have been a draft to remove.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return drafts.entryList({ QStringLiteral("*.json") }).size() == 1; }));
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);

    m_delegate->terminate();
    QMessageBox* box = sheet(window());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), L(QStringLiteral("alert.saveUntitled.title")));
    EXPECT_EQ(window()->currentIndex(), 1);
    answer(box, QStringLiteral("alert.discard"));
    ASSERT_TRUE(terminated.wait());
    // Draft files are handled in the background, so the queue is emptied before the folder is
    // read.
    drainDrafts();
    EXPECT_TRUE(drafts.entryList({ QStringLiteral("*.json") }).isEmpty());
}

// The quit walks the tabs in order, one sheet after another, and each answer takes effect at once.
// A cancel stops the walk but does not take back the save already made, and the tabs stay open.
TEST_F(AppDelegateQuit, WithAutosaveOffEachFileIsAskedAndCancelKeepsEarlierAnswers)
{
    Preferences::setAutosave(false);
    const QString first = write(QStringLiteral("first.md"), "1\n");
    const QString second = write(QStringLiteral("second.md"), "2\n");
    const QString third = write(QStringLiteral("third.md"), "3\n");
    m_delegate->didFinishLaunching({ first, second, third });
    for (int tab = 0; tab < 3; ++tab)
        type(window(), tab, QStringLiteral("x"));
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);

    m_delegate->terminate();
    QMessageBox* box = sheet(window());
    EXPECT_EQ(box->text(),
        L(QStringLiteral("alert.saveChanges.title"), false,
            QStringList { QStringLiteral("first.md") }));
    answer(box, QStringLiteral("alert.save"));
    box = sheet(window());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(window()->currentIndex(), 1);
    answer(box, QStringLiteral("alert.cancel"));

    // The cancelled quit winds down on the event loop, so the test waits for the delegate to leave
    // that state before checking that no signal was sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_delegate->isTerminating(); }));
    EXPECT_EQ(terminated.size(), 0);
    // The first file has its edit, the second was cancelled before anything was written, and all
    // three tabs remain.
    EXPECT_EQ(read(first), "1x\n");
    EXPECT_EQ(read(second), "2\n");
    EXPECT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(tabCount(window()), 3);

    // A new quit walks again from the start; the saved file no longer needs asking.
    m_delegate->terminate();
    // The walk passes over the saved first tab and stops at index 1, the first one with changes.
    box = sheet(window());
    EXPECT_EQ(window()->currentIndex(), 1);
    answer(box, QStringLiteral("alert.discard"));
    // The sheet is fetched anew for the third file, since the one just answered belonged to the
    // second.
    answer(sheet(window()), QStringLiteral("alert.discard"));
    EXPECT_TRUE(terminated.wait());
    // Discarding ends the quit without touching the file, which still has its old text.
    EXPECT_EQ(read(second), "2\n");
}

TEST_F(AppDelegateQuit, ChangesDuringTheWalkCancelIt)
{
    struct Case
    {
        const char* name;
        // Runs while the second question is open, when the first tab has already been answered.
        std::function<void(AppDelegate&, WorkspaceWindowController&)> meanwhile;
    };
    // In the first case a tab whose changes were given up gets new ones that the answer did not
    // cover. In the second a window appears that the walk did not start with. Quitting in either
    // case would lose or skip something the user was not asked about.
    const Case cases[] = {
        { "EditAfterItsAnswer",
            [](AppDelegate&, WorkspaceWindowController& window) {
                editor(&window, 0)->insertText(QStringLiteral("!"));
            } },
        { "NewWindow",
            [](AppDelegate& delegate, WorkspaceWindowController&) { delegate.newWindow(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        m_delegate->didFinishLaunching({});
        type(window(), 0, QStringLiteral("one"));
        m_delegate->newDocument();
        type(window(), 1, QStringLiteral("two"));
        QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);

        m_delegate->terminate();
        answer(sheet(window()), QStringLiteral("alert.discard"));
        QMessageBox* second = sheet(window());
        ASSERT_NE(second, nullptr);
        c.meanwhile(*m_delegate, *window());
        // Both questions are answered with discard, so the answers alone would let the quit go
        // through; it is the change in between that has to stop it.
        answer(second, QStringLiteral("alert.discard"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_delegate->isTerminating(); }));
        EXPECT_EQ(terminated.size(), 0);
    }
}

// Closing the last window ends the program by the same road as a quit and records the session on
// the way. The untitled tab is blank, so it is neither asked about nor stored, and since it was
// the current one the session has no current file.
TEST_F(AppDelegateQuit, ClosingTheLastWindowRecordsTheSessionTheNextStartRestores)
{
    const QString file = write(QStringLiteral("notes.md"), "# Notes\n");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("project"))));
    m_delegate->didFinishLaunching({ path(QStringLiteral("project")) });
    m_delegate->open(file);
    m_delegate->newDocument();
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);

    window()->window()->close();
    ASSERT_TRUE(terminated.wait());
    const QList<Session::Window> expected { { path(QStringLiteral("project")), { file },
        std::nullopt } };
    EXPECT_EQ(Session::load(UserDefaults::standard()), expected);

    // The new delegate is started without files, so the folder and its tab can come from the
    // stored session alone.
    restart();
    m_delegate->didFinishLaunching({});
    ASSERT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(window()->workspaceRoot(), path(QStringLiteral("project")));
    EXPECT_EQ(window()->tabLocations(), QStringList { file });
}

// With no start behind it there are no windows to walk, and the signal is sent inside terminate()
// itself. That is why the spy is counted directly: wait() would look for another signal. Nothing
// is written under the session key either.
TEST_F(AppDelegateQuit, QuitBeforeStartUpEndsAtOnce)
{
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    m_delegate->terminate();
    EXPECT_EQ(terminated.size(), 1);
    EXPECT_FALSE(UserDefaults::standard().contains(Settings::kLastSession.key));
}

TEST_F(AppDelegateRecentFiles, ListKeepsTwelveNewestFirstWithoutRepeats)
{
    UserDefaults& defaults = UserDefaults::standard();
    // Thirteen paths go into a list of twelve: the last one noted stands in front and the first,
    // 1.md, falls out, so 2.md is at the end.
    for (int i = 1; i <= 13; ++i)
        RecentFiles::note(defaults, QStringLiteral("/docs/%1.md").arg(i));
    QStringList stored = RecentFiles::stored(defaults);
    ASSERT_EQ(stored.size(), 12);
    EXPECT_EQ(stored.front(), QStringLiteral("/docs/13.md"));
    EXPECT_EQ(stored.back(), QStringLiteral("/docs/2.md"));

    // A path already in the list moves to the front and is not added again, so the size stays at
    // 12 and nothing drops off the end.
    RecentFiles::note(defaults, QStringLiteral("/docs/5.md"));
    stored = RecentFiles::stored(defaults);
    EXPECT_EQ(stored.size(), 12);
    EXPECT_EQ(stored.front(), QStringLiteral("/docs/5.md"));
    EXPECT_EQ(stored.count(QStringLiteral("/docs/5.md")), 1);

    // Two spellings of one file are two entries: the list keeps paths as given.
    RecentFiles::note(defaults, QStringLiteral("/docs/../docs/5.md"));
    EXPECT_EQ(RecentFiles::stored(defaults).mid(0, 2),
        (QStringList { QStringLiteral("/docs/../docs/5.md"), QStringLiteral("/docs/5.md") }));
}

TEST_F(AppDelegateRecentFiles, MenuListsFilesThatExistAndKeepsTheOthersStored)
{
    const QString kept = write(QStringLiteral("kept.md"), "k\n");
    const QString gone = path(QStringLiteral("gone.md"));
    UserDefaults& defaults = UserDefaults::standard();
    RecentFiles::note(defaults, kept);
    RecentFiles::note(defaults, gone);
    m_delegate->didFinishLaunching({});
    QMenu* menu = m_delegate->recentMenu();

    // The menu is filled when it is about to show, so the signal stands in for opening it. Each
    // later change on disk needs the signal again before the actions are read.
    emit menu->aboutToShow();
    QList<QAction*> items = menu->actions();
    // One file, a separator and a closing entry. The missing file is left out of the menu but not
    // out of the list, whose newest entry it is.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("kept.md"));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_TRUE(items[2]->isEnabled());
    EXPECT_EQ(RecentFiles::stored(defaults), (QStringList { gone, kept }));

    // With neither file on disk the menu has a single disabled entry, and no separator.
    QFile::remove(kept);
    emit menu->aboutToShow();
    items = menu->actions();
    ASSERT_EQ(items.size(), 1);
    EXPECT_FALSE(items[0]->isEnabled());

    // The file comes back to the menu without being noted again, because its path was stored all
    // along.
    write(QStringLiteral("kept.md"), "back\n");
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), 3);
}

// An old Latin-1 name is not UTF-8: Open Recent shows its stray byte and opens the file under its
// own bytes, and the session brings that file back.
TEST_F(AppDelegateRecentFiles, ANameThatIsNotUtf8IsReopenedAndRestoredUnderItsOwnBytes)
{
    // A lone E9 byte is "é" in Latin-1 and invalid in UTF-8. The escape ends at the dot, which is
    // not a hexadecimal digit, so the extension stays as written.
    const QByteArray bytes = NativePath::encode(path(QStringLiteral("caf"))) + "\xe9.md";
    // The file is made with the system calls so that exactly these bytes become its name, with no
    // conversion from a QString. O_EXCL makes the call fail if the name is already taken.
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "# Menu\n", 7), 7);
    ::close(fd);
    // The decoded string is the form the program works with. It has to keep the odd byte in a way
    // that can be turned back, as the comparisons of tab locations below rely on it.
    const QString file = NativePath::decode(bytes);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setValue(Settings::kDidShowWelcome.key, true);
    RecentFiles::note(defaults, file);
    // Stored as a file URL, where the byte becomes %E9 and survives as plain ASCII text.
    EXPECT_EQ(defaults.stringList(Settings::kRecentFiles.key),
        QStringList { QStringLiteral("file://") + path(QStringLiteral("caf%E9.md")) });
    m_delegate->didFinishLaunching({});

    QMenu* menu = m_delegate->recentMenu();
    emit menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    // The label shows the replacement character for the stray byte. It is for reading alone: the
    // label could not lead back to the file, so the action has to use the stored path.
    EXPECT_EQ(items[0]->text(), QStringLiteral("caf\uFFFD.md"));
    items[0]->trigger();
    ASSERT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(window()->tabLocations(), QStringList { file });
    EXPECT_EQ(currentText(window()), QStringLiteral("# Menu\n"));
    // Opening notes the file again under the same string, so the list still has one entry.
    EXPECT_EQ(RecentFiles::stored(defaults), QStringList { file });

    // Closing stores the session and the restart reads it back, which takes the name through a
    // second round of storing and decoding.
    QSignalSpy terminated(m_delegate.get(), &AppDelegate::terminated);
    window()->window()->close();
    ASSERT_TRUE(terminated.wait());
    restart();
    m_delegate->didFinishLaunching({});
    ASSERT_EQ(m_delegate->windows().size(), 1);
    EXPECT_EQ(window()->tabLocations(), QStringList { file });
    EXPECT_EQ(currentText(window()), QStringLiteral("# Menu\n"));
}

// Opening a file records it in the desktop's shared list, beside what other programs put there;
// a list that is not one stays untouched.
TEST_F(AppDelegateRecentFiles, OpenedFilesReachTheDesktopsRecentlyUsedList)
{
    const QString list = path(QStringLiteral("data/recently-used.xbel"));
    // Makes sure the list lies in the test's own data folder before anything is written to it.
    ASSERT_EQ(DesktopRecentFiles::listPath(), list);
    // An entry of another program, with its own type, application and count, which must come
    // through the update unchanged.
    const QByteArray other
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<xbel version=\"1.0\" "
          "xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\" "
          "xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
          "<bookmark href=\"file:///elsewhere/photo.png\" added=\"2026-01-01T00:00:00Z\" "
          "modified=\"2026-01-01T00:00:00Z\" visited=\"2026-01-01T00:00:00Z\"><info>"
          "<metadata owner=\"http://freedesktop.org\"><mime:mime-type type=\"image/png\"/>"
          "<bookmark:applications><bookmark:application name=\"Viewer\" exec=\"&apos;viewer "
          "%u&apos;\" modified=\"2026-01-01T00:00:00Z\" count=\"3\"/></bookmark:applications>"
          "</metadata></info></bookmark>\n</xbel>\n";
    write(QStringLiteral("data/recently-used.xbel"), other);
    const QString notes = write(QStringLiteral("my notes.md"), "# Notes\n");
    m_delegate->didFinishLaunching({ notes });
    // The list is updated after the launch call at the latest by the event loop, so it is read
    // until the new entry appears. The space in the name is looked for as %20 because entries are
    // URLs.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QFile file(list);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("my%20notes.md");
    }));

    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&file));
    QStringList entries;
    // Names are compared with their prefix, so this does not pick up the bookmark:application
    // elements as well.
    const QDomNodeList bookmarks = document.elementsByTagName(QStringLiteral("bookmark"));
    for (int i = 0; i < bookmarks.size(); ++i) {
        const QDomElement bookmark = bookmarks.at(i).toElement();
        const QDomElement application
            = bookmark.elementsByTagName(QStringLiteral("bookmark:application")).at(0).toElement();
        entries << bookmark.attribute(QStringLiteral("href")) + u' '
                + application.attribute(QStringLiteral("name")) + u' '
                + application.attribute(QStringLiteral("count")) + u' '
                + bookmark.elementsByTagName(QStringLiteral("mime:mime-type"))
                      .at(0)
                      .toElement()
                      .attribute(QStringLiteral("type"));
    }
    EXPECT_EQ(entries,
        (QStringList { QStringLiteral("file:///elsewhere/photo.png Viewer 3 image/png"),
            QString::fromUtf8(QUrl::fromLocalFile(notes).toEncoded())
                + QStringLiteral(" Wendroft 1 text/markdown") }));
    file.close();

    // Cut off in the middle of an attribute, so it cannot be parsed. Writing a fresh list over it
    // would lose what other programs had stored, so the bytes have to stay the same.
    const QByteArray damaged = "<xbel><bookmark href=";
    write(QStringLiteral("data/recently-used.xbel"), damaged);
    DesktopRecentFiles::note(notes);
    QFile again(list);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), damaged);
}

TEST_F(PreferencesStore, BooleanSettingsFallBackToTheirDefaultUnlessABooleanIsStored)
{
    struct Case
    {
        const char* name;
        QVariant stored;
        bool expected;
    };
    // The default is true. The texts "true" and "false" count as booleans too, while the number 0
    // and the text "no" do not and fall back to true rather than being read as false.
    const Case cases[] = {
        { "Absent", QVariant(), true },
        { "False", false, false },
        { "TrueText", QStringLiteral("true"), true },
        { "FalseText", QStringLiteral("false"), false },
        { "Number", 0, true },
        { "Garbage", QStringLiteral("no"), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the value of the case before, so that the absent case really finds nothing.
        UserDefaults::standard().remove(Settings::kAutosave.key);
        if (c.stored.isValid())
            UserDefaults::standard().setValue(Settings::kAutosave.key, c.stored);
        EXPECT_EQ(Preferences::autosave(), c.expected);
    }
}

TEST_F(PreferencesStore, StoredSizesApplyEachOnlyWithinItsRange)
{
    struct Case
    {
        const char* name;
        QVariant bodySize;
        QVariant contentWidth;
        qreal expectedSize;
        qreal expectedWidth;
    };
    // A value outside its range is replaced by the default and not moved to the nearest limit: 11
    // becomes 16, not 12. The two settings are judged apart, so a bad size leaves a good width of
    // 900 in force and a width of 479 leaves a size of 12.
    const Case cases[] = {
        { "BothValid", 20.0, 1040.0, 20, 1040 },
        { "SizeTooSmallWidthValid", 11.0, 900.0, 16, 900 },
        { "SizeTooLargeWidthValid", 29.0, 900.0, 16, 900 },
        { "SizeValidWidthTooNarrow", 12.0, 479.0, 12, 760 },
        { "Absent", QVariant(), QVariant(), 16, 760 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a default theme, so that a value applied by the case before cannot pass for
        // the result of this one.
        EditorTheme::current() = EditorTheme();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.remove(Settings::kBodySize.key);
        defaults.remove(Settings::kContentWidth.key);
        if (c.bodySize.isValid())
            defaults.setValue(Settings::kBodySize.key, c.bodySize);
        if (c.contentWidth.isValid())
            defaults.setValue(Settings::kContentWidth.key, c.contentWidth);
        Preferences::apply();
        EXPECT_EQ(EditorTheme::current().bodySize, c.expectedSize);
        EXPECT_EQ(EditorTheme::current().contentWidth, c.expectedWidth);
    }
    EditorTheme::current() = EditorTheme();
}

TEST_F(PreferencesStore, AppearanceRepaintsTheApplicationAndSystemRestoresItsPalette)
{
    // Kept to compare with at the end: choosing the system appearance has to bring back this very
    // palette, not just a light one.
    const QPalette original = QApplication::palette();
    Preferences::setAppearance(Preferences::Appearance::Dark);
    EXPECT_EQ(Preferences::appearance(), Preferences::Appearance::Dark);
    EXPECT_TRUE(Palette::isDarkAppearance(QApplication::palette()));
    Preferences::setAppearance(Preferences::Appearance::Light);
    EXPECT_FALSE(Palette::isDarkAppearance(QApplication::palette()));
    Preferences::setAppearance(Preferences::Appearance::System);
    EXPECT_EQ(UserDefaults::standard().string(Settings::kAppearance.key), QStringLiteral("system"));
    EXPECT_EQ(QApplication::palette(), original);
    // A stored word that names no appearance is read as the system one.
    UserDefaults::standard().setValue(Settings::kAppearance.key, QStringLiteral("sepia"));
    EXPECT_EQ(Preferences::appearance(), Preferences::Appearance::System);
}

// The last of the three tabs is on show. Reloading restyles that one at once and leaves the others
// at their old size until they are selected, which spares the work for tabs nobody is looking at.
TEST_F(PreferencesStore, ThemeReloadRestylesTheShownTabNowAndTheOthersWhenShown)
{
    m_delegate->didFinishLaunching({});
    m_delegate->newDocument();
    m_delegate->newDocument();
    ASSERT_EQ(tabCount(window()), 3);
    for (int tab = 0; tab < 3; ++tab)
        type(window(), tab, QStringLiteral("x"));
    const int first = fontSize(window(), 0);
    const int shown = fontSize(window(), 2);

    EditorTheme::current().bodySize = 24;
    m_delegate->reloadAllThemes();
    EXPECT_GT(fontSize(window(), 2), shown);
    EXPECT_EQ(fontSize(window(), 0), first);
    // Tab number 1 is index 0, the tab that kept its old size above; being shown is what makes it
    // catch up.
    window()->performCommand({ CommandName::SelectTabByNumber, 1, {} });
    EXPECT_GT(fontSize(window(), 0), first);
    EditorTheme::current() = EditorTheme();
}

TEST_F(PreferencesStore, ZoomStaysWithinItsRangeAndTheWideLayoutTurnsAboveEightHundred)
{
    m_delegate->didFinishLaunching({});
    struct SizeCase
    {
        const char* name;
        CommandName action;
        qreal before;
        qreal after;
    };
    // Sizes run from 12 to 28 in steps of one. At either limit the size stays where it is. From
    // 12.5 a full step down would give 11.5, below the smallest, and the result is 12.
    const SizeCase sizes[] = {
        { "InAtTheLargest", CommandName::ZoomInEditor, 28, 28 },
        { "OutFromBetweenSteps", CommandName::ZoomOutEditor, 12.5, 12 },
        { "OutAtTheSmallest", CommandName::ZoomOutEditor, 12, 12 },
        { "In", CommandName::ZoomInEditor, 16, 17 },
        { "Reset", CommandName::ZoomResetEditor, 21, 16 },
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.name);
        EditorTheme::current().bodySize = c.before;
        // The command reports success at the limits too, where the size does not change.
        EXPECT_TRUE(m_delegate->router().perform({ c.action, 0, {} }));
        EXPECT_EQ(EditorTheme::current().bodySize, c.after);
        // The new size goes into the stored settings as well as the theme, so the next start can
        // use it.
        EXPECT_EQ(UserDefaults::standard().number(Settings::kBodySize.key), c.after);
    }
    struct WidthCase
    {
        qreal before;
        bool shownWide;
        qreal after;
    };
    // A width of exactly 800 does not count as wide, so the toggle widens it to 1040. From 1040 it
    // goes back to 760, not to the 800 of the first case.
    for (const WidthCase c : { WidthCase { 800, false, 1040 }, WidthCase { 1040, true, 760 } }) {
        SCOPED_TRACE(c.before);
        EditorTheme::current().contentWidth = c.before;
        // Asked before the command runs, so the check mark describes the width the toggle starts
        // from.
        const std::optional<CommandState> state
            = m_delegate->router().validate({ CommandName::ToggleWideLayout, 0, {} });
        ASSERT_TRUE(state);
        EXPECT_EQ(state->checked, c.shownWide);
        EXPECT_TRUE(m_delegate->router().perform({ CommandName::ToggleWideLayout, 0, {} }));
        EXPECT_EQ(EditorTheme::current().contentWidth, c.after);
        EXPECT_EQ(UserDefaults::standard().number(Settings::kContentWidth.key), c.after);
    }
    EditorTheme::current() = EditorTheme();
}

} // namespace
} // namespace wendroft::test
