/*
 * Checks how a workspace window sizes itself, names its tabs, opens files into them, and keeps or
 * closes them. The first tests feed tables of cases to functions that need no window. The later
 * ones use WindowFixture: write() makes a file below m_folder, open() brings it into a tab, and
 * the window is then asked for its titles, indexes and tab state. Loading can run on TabLoader's
 * queue, so tests that depend on its outcome drain that queue or wait with qWaitFor. The order of
 * the opens matters, as it decides where a tab lands and which panes are dropped.
 */
#include "Workspace/WorkspaceWindowController.h"

#include "Platform/Text/TextView.h"
#include "Support/Localization.h"
#include "Support/UserDefaults.h"
#include "Workspace/DocumentTab.h"
#include "Workspace/EditorContainerViewController.h"
#include "Workspace/EditorViewController.h"
#include "Workspace/MovedFiles.h"
#include "Workspace/SidePanes.h"
#include "Workspace/TabList.h"
#include "Workspace/TabLoader.h"
#include "Workspace/TabOpener.h"
#include "Workspace/TabStripView.h"
#include "Workspace/TabSwitcher.h"

#include "WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace wendroft {
namespace {

TEST(WorkspaceWindowController, InitialSizeFollowsTheScreenAndTheRememberedInspector)
{
    struct Case
    {
        const char* name;
        std::optional<QRect> screen;
        std::optional<InspectorKind> remembered;
        QSize expected;
    };
    // With a screen, the expected heights are nine tenths of the screen's, rounded down: 768 gives
    // 691, 800 gives 720, 700 gives 630. The width gives way too when the screen is narrow: 1100
    // leaves 1060 for the outline, while the assistant's window takes the full 1024. Without a
    // screen the preferred sizes stand, and only the assistant asks for 40 more in width.
    const Case cases[] = {
        { "NoScreenNothingRemembered", std::nullopt, std::nullopt, { 1120, 760 } },
        { "NoScreenAssistant", std::nullopt, InspectorKind::Assistant, { 1160, 760 } },
        { "NoScreenOutline", std::nullopt, InspectorKind::Outline, { 1120, 760 } },
        { "NarrowScreenAssistant", QRect(0, 0, 1024, 768), InspectorKind::Assistant,
            { 1024, 691 } },
        { "LaptopOutline", QRect(0, 25, 1280, 800), InspectorKind::Outline, { 1120, 720 } },
        { "SmallScreenOutline", QRect(0, 0, 1100, 700), InspectorKind::Outline, { 1060, 630 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SidePanes::initialContentSize(c.screen, c.remembered), c.expected);
    }
}

TEST(WorkspaceWindowController, RememberedInspectorPrefersTheAssistant)
{
    // The settings file lies in a temporary folder, so both keys start out unset and the first
    // check sees that nothing is remembered.
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
    EXPECT_EQ(SidePanes::savedInspectorKind(defaults), std::nullopt);
    defaults.setValue(Settings::kOutlineVisible.key, true);
    EXPECT_EQ(SidePanes::savedInspectorKind(defaults), InspectorKind::Outline);
    // The outline's key is still true here, so this step tests which of the two wins and not
    // merely that the assistant is read.
    defaults.setValue(Settings::kAssistantVisible.key, true);
    EXPECT_EQ(SidePanes::savedInspectorKind(defaults), InspectorKind::Assistant);
}

TEST(WorkspaceWindowController, TitlesNumberUntitledTabsAndTellEqualNamesApart)
{
    using Source = TabList::TitleSource;
    // The three values of a Source are the file's path, whether that file is loaded, and the path
    // that a recovered draft belongs to. A tab with neither path is untitled.
    const auto file = [](const char* path, bool loaded) {
        return Source { QString::fromLatin1(path), loaded, std::nullopt };
    };
    const Source blank { std::nullopt, false, std::nullopt };
    const QString untitled = L(QStringLiteral("document.untitled"));
    struct Case
    {
        const char* name;
        std::vector<Source> tabs;
        QStringList expected;
    };
    // Only untitled tabs are counted, and the first of them bears no number, so a file or a
    // recovered draft between two untitled tabs leaves the second with 2. When names clash, a
    // loaded file gets its folder in front. An unloaded one keeps the bare name but still counts
    // as a clash, which is why a/notes.md stands beside notes.md in the last case.
    const Case cases[] = {
        { "UntitledInTabOrder", { blank, blank, blank },
            { untitled, untitled + QStringLiteral(" 2"), untitled + QStringLiteral(" 3") } },
        { "FilesTakeNoNumber", { file("/a/x.md", true), blank, blank },
            { QStringLiteral("x.md"), untitled, untitled + QStringLiteral(" 2") } },
        { "RecoveredDraftNamesItsFile",
            { blank, { std::nullopt, false, QStringLiteral("/a/notes.md") }, blank },
            { untitled, L(QStringLiteral("tab.recovered"), false, QStringLiteral("notes.md")),
                untitled + QStringLiteral(" 2") } },
        { "EqualNamesShowTheirFolder", { file("/p/a/notes.md", true), file("/p/b/notes.md", true) },
            { QStringLiteral("a/notes.md"), QStringLiteral("b/notes.md") } },
        { "OnlyLoadedFilesShowTheirFolder",
            { file("/p/a/notes.md", true), file("/p/b/notes.md", false) },
            { QStringLiteral("a/notes.md"), QStringLiteral("notes.md") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabList::titles(c.tabs), c.expected);
    }
}

TEST(WorkspaceWindowController, ProposedNameIsTheCleanedFirstHeading)
{
    const QString untitled = L(QStringLiteral("document.untitled"));
    struct Case
    {
        const char* name;
        QList<OutlineItem> headings;
        QString expected;
    };
    // Each é takes two bytes in UTF-8, so a cut that counted 60 bytes would leave 30 characters
    // and fail the case that expects 60.
    const QString longTitle = QString(70, u'é');
    // Forbidden characters are dropped, not replaced: a/b: c? loses the slash, the colon and the
    // question mark and becomes ab c. If nothing but spaces is left, the untitled name is used.
    // The first heading in the list wins whatever its level, so a level 2 heading at 0 beats a
    // level 1 heading at 9.
    const Case cases[] = {
        { "ForbiddenCharactersGo", { { 1, QStringLiteral("a/b: c?"), 0 } },
            QStringLiteral("ab c") },
        { "NoHeading", {}, untitled },
        { "OnlyForbiddenAndSpaces", { { 1, QStringLiteral(" /?* "), 0 } }, untitled },
        { "CutAt60Characters", { { 2, longTitle, 0 } }, QString(60, u'é') },
        { "FirstHeadingWins", { { 2, QStringLiteral("One"), 0 }, { 1, QStringLiteral("Two"), 9 } },
            QStringLiteral("One") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TabList::proposedName(c.headings), c.expected);
    }
}

TEST_F(WindowFixture, OpeningFilesFillsThePristineTabThenAddsTabsAfterTheCurrentOne)
{
    open(write(QStringLiteral("a.md"), "# A\n"));
    open(write(QStringLiteral("b.md"), "# B\n"));
    m_window->selectTab(0);
    open(write(QStringLiteral("c.md"), "# C\n"));
    EXPECT_EQ(titles(), (QStringList { "a.md", "c.md", "b.md" }));
    EXPECT_EQ(m_window->currentIndex(), 1);
    EXPECT_EQ(m_window->container()->tabStrip()->selected(), 1);
    // The [*] is Qt's placeholder in a window title for the mark of unsaved changes, so it is part
    // of the string even for an unmodified file.
    EXPECT_EQ(m_window->window()->windowTitle(), QStringLiteral("c.md[*]"));
    // The rich editor's storage holds the heading's text without its Markdown mark, hence C and
    // not # C.
    EXPECT_EQ(
        m_window->current().editorVC().editor().storage().string().trimmed(), QStringLiteral("C"));
}

TEST_F(WindowFixture, OpeningAFileAlreadyShownSelectsItsTab)
{
    const QString path = write(QStringLiteral("docs/a.md"), "# A\n");
    // The link and the path with .. in it are two other spellings of docs/a.md. Comparing path
    // strings alone would open the file a second time.
    ASSERT_TRUE(QFile::link(path, m_folder.filePath(QStringLiteral("link.md"))));
    open(path);
    m_window->opener().newTab();
    ASSERT_EQ(m_window->tabs().size(), 2u);

    for (const QString& form : { m_folder.filePath(QStringLiteral("link.md")),
             m_folder.filePath(QStringLiteral("docs/../docs/a.md")) }) {
        SCOPED_TRACE(form.toStdString());
        // Each round ends with tab 0 selected, so the other tab has to be selected again first;
        // otherwise the index check would pass without openFile doing anything.
        m_window->selectTab(1);
        EXPECT_TRUE(m_window->openFile(form, Loading::InBackground));
        EXPECT_EQ(m_window->tabs().size(), 2u);
        EXPECT_EQ(m_window->currentIndex(), 0);
    }
}

TEST_F(WindowFixture, TextsAboveTheLimitOpenInSourceMode)
{
    struct Case
    {
        const char* name;
        qsizetype bytes;
        bool sourceMode;
    };
    // The limit itself still opens in the rich view; the first size beyond it is the limit plus
    // one byte.
    const Case cases[] = {
        { "AtTheLimit", TabLoader::kLargeTextBytes, false },
        { "OneByteMore", TabLoader::kLargeTextBytes + 1, true },
        { "SixHundredKilobytes", 600 * 1024, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two-byte characters, so the limit counts bytes, not characters.
        QByteArray bytes = QString(c.bytes / 2, u'é').toUtf8();
        // Two-byte characters cannot make an odd size: halving rounds down and leaves the text one
        // byte short, which the newline fills.
        if (bytes.size() < c.bytes)
            bytes.append('\n');
        ASSERT_EQ(bytes.size(), c.bytes);
        DocumentTab& tab = open(write(QString::fromLatin1(c.name) + QStringLiteral(".md"), bytes));
        EXPECT_EQ(tab.editorVC().isSourceMode(), c.sourceMode);
        EXPECT_FALSE(tab.isDirty());
        // markdownSnapshot() returns something callable, and the second pair of parentheses yields
        // the text. Its size in bytes must match the file's in either mode, so loading neither
        // adds nor loses anything.
        EXPECT_EQ(tab.editorVC().markdownSnapshot()().toUtf8().size(), c.bytes);
    }
}

TEST_F(WindowFixture, LeavingATabWhileItLoadsCancelsTheLoadUntilItIsShownAgain)
{
    const QString path = write(QStringLiteral("a.md"), "# A\n");
    // The second tab gives the test somewhere to go: the file loads in tab 1 while tab 0 stays
    // empty.
    m_window->opener().newTab();
    m_window->openFile(path); // into the new tab, loading in the background
    DocumentTab& loading = m_window->current();
    ASSERT_TRUE(loading.loadRequest);
    // The copy of the request identifies the running load. A second load() for the same tab has to
    // report success and leave that request in place, not start over.
    const auto token = loading.loadRequest;
    EXPECT_TRUE(
        m_window->loader().load(loading, Loading::InBackground)); // the running load goes on
    EXPECT_EQ(loading.loadRequest, token);

    m_window->selectTab(0); // before the result arrives
    // Draining lets the work already queued finish, so the checks below show that a result
    // arriving after the tab was left is discarded and not merely late.
    ASSERT_TRUE(test::drain(TabLoader::queue()));
    EXPECT_FALSE(loading.file);
    EXPECT_TRUE(loading.needsLoad());
    EXPECT_FALSE(loading.residentEditor) << "a pane that never loaded is dropped";

    // The tab object outlives its dropped pane, so the same reference can be selected again, which
    // starts a new load.
    m_window->select(loading, Loading::InBackground);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loading.file != nullptr; }));
}

TEST_F(WindowFixture, AFileThatCannotBeReadLeavesAnEmptyUntitledTabAndShowsTheError)
{
    const QString missing = m_folder.filePath(QStringLiteral("missing.md"));
    // AtOnce reads the file before openFile returns, so the failure shows in the return value
    // without any waiting.
    EXPECT_FALSE(m_window->openFile(missing, Loading::AtOnce));
    EXPECT_EQ(m_window->tabs().size(), 1u);
    EXPECT_FALSE(m_window->current().fileURL());
    EXPECT_TRUE(m_window->isPristineUntitled());
    // The error box is a child of the window and does not hold up openFile, which has already
    // returned while the box is open.
    EXPECT_NE(m_window->window()->findChild<QMessageBox*>(), nullptr);

    // With other tabs, the tab made for it goes.
    for (QMessageBox* box : m_window->window()->findChildren<QMessageBox*>())
        box->done(QMessageBox::Ok);
    open(write(QStringLiteral("a.md"), "# A\n"));
    QFile::remove(missing);
    // a.md has used up the pristine tab, so this open needs a tab of its own, and the titles show
    // that it is gone after the failure.
    EXPECT_FALSE(m_window->openFile(missing, Loading::AtOnce));
    EXPECT_EQ(titles(), QStringList { "a.md" });
}

TEST_F(WindowFixture, TabCommandsCycleNumberMoveAndClose)
{
    for (const char* name : { "A.md", "B.md", "C.md", "D.md", "E.md" })
        open(write(QString::fromLatin1(name), "text\n"));
    // Checks that a command is enabled before performing it, as a menu would. ASSERT_TRUE needs a
    // function returning void, and a failure leaves only this lambda, not the whole test.
    const auto run = [this](CommandName action, int tag = 0) {
        const Command command { action, tag, {} };
        ASSERT_TRUE(m_window->validateCommand(command)->enabled);
        ASSERT_TRUE(m_window->performCommand(command));
    };
    run(CommandName::SelectNextTab); // from the last
    EXPECT_EQ(m_window->currentIndex(), 0);
    run(CommandName::SelectPreviousTab);
    EXPECT_EQ(m_window->currentIndex(), 4);
    // The tag counts tabs from 1, so 1 selects index 0. With five tabs, 7 is past the end and
    // lands on the last one, index 4.
    run(CommandName::SelectTabByNumber, 1);
    EXPECT_EQ(m_window->currentIndex(), 0);
    run(CommandName::SelectTabByNumber, 7);
    EXPECT_EQ(m_window->currentIndex(), 4);
    run(CommandName::SelectTabByNumber, 9);
    EXPECT_EQ(m_window->currentIndex(), 4);

    // The second number is the index the tab ends up at: A.md goes from 0 to 2. The selection
    // follows the tab and not the index, so E.md stays current.
    m_window->switcher().move(0, 2);
    EXPECT_EQ(titles(), (QStringList { "B.md", "C.md", "A.md", "D.md", "E.md" }));
    EXPECT_EQ(m_window->current().fileURL(), m_folder.filePath(QStringLiteral("E.md")));

    m_window->selectTab(2);
    run(CommandName::CloseCurrentTab);
    EXPECT_EQ(titles(), (QStringList { "B.md", "C.md", "D.md", "E.md" }));
    EXPECT_EQ(m_window->currentIndex(), 2); // the tab that followed
    m_window->selectTab(3);
    run(CommandName::CloseCurrentTab);
    EXPECT_EQ(titles(), (QStringList { "B.md", "C.md", "D.md" }));
    EXPECT_EQ(m_window->currentIndex(), 2); // the new last one

    run(CommandName::NewTab);
    EXPECT_EQ(m_window->currentIndex(), 3);
    m_window->selectTab(0);
    run(CommandName::NewTab);
    EXPECT_EQ(m_window->currentIndex(), 1) << "a new tab goes right after the current one";
}

TEST_F(WindowFixture, OnlyTheCurrentAndTwoRecentBackgroundTabsKeepTheirPanesWhenClean)
{
    // These references are used after more tabs have opened, so a DocumentTab has to keep its
    // address while the list grows.
    DocumentTab& a = open(write(QStringLiteral("a.md"), "a\n"));
    DocumentTab& b = open(write(QStringLiteral("b.md"), "b\n"));
    DocumentTab& c = open(write(QStringLiteral("c.md"), "c\n"));
    DocumentTab& d = open(write(QStringLiteral("d.md"), "d\n"));
    EXPECT_FALSE(a.residentEditor) << "clean, and older than the two most recent";
    EXPECT_TRUE(a.needsLoad());
    EXPECT_TRUE(b.residentEditor);
    EXPECT_TRUE(c.residentEditor);

    // A dirty tab keeps its pane whatever its age (autosave would make it clean while the
    // others open).
    setAutosave(false);
    // Selecting b, c and d and then opening e leaves d and c as the two recent background tabs. b
    // is third and would lose its pane if it were clean.
    m_window->select(b, Loading::InBackground);
    b.editorVC().editor().textView()->insertText(QStringLiteral("edited "));
    m_window->select(c, Loading::InBackground);
    m_window->select(d, Loading::InBackground);
    open(write(QStringLiteral("e.md"), "e\n"));
    EXPECT_TRUE(b.residentEditor);
    EXPECT_TRUE(b.isDirty());

    // Shown again, a suspended tab reads its file anew.
    m_window->select(a, Loading::InBackground);
    EXPECT_TRUE(QTest::qWaitFor([&] { return a.file != nullptr; }));
    EXPECT_EQ(a.editorVC().editor().storage().string().trimmed(), QStringLiteral("a"));
}

TEST_F(WindowFixture, ARecoveredDraftIsDirtyAtOnceButWritesNoNewDraftUntilEdited)
{
    // n.md is not written to the folder, so the text can come only from the draft.
    const DraftStore::Draft draft { QUuid::createUuid(), m_folder.filePath(QStringLiteral("n.md")),
        QStringLiteral("# Kept\n"), QDateTime::currentDateTimeUtc() };
    m_window->openRecovered(draft);
    DocumentTab& tab = m_window->current();
    EXPECT_TRUE(tab.isDirty());
    EXPECT_EQ(tab.draftID, draft.id);
    // The revision noted at recovery equals the editor's current one, which marks the text as
    // already held by the draft; the timer therefore stays idle until typing changes the text.
    EXPECT_EQ(tab.recoveryRevision, tab.editorVC().revision());
    EXPECT_FALSE(tab.draftTimer.isActive());
    EXPECT_EQ(titles(),
        QStringList { L(QStringLiteral("tab.recovered"), false, QStringLiteral("n.md")) });
    EXPECT_TRUE(tab.editorVC().isBannerShown());
    EXPECT_EQ(tab.editorVC().banner()->message(), L(QStringLiteral("banner.recovered")));

    tab.editorVC().editor().textView()->insertText(QStringLiteral("more "));
    EXPECT_TRUE(tab.draftTimer.isActive());
}

TEST_F(WindowFixture, MovingAFolderTakesTheTabsBelowItAlongButNotASiblingWithTheSamePrefix)
{
    DocumentTab& inside = open(write(QStringLiteral("a/x.md"), "x\n"));
    DocumentTab& deeper = open(write(QStringLiteral("a/sub/y.md"), "y\n"));
    // The path ab/x.md begins with the same letters as the folder a, so a plain prefix comparison
    // would wrongly move this tab too.
    DocumentTab& sibling = open(write(QStringLiteral("ab/x.md"), "z\n"));
    const QString from = m_folder.filePath(QStringLiteral("a"));
    const QString to = m_folder.filePath(QStringLiteral("renamed"));
    // The folder is renamed on disk first; moved() then brings the tabs into line with it.
    ASSERT_TRUE(QDir().rename(from, to));
    m_window->movedFiles().moved(from, to);
    EXPECT_EQ(inside.fileURL(), m_folder.filePath(QStringLiteral("renamed/x.md")));
    EXPECT_EQ(deeper.fileURL(), m_folder.filePath(QStringLiteral("renamed/sub/y.md")));
    EXPECT_EQ(sibling.fileURL(), m_folder.filePath(QStringLiteral("ab/x.md")));
    // The editor's base URL names the file itself, not its folder, and has to change along with
    // the tab's path.
    EXPECT_EQ(inside.editor().baseURL(),
        QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("renamed/x.md"))));
}

TEST_F(WindowFixture, TrashingTheFolderOfEveryCleanTabLeavesOneUntitledTab)
{
    open(write(QStringLiteral("a/x.md"), "x\n"));
    open(write(QStringLiteral("a/y.md"), "y\n"));
    open(write(QStringLiteral("a/z.md"), "z\n"));
    m_window->movedFiles().trashed(m_folder.filePath(QStringLiteral("a")));
    // Closing the last file tab does not leave the window empty: an untitled tab without changes
    // takes its place.
    ASSERT_EQ(m_window->tabs().size(), 1u);
    EXPECT_FALSE(m_window->current().fileURL());
    EXPECT_FALSE(m_window->current().isDirty());
}

TEST_F(WindowFixture, TrashingAFileWithUnsavedChangesKeepsItsTextInTheTab)
{
    open(write(QStringLiteral("keep.md"), "kept\n"));
    DocumentTab& edited = open(write(QStringLiteral("edited.md"), "text\n"));
    edited.editorVC().editor().textView()->insertText(QStringLiteral("unsaved "));
    m_window->movedFiles().trashed(m_folder.filePath(QStringLiteral("edited.md")));
    // The count is asserted before edited is used again: had its tab been closed, the reference
    // would point to a destroyed object.
    ASSERT_EQ(m_window->tabs().size(), 2u);
    EXPECT_TRUE(edited.isDirty());
    EXPECT_TRUE(edited.hasExternalConflict);
    EXPECT_TRUE(edited.editorVC().markdownSnapshot()().contains(QStringLiteral("unsaved")));
}

} // namespace
} // namespace wendroft
