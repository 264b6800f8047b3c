/*
 * Checks when closing a tab or a window asks about unsaved work, and what follows from each reply.
 * confirmClose() gives its verdict through a completion that an Answer records: true lets the tab
 * go, also after Discard, and false keeps it. It does not remove the tab; that is a separate call.
 * Prompts are sheets on the window, so a test finds the sheet, replies to it, waits for the
 * verdict and then reads the disk.
 */
#include "Workspace/CloseWalk.h"
#include "Workspace/OutsideChangeMonitor.h"
#include "Workspace/TabClosing.h"
#include "Workspace/TabOpener.h"
#include "Workspace/TabSaver.h"
#include "Workspace/WorkspaceWindowController.h"

#include "WindowFixture.h"

namespace wendroft {
namespace {

using WindowClosing = WindowFixture;

TEST_F(WindowClosing, ATabClosesWithoutAskingUnlessItsWorkWouldBeLost)
{
    struct Case
    {
        const char* name;
        bool autosave;
        const char* typed; // nullptr: untitled blank tab
        bool hasFile;
        bool asks;
        QByteArray onDisk; // after the tab went
    };
    // With autosave, closing writes silently: "Text\n" with " more" typed becomes "Text more\n".
    // Without it the prompt appears, and Discard leaves "Text\n". An untitled tab holding only
    // white space has no work to lose, so it closes without a prompt even though it has been typed
    // into.
    const Case cases[] = {
        { "Clean", true, "", true, false, "Text\n" },
        { "DirtyWithAutosave", true, " more", true, false, "Text more\n" },
        { "DirtyWithoutAutosave", false, " more", true, true, "Text\n" },
        { "BlankUntitled", false, " \n  ", false, false, {} },
        { "UntitledWithText", true, "words", false, true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setAutosave(c.autosave);
        const QString path = write(QString::fromLatin1(c.name) + QStringLiteral(".md"), "Text\n");
        if (c.hasFile) {
            open(path);
        } else {
            m_window->opener().newTab();
        }
        DocumentTab& tab = m_window->current();
        tab.autosaveTimer.stop();
        if (*c.typed)
            type(tab, QString::fromLatin1(c.typed));
        // Stopped again because typing may have started it. With no timer running, a write found
        // on disk afterwards was made by confirmClose().
        tab.autosaveTimer.stop();
        Answer answer;
        m_window->closeWalk().confirmClose(tab, answer.completion());
        if (c.asks) {
            auto* alert = sheet<QMessageBox>();
            ASSERT_NE(alert, nullptr);
            // Cleared before the button is pressed, so the value checked below can only come from
            // the reply to the prompt.
            answer.onDisk.reset();
            // Qualified because the local variable answer hides the fixture's method of that name.
            WindowFixture::answer(alert, QStringLiteral("alert.discard"));
        }
        ASSERT_TRUE(answer.wait());
        EXPECT_EQ(answer.onDisk, true);
        if (c.hasFile) {
            EXPECT_EQ(read(path), c.onDisk);
        }
        // The verdict leaves the tab in place, so it is removed here and does not carry over into
        // the next case.
        m_window->tabClosing().remove(tab);
    }
}

TEST_F(WindowClosing, TheSavePromptNamesTheFileAndOffersSaveAsWhenTheFileChangedOnDisk)
{
    setAutosave(false);
    DocumentTab& tab = open(write(QStringLiteral("notes.md"), "Text\n"));
    type(tab, QStringLiteral(" mine"));
    // Both rounds use the same tab: cancelling the first prompt must leave it open and edited, or
    // the second round would have nothing to ask about.
    for (const bool conflict : { false, true }) {
        SCOPED_TRACE(conflict ? "Conflict" : "Plain");
        // The deletion is reported by hand, so the test does not depend on when a watcher would
        // notice it.
        if (conflict)
            m_window->outsideChanges().handleChange(
                MarkdownFile::ExternalChange::deleted(), tab, tab.file);
        Answer answer;
        m_window->closeWalk().confirmClose(tab, answer.completion());
        auto* alert = sheet<QMessageBox>();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(),
            L(QStringLiteral("alert.saveChanges.title"), false, QStringLiteral("notes.md")));
        EXPECT_EQ(buttonTitles(alert),
            (QStringList {
                L(conflict ? QStringLiteral("banner.saveAs") : QStringLiteral("alert.save")),
                L(QStringLiteral("alert.cancel")), L(QStringLiteral("alert.discard")) }));
        if (conflict) {
            alert->defaultButton()->click();
            auto* panel = sheet<QFileDialog>();
            ASSERT_NE(panel, nullptr) << "Save As asks for a new place";
            // QFileDialog declares done() protected, while QDialog has it public, hence the cast.
            static_cast<QDialog*>(panel)->done(QDialog::Rejected);
        } else {
            WindowFixture::answer(alert, QStringLiteral("alert.cancel"));
        }
        ASSERT_TRUE(answer.wait());
        // Cancelling the prompt and cancelling the Save As panel come to the same: the tab stays.
        EXPECT_EQ(answer.onDisk, false);
    }
}

// A clean tab whose file vanished holds the only copy of the document.
TEST_F(WindowClosing, ACleanTabWhoseFileVanishedAsksAndItsSaveIsNoSuccess)
{
    const QString path = write(QStringLiteral("gone.md"), "Text\n");
    DocumentTab& tab = open(path);
    QFile::remove(path);
    m_window->outsideChanges().handleChange(MarkdownFile::ExternalChange::deleted(), tab, tab.file);
    // Nothing was typed, so the tab is not dirty, yet it must prompt: an edit flag alone does not
    // decide whether closing loses work.
    EXPECT_FALSE(tab.isDirty());
    EXPECT_TRUE(m_window->closeWalk().needsPrompt(tab));

    Answer saved;
    m_window->saver().save(tab, saved.completion());
    // Checked without waiting, so a save to the vanished file has to report failure before save()
    // returns.
    EXPECT_EQ(saved.onDisk, false);

    Answer closing;
    m_window->closeWalk().confirmClose(tab, closing.completion());
    auto* alert = sheet<QMessageBox>();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->defaultButton()->text(), L(QStringLiteral("banner.saveAs")));
    alert->defaultButton()->click();
    choose(sheet<QFileDialog>(), m_folder.filePath(QStringLiteral("kept.md")));
    ASSERT_TRUE(closing.wait());
    EXPECT_EQ(closing.onDisk, true);
    // The new file holds "Text\n", the text the tab kept after its own file was gone.
    EXPECT_EQ(read(m_folder.filePath(QStringLiteral("kept.md"))), QByteArray("Text\n"));
}

TEST_F(WindowClosing, ClosingWhileAWriteRunsDecidesOnTheTabAsTheWriteLeavesIt)
{
    const QString path = write(QStringLiteral("a.md"), "Text\n");
    DocumentTab& tab = open(path);
    type(tab, QStringLiteral(" one"));
    // Returns the function that lets the queue go on. The verdict waits for the write, so
    // release() must be called before answer.wait().
    const std::function<void()> release = holdDocumentsQueue();
    m_window->saver().save(tab, nullptr);
    // Switched off after the save has started: a decision taken now, on the still dirty tab, would
    // put up a prompt.
    setAutosave(false);
    Answer answer;
    m_window->closeWalk().confirmClose(tab, answer.completion());
    EXPECT_EQ(m_window->sheet(), nullptr) << "nothing asked while the write runs";
    release();
    ASSERT_TRUE(answer.wait());
    EXPECT_EQ(answer.onDisk, true) << "the write left it clean";
    EXPECT_EQ(read(path), QByteArray("Text one\n"));
}

TEST_F(WindowClosing, TheWindowAsksAboutEachDirtyTabInOrderAndCancelEndsTheWalk)
{
    setAutosave(false);
    std::vector<DocumentTab*> tabs;
    for (const char* name : { "a.md", "b.md", "c.md" }) {
        DocumentTab& tab = open(write(QString::fromLatin1(name), "Text\n"));
        type(tab, QStringLiteral(" changed"));
        // Pointers stay usable throughout, since the test expects all three tabs to remain open.
        tabs.push_back(&tab);
    }
    m_window->window()->close();
    m_window->window()->close(); // a second click while the first prompt shows: one walk
    auto* first = sheet<QMessageBox>();
    ASSERT_NE(first, nullptr);
    // The walk brings the tab it asks about to the front; c.md was opened last and would otherwise
    // be current.
    EXPECT_EQ(&m_window->current(), tabs[0]);
    EXPECT_EQ(m_window->window()->findChildren<QMessageBox*>().size(), 1);
    answer(first, QStringLiteral("alert.discard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return &m_window->current() == tabs[1]; }));
    auto* second = sheet<QMessageBox>();
    ASSERT_NE(second, nullptr);
    answer(second, QStringLiteral("alert.cancel"));
    // Gives a walk that wrongly went on the time to reach the third tab before the absence of a
    // sheet is checked.
    ASSERT_TRUE(test::drain(TabSaver::fileQueue()));
    EXPECT_EQ(m_window->sheet(), nullptr) << "the third tab is not asked";
    EXPECT_EQ(&m_window->current(), tabs[1]);
    EXPECT_TRUE(m_window->window()->isVisible());
    // Even a.md is still there after its Discard: tabs go when the whole window closes, not one by
    // one during the walk.
    EXPECT_EQ(m_window->tabs().size(), 3u);
}

TEST_F(WindowClosing, AChangeAfterTheUserLetATabGoKeepsTheWindowOpen)
{
    setAutosave(false);
    DocumentTab& first = open(write(QStringLiteral("a.md"), "Text\n"));
    type(first, QStringLiteral(" one"));
    DocumentTab& second = open(write(QStringLiteral("b.md"), "Text\n"));
    type(second, QStringLiteral(" two"));
    std::optional<bool> approved;
    m_window->prepareToClose([&](bool value) { approved = value; });
    answer(sheet<QMessageBox>(), QStringLiteral("alert.discard"));
    // Typed while the prompt for b.md is up. The Discard given for a.md covered the text as it was
    // then, so the walk must end in a refusal.
    type(first, QStringLiteral(" again"));
    answer(sheet<QMessageBox>(), QStringLiteral("alert.discard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return approved.has_value(); }));
    // The optional equals false only when the callback delivered false, so a verdict that never
    // came would not pass.
    EXPECT_EQ(approved, false);
}

TEST_F(WindowClosing, AnApprovedWindowDeletesItsDraftsAndCancelsWhatRuns)
{
    setAutosave(false);
    DocumentTab& tab = open(write(QStringLiteral("a.md"), "Text\n"));
    type(tab, QStringLiteral(" one"));
    // The draft is first noted on the tab and then looked for on disk; closing before it exists
    // would prove nothing about its deletion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.recoveryRevision.has_value(); }));
    const QDir drafts(m_folder.filePath(QStringLiteral("data/Wendroft/Drafts")));
    const auto draftCount = [&] { return drafts.entryList({ QStringLiteral("*.json") }).size(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return draftCount() == 1; }));
    QSignalSpy closing(m_window.get(), &DocumentWindow::closing);
    m_window->window()->close();
    answer(sheet<QMessageBox>(), QStringLiteral("alert.discard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing.count() == 1; }));
    EXPECT_FALSE(m_window->window()->isVisible());
    EXPECT_TRUE(m_window->outsideChanges().watchedFolders().isEmpty());
    // Polled, because the draft's file may go only after the window has announced its closing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return draftCount() == 0; }));
}

} // namespace
} // namespace wendroft
