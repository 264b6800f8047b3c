/*
 * Changes files on disk behind open tabs and checks what the window makes of it: a clean tab takes
 * the new text, unsaved edits raise a banner, and a file that is gone or cannot be read leads to
 * Save As. A typical test writes a file, opens it, changes it on disk and then runs the event loop
 * until the tab's text, banner or flags show the result. Reports arrive asynchronously, so a wait
 * has to come before the plain checks. Later tests turn to the monitor's own bookkeeping, meaning
 * checks started and folders watched, and to the saves that leaving the window sets off.
 */
#include "Workspace/CloseWalk.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabOpener.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WorkspaceWindowController.h"

#include "Document/FileSystem.h"
#include "Navigation/OutlineViewController.h"
#include "Workspace/NoticeBanner.h"

#include "WindowFixture.h"

#include <QDirIterator>
#include <QPushButton>

#include <cstdio>

namespace wendroft {
namespace {

class OutsideChanges : public WindowFixture
{
protected:
    // Another program writes the file: a new file renamed over the old one, as editors do.
    void rewrite(const QString& name, const QByteArray& bytes) const
    {
        // The staged file lies in the same folder as its target, so the rename replaces the target
        // in one step and a reader meets either the old bytes or the new ones. A failed assertion
        // here ends only this helper, and the calling test runs on.
        const QString staged = write(name + QStringLiteral(".new"), bytes);
        ASSERT_EQ(std::rename(QFile::encodeName(staged).constData(),
                      QFile::encodeName(m_folder.filePath(name)).constData()),
            0);
    }

    // Gives the labels in the banner's own order. Tests compare the whole list, so an extra,
    // missing or reordered button fails them.
    static QStringList bannerActions(DocumentTab& tab)
    {
        QStringList titles;
        for (QPushButton* button : tab.editorVC().banner()->buttons())
            titles.append(button->text());
        return titles;
    }

    // Finds the button by its translated label, so the key must be one the banner uses. The
    // function returns void because FAIL needs that. It leaves the loop right after the click,
    // since the click may take the banner's buttons down.
    static void press(DocumentTab& tab, const QString& key)
    {
        for (QPushButton* button : tab.editorVC().banner()->buttons()) {
            if (button->text() == L(key)) {
                button->click();
                return;
            }
        }
        FAIL() << "no banner action " << key.toStdString();
    }

    // Returns false when the wait times out instead of failing by itself, so callers wrap it in
    // ASSERT_TRUE.
    static bool waitForBanner(DocumentTab& tab)
    {
        return QTest::qWaitFor([&] { return tab.editorVC().isBannerShown(); });
    }
};

TEST_F(OutsideChanges, ACleanDocumentTakesTheNewTextAndKeepsTheCaret)
{
    const QString path = write(QStringLiteral("a.md"), "First paragraph\n\nSecond\n");
    DocumentTab& tab = open(path);
    TextView* view = tab.editorVC().activeTextView();
    // Offset 5 lies just behind "First". Both texts share their first 15 characters, "First
    // paragraph", so the same offset names the same place before and after the reload.
    view->setSelectedRange(TextRange { 5, 0 });
    rewrite(QStringLiteral("a.md"), "First paragraph changed\n\nSecond\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(tab).contains(QStringLiteral("changed")); }));
    EXPECT_EQ(view->selectedRange(), (TextRange { 5, 0 }));
    EXPECT_FALSE(tab.isDirty());
    EXPECT_FALSE(tab.editorVC().isBannerShown());
    EXPECT_FALSE(tab.hasExternalConflict);
}

TEST_F(OutsideChanges, TheOutlineShowsTheHeadingsOfTheReloadedText)
{
    m_window->panes().setOutlineVisible(true);
    DocumentTab& tab = open(write(QStringLiteral("a.md"), "# One\n"));
    // Reads the outline afresh on each call, because the waits below poll it until it matches.
    const auto titles = [this] {
        QStringList found;
        for (const OutlineItem& item : m_window->outline()->items())
            found.append(item.title);
        return found;
    };
    // The old heading has to show first. Otherwise the later match could come from the outline's
    // first fill and not from an update after the reload.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles() == QStringList { "One" }; }));
    rewrite(QStringLiteral("a.md"), "# Two\n\n## Three\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(tab).contains(QStringLiteral("Two")); }));
    // The outline may follow the text with a delay, so it gets a wait of its own. On a timeout the
    // message prints the titles found instead.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return titles() == QStringList({ "Two", "Three" });
    })) << titles().join(u',').toStdString();
}

TEST_F(OutsideChanges, UnsavedEditsStayAndTheBannerLetsTheUserChooseWhichTextWins)
{
    struct Case
    {
        const char* name;
        const char* action;
        // After the button is pressed, the file and the editor must agree: Reload leaves
        // "Theirs\n" in both, while KeepMine writes "Text mine\n" over the other program's bytes.
        QByteArray onDisk;
        QString shown;
        bool dirty;
    };
    const Case cases[] = {
        { "Reload", "banner.reload", "Theirs\n", QStringLiteral("Theirs\n"), false },
        { "KeepMine", "banner.keepMine", "Text mine\n", QStringLiteral("Text mine\n"), false },
    };
    // With autosave on, the typed text could reach the file before the rewrite does, and there
    // would be no unsaved edit left to protect.
    setAutosave(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".md");
        const QString path = write(name, "Text\n");
        DocumentTab& tab = open(path);
        // The editor holds the text: the file keeps only what tells a change on disk.
        ASSERT_TRUE(tab.file->version() && tab.file->version()->decoded);
        EXPECT_TRUE(tab.file->version()->decoded->text.isEmpty());
        type(tab, QStringLiteral(" mine"));
        rewrite(name, "Theirs\n");
        ASSERT_TRUE(waitForBanner(tab));
        EXPECT_EQ(tab.editorVC().banner()->message(), L(QStringLiteral("banner.externalChange")));
        EXPECT_EQ(bannerActions(tab),
            (QStringList {
                L(QStringLiteral("banner.reload")), L(QStringLiteral("banner.keepMine")) }));
        EXPECT_EQ(text(tab), QStringLiteral("Text mine\n"));
        EXPECT_TRUE(tab.hasExternalConflict);

        press(tab, QString::fromLatin1(c.action));
        // Both conditions are needed: Reload ends with a clean tab, while KeepMine also has to
        // finish a write before the file can be compared.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.isDirty() && !tab.pendingSave; }));
        EXPECT_EQ(read(path), c.onDisk);
        EXPECT_EQ(text(tab), c.shown);
        EXPECT_FALSE(tab.editorVC().isBannerShown());
    }
}

TEST_F(OutsideChanges, ContentRestoredWhileTheBannerShowsWithdrawsItAndAutosaveFollows)
{
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    setAutosave(false);
    type(tab, QStringLiteral(" mine"));
    // Written in place both times: the same file holds the same bytes again.
    write(QStringLiteral("a.md"), "Theirs\n");
    ASSERT_TRUE(waitForBanner(tab));
    // Autosave comes back while the conflict still stands. It must not write over "Theirs\n" now,
    // only after the banner is withdrawn.
    setAutosave(true);
    write(QStringLiteral("a.md"), "Text\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab.editorVC().isBannerShown(); }));
    EXPECT_FALSE(tab.hasExternalConflict);
    // Nothing is typed after the old bytes return, so the earlier edit has to reach the file
    // through autosave alone.
    ASSERT_TRUE(waitUntilSaved(tab));
    EXPECT_EQ(read(path), QByteArray("Text mine\n"));
}

TEST_F(OutsideChanges, AVanishedOrUnreadableFileOffersSaveAsAndKeepsTheText)
{
    struct Case
    {
        const char* name;
        bool dirty;
        std::optional<QByteArray> replacement; // none: deleted
        QString message;
    };
    // The length is given because the bytes contain zeros: without it the array would end at the
    // first zero, after two bytes.
    const QByteArray undecodable("\xff\xfe\x00\xd8\x00\x00", 6); // a lone UTF-16 surrogate
    const Case cases[] = {
        { "DeletedClean", false, std::nullopt, L(QStringLiteral("banner.deleted")) },
        { "DeletedDirty", true, std::nullopt, L(QStringLiteral("banner.deleted")) },
        { "Unreadable", false, undecodable,
            L(QStringLiteral("error.unreadable"), false, QStringLiteral("Unreadable.md")) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setAutosave(false);
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".md");
        const QString path = write(name, "Text\n");
        DocumentTab& tab = open(path);
        if (c.dirty)
            type(tab, QStringLiteral(" mine"));
        const QString shown = text(tab);
        if (c.replacement)
            rewrite(name, *c.replacement);
        else
            QFile::remove(path);
        // The message is part of the condition, so a banner that shows some other message first
        // does not end the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return tab.editorVC().isBannerShown()
                && tab.editorVC().banner()->message() == c.message;
        }));
        EXPECT_EQ(bannerActions(tab), QStringList { L(QStringLiteral("banner.saveAs")) });
        EXPECT_EQ(text(tab), shown);
        // This holds for the tabs that were clean too: the file no longer has the shown text, so
        // closing without a question would lose it.
        EXPECT_TRUE(m_window->closeWalk().needsPrompt(tab));

        press(tab, QStringLiteral("banner.saveAs"));
        const QString target = m_folder.filePath(QStringLiteral("saved-") + name);
        choose(sheet<QFileDialog>(), target);
        // Save As binds the tab to the chosen path. The new address alone is not enough to go on,
        // as the write must also be over before the target is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return tab.file->url() == target && !tab.pendingSave; }));
        EXPECT_EQ(QString::fromUtf8(read(target)), shown);
        EXPECT_FALSE(tab.editorVC().isBannerShown());
        EXPECT_FALSE(m_window->closeWalk().needsPrompt(tab));
    }
}

TEST_F(OutsideChanges, TheTabsOwnSavesAreNotReportedAsChanges)
{
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    for (int i = 0; i < 3; ++i) {
        type(tab, QStringLiteral(" more"));
        ASSERT_TRUE(waitUntilSaved(tab));
    }
    // The count is taken after the last save, and one more check must start. Without that, a
    // missing banner could simply mean that no report had come in yet.
    const int checks = m_window->outsideChanges().checksStarted();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return m_window->outsideChanges().checksStarted() > checks;
    })) << "the watcher reports the writes";
    ASSERT_TRUE(settleOutsideChecks());
    EXPECT_FALSE(tab.editorVC().isBannerShown());
    EXPECT_FALSE(tab.hasExternalConflict);
    EXPECT_EQ(text(tab), QStringLiteral("Text more more more\n"));
}

TEST_F(OutsideChanges, ABurstOfChangesIsCheckedAtMostTwice)
{
    std::vector<DocumentTab*> tabs;
    for (const char* name : { "a.md", "b.md", "c.md" })
        tabs.push_back(&open(write(QString::fromLatin1(name), "Text\n")));
    // The checks that opening and the watchers' first reports bring are over.
    ASSERT_TRUE(settleOutsideChecks());
    // The counter covers the window's whole life, so only the difference counts: with 5 before the
    // burst, it may end at 6 or 7. A check for each of the 203 writes would go far beyond that.
    const int before = m_window->outsideChanges().checksStarted();

    // A checkout: the open files and many others change at once.
    for (int i = 0; i < 200; ++i)
        write(QStringLiteral("other-%1.md").arg(i), "x\n");
    for (const char* name : { "a.md", "b.md", "c.md" })
        write(QString::fromLatin1(name), "Checked out\n");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::ranges::all_of(
            tabs, [](DocumentTab* tab) { return text(*tab) == QStringLiteral("Checked out\n"); });
    }));
    ASSERT_TRUE(settleOutsideChecks());
    const int checks = m_window->outsideChanges().checksStarted() - before;
    EXPECT_GE(checks, 1);
    EXPECT_LE(checks, 2);
}

TEST_F(OutsideChanges, EachFolderIsWatchedOnItsOwnAndLinkedFilesWhereTheirTargetIs)
{
    const QString target = write(QStringLiteral("real/doc.md"), "Text\n");
    QDir().mkpath(m_folder.filePath(QStringLiteral("links")));
    ASSERT_TRUE(QFile::link(target, m_folder.filePath(QStringLiteral("links/doc.md"))));
    open(m_folder.filePath(QStringLiteral("links/doc.md")));
    // The test folder may itself be reached through a symbolic link, while the monitor names
    // resolved folders, so the expected paths start from the resolved root.
    const QString root = FileSystem::resolveSymlinks(m_folder.path());
    QStringList expected { root + QStringLiteral("/links"), root + QStringLiteral("/real") };
    // The comparison includes the order, "links" before "real". Both folders matter: the link can
    // be replaced in one, the text behind it in the other.
    EXPECT_EQ(m_window->outsideChanges().watchedFolders(), expected);
    DocumentTab& linked = m_window->current();
    // The new tab keeps the window from running out of tabs when the linked one goes. It adds no
    // folder, so the list can become empty.
    m_window->opener().newTab();
    m_window->tabClosing().remove(linked);
    EXPECT_TRUE(m_window->outsideChanges().watchedFolders().isEmpty());
}

TEST_F(OutsideChanges, LeavingTheWindowSavesEveryChangedTabWhenAutosaveIsOn)
{
    const QString first = write(QStringLiteral("a.md"), "A\n");
    const QString second = write(QStringLiteral("b.md"), "B\n");
    DocumentTab& a = open(first);
    type(a, QStringLiteral(" one"));
    DocumentTab& b = open(second);
    type(b, QStringLiteral(" two"));
    // With both timers stopped, only the deactivation below can start the saves. Tab b was opened
    // last, so a stands for a tab in the background.
    a.autosaveTimer.stop();
    b.autosaveTimer.stop();
    QEvent deactivate(QEvent::WindowDeactivate);
    // The event is delivered directly, so the test does not depend on the desktop really moving
    // the focus elsewhere.
    QApplication::sendEvent(m_window->window(), &deactivate);
    ASSERT_TRUE(waitUntilSaved(a));
    ASSERT_TRUE(waitUntilSaved(b));
    EXPECT_EQ(read(first), QByteArray("A one\n"));
    EXPECT_EQ(read(second), QByteArray("B two\n"));
}

} // namespace
} // namespace wendroft
